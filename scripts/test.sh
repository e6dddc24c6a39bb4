#!/usr/bin/env bash
# test.sh [--sanitize]: installs what is missing, builds and runs every test.
# --sanitize builds into build-asan with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (the build the fuzz targets come from too: scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
dir="$root/build"
# Optimised as the game ships, with line tables (-g1) for the stack traces of a failure: full
# debug information took a third of the compile.
opts=("$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
if [ "${1:-}" = "--sanitize" ]; then
  dir="$root/build-asan"
  opts=(--sanitize "$dir")
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
bash "$root/scripts/build.sh" "${opts[@]}"
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300
