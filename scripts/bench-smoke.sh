#!/usr/bin/env bash
# bench-smoke.sh BENCHMARK [arguments...]: runs a Google Benchmark program once as a smoke pass:
# each benchmark for a single iteration (--benchmark_min_time=0, and WOOLRUN_BENCH_SMOKE for
# those with a fixed count, tests/bench/Smoke.h). Fails on an error, never on a figure: the
# program exits 0 after a benchmark's SkipWithError, so the JSON report is read for
# "error_occurred", and a run that reports no benchmark fails too.
set -euo pipefail
bench=${1:?usage: bench-smoke.sh BENCHMARK [arguments...]}
shift
name=$(basename "$bench")
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
WOOLRUN_BENCH_SMOKE=1 "$bench" --benchmark_min_time=0 --benchmark_out="$report" \
  --benchmark_out_format=json "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAILED: $name exited with status $status"
  exit 1
fi
runs=$(grep -c '"run_name":' "$report" || true)
if [ "$runs" -eq 0 ]; then
  echo "FAILED: $name reported no benchmark"
  exit 1
fi
if grep -q '"error_occurred": true' "$report"; then
  echo "FAILED: $name: a benchmark reported an error:"
  awk -F'": ' '/"name":/ { name = $2 } /"error_message":/ { print "  " name " " $2 }' "$report"
  exit 1
fi
echo "$name: $runs benchmarks ran once, none reported an error"
