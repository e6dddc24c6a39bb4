/*
 * Tests the animation manager's play bookkeeping through a subclass whose clips are only lengths.
 * In that subclass, StartAnimation resets the play time and takes the clip's length, and AddTime
 * records each step that reaches the clip. The tests start a play with PlayOnce, PlayLooped or
 * their default forms, step it with UpdateAnimation or Advance, and then read the speed, play
 * time, current clip and finished state. Clip numbers given to the manager start at 1: with two
 * clips, 2 plays and 0 or 3 fail.
 */
#include "present/CAnimationManager.h"

#include "present/CAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Clips of fixed lengths, and what reached the clip.
class Clip : public CAnimation {
public:
    explicit Clip(float length) : length(length) {}
    void* GetAnimation() const override { return nullptr; }
    float length;
};

// Fills the manager's clip array itself, so the manager's clip list is exactly the given lengths.
class ClockManager : public CAnimationManager {
public:
    explicit ClockManager(std::vector<float> lengths) {
        m_uCount = static_cast<uint32_t>(lengths.size());
        m_ppAnimations = new CAnimation*[m_uCount];
        for (uint32_t i = 0; i < m_uCount; ++i) m_ppAnimations[i] = new Clip(lengths[i]);
    }
    bool AttachAnimations(CModelReference*) override { return true; }
    std::vector<float> added;

protected:
    bool StartAnimation() override {
        m_fTime = 0.0f;
        // The cast holds because every entry the constructor stores is a Clip.
        m_fLength = static_cast<Clip*>(m_pCurrent)->length;
        return true;
    }
    void AddTime(float seconds) override { added.push_back(seconds); }
};

TEST(AnimationManager, AOncePlayTakesItsSecondsThenStopsFinished) {
    ClockManager animation({1.0f, 2.0f});
    EXPECT_TRUE(animation.IsPlaying());  // never played counts as playing
    EXPECT_TRUE(animation.HasPlayedPast(0.95f));  // no clip: no length, nothing to wait for
    ASSERT_TRUE(animation.PlayOnce(2, 0.5f));
    // The speed is the clip length over the seconds asked for: clip 2 is 2.0 long, and 2.0 / 0.5
    // gives 4.
    EXPECT_FLOAT_EQ(animation.GetSpeed(), 4.0f);
    EXPECT_EQ(animation.GetCurrentClip(), 2);
    // Four steps of 0.125 s at speed 4 cover the length of 2.0, so the play is unfinished before
    // each step and finished only after the fourth.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(animation.IsFinished()) << i;
        animation.UpdateAnimation(0.125f);
    }
    EXPECT_TRUE(animation.IsFinished());
    EXPECT_EQ(animation.GetPlayMode(), CAnimationManager::kStopped);
    EXPECT_FLOAT_EQ(animation.m_fTime, 0.0f);
    EXPECT_FALSE(animation.IsCurrent(2));
    EXPECT_FALSE(animation.IsPlaying());
}

