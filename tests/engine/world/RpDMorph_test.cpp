/*
 * Tests the delta-morph plugin against a morphing clump built by the clump writer, covering
 * several paths. It checks that morph targets stored inside a geometry chunk round-trip byte for
 * byte. It checks that malformed or truncated target and animation chunks are refused without
 * leaking. It checks how per-target weights follow animation frames as time is added, and that
 * rendering, huge steps and cloning leave the geometry and weights sane. Each test serialises
 * through the fixture helpers, patches bytes where needed, and reads back through the stream
 * readers.
 */
#include "engine/world/RpDMorph.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "tests/support/AnimationFixture.h"
#include "tools/clumpwriter/AnimatedModels.h"
#include "tools/clumpwriter/ClumpWriter.h"
#include "tools/clumpwriter/ModelFixtures.h"

namespace {

// Builds a fresh morphing clump per test, collects its atomics in callback order and keeps the
// first atomic's geometry; TearDown destroys the clump before the base fixture tears down.
class DMorph : public test::AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        m_clump = clumpwriter::MakeMorphingClump();
        ASSERT_NE(m_clump, nullptr);
        // The vector is passed through the void pointer, so the lambda needs no capture and can
        // convert to the plain callback type.
        RpClumpForAllAtomics(m_clump, [](RpAtomic* atomic, void* data) {
            static_cast<std::vector<RpAtomic*>*>(data)->push_back(atomic);
            return atomic;
        }, &m_atomics);
        // Indexing element zero assumes the clump has at least one atomic.
        m_geometry = m_atomics[0]->geometry;
    }
    void TearDown() override {
        if (m_clump != nullptr) RpClumpDestroy(m_clump);
        AnimationFixture::TearDown();
    }
    std::vector<RwUInt8> GeometryBytes(const RpGeometry* geometry) {
        return clumpwriter::StreamBytes([geometry](RwStream* s) { return clumpwriter::WriteGeometry(s, geometry); });
    }
    static RpGeometry* ReadGeometry(std::vector<RwUInt8>& bytes) {
        return test::ReadChunk<RpGeometry>(bytes, rwID_GEOMETRY, RpGeometryStreamRead);
    }
    static std::vector<RwUInt8> AnimationBytes(const RpDMorphAnimation* animation) {
        return clumpwriter::StreamBytes(
            [animation](RwStream* s) { return clumpwriter::WriteDMorphAnimation(s, animation); });
    }
    static RpDMorphAnimation* ReadAnimation(std::vector<RwUInt8>& bytes) {
        return test::ReadChunk<RpDMorphAnimation>(bytes, rwID_DMORPHANIMATION, RpDMorphAnimationStreamRead);
    }

    RpClump* m_clump = nullptr;
    std::vector<RpAtomic*> m_atomics;
    RpGeometry* m_geometry = nullptr;
};

