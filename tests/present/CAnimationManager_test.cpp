#include "present/CAnimationManager.h"

#include <gtest/gtest.h>

namespace {

// Gameplay moves on when a clip ends, so clips must take the time they are asked to.
TEST(AnimationManager, APlayOnceClipTakesItsSecondsAndThenStops) {
    CAnimationManager animation;
    EXPECT_TRUE(animation.HasPlayedPast(0.95f));  // no clip: no length, nothing to wait for
    animation.PlayOnce(3, 0.4f);
    animation.UpdateAnimation(0.2f);
    EXPECT_TRUE(animation.IsCurrent(3));
    EXPECT_FALSE(animation.HasPlayedPast(0.95f));
    animation.PlayOnce(3, 5.0f);  // the current clip goes on as it was
    animation.UpdateAnimation(0.19f);  // 0.39 s of 0.4: past 0.95 of the clip
    EXPECT_TRUE(animation.HasPlayedPast(0.95f));
    EXPECT_TRUE(animation.IsCurrent(3));
    EXPECT_FALSE(animation.IsFinished());
    animation.UpdateAnimation(0.02f);
    EXPECT_FALSE(animation.IsCurrent(3));
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_TRUE(animation.IsFinished());
    animation.PlayOnce(3, 0.4f);  // over, so it starts again
    EXPECT_TRUE(animation.IsCurrent(3));
    EXPECT_FALSE(animation.IsFinished());
}

TEST(AnimationManager, ALoopedClipStaysCurrentUntilStopped) {
    CAnimationManager animation;
    animation.PlayLooped(1, 1.0f);
    animation.UpdateAnimation(2.5f);
    EXPECT_TRUE(animation.IsCurrent(1));
    EXPECT_FALSE(animation.IsFinished());
    EXPECT_NEAR(animation.m_fTime / animation.GetClipLength(), 0.5f, 1e-5f);
    animation.Stop();
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_FALSE(animation.IsCurrent(1));
}

}  // namespace