TEST(AnimationManager, ARunningClipIsNotRestarted) {
    ClockManager animation({1.0f});
    animation.PlayLooped(1, 1.0f);
    animation.UpdateAnimation(0.25f);
    // Playing the clip that is already running returns true but keeps the first speed and play
    // time.
    EXPECT_TRUE(animation.PlayLooped(1, 4.0f));  // a different duration changes nothing
    EXPECT_FLOAT_EQ(animation.GetSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(animation.m_fTime, 0.25f);
    animation.UpdateAnimation(2.0f);  // a loop never ends by itself
    EXPECT_TRUE(animation.IsCurrent(1));
    EXPECT_FALSE(animation.IsFinished());
}

TEST(AnimationManager, DefaultsAndDurationsSetTheSpeed) {
    struct Case {
        const char* name;
        bool once;
        float seconds;  // NaN: the default play
        float speed;
    };
    const float kDefault = std::numeric_limits<float>::quiet_NaN();
    // For a 2.0 clip, the once default of 3 s gives 2/3, and the looped default of 1 s gives 2.
    const Case cases[] = {
        {"once default: 3 s", true, kDefault, 2.0f / 3.0f},
        {"looped default: 1 s", false, kDefault, 2.0f},
        {"half a second", true, 0.5f, 4.0f},
        {"zero plays at speed 1", true, 0.0f, 1.0f},
        {"negative plays at speed 1", false, -2.0f, 1.0f},
        {"infinite plays at speed 1", true, std::numeric_limits<float>::infinity(), 1.0f},
        {"NaN plays at speed 1", false, std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        ClockManager animation({2.0f});
        // The first two cases call the default forms, so their seconds value is never read.
        const bool byDefault = i < 2;
        if (c.once) {
            byDefault ? animation.PlayOnceDefault(1) : animation.PlayOnce(1, c.seconds);
        } else {
            byDefault ? animation.PlayLoopedDefault(1) : animation.PlayLooped(1, c.seconds);
        }
        EXPECT_FLOAT_EQ(animation.GetSpeed(), c.speed) << c.name;
    }
}

TEST(AnimationManager, AClipOutsideTheListStopsAndFails) {
    // A failed play also stops the looped clip that was running and leaves no current clip.
    for (int clip : {0, 3, -1}) {
        ClockManager animation({1.0f, 1.0f});
        animation.PlayLooped(1, 1.0f);
        EXPECT_FALSE(animation.PlayOnce(clip, 1.0f)) << clip;
        EXPECT_FALSE(animation.IsPlaying()) << clip;
        EXPECT_EQ(animation.GetCurrentClip(), 0) << clip;
    }
}

// Time not applied (the model out of view) reaches the clip with the next applied step, and the
// play time counts every step once.
TEST(AnimationManager, UnappliedTimeReachesTheClipLaterAndCountsOnce) {
    ClockManager animation({10.0f});
    animation.PlayLooped(1, 10.0f);
    // With the second argument 0, the step counts toward the play time, but AddTime is not called.
    for (int i = 0; i < 3; ++i) animation.Advance(0.1f, 0);
    EXPECT_TRUE(animation.added.empty());
    EXPECT_NEAR(animation.m_fTime, 0.3f, 1e-6f);
    animation.Advance(0.1f, 1);
    ASSERT_EQ(animation.added.size(), 1u);
    // The three withheld steps and the new one reach the clip as one 0.4 s step.
    EXPECT_NEAR(animation.added[0], 0.4f, 1e-6f);
    EXPECT_NEAR(animation.m_fTime, 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(animation.GetPendingTime(), 0.0f);
    // No pending time and a zero step leave AddTime uncalled.
    animation.Advance(0.0f, 1);  // nothing to apply
    EXPECT_EQ(animation.added.size(), 1u);
}

TEST(AnimationManager, AReversedOncePlayEndsOneAdvanceLater) {
    for (bool reversed : {false, true}) {
        ClockManager animation({1.0f});
        animation.PlayOnce(1, 1.0f);
        // A reversed play that reaches its end after a full length is marked end-reached, and it
        // finishes only on the next update.
        animation.SetReversed(reversed ? 1 : 0);
        animation.UpdateAnimation(1.0f);
        EXPECT_EQ(animation.IsFinished(), !reversed);
        EXPECT_EQ(animation.IsEndReached(), reversed);
        animation.UpdateAnimation(0.01f);
        EXPECT_TRUE(animation.IsFinished()) << reversed;
        EXPECT_FALSE(animation.IsEndReached());
    }
}

TEST(AnimationManager, HasPlayedPastComparesTheFractionOfTheLength) {
    ClockManager animation({2.0f});
    animation.PlayOnce(1, 2.0f);
    // 1.8 s of a 2 s clip at speed 1 is 0.9 of its length. After 0.1 s more, the test expects it
    // past 0.9 but still not past 0.95.
    animation.UpdateAnimation(1.8f);
    EXPECT_FALSE(animation.HasPlayedPast(0.95f));
    animation.UpdateAnimation(0.1f);
    EXPECT_TRUE(animation.HasPlayedPast(0.9f));
    EXPECT_FALSE(animation.HasPlayedPast(0.95f));
}

}  // namespace
