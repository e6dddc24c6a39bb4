// A benchmark's fixed iteration count, unless the run is a smoke pass: CI runs every benchmark
// once (WOOLRUN_BENCH_SMOKE set, scripts/bench-smoke.sh) to see that it still starts and measures
// what it claims, not how fast, so there a fixed count is one iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace bench {

inline benchmark::IterationCount Iterations(benchmark::IterationCount count) {
    return std::getenv("WOOLRUN_BENCH_SMOKE") != nullptr ? 1 : count;
}

}  // namespace bench
