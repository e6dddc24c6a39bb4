#!/usr/bin/env bash
# make-font.sh FONTMAKE OUTDIR: makes the game's font "BlueStone18" (METRICS2, codes 32-126,
# cell height 21: height 18, cells resting on the pen) into OUTDIR as BlueStone18.met and
# bluestone18.png, from DejaVu Sans Bold of the fonts-dejavu-core package.
set -euo pipefail
fontmake=${1:?usage: make-font.sh FONTMAKE OUTDIR}
out=${2:?usage: make-font.sh FONTMAKE OUTDIR}
ttf=$(dpkg -L fonts-dejavu-core 2>/dev/null | grep '/DejaVuSans-Bold\.ttf$' | head -n 1 || true)
if [ -z "$ttf" ] || [ ! -f "$ttf" ]; then
  echo "make-font.sh: DejaVuSans-Bold.ttf not found: install fonts-dejavu-core (scripts/deps.sh)" >&2
  exit 1
fi
mkdir -p "$out"
exec "$fontmake" --font "$ttf" --out "$out" --name BlueStone18 --texture bluestone18 \
  --format 2 --cell 21 --first 32 --last 126 --width 256