TEST_F(DMorph, TargetsRoundTripWithOptionalNames) {
    std::vector<RwUInt8> bytes = GeometryBytes(m_geometry);
    // Adding 12 skips the plugin chunk header, so body points at the target count.
    const size_t body = test::ChunkOffset(bytes, rwID_DMORPHPLUGIN) + 12;
    ASSERT_LT(body, bytes.size());
    EXPECT_EQ(test::WordAt(bytes, body), 2u);
    EXPECT_EQ(test::WordAt(bytes, body + 4), 0u);  // unnamed: length 0, no name bytes
    EXPECT_EQ(test::WordAt(bytes, body + 8), rpDMORPHPOINTS | rpDMORPHPRELIGHTS);
    EXPECT_EQ(test::WordAt(bytes, body + 16), 3u);  // runs: 2 without, 4 with, 2 without
    EXPECT_EQ(test::WordAt(bytes, body + 20), 4u);
    // Each run byte holds a count in its low bits, with the high bit marking a run that carries
    // deltas: 0x02 is two plain vertices and 0x84 is 0x80 | 4.
    EXPECT_EQ(bytes[body + 24], 0x02);
    EXPECT_EQ(bytes[body + 25], 0x84);
    RpGeometry* read = ReadGeometry(bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(RpDMorphGeometryGetNumTargets(read), 2u);
    const RpDMorphTarget* shape = RpDMorphGeometryGetTarget(read, 0);
    const RpDMorphTarget* wave = RpDMorphGeometryGetTarget(read, 1);
    EXPECT_EQ(shape->name, nullptr);
    ASSERT_NE(wave->name, nullptr);
    EXPECT_STREQ(wave->name, "wave");
    EXPECT_EQ(wave->geometry, read);
    EXPECT_EQ(shape->normals, nullptr);
    // Four vertices are compared because the unnamed target carries four deltas, as the count at
    // body + 20 shows.
    EXPECT_EQ(std::memcmp(shape->vertices, RpDMorphGeometryGetTarget(m_geometry, 0)->vertices, 4 * sizeof(RwV3d)), 0);
    EXPECT_EQ(std::memcmp(wave->texCoords, RpDMorphGeometryGetTarget(m_geometry, 1)->texCoords, 3 * sizeof(RwTexCoords)), 0);
    EXPECT_EQ(RwD3D9GeometryGetExtraFlags(read), 0x1Eu);
    // Writing the read geometry again must reproduce the original bytes exactly, so reader and
    // writer agree on every field.
    EXPECT_EQ(GeometryBytes(read), bytes);
    RpGeometryDestroy(read);
}

TEST_F(DMorph, BadTargetsAreRefusedWithoutLeaks) {
    const std::vector<RwUInt8> good = GeometryBytes(m_geometry);
    const size_t body = test::ChunkOffset(good, rwID_DMORPHPLUGIN) + 12;
    const size_t shape = body + 4;                            // name length 0, flags, lock, runs, deltas
    // Worked out, the unnamed target takes 20 + 3 + 64 + 16 = 103 bytes, since each of its four
    // deltas holds a 12-byte position and a 4-byte colour.
    const size_t wave = shape + 20 + 3 + 4 * (12 + 4) + 16;  // its name length, then "wave\0"
    struct Case {
        const char* why;
        size_t offset;
        RwUInt32 word;
        bool byte;
    };
    const Case cases[] = {
        {"runs past the vertices", shape + 20 + 2, 0x83, true},
        {"runs past the deltas", shape + 16, 3, false},
        {"a kind added without its deltas", wave + 4 + 5, rpDMORPHNORMALS | rpDMORPHTEXCOORDS | 0x100 | 0x02, false},
        {"a name without its NUL", wave + 4 + 4, 'x', true},
        {"a name past the chunk", wave, 0x10000, false},
        {"more targets than the chunk holds", body, 0x01000000, false},
        {"more deltas than the chunk holds", shape + 16, 0x00100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<RwUInt8> bytes = good;
        if (c.byte) {
            // Byte cases store only the low eight bits of word.
            bytes[c.offset] = static_cast<RwUInt8>(c.word);
        } else {
            test::PutWord(bytes, c.offset, c.word);
        }
        // Comparing the live allocation count before and after proves a refused read frees
        // everything it allocated.
        const long live = test::CountingMemory::Live();
        EXPECT_EQ(ReadGeometry(bytes), nullptr);
        EXPECT_EQ(test::CountingMemory::Live(), live);
    }
    const long live = test::CountingMemory::Live();
    // Every prefix from the bare 12-byte header up to one byte short must fail and leave the
    // allocation count unchanged.
    for (size_t cut = 12; cut < good.size(); ++cut) {
        std::vector<RwUInt8> bytes(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_EQ(ReadGeometry(bytes), nullptr) << cut;
        EXPECT_EQ(test::CountingMemory::Live(), live) << cut;
    }
}

TEST_F(DMorph, AKindTheGeometryLacksFailsTheRead) {
    // A 3 by 3 grid has 9 vertices, which is why carries holds 9 entries and only the centre
    // carries a delta.
    RpGeometry* grid = clumpwriter::MakeGridGeometry(3);  // no pre-lit colours
    ASSERT_NE(grid, nullptr);
    clumpwriter::MorphTargetSpec spec;
    spec.name = nullptr;
    spec.flags = rpDMORPHPOINTS;
    spec.lockFlags = 2;
    spec.carries = std::vector<bool>(9, false);
    spec.carries[4] = true;
    spec.positions = {{0, 0, 1}};
    ASSERT_NE(clumpwriter::BuildMorphTargets(grid, {spec}), nullptr);
    std::vector<RwUInt8> bytes = GeometryBytes(grid);
    // Offsets follow the layout used above: + 8 is the first target's flags and flags + 12 its
    // delta count.
    const size_t flags = test::ChunkOffset(bytes, rwID_DMORPHPLUGIN) + 12 + 8;
    test::PutWord(bytes, flags, rpDMORPHPOINTS | rpDMORPHPRELIGHTS);
    test::PutWord(bytes, flags + 12, 0);  // no deltas: only the kind is wrong
    EXPECT_EQ(ReadGeometry(bytes), nullptr);
    RpGeometryDestroy(grid);
}

TEST_F(DMorph, AnimationRoundTripsAndRefusesBadFrames) {
    RpDMorphAnimation* animation = clumpwriter::MakeMorphPingPong();
    std::vector<RwUInt8> good = AnimationBytes(animation);
    // The written size must equal the size the writer predicts for this animation.
    ASSERT_EQ(good.size(), clumpwriter::DMorphAnimationSize(animation));
    RpDMorphAnimationDestroy(animation);
    RpDMorphAnimation* read = ReadAnimation(good);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(RpDMorphAnimationGetNumFrames(read, 1), 2u);
    EXPECT_EQ(RpDMorphAnimationFrameGetDuration(read, 1, 1), 0.5f);
    // Frame 1 of target 0 leads back to frame 0, which makes it a ping-pong.
    EXPECT_EQ(read->targets[0].frames[1].nextFrame, 0);
    RpDMorphAnimationDestroy(read);

    // Two 12-byte headers come first; body + 8 holds the target count, body + 16 the first
    // target's frame count, and frame is its first frame.
    const size_t body = 24;  // after the chunk and struct headers
    const size_t frame = body + 16 + 4;
    const RwUInt32 nan = 0x7FC00000u, minusHalf = 0xBF000000u;
    struct Case {
        const char* why;
        size_t offset;
        RwUInt32 word;
    };
    const Case cases[] = {
        {"a later version", body, 0x101},
        {"zero duration", frame + 8, 0},
        {"negative duration", frame + 8, minusHalf},
        {"NaN duration", frame + 8, nan},
        {"next beyond the frames", frame + 16, 2},
        {"next below -1", frame + 16, 0xFFFFFFFE},
        {"more targets than the chunk", body + 8, 0x10000000},
        {"more frames than the chunk", body + 16, 0x10000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<RwUInt8> bytes = good;
        test::PutWord(bytes, c.offset, c.word);
        const long live = test::CountingMemory::Live();
        // Clearing any pending error first means only this read's error is checked below.
        test::TakeError();
        EXPECT_EQ(ReadAnimation(bytes), nullptr);
        EXPECT_EQ(test::CountingMemory::Live(), live);
        // Only the version case is checked for its error code; the other cases check just the null
        // result and leaks.
        if (c.offset == body) {
            const RwError error = test::TakeError();
            EXPECT_EQ(error.pluginID, rwID_DMORPHPLUGIN);
            EXPECT_EQ(error.errorCode, E_RW_BADVERSION);
        }
    }
    // Truncated animation chunks must all be refused.
    for (size_t cut = 12; cut < good.size(); ++cut) {
        std::vector<RwUInt8> bytes(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_EQ(ReadAnimation(bytes), nullptr) << cut;
    }
}

TEST_F(DMorph, WeightsFollowTheirFrames) {
    RpAtomic* atomic = m_atomics[0];
    // Before any animation is set up, adding time has no effect and there are no weights to read.
    RpDMorphAtomicAddTime(atomic, 0.3f);  // no animation state: nothing
    EXPECT_EQ(RpDMorphAtomicGetWeights(atomic), nullptr);
    RpDMorphAnimation* animation =
        clumpwriter::MakeDMorphAnimation({{{0.0f, 1.0f, 0.5f, 1}, {1.0f, 0.25f, 0.5f, -1}}, {}});
    ASSERT_EQ(RpDMorphAtomicInitAnimation(atomic, animation), atomic);
    int loops = 0;
    RpDMorphAtomicSetAnimLoopCallBack(atomic, [](RpAtomic* a, void* data) {
        ++*static_cast<int*>(data);
        return a;
    }, &loops);
    // The pointer is read once and checked after every step, so the test relies on the weight
    // array keeping its address.
    const RwReal* weights = RpDMorphAtomicGetWeights(atomic);
    struct Step {
        RwReal step;
        RwReal weight0;
    };
    // Traced: 0.25 of 0.5 gives 0.5; a NaN step changes nothing; 0.125 into frame 1 gives 1 +
    // (0.25 - 1) * 0.25 = 0.8125.
    const Step steps[] = {
        {0.25f, 0.5f},
        {0.25f, 1.0f},  // exactly the duration: still in the first frame
        {std::numeric_limits<RwReal>::quiet_NaN(), 1.0f},
        {0.125f, 0.8125f},
        {1.0f, 0.8125f},  // next -1: the last computed weight stays
        {5.0f, 0.8125f},
    };
    for (const Step& s : steps) {
        RpDMorphAtomicAddTime(atomic, s.step);
        EXPECT_FLOAT_EQ(weights[0], s.weight0) << s.step;
        EXPECT_EQ(weights[1], 0.0f);  // no frames for target 1
    }
    // No step triggers the loop callback.
    EXPECT_EQ(loops, 0);
    RpDMorphAtomicInitAnimation(atomic, nullptr);  // the weights stay as they are
    EXPECT_FLOAT_EQ(weights[0], 0.8125f);
    RpDMorphAtomicAddTime(atomic, 0.1f);
    EXPECT_FLOAT_EQ(weights[0], 0.8125f);
    RpDMorphAnimationDestroy(animation);
}

TEST_F(DMorph, CancellingChangesLeaveTheGeometryUntouchedAndHugeStepsEnd) {
    const std::vector<RwV3d> before(m_geometry->morphTarget[0].verts, m_geometry->morphTarget[0].verts + 8);
    const std::vector<RwRGBA> colours(m_geometry->preLitLum, m_geometry->preLitLum + 8);
    RpDMorphAnimation* pingPong = clumpwriter::MakeMorphPingPong();
    RpAtomic* atomic = m_atomics[0];
    RpDMorphAtomicInitAnimation(atomic, pingPong);
    // After 0.5 the ping-pong sits at weight 1.
    RpDMorphAtomicAddTime(atomic, 0.5f);   // 1
    RpDMorphAtomicAddTime(atomic, 0.5f);   // back to 0 before any render
    EXPECT_EQ(RpDMorphAtomicGetWeights(atomic)[0], 0.0f);
    RpAtomicRender(atomic);
    // Moving to 1 and back to 0 before rendering must leave positions and pre-lit colours exactly
    // as they were.
    EXPECT_EQ(std::memcmp(before.data(), m_geometry->morphTarget[0].verts, 8 * sizeof(RwV3d)), 0);
    EXPECT_EQ(std::memcmp(colours.data(), m_geometry->preLitLum, 8 * sizeof(RwRGBA)), 0);
    // Steps as large as 3e38 must still yield a finite weight.
    for (RwReal huge : {1e9f, 3e38f}) {
        RpDMorphAtomicAddTime(atomic, huge);
        EXPECT_TRUE(std::isfinite(RpDMorphAtomicGetWeights(atomic)[0]));
    }
    // Weights far outside any colour product (or NaN) still apply without harm.
    for (RwReal wild : {1e30f, std::numeric_limits<RwReal>::quiet_NaN(), -7.5f}) {
        RpDMorphAtomicGetWeights(atomic)[0] = wild;
        EXPECT_EQ(RpAtomicRender(atomic), atomic);
    }
    // A clone of a morphing atomic takes its weights, not its animation.
    RpAtomic* clone = RpAtomicClone(atomic);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(RpDMorphAtomicGetWeights(clone)[0], RpDMorphAtomicGetWeights(atomic)[0]);
    // Adding time to the clone leaves its weight equal to the original's.
    RpDMorphAtomicAddTime(clone, 0.1f);  // no state of its own
    EXPECT_EQ(RpDMorphAtomicGetWeights(clone)[0], RpDMorphAtomicGetWeights(atomic)[0]);
    RpAtomicDestroy(clone);
    RpDMorphAnimationDestroy(pingPong);
}

}  // namespace
