#!/usr/bin/env bash
# run-regressions.sh TARGET FOLDER [TIMEOUT]: feeds a libFuzzer target each input kept in its
# regressions folder, one run each, so a failure names the input; a missing or empty folder has
# none to run. TIMEOUT is the target's limit in seconds for one input (10 when not given).
# An input named seed* must reach the target's reader (WOOLRUN_FUZZ_SEED: the target fails if not),
# and every target keeps at least one.
set -euo pipefail
target=${1:?usage: run-regressions.sh TARGET FOLDER [TIMEOUT]}
folder=${2:?usage: run-regressions.sh TARGET FOLDER [TIMEOUT]}
timeout=${3:-10}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
count=0
for input in "$folder"/*; do
  [ -f "$input" ] || continue
  seed=()
  case $(basename "$input") in seed*) seed=(env WOOLRUN_FUZZ_SEED=1) ;; esac
  if ! "${seed[@]}" "$target" -timeout="$timeout" -rss_limit_mb=2048 "$input" >"$log" 2>&1; then
    cat "$log"
    echo "FAILED: regression input $input of $(basename "$target")"
    echo "reproduce: $target $input"
    exit 1
  fi
  count=$((count + 1))
done
seeds=$(find "$folder" -maxdepth 1 -type f -name 'seed*' 2>/dev/null | wc -l)
if [ "$seeds" -eq 0 ]; then
  echo "FAILED: $(basename "$target") has no seed input in $folder"
  exit 1
fi
echo "$(basename "$target"): $count regression inputs pass"
