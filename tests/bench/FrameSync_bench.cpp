// Synchronising a dirty 10,000-frame hierarchy (every world matrix stale) beside the naive
// recomputation of each world matrix from the modelling matrices up its chain.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/core/RwFrame.h"
#include "tests/support/StartedEngine.h"

namespace {

constexpr int kFrames = 10000;

// A random tree: each frame hangs below a random earlier one (depth about ln n).
std::vector<RwFrame*> MakeHierarchy() {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<RwFrame*> frames;
    frames.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        RwFrame* frame = RwFrameCreate();
        if (frame == nullptr) break;
        RwV3d axis = {value(random), value(random), 1.0f};
        RwV3d move = {value(random), value(random), value(random)};
        RwMatrixRotate(RwFrameGetMatrix(frame), &axis, value(random) * 90.0f, rwCOMBINEREPLACE);
        RwMatrixTranslate(RwFrameGetMatrix(frame), &move, rwCOMBINEPOSTCONCAT);
        if (i > 0) {
            RwFrameAddChild(frames[std::uniform_int_distribution<int>(0, i - 1)(random)], frame);
        }
        frames.push_back(frame);
    }
    return frames;
}

// The hierarchy in a started engine, or an empty list after telling the benchmark why.
std::vector<RwFrame*> Prepared(benchmark::State& state, const test::StartedEngine& engine) {
    std::vector<RwFrame*> frames = engine.ok ? MakeHierarchy() : std::vector<RwFrame*>{};
    if (frames.size() != kFrames) {
        state.SkipWithError("no hierarchy");
        frames.clear();
    }
    return frames;
}

void EngineSyncDirtyHierarchy(benchmark::State& state) {
    test::StartedEngine engine;
    std::vector<RwFrame*> frames = Prepared(state, engine);
    if (frames.empty()) return;
    for (auto _ : state) {
        RwFrameUpdateObjects(frames[0]);  // the root moved: every world matrix is stale
        RwFrameSyncDirtyList();
        benchmark::DoNotOptimize(frames.back()->ltm.pos.x);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    RwFrameDestroyHierarchy(frames[0]);
}

void NaiveRecomputation(benchmark::State& state) {
    test::StartedEngine engine;
    std::vector<RwFrame*> frames = Prepared(state, engine);
    if (frames.empty()) return;
    for (auto _ : state) {
        for (RwFrame* frame : frames) {
            RwMatrix world = frame->modelling;
            for (RwFrame* above = RwFrameGetParent(frame); above != nullptr; above = RwFrameGetParent(above)) {
                RwMatrixMultiply(&world, &world, &above->modelling);
            }
            frame->ltm = world;
        }
        benchmark::DoNotOptimize(frames.back()->ltm.pos.x);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    RwFrameDestroyHierarchy(frames[0]);
}

BENCHMARK(EngineSyncDirtyHierarchy)->Unit(benchmark::kMicrosecond);
BENCHMARK(NaiveRecomputation)->Unit(benchmark::kMicrosecond);

}  // namespace
