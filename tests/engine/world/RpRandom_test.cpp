/*
 * Checks the engine's random generator: each fresh engine start and each seed give fixed
 * sequences, reseeding with a given seed replays the same numbers, and a long run of values never
 * sets the top bit while splitting about evenly around the middle of the 31-bit range.
 */
#include "engine/world/RpRandom.h"

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace {

class Random : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
    }
    void AttachPlugins() override { ASSERT_TRUE(RpRandomPluginAttach()); }
};

TEST_F(Random, EveryStartAndSeedGivesItsOwnFixedSequence) {
    const RwUInt32 started[3] = {1373023817u, 253234266u, 2145093567u};
    for (RwUInt32 expected : started) EXPECT_EQ(RpRandomNext(), expected);
    EXPECT_EQ(RpRandomSeed(0x9A319039u), 798906377u);  // the start's own seed restarts its sequence
    for (RwUInt32 expected : started) EXPECT_EQ(RpRandomNext(), expected);
    EXPECT_EQ(RpRandomSeed(1), 1303582913u);
    EXPECT_EQ(RpRandomNext(), 2078917053u);
    EXPECT_EQ(RpRandomNext(), 143302914u);
    ShutDown();
    ASSERT_TRUE(StartEngine());  // a new start seeds afresh
    EXPECT_EQ(RpRandomNext(), started[0]);
}

TEST_F(Random, NumbersNeverSetTheTopBitAndSpreadOverTheRange) {
    RpRandomSeed(12345);
    RwUInt32 high = 0;
    for (int i = 0; i < 10000; ++i) {
        const RwUInt32 n = RpRandomNext();
        ASSERT_EQ(n & 0x80000000u, 0u);
        // 0x40000000 is the midpoint of 0 to 0x7FFFFFFF, so about half of the 10000 values should
        // land at or above it.
        high += n >= 0x40000000u ? 1 : 0;
    }
    EXPECT_NEAR(high, 5000u, 300u);
}

}  // namespace
