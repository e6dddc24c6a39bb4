#include "game/abilities/CTNT.h"

#include "game/abilities/CDigManager.h"
#include "game/abilities/CStateTNTBuild.h"
#include "game/abilities/CStateTNTExploding.h"
#include "game/abilities/CStateTNTFuseGoing.h"
#include "game/abilities/CTNTExplosion.h"
#include "game/characters/CBlackSheep.h"
#include "game/common/CStateMachine.h"
#include "game/common/CTimer.h"
#include "game/grid/CGridManager.h"
#include "game/grid/CGridPoint.h"
#include "game/level/CLevel.h"
#include "game/tiles/CPen.h"
#include "gui/CGUIStatIcon.h"
#include "gui/CHUD.h"
#include "present/CModelReference.h"
#include "tests/game/abilities/AbilityTestSupport.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

// Earth everywhere but a rock column (N, not diggable) and the start.
const char kQuarry[] =
    "time: 1:00\n"
    "legend: # = 12\n"
    "legend: N = 140\n"
    "map:\n"
    "S#########\n"
    "##########\n"
    "##########\n"
    "##########\n"
    "########N#\n"
    "##########\n"
    "##########\n"
    "##########\n";

class Blast : public testsupport::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        ASSERT_TRUE(LoadText("quarry.wnl", kQuarry));
    }
    std::vector<std::string> BlastAt(int32_t x, int32_t y, int32_t corner) {
        const std::vector<std::string> before = testsupport::GridSnapshot(Level()->GetGrid());
        CTNT::MarkBlastArea(Level()->GetGrid()->GetGridPoint(x, y, corner));
        return testsupport::GridDiff(before, testsupport::GridSnapshot(Level()->GetGrid()));
    }
};

TEST_F(Blast, CutsItsPatternAroundThePoint) {
    // A lattice point lies in the cell whose top left corner it is, so the pattern is mirrored:
    // its wide rows reach two columns right of the cell and three to the left, and the upper
    // ramps and lower quarters are turned the other way.
    const std::vector<std::string> expected = {
        "3 1 c>1", "4 1 c>0",
        "2 2 c>1", "3 2 c>.", "4 2 c>.", "5 2 c>0",
        "1 3 c>1", "2 3 c>.", "3 3 c>.", "4 3 c>.", "5 3 c>.", "6 3 c>0",
        "1 4 c>7", "2 4 c>.", "3 4 c>.", "4 4 c>.", "5 4 c>.", "6 4 c>6",
        "2 5 c>7", "3 5 c>.", "4 5 c>.", "5 5 c>6",
        "3 6 c>7", "4 6 c>6",
    };
    EXPECT_EQ(BlastAt(4, 4, 0), expected);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 24u);
}

TEST_F(Blast, LeavesRockAndCellsOffTheGridAlone) {
    // Around the top left corner of (8, 1): column 10 and the rows above row 0 are off the
    // playing field; around (8, 2) the rock at (8, 4) stays.
    const std::vector<std::string> expected = {
        "5 0 c>1", "6 0 c>.", "7 0 c>.", "8 0 c>.", "9 0 c>.",
        "5 1 c>7", "6 1 c>.", "7 1 c>.", "8 1 c>.", "9 1 c>.",
        "6 2 c>7", "7 2 c>.", "8 2 c>.", "9 2 c>6",
        "7 3 c>7", "8 3 c>6",
    };
    EXPECT_EQ(BlastAt(8, 1, 0), expected);
    for (const std::string& cut : BlastAt(8, 2, 0)) {
        EXPECT_NE(cut.substr(0, 4), "8 4 ") << "rock cut";
    }
    CTNT::MarkBlastArea(nullptr);
}

