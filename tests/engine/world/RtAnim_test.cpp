/*
 * Tests of keyframe animation: the scheme registry, streaming animation chunks and tables of
 * contents, rejecting malformed input without leaking, and how an interpolator's clock, loop
 * callbacks and keyframe links behave. The RtAnim fixture builds a two-node animation of duration
 * 2 and a two-node interpolator before each test. Both the time callback and the loop callback of
 * the interpolator are wired to counters. ExpectPoseAtCurrentTime checks every node's interpolated
 * pose against a reference evaluated at the same time. The RtAnimLinks tests use the plain fixture
 * and hand-written one-node animations, so keyframe order and links are set directly.
 */
#include "engine/world/RtAnim.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/AnimationFixture.h"

namespace {

using test::AnimationFixture;

class RtAnim : public AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        // Key lists for two nodes over 2.0 seconds; they are kept so the pose checks can evaluate
        // the reference from the same keys.
        m_keys = test::TwoNodeKeys(2.0f);
        m_animation = clumpwriter::MakeAnimation(m_keys, 2.0f);
        ASSERT_NE(m_animation, nullptr);
        m_interpolator = RtAnimInterpolatorCreate(2, rpHANIMSTDINTERPFRAMESIZE);
        ASSERT_NE(m_interpolator, nullptr);
        m_interpolator->pAnimCallBack = CountCall;
        m_interpolator->pAnimCallBackData = &m_timeCalls;
        m_interpolator->pAnimLoopCallBack = CountCall;
        m_interpolator->pAnimLoopCallBackData = &m_loopCalls;
    }
    void TearDown() override {
        RtAnimInterpolatorDestroy(m_interpolator);
        RtAnimAnimationDestroy(m_animation);
        AnimationFixture::TearDown();
    }
    // Shared by both callbacks; each one's data pointer selects which counter it bumps.
    static RtAnimInterpolator* CountCall(RtAnimInterpolator* in, void* data) {
        ++*static_cast<int*>(data);
        return in;
    }
    // Every node's matrix against the reference at the interpolator's own time.
    void ExpectPoseAtCurrentTime() {
        for (RwInt32 i = 0; i < 2; ++i) {
            RwMatrix m;
            RpHAnimKeyFrameApply(&m, rtANIMGETINTERPFRAME(m_interpolator, i));
            // Rebuilds the node's matrix from its interpolated frame and requires it within 1e-4
            // of the reference matrix at currentTime.
            EXPECT_LT(test::MatrixDistance(m, test::ReferenceLocal(m_keys[i], m_interpolator->currentTime)), 1e-4)
                << "node " << i << " at " << m_interpolator->currentTime;
        }
    }

    test::KeyLists m_keys;
    RtAnimAnimation* m_animation = nullptr;
    RtAnimInterpolator* m_interpolator = nullptr;
    int m_timeCalls = 0;
    int m_loopCalls = 0;
};

TEST_F(RtAnim, SchemeRegistryIsBoundedUniqueAndEmptiedByClose) {
    const RwInt32 before = RtAnimGetNumSchemes();
    // Copies the standard scheme's info so it can be registered again under other type IDs.
    RtAnimInterpolatorInfo scheme = *RtAnimGetInterpolatorInfo(rpHANIMSTDKEYFRAMETYPEID);
    // Registering an ID already in use fails with an ID-in-use error.
    EXPECT_FALSE(RtAnimRegisterInterpolationScheme(&scheme));
    EXPECT_EQ(test::TakeError().errorCode, E_RT_ANIM_INTERP_IDINUSE);
    // Fills the registry up to rtANIMMAXSCHEMES with IDs counting up from 100.
    for (RwInt32 id = 100; RtAnimGetNumSchemes() < rtANIMMAXSCHEMES; ++id) {
        scheme.typeID = id;
        ASSERT_TRUE(RtAnimRegisterInterpolationScheme(&scheme));
    }
    // With the registry full, even an unused ID is refused with a block-full error.
    scheme.typeID = 99;
    EXPECT_FALSE(RtAnimRegisterInterpolationScheme(&scheme));
    const RwError error = test::TakeError();
    EXPECT_EQ(error.pluginID, rwID_RTANIMPLUGIN);
    EXPECT_EQ(error.errorCode, E_RT_ANIM_INTERP_BLOCKFULL);
    // Restarting the engine empties the registry, which then holds only the schemes registered at
    // open.
    ShutDown();
    ASSERT_TRUE(StartEngine());
    EXPECT_EQ(RtAnimGetNumSchemes(), before);  // only what the plug-ins register at open
}

