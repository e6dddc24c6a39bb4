// The game's way of playing models, end to end: files written by the writer kit are loaded as
// the model loader walks them, and the hierarchy, skin and delta-morph plug-ins are driven in
// the order the game's animation managers use.
#include <cmath>

#include <plat/D3d9Test.h>

#include "engine/d3d9/RwD3D9Skin.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpWorldRender.h"
#include "tests/support/AnimationFixture.h"
#include "tests/support/DrawTrace.h"
#include "tools/clumpwriter/AnimatedModels.h"

namespace {

using test::AnimationFixture;

// One tick at 60 per second; 300 ticks make the 5 s the playback test runs.
constexpr RwReal kStep = 1.0f / 60.0f;

// Collects every atomic of the clump in visiting order; the callback returns its atomic each time.
std::vector<RpAtomic*> AtomicsOf(RpClump* clump) {
    std::vector<RpAtomic*> atomics;
    RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* data) {
        static_cast<std::vector<RpAtomic*>*>(data)->push_back(atomic);
        return atomic;
    }, &atomics);
    return atomics;
}

// Searches depth first: the frame itself, then each child subtree in sibling order. Returns null
// if no frame below has a hierarchy.
RpHAnimHierarchy* FindHierarchy(RwFrame* frame) {
    if (RpHAnimHierarchy* here = RpHAnimFrameGetHierarchy(frame)) return here;
    for (RwFrame* child = frame->child; child != nullptr; child = child->next) {
        if (RpHAnimHierarchy* below = FindHierarchy(child)) return below;
    }
    return nullptr;
}

// The game's set-up of a loaded clump and its first animation.
RpHAnimHierarchy* SetUpAsTheGameDoes(RpClump* clump, RtAnimAnimation* animation) {
    // Takes the clump's first hierarchy found from its root frame; without one, the set-up fails
    // with null.
    RpHAnimHierarchy* h = FindHierarchy(RpClumpGetFrame(clump));
    if (h == nullptr) return nullptr;
    // Every atomic gets the hierarchy, skinned or not.
    for (RpAtomic* atomic : AtomicsOf(clump)) RpSkinAtomicSetHAnimHierarchy(atomic, h);
    RpHAnimHierarchyAttach(h);
    // The update is asked for modelling matrices, world matrices and local-space matrices;
    // ExpectPose later checks both the local matrix array and the bound frames' world matrices.
    RpHAnimHierarchySetFlags(h, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES | rpHANIMHIERARCHYUPDATELTMS |
                                    rpHANIMHIERARCHYLOCALSPACEMATRICES);
    // A failed SetAnimation fails the whole set-up with null.
    if (!RtAnimInterpolatorSetAnimation(h->currentAnim, animation)) return nullptr;
    // Attached again after the animation is set, then updated once, so the pose at time 0 is in
    // place before the first ExpectPose.
    RpHAnimHierarchyAttach(h);
    RpHAnimHierarchyUpdateMatrices(h);
    return h;
}

