#include "game/abilities/CHayStack.h"

#include "present/CModelReference.h"
#include "tests/game/abilities/AbilityTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Redovu Rev on the ledge at (4, 3); a pit in front of him down to row 6.
const char kPit[] =
    "..........\n"
    "..........\n"
    "S.........\n"
    "#####.....\n"
    "..........\n"
    "..........\n"
    "##########";

class HayStack : public AbilityTest {};

TEST_F(HayStack, IsThrownUpAheadThenFallsIntoTheFirstCellWithTerrain) {
    ASSERT_TRUE(LoadMap(kPit));
    Stand(4, 3, false);
    CHayStack* hay = CHayStack::Build();
    ASSERT_NE(hay, nullptr);
    EXPECT_EQ(Cell(5, 2)->GetAbility(), hay);  // one column on, one row up
    const float top = Cell(5, 2)->GetPosition()->y;
    const float lanes[3] = {-60.0f, 0.0f, 60.0f};
    for (int32_t slot = CHayStack::kSlotBack; slot <= CHayStack::kSlotFront; ++slot) {
        EXPECT_FLOAT_EQ(hay->GetModelReference(slot)->GetPosition()->z, lanes[slot - CHayStack::kSlotBack]);
        EXPECT_FLOAT_EQ(hay->GetModelReference(slot)->GetRotationY(), 180.0f);
    }

    // Shown for 3 s as it is built, without moving.
    Frames(2.95f);
    EXPECT_FALSE(hay->IsBuilt());
    EXPECT_TRUE(hay->GetModelReference(CHayStack::kSlotBuild)->IsInWorld());
    EXPECT_FLOAT_EQ(hay->GetModelReference(CHayStack::kSlotMiddle)->GetPosition()->y, top);
    RunUntil(kDt, 0.2f, [&] { return hay->IsBuilt(); });
    ASSERT_TRUE(hay->IsBuilt());
    EXPECT_FALSE(hay->GetModelReference(CHayStack::kSlotBuild)->IsInWorld());
    EXPECT_TRUE(hay->GetModelReference(CHayStack::kSlotMiddle)->IsInWorld());

    // Then it falls at 392 units a second, cell by cell, down to the floor of the pit.
    const float y0 = hay->GetModelReference(CHayStack::kSlotBack)->GetPosition()->y;
    Frames(0.1f);
    EXPECT_NEAR(hay->GetModelReference(CHayStack::kSlotBack)->GetPosition()->y, y0 - 39.2f, 0.01f);
    Frames(1.0f);
    EXPECT_EQ(Cell(5, 2)->GetAbility(), nullptr);
    EXPECT_EQ(Cell(5, 6)->GetAbility(), hay);
    const float rest = hay->GetModelReference(CHayStack::kSlotBack)->GetPosition()->y;
    EXPECT_LE(rest, Cell(5, 6)->GetPosition()->y);
    Frames(0.5f);
    EXPECT_FLOAT_EQ(hay->GetModelReference(CHayStack::kSlotBack)->GetPosition()->y, rest) << "at rest";
}

TEST_F(HayStack, LongFramesFallIntoTheSameCell) {
    for (float dt : {0.12f, 0.2f, 0.5f}) {
        SCOPED_TRACE(dt);
        ASSERT_TRUE(LoadMap(kPit));
        Stand(4, 3, false);
        CHayStack* hay = CHayStack::Build();
        ASSERT_NE(hay, nullptr);
        Frames(3.1f);  // built
        Run(dt, 3.0f);
        EXPECT_EQ(Cell(5, 6)->GetAbility(), hay) << "not passed over into the ground below";
    }
}

TEST_F(HayStack, ASheepDroppingTenTilesLandsSoftlyOnIt) {
    // The sheep walks off the ledge in column 3 and falls ten tiles to the floor of row 13, then
    // walks on between the walls.
    std::string map = "S.........\n.P........\n###.......\n";
    for (int row = 3; row < 12; ++row) {
        map += "..........\n";
    }
    map += ".........#\n##########";  // a wall keeps it on the floor
    for (bool hay : {false, true}) {
        SCOPED_TRACE(hay ? "onto hay" : "onto the floor");
        ASSERT_TRUE(LoadMap(map, "pen: col=1 row=1 white=1 time=0:04"));
        if (hay) {
            Stand(2, 13, false);
            ASSERT_NE(CHayStack::Build(), nullptr);
        }
        const testsupport::SimulationReport report = Run(kDt, 15.0f);
        EXPECT_EQ(report.released.white, 1u);
        EXPECT_EQ(report.dead.white, hay ? 0u : 1u);
    }
}

TEST_F(HayStack, TheLevelGoesMidBuildAndMidFall) {
    for (float seconds : {1.0f, 3.3f}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(LoadMap(kPit));
        Stand(4, 3, false);
        ASSERT_NE(CHayStack::Build(), nullptr);
        Frames(seconds);
        Level()->Release();
    }
}

}  // namespace
