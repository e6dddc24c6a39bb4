#!/usr/bin/env bash
# fuzz.sh SECONDS: builds the libFuzzer targets with clang in build-fuzz and runs each for
# the given time; fails when a target crashes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$root/build-fuzz"
jobs=${JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWOOLRUN_FUZZ=ON -DWOOLRUN_TESTS=ON >/dev/null
targets=$(sed -n 's/^woolrun_fuzz_target(\([A-Za-z0-9_]*_fuzz\).*/\1/p' "$root"/tests/fuzz/CMakeLists.txt)
cmake --build "$dir" -j "$jobs" --target $targets imageseeds clumpseeds levelseeds
# Starting corpora from the writer kit (kept and grown by later runs).
"$dir/tools/imageseeds" "$dir/corpus"
"$dir/tools/clumpseeds" "$dir/corpus"
"$dir/tools/levelseeds" "$dir/corpus"
for target in $targets; do
  corpus="$dir/corpus/$target"
  mkdir -p "$corpus"
  if [ -d "$root/tests/fuzz/seeds/$target" ]; then cp "$root/tests/fuzz/seeds/$target"/* "$corpus"/; fi
  if [ "$target" = HlslSource_fuzz ]; then cp "$root"/assets/shaders/*.fx "$corpus"/; fi
  echo "== fuzzing $target for ${seconds}s"
  (cd "$dir" && "$dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "$corpus")
done
