#!/usr/bin/env bash
# run-regressions.sh TARGET FOLDER: feeds a libFuzzer target each input kept in its regressions
# folder, one run each, so a failure names the input; a missing or empty folder has none to run.
set -euo pipefail
target=${1:?usage: run-regressions.sh TARGET FOLDER}
folder=${2:?usage: run-regressions.sh TARGET FOLDER}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
count=0
for input in "$folder"/*; do
  [ -f "$input" ] || continue
  if ! "$target" -timeout=10 -rss_limit_mb=2048 "$input" >"$log" 2>&1; then
    cat "$log"
    echo "FAILED: regression input $input of $(basename "$target")"
    echo "reproduce: $target $input"
    exit 1
  fi
  count=$((count + 1))
done
echo "$(basename "$target"): $count regression inputs pass"
