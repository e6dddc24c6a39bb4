#!/usr/bin/env bash
# fuzz.sh SECONDS: builds the libFuzzer targets with clang in build-fuzz; for each target, runs
# every regression input (tests/fuzz/regressions/<target>/), then fuzzes it for the given time.
# Fails when a regression input or a new input makes a target fail. A new find is kept in
# build-fuzz/finds/<target>/, and its path, its bytes (base64, for a CI log) and the command that
# reproduces it are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$root/build-fuzz"
jobs=${JOBS:-$(nproc)}
options=(-timeout=10 -rss_limit_mb=2048)

# run_regressions TARGET: each kept find of the target, one at a time, so a failure names it.
run_regressions() {
  local target=$1 input
  local regressions="$root/tests/fuzz/regressions/$target"
  [ -d "$regressions" ] || return 0
  for input in "$regressions"/*; do
    [ -f "$input" ] || continue
    if ! "$dir/tests/fuzz/$target" "${options[@]}" "$input" >"$dir/regression.log" 2>&1; then
      cat "$dir/regression.log"
      echo "FAILED: regression input ${input#"$root"/} of $target"
      echo "reproduce: $dir/tests/fuzz/$target $input"
      exit 1
    fi
  done
  echo "== $target: regression inputs pass"
}

# report_finds TARGET FOLDER OLDCOUNT: the finds a run added to the folder.
report_finds() {
  local target=$1 finds=$2 before=$3 find
  echo "FAILED: $target found an input that makes it fail"
  for find in $(ls -t "$finds" | head -n $(( $(ls "$finds" | wc -l) - before ))); do
    echo "input: $finds/$find ($(stat -c %s "$finds/$find") bytes)"
    echo "reproduce: $dir/tests/fuzz/$target $finds/$find"
    echo "bytes (base64):"
    base64 -w 76 "$finds/$find" | head -n 2000 || true
  done
  echo "keep it as a regression: copy it into tests/fuzz/regressions/$target/"
}

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWOOLRUN_FUZZ=ON -DWOOLRUN_TESTS=ON >/dev/null
targets=$(sed -n 's/^woolrun_fuzz_target(\([A-Za-z0-9_]*_fuzz\).*/\1/p' "$root"/tests/fuzz/CMakeLists.txt)
cmake --build "$dir" -j "$jobs" --target $targets imageseeds clumpseeds levelseeds fontseeds
# Starting corpora from the writer kit (kept and grown by later runs).
"$dir/tools/imageseeds" "$dir/corpus"
"$dir/tools/clumpseeds" "$dir/corpus"
"$dir/tools/levelseeds" "$dir/corpus"
"$dir/tools/fontseeds" "$dir/corpus"
for target in $targets; do
  corpus="$dir/corpus/$target"
  mkdir -p "$corpus"
  run_regressions "$target"
  finds="$dir/finds/$target"
  mkdir -p "$finds"
  before=$(ls "$finds" | wc -l)
  # The regression inputs seed the fuzzing too (new inputs go to the first folder only).
  seeds=()
  [ -d "$root/tests/fuzz/regressions/$target" ] && seeds=("$root/tests/fuzz/regressions/$target")
  echo "== fuzzing $target for ${seconds}s"
  if ! (cd "$dir" && "$dir/tests/fuzz/$target" -max_total_time="$seconds" "${options[@]}" \
          -artifact_prefix="$finds/" -print_final_stats=1 "$corpus" "${seeds[@]}"); then
    report_finds "$target" "$finds" "$before"
    exit 1
  fi
done