TEST_F(RtAnim, ChunkRoundTripsWithTheStoredLayout) {
    std::vector<RwUInt8> bytes = clumpwriter::AnimationBytes(m_animation);
    ASSERT_EQ(bytes.size(), clumpwriter::AnimationSize(m_animation));
    // A 12-byte chunk header, a 20-byte animation header and seven 36-byte keyframes: 12 + 20 +
    // 252 = 284 bytes.
    ASSERT_EQ(bytes.size(), 12u + 20u + 7u * 36u);
    EXPECT_EQ(test::WordAt(bytes, 0), rwID_ANIMANIMATION);
    // The header words checked here are the version at 12, the scheme ID at 16 and the keyframe
    // count at 20.
    EXPECT_EQ(test::WordAt(bytes, 12), 0x100u);
    EXPECT_EQ(test::WordAt(bytes, 16), 1u);
    EXPECT_EQ(test::WordAt(bytes, 20), 7u);
    // Keyframes 0-3: both nodes' first and second keys; first keys link to 0, second keys to
    // their node's first (index x 36). Keyframe 4 is node 1's third key (it follows the key at
    // 0.5 s, stored as keyframe 3); keyframe 5 node 0's last (follows keyframe 2).
    const size_t first = 12 + 20;
    // Each keyframe's word at +32 is the byte offset of the keyframe it follows, counted from the
    // first keyframe. For example, keyframe 4 stores 3 * 36 = 108, the offset of keyframe 3.
    const RwUInt32 offsets[7] = {0, 0, 0, 36, 3 * 36, 2 * 36, 4 * 36};
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(test::WordAt(bytes, first + 36 * i + 32), offsets[i]);
    }
    RtAnimAnimation* read = ReadAnimation(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->numFrames, 7);
    EXPECT_EQ(read->duration, 2.0f);
    // Writing the read animation again must give the same bytes, which shows that the read
    // rebuilds the links.
    EXPECT_EQ(clumpwriter::AnimationBytes(read), bytes);
    RtAnimAnimationDestroy(read);
}

TEST_F(RtAnim, ReadCutAtEveryByteFailsAndLeavesNothing) {
    const std::vector<RwUInt8> whole = clumpwriter::AnimationBytes(m_animation);
    const long live = test::CountingMemory::Live();
    // Every cut from a bare chunk header up to one byte short of the whole chunk fails. The live
    // allocation count stays unchanged, so a failed read frees all it allocated.
    for (size_t cut = 12; cut < whole.size(); ++cut) {
        std::vector<RwUInt8> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
        EXPECT_EQ(ReadAnimation(bytes), nullptr) << cut;
        EXPECT_EQ(test::CountingMemory::Live(), live) << cut;
    }
}

