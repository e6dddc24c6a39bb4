#!/usr/bin/env bash
# build.sh [--sanitize] DIR [cmake options...]: configures and builds the tree into DIR.
# --sanitize: the sanitizer build, with clang: AddressSanitizer and UndefinedBehaviorSanitizer on
# the whole tree, whose libraries also carry the fuzzer's coverage instrumentation, and the
# libFuzzer targets (WOOLRUN_FUZZ), so the sanitizer tests and the fuzzing share one compile.
# Line tables (-g1) are all a sanitizer's report needs, at a tenth less compile than -g.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  export CC=clang CXX=clang++
  sanitize=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
            -DWOOLRUN_SANITIZE=ON -DWOOLRUN_FUZZ=ON -DWOOLRUN_BENCHMARKS=OFF)
fi
dir=$1; shift
jobs=${JOBS:-$(nproc)}
cmake -S "$root" -B "$dir" -G Ninja "${sanitize[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
