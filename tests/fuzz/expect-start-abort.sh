#!/usr/bin/env bash
# expect-start-abort.sh TARGET INPUT: runs a fuzz target (libFuzzer or GoogleTest form) where the
# build's data tree is not (WOOLRUN_FUZZ_DATA names a missing folder) and passes only if the
# target ends as a failure saying it could not start: a target that cannot start must never pass
# its inputs having read nothing.
set -uo pipefail
target=${1:?usage: expect-start-abort.sh TARGET INPUT}
input=${2:?usage: expect-start-abort.sh TARGET INPUT}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
WOOLRUN_FUZZ_DATA=/nonexistent/data "$target" "$input" >"$log" 2>&1
status=$?
if [ "$status" -eq 0 ] || ! grep -q "FAILED: $(basename "$target") could not start" "$log"; then
  tail -n 40 "$log"
  echo "FAILED: $(basename "$target") ended with status $status without its data, not as a failed start"
  exit 1
fi
echo "$(basename "$target"): a failed start ends the run (status $status)"
