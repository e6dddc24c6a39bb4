// Transforming 1,000,000 points and vectors by one matrix: the engine's installed set (the
// driver's SSE2 routines after start) beside the same loop written with glm.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>

#include <random>
#include <vector>

#include "engine/core/RwMatrix.h"
#include "tests/support/StartedEngine.h"

namespace {

// Each iteration handles this many items, and SetItemsProcessed multiplies by it so throughput
// reads as items per second.
constexpr int kCount = 1000000;

// The fixed seed 1 gives every run and every benchmark the same inputs, with each coordinate
// uniform in [-100, 100).
std::vector<RwV3d> Items() {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<RwV3d> items(kCount);
    for (RwV3d& v : items) v = {value(random), value(random), value(random)};
    return items;
}

// A rotation about z with translation (10, -20, 30); the rows are unit length and perpendicular
// (0.8 · -0.6 + 0.6 · 0.8 = 0), which fits the orthonormal flag.
RwMatrix Matrix() {
    RwMatrix m{};
    m.right = {0.8f, 0.6f, 0.0f};
    m.up = {-0.6f, 0.8f, 0.0f};
    m.at = {0.0f, 0.0f, 1.0f};
    m.pos = {10.0f, -20.0f, 30.0f};
    m.flags = rwMATRIXTYPEORTHONORMAL;
    return m;
}

// glm's columns are the engine's rows: p' = M · (p, w).
glm::mat4 GlmMatrix(const RwMatrix& m) {
    // With w = 1, the point (1, 0, 0) maps to right + pos = (10.8, -19.4, 30).
    return glm::mat4(glm::vec4(m.right.x, m.right.y, m.right.z, 0.0f), glm::vec4(m.up.x, m.up.y, m.up.z, 0.0f),
                     glm::vec4(m.at.x, m.at.y, m.at.z, 0.0f), glm::vec4(m.pos.x, m.pos.y, m.pos.z, 1.0f));
}

template <bool kPoints>
void EngineTransform(benchmark::State& state) {
    // The engine is started inside each benchmark run, so startup cost falls outside the timed
    // loop but is paid before it.
    test::StartedEngine engine;
    if (!engine.ok) {
        state.SkipWithError("engine did not start");
        return;
    }
    const std::vector<RwV3d> in = Items();
    std::vector<RwV3d> out(kCount);
    const RwMatrix m = Matrix();
    // Input and output are separate buffers, so every iteration does the same work on unchanged
    // input.
    for (auto _ : state) {
        if (kPoints) {
            RwV3dTransformPoints(out.data(), in.data(), kCount, &m);
        } else {
            RwV3dTransformVectors(out.data(), in.data(), kCount, &m);
        }
        // These keep the compiler from discarding the stores into out as unread.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <bool kPoints>
void GlmTransform(benchmark::State& state) {
    // The same seeded items as the engine benchmark, converted once outside the timed loop.
    const std::vector<RwV3d> items = Items();
    std::vector<glm::vec3> in(kCount);
    for (int i = 0; i < kCount; ++i) in[i] = glm::vec3(items[i].x, items[i].y, items[i].z);
    std::vector<glm::vec3> out(kCount);
    const glm::mat4 m = GlmMatrix(Matrix());
    // With w = 1 the fourth column (the translation) is added; with w = 0 it drops out, so vectors
    // are only rotated.
    const float w = kPoints ? 1.0f : 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = glm::vec3(m * glm::vec4(in[i], w));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Plain wrappers give each template instantiation a name that BENCHMARK can register.
void EnginePoints(benchmark::State& state) { EngineTransform<true>(state); }
void GlmPoints(benchmark::State& state) { GlmTransform<true>(state); }
void EngineVectors(benchmark::State& state) { EngineTransform<false>(state); }
void GlmVectors(benchmark::State& state) { GlmTransform<false>(state); }

BENCHMARK(EnginePoints)->Unit(benchmark::kMillisecond);
BENCHMARK(GlmPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineVectors)->Unit(benchmark::kMillisecond);
BENCHMARK(GlmVectors)->Unit(benchmark::kMillisecond);

}  // namespace
