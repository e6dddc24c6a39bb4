// One 1/60 s frame of a 64-node hierarchy (flags 0x7000, 30 keys a node): the interpolator's
// add time and the hierarchy's matrix update, beside a plain evaluation of the same pose
// (binary search for each node's keys, the spherical blend in double through libm, and the
// composition down the rig's parents). Both are checked equal (1e-4) before they are timed;
// the figure is the ratio of the two times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tests/support/AnimationFixture.h"
#include "tests/support/HAnimReference.h"
#include "tests/support/StartedEngine.h"

namespace {

constexpr RwInt32 kNodes = 64;
constexpr RwInt32 kKeys = 30;
constexpr RwReal kDuration = 2.0f;
constexpr RwReal kStep = 1.0f / 60.0f;

// A root and nine branches of seven nodes, each branch pushed from the root.
std::vector<RwUInt32> RigFlags() {
    std::vector<RwUInt32> flags(kNodes, 0);
    for (RwInt32 branch = 0; branch < 9; ++branch) {
        const RwInt32 first = 1 + 7 * branch;
        if (branch < 8) flags[first] = rpHANIMPUSHPARENTMATRIX;
        flags[first + 6] |= rpHANIMPOPPARENTMATRIX;
    }
    return flags;
}

test::KeyLists RigKeys() {
    test::KeyLists keys(kNodes);
    for (RwInt32 n = 0; n < kNodes; ++n) {
        for (RwInt32 k = 0; k < kKeys; ++k) {
            const RwReal time = k == kKeys - 1 ? kDuration : kDuration * static_cast<RwReal>(k) / (kKeys - 1);
            const RwReal angle = std::sin(0.7f * static_cast<RwReal>(k) + 0.3f * static_cast<RwReal>(n));
            keys[n].push_back({time, test::AxisAngle(0.2f * static_cast<RwReal>(n % 5), 1.0f, 0.5f, angle),
                               {0.1f * angle, 1.0f, 0.05f * static_cast<RwReal>(k % 3)}});
        }
    }
    return keys;
}

struct Rig {
    test::KeyLists keys = RigKeys();
    std::vector<RwUInt32> flags = RigFlags();
    RtAnimAnimation* animation = nullptr;
    RpHAnimHierarchy* hierarchy = nullptr;
    RwMatrix identity;
    Rig() {
        RwMatrixSetIdentity(&identity);
        animation = clumpwriter::MakeAnimation(keys, kDuration);
        hierarchy = RpHAnimHierarchyCreate(kNodes, flags.data(), nullptr,
                                           rpHANIMHIERARCHYUPDATEMODELLINGMATRICES | rpHANIMHIERARCHYUPDATELTMS |
                                               rpHANIMHIERARCHYLOCALSPACEMATRICES,
                                           rpHANIMSTDINTERPFRAMESIZE);
        if (animation != nullptr && hierarchy != nullptr) {
            RtAnimInterpolatorSetAnimation(hierarchy->currentAnim, animation);
        }
    }
    ~Rig() {
        if (hierarchy != nullptr) RpHAnimHierarchyDestroy(hierarchy);
        if (animation != nullptr) RtAnimAnimationDestroy(animation);
    }
    void Frame() {
        RtAnimInterpolatorAddTime(hierarchy->currentAnim, kStep);
        RpHAnimHierarchyUpdateMatrices(hierarchy);
    }
    // Five seconds of frames against the plain evaluation.
    bool Agrees() {
        for (int frame = 0; frame < 300; ++frame) {
            Frame();
            const std::vector<RwMatrix> pose =
                test::ReferencePose(keys, flags, hierarchy->currentAnim->currentTime, identity);
            for (RwInt32 i = 0; i < kNodes; ++i) {
                if (test::MatrixDistance(hierarchy->pMatrixArray[i], pose[static_cast<size_t>(i)]) > 1e-4) return false;
            }
        }
        return true;
    }
};

void HierarchyFrame(benchmark::State& state) {
    test::StartedEngine engine(test::AttachAnimationPlugins);
    Rig rig;
    if (!engine.ok || rig.hierarchy == nullptr || !rig.Agrees()) {
        state.SkipWithError("the hierarchy does not agree with the plain evaluation");
        return;
    }
    for (auto _ : state) {
        rig.Frame();
        benchmark::DoNotOptimize(rig.hierarchy->pMatrixArray[kNodes - 1].pos.x);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void PlainEvaluationFrame(benchmark::State& state) {
    test::StartedEngine engine(test::AttachAnimationPlugins);
    Rig rig;
    if (!engine.ok || rig.hierarchy == nullptr || !rig.Agrees()) {
        state.SkipWithError("the hierarchy does not agree with the plain evaluation");
        return;
    }
    double time = 0;
    for (auto _ : state) {
        time += kStep;
        if (time > kDuration) time -= kDuration;
        const std::vector<RwMatrix> pose = test::ReferencePose(rig.keys, rig.flags, time, rig.identity);
        benchmark::DoNotOptimize(pose.back().pos.x);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

BENCHMARK(HierarchyFrame);
BENCHMARK(PlainEvaluationFrame);

}  // namespace
