#!/usr/bin/env bash
# fuzz.sh SECONDS: fuzzes every libFuzzer target for the given time, as many at once as there are
# cores. The targets come from the sanitizer build, build-asan (scripts/build.sh --sanitize: the
# whole tree instrumented, so the tests and the targets share one compile), built here if it is
# not yet. Each target starts from the writer kit's seeds, its kept corpus and its regression
# inputs (tests/fuzz/regressions/<target>/, which CTest also runs one by one), so an input that
# fails there fails here too. An input may take as long as its target's TIMEOUT in
# tests/fuzz/CMakeLists.txt (10 s where none is given) before it counts as a find. Fails when an
# input makes a target fail: a find is kept in build-asan/fuzz-finds/<target>/, and its path, its
# bytes (base64, for a CI log) and the command that reproduces it are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$root/build-asan"
jobs=${JOBS:-$(nproc)}
options=(-rss_limit_mb=2048)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

targets=$(sed -n 's/^woolrun_fuzz_target(\([A-Za-z0-9_]*_fuzz\).*/\1/p' "$root"/tests/fuzz/CMakeLists.txt)
# timeout_of TARGET: its limit for one input, from its TIMEOUT on its line (10 s when it has none).
timeout_of() {
  local given
  given=$(sed -n "s/^woolrun_fuzz_target($1 TIMEOUT \([0-9]*\) .*/\1/p" "$root"/tests/fuzz/CMakeLists.txt)
  echo "${given:-10}"
}
bash "$root/scripts/build.sh" --sanitize "$dir"
# Starting corpora from the writer kit (kept and grown by later runs).
for seeds in imageseeds clumpseeds levelseeds fontseeds soundseeds; do
  "$dir/tools/$seeds" "$dir/corpus" >/dev/null
done
mkdir -p "$dir/corpus/SoundFile_fuzz"
cp "$dir/soundfixtures/sine440.mp3" "$dir/corpus/SoundFile_fuzz/"
logs="$dir/fuzz-logs"
rm -rf "$logs"
mkdir -p "$logs"

# fuzz_one TARGET: fuzzes one target into its log; on a find, reports it and fails.
fuzz_one() {
  local target=$1 find
  local corpus="$dir/corpus/$target" finds="$dir/fuzz-finds/$target"
  mkdir -p "$corpus" "$finds"
  local before
  before=$(ls "$finds" | wc -l)
  # The regression inputs seed the fuzzing too (new inputs go to the first folder only).
  local seeds=()
  [ -d "$root/tests/fuzz/regressions/$target" ] && seeds=("$root/tests/fuzz/regressions/$target")
  if (cd "$dir" && "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout="$(timeout_of "$target")" "${options[@]}" \
        -artifact_prefix="$finds/" -print_final_stats=1 "$corpus" "${seeds[@]}") >"$logs/$target.log" 2>&1; then
    echo "== $target: ${seconds}s, $(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9/a-zA-Z]*' "$logs/$target.log" | tail -n 1), nothing found"
    return 0
  fi
  tail -n 60 "$logs/$target.log"
  echo "FAILED: $target found an input that makes it fail"
  for find in $(ls -t "$finds" | head -n $(( $(ls "$finds" | wc -l) - before ))); do
    echo "input: $finds/$find ($(stat -c %s "$finds/$find") bytes)"
    echo "reproduce: $dir/tests/fuzz/$target $finds/$find"
    echo "bytes (base64):"
    base64 -w 76 "$finds/$find" | head -n 2000 || true
  done
  echo "keep it as a regression: copy it into tests/fuzz/regressions/$target/"
  return 1
}

echo "== fuzzing $(echo $targets | wc -w) targets for ${seconds}s each, $jobs at a time"
failed=0
running=0
for target in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