TEST_F(RtAnim, BadAnimationsAreRefused) {
    struct Case {
        const char* why;
        size_t offset;  // from the start of the chunk
        RwUInt32 word;
    };
    // Float bit patterns for NaN, +infinity and -1, used to corrupt the duration word.
    const RwUInt32 nan = 0x7FC00000u, infinity = 0x7F800000u, minusOne = 0xBF800000u;
    // Offset of the first keyframe; a keyframe's link word sits 32 bytes into its 36.
    const size_t keyframe = 12 + 20;
    // Each case changes one word of a good chunk, at 12 for the version, 16 for the scheme, 20 for
    // the count, 28 for the duration, or keyframe 4's link.
    const Case cases[] = {
        {"version", 12, 0x101},
        {"unknown scheme", 16, 2},
        {"more keyframes than bytes", 20, 8},
        {"a huge count", 20, 0x7FFFFFFF},
        {"negative count", 20, 0xFFFFFFFF},
        {"zero duration", 28, 0},
        {"negative duration", 28, minusOne},
        {"NaN duration", 28, nan},
        {"infinite duration", 28, infinity},
        {"link to itself", keyframe + 36 * 4 + 32, 4 * 36},
        {"link forward", keyframe + 36 * 4 + 32, 6 * 36},
        {"negative link", keyframe + 36 * 4 + 32, 0xFFFFFFDC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<RwUInt8> bytes = clumpwriter::AnimationBytes(m_animation);
        // Each case starts from fresh bytes, so only one word is ever wrong.
        test::PutWord(bytes, c.offset, c.word);
        const long live = test::CountingMemory::Live();
        EXPECT_EQ(ReadAnimation(bytes), nullptr);
        EXPECT_EQ(test::CountingMemory::Live(), live);
    }
    std::vector<RwUInt8> bytes = clumpwriter::AnimationBytes(m_animation);
    test::PutWord(bytes, 16, 2);
    // Clears any error left by the cases, so the next TakeError reads this read's error.
    test::TakeError();
    EXPECT_EQ(ReadAnimation(bytes), nullptr);
    const RwError error = test::TakeError();
    EXPECT_EQ(error.pluginID, rwID_RTANIMPLUGIN);
    EXPECT_EQ(error.errorCode, E_RT_ANIM_INTERP_IDUNKNOWN);
}

TEST_F(RtAnim, SetAnimationRefusesWhatItCannotPlay) {
    // One interpolator has entries only as big as the frame header, too small for standard
    // keyframes. The other has 4 nodes, for which 7 keyframes are too few.
    RtAnimInterpolator* small = RtAnimInterpolatorCreate(2, static_cast<RwInt32>(sizeof(RtAnimInterpFrameHeader)));
    RtAnimInterpolator* many = RtAnimInterpolatorCreate(4, rpHANIMSTDINTERPFRAMESIZE);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(many, nullptr);
    EXPECT_FALSE(RtAnimInterpolatorSetAnimation(small, m_animation));  // entries too small
    EXPECT_FALSE(RtAnimInterpolatorSetAnimation(many, m_animation));   // 7 keyframes, 4 nodes
    // A refused animation is not attached to the interpolator.
    EXPECT_EQ(many->pCurrentAnim, nullptr);
    // Without an animation the time calls do nothing.
    EXPECT_TRUE(RtAnimInterpolatorAddTime(many, 1.0f));
    EXPECT_TRUE(RtAnimInterpolatorSubtractTime(many, 1.0f));
    EXPECT_TRUE(RtAnimInterpolatorSetTime(many, 1.0f));
    // The time calls succeed but leave the time at 0.
    EXPECT_EQ(many->currentTime, 0.0f);
    RtAnimInterpolatorDestroy(small);
    RtAnimInterpolatorDestroy(many);
}

TEST_F(RtAnim, TimeCallsFollowTheClock) {
    struct Step {
        const char* why;
        char call;  // a add, s subtract, t set time
        RwReal value;
        RwReal expectTime;
        // Cumulative counts after each step, since the steps run in order on one interpolator.
        int timeCalls;  // callback time -1: due on loops only
        int loopCalls;
    };
    // Trace: 0.75 plus 1.25 is exactly 2.0 and does not loop. Adding 0.25 more gives 2.25, which
    // wraps to 0.25 and fires each callback once. Subtracting 0.35 from 0.1 wraps back to 1.75 and
    // fires only the loop callback. Adding 4.0 to 1.85 wraps twice, yet each callback fires only
    // once.
    const Step steps[] = {
        {"forward", 'a', 0.75f, 0.75f, 0, 0},
        {"exactly the duration", 'a', 1.25f, 2.0f, 0, 0},
        {"a little more loops", 'a', 0.25f, 0.25f, 1, 1},
        {"step 0", 'a', 0.0f, 0.25f, 1, 1},
        {"negative step", 'a', -1.0f, 0.25f, 1, 1},
        {"NaN step", 'a', std::numeric_limits<RwReal>::quiet_NaN(), 0.25f, 1, 1},
        {"infinite step", 'a', std::numeric_limits<RwReal>::infinity(), 0.25f, 1, 1},
        {"set time to now", 't', 0.25f, 0.25f, 1, 1},
        {"set time later", 't', 1.5f, 1.5f, 1, 1},
        {"set time earlier", 't', 0.9f, 0.9f, 1, 1},
        {"back within the keys", 's', 0.8f, 0.1f, 1, 1},
        {"back past 0 wraps", 's', 0.35f, 1.75f, 1, 2},
        {"forward after going back", 'a', 0.1f, 1.85f, 1, 2},
        {"twice round", 'a', 4.0f, 1.85f, 2, 3},
    };
    ASSERT_TRUE(RtAnimInterpolatorSetAnimation(m_interpolator, m_animation));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        if (step.call == 'a') RtAnimInterpolatorAddTime(m_interpolator, step.value);
        if (step.call == 's') RtAnimInterpolatorSubtractTime(m_interpolator, step.value);
        if (step.call == 't') RtAnimInterpolatorSetTime(m_interpolator, step.value);
        // A zero, negative, NaN or infinite added step leaves the time unchanged, and setting the
        // time fires no callbacks.
        EXPECT_NEAR(m_interpolator->currentTime, step.expectTime, 1e-5);
        EXPECT_EQ(m_timeCalls, step.timeCalls);
        EXPECT_EQ(m_loopCalls, step.loopCalls);
        ExpectPoseAtCurrentTime();
    }
}

