/*
 * Tests CClock against the platform's virtual counter, which SetUp switches on and TearDown off,
 * so no test sees real time. Tick takes the time since the previous Tick as the frame delta. A
 * backward step, or ticks without Initialise, read as zero. Pausing hides the delta without losing
 * it, and the frame rate is only refreshed once every 101 ticks.
 */
#include "game/common/CClock.h"

#include <plat/Test.h>

#include <gtest/gtest.h>

namespace {

// The delta checks treat 1,000,000 counter units as one millisecond, so 20 * kMillisecond reads
// back as 0.020 seconds.
const uint64_t kMillisecond = 1000000;

class Clock : public ::testing::Test {
protected:
    void SetUp() override { plat::UseVirtualClock(true); }
    void TearDown() override { plat::UseVirtualClock(false); }
    CClock clock;
};

TEST_F(Clock, FirstDeltaIsZeroThenTheTimeSinceTheLastTick) {
    ASSERT_TRUE(clock.Initialise());
    EXPECT_EQ(clock.GetDeltaSeconds(), 0.0f);  // before any frame
    plat::AdvanceVirtualClock(20 * kMillisecond);
    clock.Tick();
    EXPECT_NEAR(clock.GetDeltaSeconds(), 0.020f, 1e-6f);  // since Initialise
    clock.Tick();
    EXPECT_EQ(clock.GetDeltaSeconds(), 0.0f);  // the clock stood still
    plat::AdvanceVirtualClock(5 * kMillisecond);
    clock.Tick();
    EXPECT_NEAR(clock.GetDeltaSeconds(), 0.005f, 1e-6f);
}

TEST_F(Clock, ACounterThatWentBackGivesNoTime) {
    ASSERT_TRUE(clock.Initialise());
    plat::AdvanceVirtualClock(20 * kMillisecond);
    clock.Tick();
    // The virtual counter is unsigned: advancing it by 2^64 - d steps it back by d.
    plat::AdvanceVirtualClock(0 - 5 * kMillisecond);
    clock.Tick();
    EXPECT_EQ(clock.GetDeltaSeconds(), 0.0f);
    plat::AdvanceVirtualClock(15 * kMillisecond);  // counted from the reading after the step back
    clock.Tick();
    EXPECT_NEAR(clock.GetDeltaSeconds(), 0.015f, 1e-6f);
}

TEST_F(Clock, TickedWithoutInitialiseNeverDividesByNothing) {
    plat::AdvanceVirtualClock(kMillisecond);
    // Two ticks with no Initialise must still read a zero delta rather than a value computed from
    // a counter frequency that was never set.
    clock.Tick();
    clock.Tick();
    EXPECT_EQ(clock.GetDeltaSeconds(), 0.0f);
}

TEST_F(Clock, PausedReadsZeroWhileTicksGoOn) {
    clock.Initialise();
    clock.SetPaused(true);
    plat::AdvanceVirtualClock(10 * kMillisecond);
    clock.Tick();
    EXPECT_EQ(clock.GetDeltaSeconds(), 0.0f);
    clock.SetPaused(false);
    // Unpausing shows the 10 ms taken while paused, so pause only masks the reading; the ticks
    // kept measuring underneath it.
    EXPECT_NEAR(clock.GetDeltaSeconds(), 0.010f, 1e-6f);
}

TEST_F(Clock, FramesPerSecondChangesEvery101Frames) {
    clock.Initialise();
    for (int frame = 1; frame <= 100; ++frame) {
        plat::AdvanceVirtualClock(10 * kMillisecond);
        clock.Tick();
    }
    EXPECT_EQ(clock.GetFramesPerSecond(), 0.0f);
    plat::AdvanceVirtualClock(10 * kMillisecond);
    clock.Tick();  // the 101st
    // 101 ticks of 10 ms span 1.01 s, and 101 frames / 1.01 s = 100 frames per second.
    EXPECT_NEAR(clock.GetFramesPerSecond(), 100.0f, 0.01f);
    for (int frame = 1; frame <= 100; ++frame) {
        plat::AdvanceVirtualClock(20 * kMillisecond);
        clock.Tick();
    }
    EXPECT_NEAR(clock.GetFramesPerSecond(), 100.0f, 0.01f);  // unchanged until the next 101st
    plat::AdvanceVirtualClock(20 * kMillisecond);
    clock.Tick();
    // The next 101 ticks of 20 ms span 2.02 s, and 101 / 2.02 = 50 frames per second.
    EXPECT_NEAR(clock.GetFramesPerSecond(), 50.0f, 0.01f);
}

}  // namespace