TEST_F(Blast, AtTheEdgesOfTheFieldCutsOnlyWhatIsThere) {
    struct Row {
        const char* why;
        int32_t x, y, corner;
        std::vector<std::string> cuts;
    };
    const Row rows[] = {
        // Every point inside the field is some cell's left corner: the pattern is mirrored.
        {"the left edge line", 0, 6, 0,
         {"0 3 c>0", "0 4 c>.", "1 4 c>0", "0 5 c>.", "1 5 c>.", "2 5 c>0", "0 6 c>.", "1 6 c>.", "2 6 c>6",
          "0 7 c>.", "1 7 c>6"}},
        // A point on the last column line lies in the right border cell, which has no corners of
        // its own: the pattern is not mirrored and reaches back into the field.
        {"the right edge line", 9, 6, 1, {"9 4 c>1", "8 5 c>1", "9 5 c>.", "8 6 c>7", "9 6 c>.", "9 7 c>7"}},
        // On the bottom line the centre cell lies below the grid (a TNT at the low end of a ramp
        // in the bottom row); the rows above it are cut, mirrored as on the field.
        {"the bottom line", 4, 7, 4,
         {"3 5 c>1", "4 5 c>0", "2 6 c>1", "3 6 c>.", "4 6 c>.", "5 6 c>0", "1 7 c>1", "2 7 c>.", "3 7 c>.",
          "4 7 c>.", "5 7 c>.", "6 7 c>0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(LoadText("quarry.wnl", kQuarry));
        EXPECT_EQ(BlastAt(row.x, row.y, row.corner), row.cuts);
    }
}

TEST(TNT, MirrorShape) {
    const int32_t pairs[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 12}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(CTNT::MirrorShape(pair[0]), pair[1]);
        EXPECT_EQ(CTNT::MirrorShape(pair[1]), pair[0]);
    }
    for (int32_t none : {13, -1, 14, 240}) {
        EXPECT_EQ(CTNT::MirrorShape(none), -1) << none;
    }
}

}  // namespace

namespace {

const char kPlain[] =
    "..........\n"
    "..........\n"
    "S.........\n"
    "##########\n"
    "##########";

class Charge : public AbilityTest {};

TEST_F(Charge, BuildsFusesBlowsAndTakesItselfOutOfPlay) {
    ASSERT_TRUE(LoadMap(kPlain));
    Stand(4, 3, true);
    const std::deque<CGUIStatIcon*>& icons = Level()->GetHUD()->GetTimerIcons();
    const size_t timers = icons.size();  // the time limit's
    CTNT* tnt = CTNT::Place(0);
    ASSERT_NE(tnt, nullptr);
    CGridPoint* point = Level()->GetGrid()->GetGridPoint(4, 3, 0);  // the surface corner ahead
    EXPECT_EQ(point->GetEdgeObject(), tnt);
    EXPECT_FLOAT_EQ(tnt->GetModelReference(CTNT::kSlotBuild)->GetPosition()->z, -30.0f);
    ASSERT_EQ(icons.size(), timers + 1);
    ASSERT_NE(std::find(icons.begin(), icons.end(), tnt->GetFuse()->GetDisplay()), icons.end());
    EXPECT_EQ(tnt->GetFuse()->GetDisplay()->GetSpriteName(), CTimer::GetIconSpriteName(kTimerIconTNT));

    // 2 s of building: the fuse waits.
    Frames(1.95f);
    EXPECT_TRUE(tnt->GetStateMachine()->IsInState<CStateTNTBuild>());
    EXPECT_FLOAT_EQ(tnt->GetFuse()->GetTimeRemaining(), 3.0f);
    Frames(0.1f);
    EXPECT_TRUE(tnt->GetStateMachine()->IsInState<CStateTNTFuseGoing>());
    EXPECT_TRUE(tnt->IsBuilt());
    EXPECT_TRUE(tnt->GetModelReference(CTNT::kSlotBurning)->IsInWorld());
    EXPECT_FALSE(tnt->GetModelReference(CTNT::kSlotBuild)->IsInWorld());

    // It blows 5 s after it was set (a few frames pass between the states): the blast is cut and
    // Redovu Rev, beside it, dies.
    const std::vector<std::string> shapes = Snapshot();
    ASSERT_TRUE(RunUntil(kDt, 4.0f, [&] { return Snapshot() != shapes; }));
    EXPECT_NEAR(Time(), 5.0f, 4.0f * kDt);
    EXPECT_TRUE(tnt->GetStateMachine()->IsInState<CStateTNTExploding>());
    EXPECT_TRUE(Level()->GetDazedeDez()->IsDead());
    EXPECT_EQ(Level()->GetLevelResult(), static_cast<uint32_t>(CLevel::kResultDazedeDezDied));
    EXPECT_EQ(Cell(4, 3)->GetTileObject(), nullptr);
    CTNTExplosion* explosion = tnt->GetExplosion();
    ASSERT_TRUE(explosion->IsActive());

    // Its pieces go after a quarter of a second.
    EXPECT_GT(Level()->GetDigManager()->GetNumRecords(), 0u);
    Frames(0.2f);
    EXPECT_GT(Level()->GetDigManager()->GetNumRecords(), 0u);
    Frames(0.1f);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 0u);