class AnimationSequence : public AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        // The model goes through the writer and back through the loader, so the tests see what a
        // file yields; the built clump is destroyed straight away.
        RpClump* made = clumpwriter::MakeSkinnedClump();
        ASSERT_NE(made, nullptr);
        std::vector<RwUInt8> file = clumpwriter::ModelFileBytes({made}, {});
        RpClumpDestroy(made);
        m_model = test::LoadModelFile(file);
        ASSERT_TRUE(m_model.ok);
        // The file's table of contents and the loaded list each hold exactly one clump.
        ASSERT_EQ(m_model.tocClumps, 1u);
        ASSERT_EQ(m_model.clumps.size(), 1u);
        m_keys = clumpwriter::SkinnedWalkKeys();
        // A two-second walk, likewise written to bytes and reloaded before use.
        RtAnimAnimation* walk = clumpwriter::MakeAnimation(m_keys, 2.0f);
        ASSERT_NE(walk, nullptr);
        std::vector<RwUInt8> animationFile = clumpwriter::AnimationFileBytes(walk);
        RtAnimAnimationDestroy(walk);
        m_walk = test::LoadAnimationFile(animationFile);
        ASSERT_NE(m_walk, nullptr);
        m_clump = m_model.clumps[0];
        for (RpAtomic* atomic : AtomicsOf(m_clump)) {
            (RpSkinGeometryGetSkin(atomic->geometry) != nullptr ? m_skinned : m_plain) = atomic;
        }
        ASSERT_NE(m_skinned, nullptr);
        ASSERT_NE(m_plain, nullptr);
    }
    void TearDown() override {
        // The clump's frame is unlinked from the mover before the mover is destroyed, leaving the
        // clump to the model's Destroy.
        if (m_mover != nullptr) RwFrameRemoveChild(RpClumpGetFrame(m_clump));
        if (m_mover != nullptr) RwFrameDestroy(m_mover);
        m_model.Destroy();
        if (m_walk != nullptr) RtAnimAnimationDestroy(m_walk);
        AnimationFixture::TearDown();
    }

    // The clump under a frame that the test moves every update.
    void PutUnderMover() {
        m_mover = RwFrameCreate();
        RwFrameAddChild(m_mover, RpClumpGetFrame(m_clump));
    }
    // Replaces the mover's transform with a turn of 3 × step about (0.3, 1, 0.2) and a position
    // sliding 0.05 per step in x at y = 2, z = -1. For example, step 7 turns 21 and sits at x =
    // 0.35.
    void MoveMover(RwInt32 step) {
        RwMatrix turn;
        RwMatrixSetIdentity(&turn);
        RwMatrixRotate(&turn, test::Ptr({0.3f, 1, 0.2f}), 3.0f * static_cast<RwReal>(step), rwCOMBINEREPLACE);
        turn.pos = {0.05f * static_cast<RwReal>(step), 2.0f, -1.0f};
        RwFrameTransform(m_mover, &turn, rwCOMBINEREPLACE);
        if (step % 7 == 0) RwFrameSyncDirtyList();  // now and then synchronised, mostly not
    }

    // The matrix array, the bound frames and one render against the test's own evaluation.
    void ExpectPose(RpHAnimHierarchy* h, const test::KeyLists& keys, RwReal time) {
        RwMatrix identity;
        RwMatrixSetIdentity(&identity);
        // The test's own pose for each node at this time, with an identity root, kept in local
        // space like the hierarchy's matrix array.
        const std::vector<RwMatrix> relative = test::ReferencePose(keys, clumpwriter::SkinnedNodeFlags(), time, identity);
        RwMatrix above = identity;
        // The mover is a root frame, so its modelling matrix is already its world matrix, whether
        // or not the frames have been synchronised.
        if (m_mover != nullptr) above = m_mover->modelling;
        for (RwInt32 i = 0; i < h->numNodes; ++i) {
            EXPECT_LT(test::MatrixDistance(h->pMatrixArray[i], relative[static_cast<size_t>(i)]), 1e-4)
                << "node " << i << " at " << time;
            // Nodes without a bound frame are checked only in the matrix array.
            if (RwFrame* frame = h->pNodeInfo[i].pFrame) {
                // A bound frame's world matrix must equal the node's pose followed by the mover,
                // even on steps where MoveMover left the frames unsynchronised.
                const RwMatrix world = test::ReferenceMultiply(relative[static_cast<size_t>(i)], above);
                EXPECT_LT(test::MatrixDistance(frame->ltm, world), 1e-4) << "frame of node " << i << " at " << time;
            }
        }
        // Drawn through the skin pipeline's shader path: the palette holds skin-to-bone x pose
        // per bone (the hierarchy keeps local matrices), uploaded in one call.
        plat::D3d9ClearCalls();
        ++RwEngineInstance->renderFrame;  // a new frame, as a camera's begin makes: the palette is built again
        RpAtomicRender(m_skinned);
        const RpSkin* skin = RpSkinGeometryGetSkin(m_skinned->geometry);
        ASSERT_TRUE(skin->useVertexShader);
        // The palette holds 12 floats per bone in three rows of four; row r gathers component r of
        // the right, up, at and pos vectors, so each bone is its 3 × 4 matrix transposed.
        const RwReal* palette = reinterpret_cast<const RwReal*>(RpSkinGetBonePalette());
        for (RwInt32 i = 0; i < h->numNodes; ++i) {
            const RwMatrix want = test::ReferenceMultiply(skin->skinToBoneMatrices[i], relative[static_cast<size_t>(i)]);
            const RwV3d* axes[4] = {&want.right, &want.up, &want.at, &want.pos};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(palette[12 * i + 4 * r + c], (&axes[c]->x)[r], 1e-4) << "bone " << i << " at " << time;
                }
            }
        }
        // Three constant registers per bone, so 6 nodes give an upload count of 18; the count is
        // looked for after a comma in the call's arguments.
        const std::string upload = std::to_string(3 * h->numNodes);
        bool uploaded = false;
        for (const plat::D3d9Call& call : plat::D3d9Calls()) {
            if (call.name.find("SetVertexShaderConstantF") != std::string::npos &&
                call.args.find(", " + upload) != std::string::npos) {
                uploaded = true;
            }
        }
        EXPECT_TRUE(uploaded) << "every bone in one upload";
    }

    test::LoadedModel m_model;
    test::KeyLists m_keys;
    RtAnimAnimation* m_walk = nullptr;
    RpClump* m_clump = nullptr;
    RpAtomic* m_skinned = nullptr;
    RpAtomic* m_plain = nullptr;
    RwFrame* m_mover = nullptr;
};

