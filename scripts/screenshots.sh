#!/usr/bin/env bash
# screenshots.sh [BUILD-DIR] [SHOTS-DIR]: plays the whole game by script (woolrun_e2e) in a real
# SDL window on a virtual X display (GL through llvmpipe, the virtual clock), writing one shot per
# screen, NN-screen.png, once its curtain has opened (default: docs/screenshots/). A smoke test
# too: it fails, never skips, when a step fails, a screen is blank, or no window or context opens,
# and when a shot differs from the same screen drawn offscreen (tests/e2e/golden, the goldens of
# GameGl.EveryScreenDrawnOffscreenMatchesItsGolden) by more than 2 per channel on 0.1 % of its pixels.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shots="${2:-$root/docs/screenshots}"
command -v xvfb-run >/dev/null || { echo "screenshots.sh: xvfb-run is missing (scripts/deps.sh installs it)" >&2; exit 1; }
[ -x "$build/tests/woolrun_e2e" ] || { echo "screenshots.sh: build woolrun_e2e first" >&2; exit 1; }
mkdir -p "$shots"
rm -rf "$shots"/[0-9][0-9]-*.png "$shots"/[0-9][0-9]-*-diff
# The X11 window, not SDL's offscreen driver; no sound device is needed.
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/woolrun_e2e" --shots "$shots" --golden "$root/tests/e2e/golden"
count=$(ls "$shots"/[0-9][0-9]-*.png 2>/dev/null | wc -l)
[ "$count" -gt 0 ] || { echo "screenshots.sh: no shot was written" >&2; exit 1; }
echo "screenshots.sh: $count shots in $shots"
