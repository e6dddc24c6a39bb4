/*
 * Tests hierarchical animation: keyframe arithmetic first, then whole rigs. Blend, interpolate,
 * multiply-by-reciprocal and add are run on hand-built quaternions, which SameQuat compares one
 * component at a time. The HAnimHierarchy fixture builds each rig with MakeRig. MakeRig creates
 * the hierarchy, mirrors the node flags into a frame tree under m_root, sets an animation with two
 * keys per node and attaches the hierarchy, and TearDown frees whatever a test left behind. The
 * rig tests advance time, update the matrices and compare them with reference poses. They also
 * round-trip and corrupt the frame list chunk, and clone the frame tree.
 */
#include "engine/world/RpHAnim.h"

#include <cmath>

#include "engine/core/RwFrame.h"
#include "tests/support/AnimationFixture.h"

namespace {

using test::AnimationFixture;

// An interpolated frame with no keyframe links, carrying only a rotation and a translation.
RpHAnimInterpFrame Interp(const RtQuat& q, const RwV3d& t) { return {nullptr, nullptr, q, t}; }

// Components are compared with their signs, so q and -q count as different even though they are
// the same rotation; a tolerance of 0 demands equal values.
bool SameQuat(const RtQuat& a, const RtQuat& b, double tolerance) {
    return std::fabs(a.imag.x - b.imag.x) <= tolerance && std::fabs(a.imag.y - b.imag.y) <= tolerance &&
           std::fabs(a.imag.z - b.imag.z) <= tolerance && std::fabs(a.real - b.real) <= tolerance;
}

using HAnimScheme = AnimationFixture;

TEST_F(HAnimScheme, BlendKeepsItsEndsAndTakesTheShortWay) {
    // Rotations of 0.2 and 1.4 about z and translations (0,0,0) and (2,4,6) give a midpoint angle
    // of 0.8 and a midpoint translation of (1,2,3), so y is 2.
    RpHAnimInterpFrame p = Interp(test::AxisAngle(0, 0, 1, 0.2f), {0, 0, 0});
    RpHAnimInterpFrame q = Interp(test::AxisAngle(0, 0, 1, 1.4f), {2, 4, 6});
    RpHAnimInterpFrame out;
    RpHAnimKeyFrameBlend(&out, &p, &q, 0.0f);
    EXPECT_TRUE(SameQuat(out.q, p.q, 1e-6));
    RpHAnimKeyFrameBlend(&out, &p, &q, 1.0f);
    EXPECT_TRUE(SameQuat(out.q, q.q, 1e-6));
    EXPECT_EQ(out.t.z, 6.0f);
    RpHAnimKeyFrameBlend(&out, &p, &q, 0.5f);
    EXPECT_TRUE(SameQuat(out.q, test::AxisAngle(0, 0, 1, 0.8f), 1e-5));
    EXPECT_EQ(out.t.y, 2.0f);

    // A negative dot product flips the second quaternion itself.
    RpHAnimInterpFrame negative = q;
    // Every component is negated: the same rotation, but with a negative dot product against p.
    negative.q = {{-q.q.imag.x, -q.q.imag.y, -q.q.imag.z}, -q.q.real};
    RpHAnimKeyFrameBlend(&out, &p, &negative, 0.5f);
    // A tolerance of 0 shows that the blend wrote the flipped quaternion back into its input
    // exactly.
    EXPECT_TRUE(SameQuat(negative.q, q.q, 0));
    EXPECT_TRUE(SameQuat(out.q, test::AxisAngle(0, 0, 1, 0.8f), 1e-5));

    // Nearly equal rotations blend linearly (no division by a vanishing sine).
    RpHAnimInterpFrame near = Interp(test::AxisAngle(0, 0, 1, 0.2001f), {0, 0, 0});
    RpHAnimKeyFrameBlend(&out, &p, &near, 0.25f);
    EXPECT_FLOAT_EQ(out.q.real, 0.75f * p.q.real + 0.25f * near.q.real);
    EXPECT_FLOAT_EQ(out.q.imag.z, 0.75f * p.q.imag.z + 0.25f * near.q.imag.z);
}

TEST_F(HAnimScheme, InterpolateFlipsTheStoredKeyAndAddUndoesMultiplyByReciprocal) {
    RpHAnimKeyFrame a = {nullptr, 1.0f, test::AxisAngle(1, 0, 0, 0.5f), {1, 0, 0}};
    // b links back to a. Time 2 is halfway between the keys at times 1 and 3, so the angle is 1.0,
    // midway between 0.5 and 1.5, and x is 2.
    RpHAnimKeyFrame b = {&a, 3.0f, test::AxisAngle(1, 0, 0, 1.5f), {3, 0, 0}};
    // b is stored negated so that its dot product with a is negative and the interpolation has to
    // flip it.
    b.q = {{-b.q.imag.x, -b.q.imag.y, -b.q.imag.z}, -b.q.real};
    RpHAnimInterpFrame out;
    RpHAnimKeyFrameInterpolate(&out, &a, &b, 2.0f, nullptr);
    EXPECT_GT(b.q.real, 0.0f);  // the keyframe in the animation changed
    EXPECT_TRUE(SameQuat(out.q, test::AxisAngle(1, 0, 0, 1.0f), 1e-5));
    EXPECT_EQ(out.t.x, 2.0f);

    RpHAnimKeyFrame start = {nullptr, 0.0f, test::AxisAngle(0, 1, 1, 0.9f), {1, 2, 3}};
    RpHAnimKeyFrame key = {nullptr, 0.0f, test::AxisAngle(1, 2, 0, -1.3f), {-4, 5, 0.5f}};
    // The copy is needed because MulRecip overwrites key in place.
    const RpHAnimKeyFrame original = key;
    RpHAnimKeyFrameMulRecip(&key, &start);
    RpHAnimInterpFrame s = Interp(start.q, start.t), k = Interp(key.q, key.t), sum;
    // MulRecip made key relative to start; Add composes start with that relative key, which must
    // give back the original rotation and translation.
    RpHAnimKeyFrameAdd(&sum, &s, &k);
    EXPECT_TRUE(SameQuat(sum.q, original.q, 1e-6));
    EXPECT_NEAR(sum.t.x, original.t.x, 1e-6);
    EXPECT_NEAR(sum.t.y, original.t.y, 1e-6);
    EXPECT_NEAR(sum.t.z, original.t.z, 1e-6);
}

// Builds the rig of each test and frees it in TearDown; tests that free a rig themselves set the
// members to null so it is not freed twice.
class HAnimHierarchy : public AnimationFixture {
protected:
    // The frames are destroyed before the animation; each is skipped when null.
    void TearDown() override {
        if (m_root != nullptr) RwFrameDestroyHierarchy(m_root);
        if (m_animation != nullptr) RtAnimAnimationDestroy(m_animation);
        AnimationFixture::TearDown();
    }
    // A rig of count nodes with the given flags: node i has id 10 + i and, unless unbound, a
    // frame placed under the frame of its parent node (frames mirror the tree).
    RpHAnimHierarchy* MakeRig(const std::vector<RwUInt32>& flags, RwInt32 hierarchyFlags, RwInt32 unbound = -1) {
        const RwInt32 n = static_cast<RwInt32>(flags.size());
        std::vector<RwInt32> ids;
        for (RwInt32 i = 0; i < n; ++i) ids.push_back(10 + i);
        // Node i gets id 10 + i, which is the id its frame is given below so the attach can match
        // them.
        RpHAnimHierarchy* h = RpHAnimHierarchyCreate(n, flags.data(), ids.data(), hierarchyFlags,
                                                     rpHANIMSTDINTERPFRAMESIZE);
        m_root = RwFrameCreate();
        // The hierarchy hangs on m_root, above every node frame.
        RpHAnimFrameSetHierarchy(m_root, h);
        std::vector<RwFrame*> stack;
        RwFrame* parent = m_root;
        for (RwInt32 i = 0; i < n; ++i) {
            RwFrame* frame = RwFrameCreate();
            RwFrameAddChild(parent, frame);
            // An unbound node's frame gets no id, so the attach finds no frame for that node.
            if (i != unbound) RpHAnimFrameSetID(frame, 10 + i);
            // The low two bits set where the next node goes. 0 makes it a child of this node. 2
            // pushes the current parent and then descends. 1 pops back to the saved parent, or to
            // m_root when the stack is empty. 3 leaves the parent as it is, giving a sibling. For
            // {2,0,1,0,1}, nodes 0-2 form a chain, and nodes 3 and 4 hang from m_root.
            switch (flags[i] & 3) {
            case 0: parent = frame; break;
            case 1:
                parent = stack.empty() ? m_root : stack.back();
                if (!stack.empty()) stack.pop_back();
                break;
            case 2:
                stack.push_back(parent);
                parent = frame;
                break;
            default: break;
            }
        }
        // Each node has two keys, at times 0 and 1, whose axes and angles depend on i, so any node
        // matched with the wrong frame or keys would give a different pose.
        m_keys.clear();
        for (RwInt32 i = 0; i < n; ++i) {
            m_keys.push_back({{0.0f, test::AxisAngle(1, 0.5f * i, 1, 0.3f * i), {1.0f * i, 0, 0}},
                              {1.0f, test::AxisAngle(0.2f, 1, 0, 0.9f + 0.1f * i), {0, 1, 0.5f * i}}});
        }
        m_animation = clumpwriter::MakeAnimation(m_keys, 1.0f);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function and
        // MakeRig returns a pointer.
        EXPECT_TRUE(RtAnimInterpolatorSetAnimation(h->currentAnim, m_animation));
        // The attach runs only after every frame has its id, so the id lookup can find the frames.
        RpHAnimHierarchyAttach(h);
        return h;
    }