TEST_F(RtAnim, HugeStepsWrapWithoutHanging) {
    ASSERT_TRUE(RtAnimInterpolatorSetAnimation(m_interpolator, m_animation));
    // Steps far beyond the duration, up to near the float maximum, must still leave the time
    // inside [0, 2].
    const RwReal steps[] = {1e9f, 3e38f, 3e38f, 12345.678f};
    for (RwReal step : steps) {
        RtAnimInterpolatorAddTime(m_interpolator, step);
        EXPECT_GE(m_interpolator->currentTime, 0.0f);
        EXPECT_LE(m_interpolator->currentTime, 2.0f);
        ExpectPoseAtCurrentTime();
        RtAnimInterpolatorSubtractTime(m_interpolator, step);
        EXPECT_GE(m_interpolator->currentTime, 0.0f);
        EXPECT_LE(m_interpolator->currentTime, 2.0f);
        ExpectPoseAtCurrentTime();
    }
    // Where the loop ends the remainder is the repeated subtraction's.
    ASSERT_TRUE(RtAnimInterpolatorSetAnimation(m_interpolator, m_animation));
    RtAnimInterpolatorAddTime(m_interpolator, 1001.3f);
    RwReal expected = 1001.3f;
    while (expected > 2.0f) expected -= 2.0f;
    EXPECT_EQ(m_interpolator->currentTime, expected);
}

TEST_F(RtAnim, KeysSharingATimeGiveTheLaterKey) {
    // Two keys share time 0; the node must take the later one, with translation x = 1, and produce
    // no non-finite rotation from the zero-length interval.
    test::KeyLists keys = {{{0.0f, test::AxisAngle(0, 0, 1, 0.0f), {0, 0, 0}},
                            {0.0f, test::AxisAngle(0, 0, 1, 1.0f), {1, 0, 0}},
                            {1.0f, test::AxisAngle(0, 0, 1, 1.0f), {1, 0, 0}}}};
    RtAnimAnimation* animation = clumpwriter::MakeAnimation(keys, 1.0f);
    RtAnimInterpolator* in = RtAnimInterpolatorCreate(1, rpHANIMSTDINTERPFRAMESIZE);
    ASSERT_TRUE(RtAnimInterpolatorSetAnimation(in, animation));
    const RpHAnimInterpFrame* node = static_cast<RpHAnimInterpFrame*>(rtANIMGETINTERPFRAME(in, 0));
    EXPECT_EQ(node->t.x, 1.0f);
    EXPECT_TRUE(std::isfinite(node->q.real));
    RtAnimInterpolatorDestroy(in);
    RtAnimAnimationDestroy(animation);
}

TEST_F(RtAnim, TableOfContentsReadsItsEntries) {
    // Covers an empty table and one with three entries, including a repeated ID.
    for (const std::vector<RwUInt32>& types : {std::vector<RwUInt32>{}, std::vector<RwUInt32>{0x10, 0x1E, 0x10}}) {
        std::vector<RwUInt8> bytes =
            clumpwriter::StreamBytes([&](RwStream* s) { return clumpwriter::WriteTableOfContents(s, types); });
        ASSERT_EQ(bytes.size(), clumpwriter::TableOfContentsSize(types));
        RtTableOfContents* table = test::ReadChunk<RtTableOfContents>(bytes, rwID_TOC, RtTableOfContentsStreamRead);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->numEntries, types.size());
        for (size_t i = 0; i < types.size(); ++i) {
            EXPECT_EQ(RtTableOfContentsGetEntry(table, static_cast<RwInt32>(i))->id, types[i]);
        }
        RtTableOfContentsDestroy(table);
        // Any truncation past the chunk header fails to read.
        for (size_t cut = 12; cut < bytes.size(); ++cut) {
            std::vector<RwUInt8> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            EXPECT_EQ(test::ReadChunk<RtTableOfContents>(part, rwID_TOC, RtTableOfContentsStreamRead), nullptr);
        }
    }
    std::vector<RwUInt8> huge =
        clumpwriter::StreamBytes([](RwStream* s) { return clumpwriter::WriteTableOfContents(s, {0x10}); });
    // A huge entry count written into the first data word must be refused rather than read.
    test::PutWord(huge, 12, 0x40000000u);
    EXPECT_EQ(test::ReadChunk<RtTableOfContents>(huge, rwID_TOC, RtTableOfContentsStreamRead), nullptr);
}

}  // namespace

