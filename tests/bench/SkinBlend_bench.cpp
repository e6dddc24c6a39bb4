// Blending 5,000 vertices of four weights (all above 0) with normals over 32 bones: the SSE
// routine and its scalar twin beside a plain loop summing w * M * p term by term. The outputs
// are checked equal (within 1e-5) before anything is timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/d3d9/RwD3D9SkinBlend.h"
#include "tests/support/SkinBlendData.h"

namespace {

constexpr RwUInt32 kVertices = 5000;
constexpr RwUInt32 kStride = 24;  // position and normal, as the blended stream holds them

const test::SkinBlendData& Data() {
    static const test::SkinBlendData data = test::MakeSkinBlendData(kVertices, 32, 4, 11);
    return data;
}

using Blend = void (*)(std::vector<RwV3d>* out);

void Sse(std::vector<RwV3d>* out) {
    const test::SkinBlendData& d = Data();
    RwD3D9SkinBlendWeightedSkipZero(kVertices, d.weights.data(), d.indices.data(), d.palette.data(), out->data(),
                                    d.positions.data(), out->data() + 1, d.normals.data(), kStride);
}

void Twin(std::vector<RwV3d>* out) {
    const test::SkinBlendData& d = Data();
    RwD3D9SkinBlendWeightedSkipZeroX87(kVertices, d.weights.data(), d.indices.data(), d.rows.data(), out->data(),
                                       d.positions.data(), out->data() + 1, d.normals.data(), kStride);
}

// The peer: per vertex, per weight, the full matrix applied to the point and the normal.
void Reference(std::vector<RwV3d>* out) {
    const test::SkinBlendData& d = Data();
    for (RwUInt32 v = 0; v < kVertices; ++v) {
        const float w[4] = {d.weights[v].w0, d.weights[v].w1, d.weights[v].w2, d.weights[v].w3};
        RwV3d p = {0, 0, 0};
        RwV3d n = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const RwMatrix& m = d.palette[(d.indices[v] >> (8 * k)) & 0xFF];
            const RwV3d& i = d.positions[v];
            const RwV3d& j = d.normals[v];
            p.x += w[k] * (m.right.x * i.x + m.up.x * i.y + m.at.x * i.z + m.pos.x);
            p.y += w[k] * (m.right.y * i.x + m.up.y * i.y + m.at.y * i.z + m.pos.y);
            p.z += w[k] * (m.right.z * i.x + m.up.z * i.y + m.at.z * i.z + m.pos.z);
            n.x += w[k] * (m.right.x * j.x + m.up.x * j.y + m.at.x * j.z);
            n.y += w[k] * (m.right.y * j.x + m.up.y * j.y + m.at.y * j.z);
            n.z += w[k] * (m.right.z * j.x + m.up.z * j.y + m.at.z * j.z);
        }
        (*out)[2 * v] = p;
        (*out)[2 * v + 1] = n;
    }
}

bool SameAsReference(Blend blend) {
    std::vector<RwV3d> want(2 * kVertices);
    std::vector<RwV3d> got(2 * kVertices);
    Reference(&want);
    blend(&got);
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::fabs(want[i].x - got[i].x) > 1e-5f || std::fabs(want[i].y - got[i].y) > 1e-5f ||
            std::fabs(want[i].z - got[i].z) > 1e-5f) {
            return false;
        }
    }
    return true;
}

void Run(benchmark::State& state, Blend blend) {
    if (!SameAsReference(blend)) {
        state.SkipWithError("output differs from the reference");
        return;
    }
    std::vector<RwV3d> out(2 * kVertices);
    for (auto _ : state) {
        blend(&out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_SkinBlendSse(benchmark::State& state) { Run(state, Sse); }
void BM_SkinBlendScalarTwin(benchmark::State& state) { Run(state, Twin); }
void BM_SkinBlendReference(benchmark::State& state) { Run(state, Reference); }

BENCHMARK(BM_SkinBlendSse);
BENCHMARK(BM_SkinBlendScalarTwin);
BENCHMARK(BM_SkinBlendReference);

}  // namespace