    RwFrame* m_root = nullptr;
    RtAnimAnimation* m_animation = nullptr;
    test::KeyLists m_keys;
};

TEST_F(HAnimHierarchy, NodeFlagsShapeTheTree) {
    const std::vector<std::vector<RwUInt32>> rigs = {
        {0, 0, 0, 1},           // a chain
        {2, 0, 1, 0, 1},        // a fork: push, child, pop back to the root
        {2, 3, 1, 1},           // pop and push together keep the parent
        {1, 1, 1},              // popping an empty stack gives the root's parent
        {2, 2, 2, 2, 1, 1, 1, 1},  // as deep as the node count
    };
    for (const std::vector<RwUInt32>& flags : rigs) {
        SCOPED_TRACE(::testing::PrintToString(flags));
        RpHAnimHierarchy* h = MakeRig(flags, 0);
        // Time 0.4 lies between the two keys, so interpolation is actually tested.
        RtAnimInterpolatorAddTime(h->currentAnim, 0.4f);
        RpHAnimHierarchyUpdateMatrices(h);
        RwMatrix identity;
        RwMatrixSetIdentity(&identity);
        // The reference pose is computed from the keys and flags alone, with an identity parent
        // because m_root is not moved.
        const std::vector<RwMatrix> pose = test::ReferencePose(m_keys, flags, 0.4, identity);
        for (size_t i = 0; i < flags.size(); ++i) {
            EXPECT_LT(test::MatrixDistance(h->pMatrixArray[i], pose[i]), 1e-4) << i;
        }
        // Each rig is freed within the loop and the members set to null, so the next MakeRig and
        // TearDown never touch freed memory.
        RwFrameDestroyHierarchy(m_root);
        m_root = nullptr;
        RtAnimAnimationDestroy(m_animation);
        m_animation = nullptr;
    }
}

TEST_F(HAnimHierarchy, FramesFollowInEveryMode) {
    // The fork rig again, this time with node 2 left unbound.
    const std::vector<RwUInt32> flags = {2, 0, 1, 0, 1};
    struct Mode {
        const char* why;
        RwInt32 flags;
    };
    const Mode modes[] = {
        {"world matrices", 0x3000},
        {"world matrices, sync on", 0x3002},
        {"relative matrices", 0x7000},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.why);
        RpHAnimHierarchy* h = MakeRig(flags, mode.flags, 2);
        RwFrame* above = RwFrameCreate();
        RwFrameAddChild(above, m_root);
        // The new parent frame moves the whole rig by (5,-2,1), so world and parent-relative
        // matrices differ.
        RwFrameTranslate(above, test::Ptr({5, -2, 1}), rwCOMBINEREPLACE);  // moved, not synchronised
        RtAnimInterpolatorAddTime(h->currentAnim, 0.6f);
        RpHAnimHierarchyUpdateMatrices(h);
        RwMatrix world;
        RwMatrixSetIdentity(&world);
        world.pos = {5, -2, 1};
        RwMatrix identity;
        RwMatrixSetIdentity(&identity);
        const std::vector<RwMatrix> relative = test::ReferencePose(m_keys, flags, 0.6, identity);
        RwInt32 bound = 0;
        for (RwInt32 i = 0; i < h->numNodes; ++i) {
            SCOPED_TRACE(i);
            const RwMatrix expectedWorld = test::ReferenceMultiply(relative[i], world);
            // The matrix array is checked only when the mode keeps matrices; the local-space flag
            // decides whether its entries should be relative or world.
            if ((mode.flags & rpHANIMHIERARCHYNOMATRICES) == 0) {
                const RwMatrix& expectedEntry = (mode.flags & rpHANIMHIERARCHYLOCALSPACEMATRICES) ? relative[i]
                                                                                                  : expectedWorld;
                EXPECT_LT(test::MatrixDistance(h->pMatrixArray[i], expectedEntry), 1e-4);
            }
            RwFrame* frame = h->pNodeInfo[i].pFrame;
            if (i == 2) {
                EXPECT_EQ(frame, nullptr);  // unbound, yet its entry was computed above
                continue;
            }
            ASSERT_NE(frame, nullptr);
            ++bound;
            // The update writes both ltm and modelling for every bound frame, so the world pose is
            // correct even before any frame sync.
            EXPECT_LT(test::MatrixDistance(frame->ltm, expectedWorld), 1e-4);
            EXPECT_LT(test::MatrixDistance(frame->modelling, test::ReferenceLocal(m_keys[i], 0.6)), 1e-4);
        }
        // Five nodes less the unbound node 2.
        EXPECT_EQ(bound, 4);
        // Syncing recomputes ltm from the moved parent and the modelling matrices; getting the
        // same values again shows those two written matrices agree.
        RwFrameSyncDirtyList();
        for (RwInt32 i = 0; i < h->numNodes; ++i) {
            if (RwFrame* frame = h->pNodeInfo[i].pFrame) {
                EXPECT_LT(test::MatrixDistance(frame->ltm, test::ReferenceMultiply(relative[i], world)), 1e-4) << i;
            }
        }
        // m_root is now a child of above, so the whole tree is destroyed from above.
        m_root = above;
        RwFrameDestroyHierarchy(m_root);
        m_root = nullptr;
        RtAnimAnimationDestroy(m_animation);
        m_animation = nullptr;
    }
}