namespace {

// Keyframes written by hand: one node, so the order and links are the test's own.
RtAnimAnimation* OneNodeAnimation(const std::vector<std::pair<RwReal, RwInt32>>& timesAndLinks, RwReal duration) {
    // Keyframes are stored in the given order. A negative link gives no previous keyframe, and
    // keyframe i gets a rotation of 0.1 * i about z and translation x = i, so each keyframe is
    // distinct.
    RtAnimAnimation* animation = RtAnimAnimationCreate(rpHANIMSTDKEYFRAMETYPEID,
                                                       static_cast<RwInt32>(timesAndLinks.size()), 0, duration);
    RpHAnimKeyFrame* frames = static_cast<RpHAnimKeyFrame*>(animation->pFrames);
    for (size_t i = 0; i < timesAndLinks.size(); ++i) {
        const RwInt32 link = timesAndLinks[i].second;
        frames[i] = {link < 0 ? nullptr : &frames[link], timesAndLinks[i].first, test::AxisAngle(0, 0, 1, 0.1f * i),
                     {static_cast<RwReal>(i), 0, 0}};
    }
    return animation;
}

using RtAnimLinks = test::AnimationFixture;

TEST_F(RtAnimLinks, AKeyframeNoNodeWaitsForIsNeverTaken) {
    // Keyframe 2 follows keyframe 0, which is no node's B once the node holds 0 and 1: one round
    // of the search finds no owner and the walk stops there, however often time is added.
    RtAnimAnimation* animation = OneNodeAnimation({{0.0f, -1}, {1.0f, 0}, {2.0f, 0}}, 2.0f);
    RtAnimInterpolator* in = RtAnimInterpolatorCreate(1, rpHANIMSTDINTERPFRAMESIZE);
    ASSERT_TRUE(RtAnimInterpolatorSetAnimation(in, animation));
    // Five steps of 0.3 reach 1.5, still short of the duration, so no wrap resets the node.
    for (int i = 0; i < 5; ++i) RtAnimInterpolatorAddTime(in, 0.3f);
    const RtAnimInterpFrameHeader* node = static_cast<RtAnimInterpFrameHeader*>(rtANIMGETINTERPFRAME(in, 0));
    // The node stays on keyframe 1, and the next keyframe to place stays keyframe 2.
    EXPECT_EQ(node->keyFrame2, RtAnimAnimationGetKeyFrame(animation, 1));
    EXPECT_EQ(in->pNextFrame, RtAnimAnimationGetKeyFrame(animation, 2));
    RtAnimInterpolatorDestroy(in);
    RtAnimAnimationDestroy(animation);
}

TEST_F(RtAnimLinks, SubtractingStopsAtTheFirstKeyframe) {
    // The first keyframe comes after 0 and, as streams store it, links to keyframe 0: itself.
    RtAnimAnimation* animation = OneNodeAnimation({{0.5f, 0}, {1.0f, 0}}, 1.0f);
    RtAnimInterpolator* in = RtAnimInterpolatorCreate(1, rpHANIMSTDINTERPFRAMESIZE);
    ASSERT_TRUE(RtAnimInterpolatorSetAnimation(in, animation));
    RtAnimInterpolatorSetTime(in, 0.75f);
    // Going from 0.75 back to 0.25 lands before the first keyframe's time. The node keeps
    // keyframes 0 and 1 instead of following keyframe 0's link to itself.
    RtAnimInterpolatorSubtractTime(in, 0.5f);
    EXPECT_EQ(in->currentTime, 0.25f);
    const RtAnimInterpFrameHeader* node = static_cast<RtAnimInterpFrameHeader*>(rtANIMGETINTERPFRAME(in, 0));
    EXPECT_EQ(node->keyFrame1, RtAnimAnimationGetKeyFrame(animation, 0));
    EXPECT_EQ(node->keyFrame2, RtAnimAnimationGetKeyFrame(animation, 1));
    RtAnimInterpolatorDestroy(in);
    RtAnimAnimationDestroy(animation);
}

}  // namespace