    // The explosion reaches 4.0 at one second, then the charge leaves its point and the HUD and
    // waits for the level to delete it.
    RunUntil(kDt, 1.0f, [&] { return explosion->GetTime() >= 1.0f; });
    EXPECT_NEAR(explosion->GetScale(), 4.0f, 0.1f);
    EXPECT_EQ(Level()->GetNumQueuedForRemoval(), 0u);
    Frames(0.1f);
    EXPECT_TRUE(tnt->IsExpired());
    EXPECT_EQ(point->GetEdgeObject(), nullptr);
    EXPECT_EQ(icons.size(), timers);
    EXPECT_EQ(Level()->GetNumQueuedForRemoval(), 1u);
    EXPECT_EQ(Level()->GetAbilityManager()->Find(tnt->GetEntityId()), nullptr);
    Frames(1.0f);
    EXPECT_EQ(Level()->GetNumQueuedForRemoval(), 1u) << "queued once";
}

TEST_F(Charge, BlowsWhereverRedovuRevStands) {
    // He sets it and walks off the edge into the air: the charge still cuts and blows.
    ASSERT_TRUE(LoadMap(kPlain));
    Stand(4, 3, true);
    ASSERT_NE(CTNT::Place(0), nullptr);
    Stand(9, 1, true);
    const std::vector<std::string> shapes = Snapshot();
    Frames(5.2f);
    EXPECT_NE(Snapshot(), shapes);
    EXPECT_FALSE(Level()->GetDazedeDez()->IsDead()) << "out of range";
}

TEST_F(Charge, PassesOverTheDead) {
    // A black sheep let out of the pen at (1, 2) lies dead beside the charge and stays so: the
    // level is lost for its death, not for a black sheep missing.
    ASSERT_TRUE(LoadMap(kPlain, "pen: col=1 row=2 black=1 time=9:00"));
    Level()->GetPen(0)->ReleaseSheep();
    ASSERT_NE(BlackSheep(0), nullptr);
    BlackSheep(0)->Die();
    Frames(0.5f);
    ASSERT_EQ(Level()->GetLevelResult(), static_cast<uint32_t>(CLevel::kResultBlackSheepDied));
    Stand(2, 3, true);
    ASSERT_NE(CTNT::Place(0), nullptr);
    Stand(9, 3, true);  // out of range
    Frames(5.5f);
    EXPECT_EQ(Level()->GetNumBlackSheepDead(), 1u);
    EXPECT_TRUE(BlackSheep(0)->IsDead());
    EXPECT_EQ(Level()->GetLevelResult(), static_cast<uint32_t>(CLevel::kResultBlackSheepDied));
}

TEST_F(Charge, TheLevelGoesMidBuildMidFuseAndMidBlast) {
    for (float seconds : {1.0f, 3.0f, 5.3f, 6.5f}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(LoadMap(kPlain));
        Stand(4, 3, true);
        ASSERT_NE(CTNT::Place(0), nullptr);
        Frames(seconds);
        Level()->Release();
        EXPECT_EQ(Level()->GetNumQueuedForRemoval(), 0u);
    }
}

}  // namespace