TEST_F(HAnimHierarchy, FrameChunkRoundTripsAndRefusesBadHierarchies) {
    RpHAnimHierarchy* h = MakeRig({2, 0, 1}, 0x3000);
    RwFrame* unnamed = RwFrameCreate();
    RwFrame* named = RwFrameCreate();
    RpHAnimFrameSetID(named, 7);
    RwFrameAddChild(m_root, unnamed);
    RwFrameAddChild(m_root, named);
    // A frame with no id adds no extension bytes, and one with an id adds 24. The root's size
    // shows the hierarchy adding 12 bytes for each of its three nodes (3 * 12) on top of 12 + 20.
    EXPECT_EQ(RwPluginRegistryGetExtensionsSize(&frameTKList, unnamed), 0);
    EXPECT_EQ(RwPluginRegistryGetExtensionsSize(&frameTKList, named), 12 + 12);
    EXPECT_EQ(RwPluginRegistryGetExtensionsSize(&frameTKList, m_root), 12 + 20 + 3 * 12);

    RwFrameList list;
    ASSERT_NE(RwFrameListInitFromHierarchy(&list, m_root), nullptr);
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* s) { RwFrameListStreamWrite(&list, s); });
    RwFrameListDeinit(&list);
    auto read = [](std::vector<RwUInt8>& b, RwFrameList* out) {
        return test::ReadChunk<RwFrameList>(b, rwID_FRAMELIST, [out](RwStream* s) { return RwFrameListStreamRead(s, out); });
    };
    RwFrameList back;
    ASSERT_NE(read(bytes, &back), nullptr);
    // The first frame read back is the root, which carries the copied hierarchy.
    RpHAnimHierarchy* copy = RpHAnimFrameGetHierarchy(back.frames[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->numNodes, 3);
    EXPECT_EQ(copy->flags, 0x3000);
    EXPECT_EQ(copy->pNodeInfo[1].nodeID, h->pNodeInfo[1].nodeID);
    EXPECT_EQ(copy->pNodeInfo[0].flags, 2);
    // The copy points at the new root, not the frame it was written from.
    EXPECT_EQ(copy->parentFrame, back.frames[0]);
    RwFrameDestroyHierarchy(back.frames[0]);
    RwFrameListDeinit(&back);

    const size_t chunk = test::ChunkOffset(bytes, rwID_HANIMPLUGIN);
    ASSERT_LT(chunk, bytes.size());
    struct Case {
        const char* why;
        size_t offset;  // within the plug-in's chunk body
        RwUInt32 word;
    };
    // Each case overwrites one word of the plug-in's body; the read must fail and leave the live
    // allocation count unchanged.
    const Case cases[] = {
        {"version", 0, 0x101},
        {"keyframe size", 16, 40},
        {"sub-hierarchy", 12, 0x3001},
        {"more nodes than bytes", 8, 4},
        {"a huge count", 8, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<RwUInt8> bad = bytes;
        // The 12 skips the chunk header to reach the body that the offsets count from.
        test::PutWord(bad, chunk + 12 + c.offset, c.word);
        const long live = test::CountingMemory::Live();
        RwFrameList none;
        EXPECT_EQ(read(bad, &none), nullptr);
        EXPECT_EQ(test::CountingMemory::Live(), live);
    }
    const long live = test::CountingMemory::Live();
    // Every cut from 12 bytes up to one byte short of the full chunk must fail without keeping any
    // allocation.
    for (size_t cut = 12; cut < bytes.size(); ++cut) {
        std::vector<RwUInt8> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        RwFrameList none;
        EXPECT_EQ(read(part, &none), nullptr) << cut;
        EXPECT_EQ(test::CountingMemory::Live(), live) << cut;
    }
}

TEST_F(HAnimHierarchy, ClonedFramesGetTheirOwnHierarchy) {
    RpHAnimHierarchy* h = MakeRig({0, 0, 1}, 0x3000);
    RwFrame* clone = RwFrameCloneHierarchy(m_root);
    RwFramePropagateRoot(m_root);
    ASSERT_NE(clone, nullptr);
    RpHAnimHierarchy* copy = RpHAnimFrameGetHierarchy(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, h);
    EXPECT_EQ(copy->parentFrame, clone);
    EXPECT_EQ(copy->pNodeInfo[2].nodeID, 12);
    // The cloned hierarchy's nodes start with no frames bound.
    EXPECT_EQ(copy->pNodeInfo[2].pFrame, nullptr);
    RpHAnimHierarchyAttach(copy);
    // Attaching binds the copy to the cloned frames, which are distinct from the original rig's
    // frames.
    EXPECT_NE(copy->pNodeInfo[2].pFrame, nullptr);
    EXPECT_NE(copy->pNodeInfo[2].pFrame, h->pNodeInfo[2].pFrame);
    RwFrameDestroyHierarchy(clone);
}

}  // namespace