// Loop callback: counts each wrap in the int behind data and returns the interpolator unchanged.
RtAnimInterpolator* CountLoop(RtAnimInterpolator* in, void* data) {
    ++*static_cast<int*>(data);
    return in;
}

TEST_F(AnimationSequence, OnlyTheSkinnedAtomicGetsTheSkinPipeline) {
    EXPECT_EQ(m_skinned->pipeline, RpSkinGetPipeline());
    EXPECT_NE(m_plain->pipeline, RpSkinGetPipeline());
    const RpSkin* skin = RpSkinGeometryGetSkin(m_skinned->geometry);
    EXPECT_EQ(skin->numBones, 6u);
    EXPECT_EQ(skin->numBoneIds, 6u);            // computed: every bone carries weight
    EXPECT_EQ(skin->maxNumWeightsForVertex, 3u);  // computed from the sorted weights
    EXPECT_EQ(m_walk->duration, 2.0f);
}

TEST_F(AnimationSequence, PlaysForwardLoopsBackwardsResetsAndJumps) {
    PutUnderMover();
    RpHAnimHierarchy* h = SetUpAsTheGameDoes(m_clump, m_walk);
    ASSERT_NE(h, nullptr);
    RtAnimInterpolator* in = h->currentAnim;
    int loops = 0;
    in->pAnimLoopCallBack = CountLoop;
    in->pAnimLoopCallBackData = &loops;
    ExpectPose(h, m_keys, 0.0f);
    RwInt32 step = 0;
    for (; step < 300; ++step) {  // 5.0 s
        MoveMover(step);
        RtAnimInterpolatorAddTime(in, kStep);
        RpHAnimHierarchyUpdateMatrices(h);
        ExpectPose(h, m_keys, in->currentTime);
        if (step % 11 == 0) {  // a sync rebuilds the world matrices from the modelling ones
            RwFrameSyncDirtyList();
            ExpectPose(h, m_keys, in->currentTime);
        }
    }
    // Five seconds through a 2 s animation wraps at 2 s and at 4 s.
    EXPECT_EQ(loops, 2);
    for (RwInt32 back = 0; back < 120; ++back, ++step) {  // through 0 and on
        MoveMover(step);
        RtAnimInterpolatorSubtractTime(in, kStep);
        RpHAnimHierarchyUpdateMatrices(h);
        ExpectPose(h, m_keys, in->currentTime);
    }
    // Starting at 5 mod 2 = 1 s and going back 120 × 1/60 = 2 s passes 0 once more.
    EXPECT_EQ(loops, 3);
    for (RwInt32 again = 0; again < 150; ++again, ++step) {  // the game's re-set path
        MoveMover(step);
        const RwReal old = in->currentTime;
        // Sets the same animation again each tick, then sets the remembered time plus one tick;
        // the pose must still match the reference at the new time.
        RtAnimInterpolatorSetAnimation(in, m_walk);
        RtAnimInterpolatorSetTime(in, old + kStep);
        RpHAnimHierarchyUpdateMatrices(h);
        ExpectPose(h, m_keys, in->currentTime);
    }
    // Jumps go in both directions and include both ends, 0 and 2.0; each time is kept within 1e-6,
    // so 2.0 is not wrapped to 0.
    for (RwReal jump : {1.7f, 0.3f, 1.99f, 0.0f, 2.0f, 0.01f}) {
        MoveMover(++step);
        RtAnimInterpolatorSetTime(in, jump);
        RpHAnimHierarchyUpdateMatrices(h);
        EXPECT_NEAR(in->currentTime, jump, 1e-6);
        ExpectPose(h, m_keys, in->currentTime);
    }
}

TEST_F(AnimationSequence, WorldMatrixModesAgreeOnTheFrames) {
    PutUnderMover();
    RpHAnimHierarchy* h = SetUpAsTheGameDoes(m_clump, m_walk);
    ASSERT_NE(h, nullptr);
    // Starts 0.77 s into the walk with a moved parent, so both update modes have real work to do.
    RtAnimInterpolatorAddTime(h->currentAnim, 0.77f);
    MoveMover(3);
    std::vector<RwMatrix> seen[2];
    // Two flag sets, each applied and updated in turn; the bound frames' world matrices must agree
    // to 1e-5.
    const RwInt32 modes[2] = {0x3000, 0x3002};
    for (int m = 0; m < 2; ++m) {
        RpHAnimHierarchySetFlags(h, modes[m]);
        RpHAnimHierarchyUpdateMatrices(h);
        for (RwInt32 i = 0; i < h->numNodes; ++i) {
            if (RwFrame* frame = h->pNodeInfo[i].pFrame) seen[m].push_back(frame->ltm);
        }
    }
    // Five of the nodes have bound frames.
    ASSERT_EQ(seen[0].size(), 5u);
    for (size_t i = 0; i < seen[0].size(); ++i) EXPECT_LT(test::MatrixDistance(seen[0][i], seen[1][i]), 1e-5) << i;
}

TEST_F(AnimationSequence, BindPoseCancelsTheSkinToBoneMatrices) {
    RtAnimAnimation* rest = clumpwriter::MakeAnimation(clumpwriter::SkinnedRestKeys(2.0f), 2.0f);
    ASSERT_NE(rest, nullptr);
    RpHAnimHierarchy* h = SetUpAsTheGameDoes(m_clump, rest);
    ASSERT_NE(h, nullptr);
    // The skinned atomic's frame is the hierarchy's parent frame.
    EXPECT_EQ(RpAtomicGetFrame(m_skinned), h->parentFrame);
    const RpSkin* skin = RpSkinGeometryGetSkin(m_skinned->geometry);
    RwMatrix identity;
    RwMatrixSetIdentity(&identity);
    // At rest, each node's matrix undoes its skin-to-bone matrix, so their product is the identity
    // to within 1e-4.
    for (RwInt32 i = 0; i < h->numNodes; ++i) {
        const RwMatrix product = test::ReferenceMultiply(skin->skinToBoneMatrices[i], h->pMatrixArray[i]);
        EXPECT_LT(test::MatrixDistance(product, identity), 1e-4) << i;
    }
    RtAnimAnimationDestroy(rest);
}

TEST_F(AnimationSequence, ClonesAnimateIndependentlyAndLeaveNothing) {
    // Records the live allocation count before cloning; destroying both clones must bring it back,
    // so the clones and their hierarchies leave nothing allocated.
    const long live = test::CountingMemory::Live();
    RpClump* clones[2] = {RpClumpClone(m_clump), RpClumpClone(m_clump)};
    ASSERT_NE(clones[0], nullptr);
    ASSERT_NE(clones[1], nullptr);
    RpHAnimHierarchy* h[2];
    for (int c = 0; c < 2; ++c) {
        h[c] = SetUpAsTheGameDoes(clones[c], m_walk);
        ASSERT_NE(h[c], nullptr);
    }
    // Each clone has a hierarchy of its own.
    EXPECT_NE(h[0], h[1]);
    // The different steps keep the two clocks apart: after round 4, one clone is at 1.2 s and the
    // other at 2.8 mod 2 = 0.8 s.
    const RwReal steps[2] = {0.3f, 0.7f};
    RwMatrix identity;
    RwMatrixSetIdentity(&identity);
    for (int round = 0; round < 6; ++round) {
        for (int c = 0; c < 2; ++c) {
            RtAnimInterpolatorAddTime(h[c]->currentAnim, steps[c]);
            RpHAnimHierarchyUpdateMatrices(h[c]);
        }
        for (int c = 0; c < 2; ++c) {
            // Each clone is checked against the reference at its own time, so any state shared
            // between them would show.
            const std::vector<RwMatrix> pose = test::ReferencePose(m_keys, clumpwriter::SkinnedNodeFlags(),
                                                                   h[c]->currentAnim->currentTime, identity);
            for (RwInt32 i = 0; i < h[c]->numNodes; ++i) {
                EXPECT_LT(test::MatrixDistance(h[c]->pMatrixArray[i], pose[static_cast<size_t>(i)]), 1e-4);
            }
        }
    }
    RpClumpDestroy(clones[0]);
    RpClumpDestroy(clones[1]);
    EXPECT_EQ(test::CountingMemory::Live(), live);
}

class MorphSequence : public AnimationFixture {};

TEST_F(MorphSequence, WeightsRampAndRenderIntoTheSharedGeometry) {
    RpClump* made = clumpwriter::MakeMorphingClump();
    RpDMorphAnimation* pingPong = clumpwriter::MakeMorphPingPong();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(pingPong, nullptr);
    // The morph animation is written into the same model file as the clump and loaded back with
    // it.
    std::vector<RwUInt8> file = clumpwriter::ModelFileBytes({made}, {pingPong});
    RpClumpDestroy(made);
    RpDMorphAnimationDestroy(pingPong);
    test::LoadedModel model = test::LoadModelFile(file);
    ASSERT_TRUE(model.ok);
    EXPECT_EQ(model.tocMorphs, 1u);
    ASSERT_EQ(model.morphs.size(), 1u);
    const std::vector<RpAtomic*> atomics = AtomicsOf(model.clumps[0]);
    ASSERT_EQ(atomics.size(), 2u);
    RpGeometry* g = atomics[0]->geometry;
    // Both atomics share one geometry.
    ASSERT_EQ(atomics[1]->geometry, g);
    EXPECT_EQ(RwD3D9GeometryGetExtraFlags(g), 0x0Au | 0x14u);  // the targets' lock flags
    const RpDMorphTarget* shape = RpDMorphGeometryGetTarget(g, 0);
    const RpDMorphTarget* wave = RpDMorphGeometryGetTarget(g, 1);
    // Copies the first eight vertices' positions, normals, prelight colours and coordinates before
    // any morph, as the base the blended values are compared with.
    std::vector<RwV3d> positions(g->morphTarget[0].verts, g->morphTarget[0].verts + 8);
    std::vector<RwV3d> normals(g->morphTarget[0].normals, g->morphTarget[0].normals + 8);
    std::vector<RwRGBA> colours(g->preLitLum, g->preLitLum + 8);
    std::vector<RwTexCoords> uvs(g->texCoords[0], g->texCoords[0] + 8);

    RpAtomic* animated = atomics[0];
    ASSERT_EQ(RpDMorphAtomicInitAnimation(animated, model.morphs[0]), animated);
    // 0.25 s into the animation gives both targets a weight of 0.5.
    RpDMorphAtomicAddTime(animated, 0.25f);
    EXPECT_FLOAT_EQ(RpDMorphAtomicGetWeights(animated)[0], 0.5f);
    EXPECT_FLOAT_EQ(RpDMorphAtomicGetWeights(animated)[1], 0.5f);
    plat::D3d9ClearCalls();
    // Rendering writes the blend into the shared geometry, in one draw call.
    RpAtomicRender(animated);
    EXPECT_EQ(test::DrawCalls(), 1u);
    auto expectHalf = [&]() {
        // Target 0 carries position z and prelight deltas for vertices 2 to 5, its k-th delta
        // going to vertex 2 + k. Each colour adds the delta times 0.5, truncated to an integer,
        // and the sum is cast to a byte.
        for (RwInt32 k = 0; k < 4; ++k) {
            const RwInt32 v = 2 + k;
            const RwV3d& d = shape->vertices[k];
            EXPECT_FLOAT_EQ(g->morphTarget[0].verts[v].z, positions[v].z + 0.5f * d.z) << v;
            const RwRGBA& c = shape->preLightColors[k];
            EXPECT_EQ(g->preLitLum[v].red, static_cast<RwUInt8>(colours[v].red + static_cast<RwInt32>(c.red * 0.5f)));
            EXPECT_EQ(g->preLitLum[v].blue, static_cast<RwUInt8>(colours[v].blue + static_cast<RwInt32>(c.blue * 0.5f)));
        }
        // Target 1 carries normal y and coordinate u deltas for vertices 0, 1 and 6.
        const RwInt32 carriers[3] = {0, 1, 6};
        for (RwInt32 k = 0; k < 3; ++k) {
            const RwInt32 v = carriers[k];
            EXPECT_FLOAT_EQ(g->morphTarget[0].normals[v].y, normals[v].y + 0.5f * wave->normals[k].y);
            EXPECT_FLOAT_EQ(g->texCoords[0][v].u, uvs[v].u + 0.5f * wave->texCoords[k].u);
        }
        EXPECT_EQ(g->morphTarget[0].verts[7].z, positions[7].z);  // no deltas
    };
    expectHalf();
    RpAtomicRender(atomics[1]);  // no weights of its own: it shows what the geometry holds
    expectHalf();
    EXPECT_EQ(test::DrawCalls(), 2u);

    // On through the return frame and round again: a loop, then 0.25 s into the rise.
    RpDMorphAtomicAddTime(animated, 1.0f);
    // At 1.25 s in all, weight 0 reads 0.5 again.
    EXPECT_FLOAT_EQ(RpDMorphAtomicGetWeights(animated)[0], 0.5f);
    RpDMorphAtomicAddTime(animated, 0.25f);  // exactly the frame's end: still in it
    // At 1.5 s in all, the first target reaches full weight.
    EXPECT_FLOAT_EQ(RpDMorphAtomicGetWeights(animated)[0], 1.0f);
    model.Destroy();
}

}  // namespace
