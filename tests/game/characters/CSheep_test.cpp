#include "game/characters/CSheep.h"

#include "game/abilities/CHayStack.h"
#include "game/abilities/CSheepLauncher.h"
#include "game/abilities/CTNTExplosion.h"
#include "game/characters/CBlackSheep.h"
#include "game/characters/CStateCharacterFalling.h"
#include "game/characters/CStateCharacterStartFall.h"
#include "game/characters/CStateSheepDeath.h"
#include "game/characters/CStateSheepEncounteredSheepLauncher.h"
#include "game/characters/CStateSheepEndTurnAround.h"
#include "game/characters/CStateSheepHitGround.h"
#include "game/characters/CStateSheepHitHayStack.h"
#include "game/characters/CStateSheepStartTurnAround.h"
#include "game/characters/CStateSheepWalking.h"
#include "game/tiles/CMine.h"
#include "game/tiles/CTileObject.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"
#include "tests/game/characters/CharacterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

const float kDt60 = 1.0f / 60.0f;
const float kDt15 = 1.0f / 15.0f;

class Sheep : public Characters {
protected:
    bool IsWalking(const CSheep& sheep) const { return sheep.IsInState(CStateSheepWalking::PeekInstance()); }
    float GroundY(int32_t row) const { return grid.GetAreaPosition(0, row).y; }
};

// A pen makes its sheep in the lane of its facing.
TEST_F(Sheep, TheLaneGivesDepthAndFacing) {
    struct Row {
        int32_t lane;
        float z;
        bool left;
    };
    const Row rows[] = {{1, -60.0f, true}, {2, 60.0f, false}, {0, 7.0f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE("lane " + std::to_string(row.lane));
        CBlackSheep sheep;
        RwV3d at = {0.0f, 0.0f, 7.0f};
        ASSERT_TRUE(sheep.Initialise(&at, row.lane));
        EXPECT_EQ(sheep.GetPosition()->z, row.z);
        EXPECT_EQ(sheep.IsFacingLeft(), row.left);
        EXPECT_EQ(sheep.GetKind(), kCharacterBlackSheep);
        EXPECT_EQ(sheep.GetName(), "blacksheep");
        EXPECT_EQ(sheep.GetSpeed(), 1.0f);
    }
}

TEST_F(Sheep, WalksOneTileASecondInItsLane) {
    struct Row {
        int32_t lane;
        float dt;
    };
    const Row rows[] = {{1, kDt60}, {1, kDt15}, {2, kDt60}, {2, kDt15}};
    for (const Row& row : rows) {
        SCOPED_TRACE("lane " + std::to_string(row.lane) + ", dt " + std::to_string(row.dt));
        ASSERT_TRUE(Build(".......\n#######\n"));
        auto sheep = MakeSheep(3, 0, row.lane);
        const RwV3d start = *sheep->GetPosition();
        Run(*sheep, row.dt, 2.0f);
        const float step = row.lane == 1 ? 80.0f : -80.0f;  // left is +x
        EXPECT_NEAR(sheep->GetPosition()->x, start.x + step, 0.01f);
        EXPECT_EQ(sheep->GetPosition()->y, start.y);
        EXPECT_EQ(sheep->GetPosition()->z, start.z);
        EXPECT_EQ(sheep->GetGridArea(), grid.GetGridArea(row.lane == 1 ? 1 : 5, 1));
        EXPECT_TRUE(IsWalking(*sheep));
    }
}

// At an obstacle a sheep walks across to depth 0, on into the other lane, then back the way it
// came, facing the other way.
TEST_F(Sheep, TurnsAtAWallThroughTheMiddleIntoTheOtherLane) {
    struct Row {
        const char* map;
        int32_t lane;
        int32_t turnColumn;
        float endZ;
    };
    const Row rows[] = {{"#......\n#######\n", 1, 1, 60.0f}, {"......#\n#######\n", 2, 5, -60.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.map);
        ASSERT_TRUE(Build(row.map));
        auto sheep = MakeSheep(3, 0, row.lane);
        bool started = false, ended = false;
        float nearestWall = 0.0f;
        const float wallSide = row.lane == 1 ? 1.0f : -1.0f;
        for (int i = 0; i < 6 * 60; ++i) {
            Frame(*sheep, kDt60);
            started = started || sheep->IsInState(CStateSheepStartTurnAround::PeekInstance());
            ended = ended || sheep->IsInState(CStateSheepEndTurnAround::PeekInstance());
            nearestWall = std::max(nearestWall, wallSide * sheep->GetPosition()->x);
        }
        EXPECT_TRUE(started);
        EXPECT_TRUE(ended);
        // It turned in the middle of the cell before the wall, its nose at the wall.
        EXPECT_NEAR(wallSide * nearestWall, grid.GetAreaPosition(row.turnColumn, 1).x, 0.7f);
        EXPECT_NEAR(sheep->GetPosition()->z, row.endZ, 0.7f);
        EXPECT_EQ(sheep->IsFacingLeft(), row.lane != 1);
        EXPECT_TRUE(IsWalking(*sheep));
        EXPECT_EQ(sheep->GetGridArea(), grid.GetGridArea(row.lane == 1 ? 2 : 4, 1));  // a tile back
    }
}

TEST_F(Sheep, ClimbsARampButTurnsAtASteporAHalfStep) {
    struct Row {
        const char* why;
        const char* map;
        bool climbs;
    };
    const Row rows[] = {
        {"a ramp", "#.....\n##7...\n######\n", true},
        {"a step", "......\n..#...\n######\n", false},
        {"a half step", "......\n..b...\n######\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(Build(row.map));
        auto sheep = MakeSheep(4, 1, 1);
        float highest = sheep->GetPosition()->y;
        // Until it walks back, turned at the wall or at the step.
        EXPECT_TRUE(RunUntil(*sheep, kDt60, 8.0f, [&] {
            highest = std::max(highest, sheep->GetPosition()->y);
            return sheep->IsFacingRight() && IsWalking(*sheep);
        }));
        EXPECT_EQ(highest, row.climbs ? GroundY(1) : GroundY(2));
    }
}

// Off a ledge five tiles high: the start-fall, then 392 units a second, and a soft landing at
// any time step (the fall is measured from the ledge to the floor).
TEST_F(Sheep, FallsAtAConstantSpeedAndSurvivesFiveTilesAtAnyTimeStep) {
    for (float dt : {kDt60, kDt15}) {
        SCOPED_TRACE("dt " + std::to_string(dt));
        ASSERT_TRUE(Build("......\n......\n...###\n......\n......\n......\n......\n######\n"));
        auto sheep = MakeSheep(4, 1, 1);
        bool fell = false, landed = false;
        while (!landed && sheep->GetPosition()->y > GroundY(7) - 1.0f) {
            const float before = sheep->GetPosition()->y;
            const bool falling = sheep->IsInState(CStateCharacterFalling::PeekInstance());
            Frame(*sheep, dt);
            landed = sheep->IsInState(CStateSheepHitGround::PeekInstance());
            if (falling && !landed && sheep->GetPosition()->y > GroundY(7)) {
                EXPECT_NEAR(before - sheep->GetPosition()->y, 392.0f * dt, 1e-3f);
                fell = true;
            }
        }
        ASSERT_TRUE(landed);
        EXPECT_TRUE(fell);
        EXPECT_EQ(sheep->GetFallDistance(), 200.0f);
        EXPECT_EQ(sheep->GetPosition()->y, GroundY(7));
        EXPECT_TRUE(RunUntil(*sheep, dt, 1.0f, [&] { return IsWalking(*sheep); }));
        EXPECT_EQ(Level()->GetNumWhiteSheepDead(), 0u);
    }
}

// A fall of exactly 220 units is soft, a longer one kills, whatever the time step: summing frame
// steps would add the last step's overshoot below the floor (up to 26 units at 15 frames a
// second).
TEST_F(Sheep, ADropOf220IsSurvivedAndAnyMoreKills) {
    struct Row {
        float drop;
        float dt;
        bool survives;
    };
    const Row rows[] = {
        {220.0f, kDt60, true},  {220.01f, kDt60, false}, {220.0f, kDt15, true},
        {220.01f, kDt15, false}, {210.0f, kDt15, true},   {260.0f, kDt60, false},
    };
    uint32_t dead = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("drop " + std::to_string(row.drop) + ", dt " + std::to_string(row.dt));
        ASSERT_TRUE(Build("...\n...\n...\n...\n...\n...\n...\n###\n"));
        auto sheep = MakeSheep(1, 6, 1);
        sheep->SetPosition({sheep->GetPosition()->x, GroundY(7) + row.drop, sheep->GetPosition()->z});
        sheep->UpdateGridAreaFromPosition();
        sheep->ChangeState(CStateCharacterFalling::GetInstance());
        ASSERT_TRUE(RunUntil(*sheep, row.dt, 3.0f, [&] { return IsWalking(*sheep) || sheep->IsDead(); }));
        EXPECT_EQ(sheep->IsDead(), !row.survives);
        dead += row.survives ? 0 : 1;
        EXPECT_EQ(Level()->GetNumWhiteSheepDead(), dead);  // counted once
    }
}

TEST_F(Sheep, LandsSoftlyOnHayFromAnyHeight) {
    ASSERT_TRUE(Build("...\n...\n...\n...\n...\n...\n...\n###\n"));
    CHayStack* hay = new CHayStack();
    ASSERT_TRUE(hay->Initialise(grid.GetGridArea(1, 7), grid.GetGridArea(1, 7), 0));
    grid.GetGridArea(1, 7)->SetAbility(hay);
    auto sheep = MakeSheep(1, 6, 1);
    sheep->SetPosition({sheep->GetPosition()->x, GroundY(7) + 260.0f, sheep->GetPosition()->z});
    sheep->UpdateGridAreaFromPosition();
    sheep->ChangeState(CStateCharacterStartFall::GetInstance());
    ASSERT_TRUE(RunUntil(*sheep, kDt60, 3.0f, [&] { return sheep->IsInState(CStateSheepHitHayStack::PeekInstance()); }));
    EXPECT_TRUE(RunUntil(*sheep, kDt60, 1.0f, [&] { return IsWalking(*sheep); }));
    EXPECT_EQ(Level()->GetNumWhiteSheepDead(), 0u);
}

// A sheep killed by a mine stays dead, even where the way ahead is blocked in the same frame.
TEST_F(Sheep, AMineKillsTheSheepBelowItForGood) {
    ASSERT_TRUE(Build("#M..\n####\n"));
    auto sheep = MakeSheep(1, 0, 1, 2.0f);  // past the middle of the cell, facing the wall
    ASSERT_TRUE(sheep->IsBlockedAhead());
    Frame(*sheep, kDt60);
    EXPECT_TRUE(sheep->IsDead());
    const CMine* mine = dynamic_cast<const CMine*>(grid.GetGridArea(1, 0)->GetObject());
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->GetExplosion()->IsActive());
    Run(*sheep, kDt60, 2.0f);
    EXPECT_TRUE(sheep->IsDead());
    EXPECT_TRUE(sheep->IsFrozen());
    EXPECT_FALSE(sheep->GetCurrentModel()->IsInWorld());
    EXPECT_NE(sheep->GetDeathCloud(), nullptr);
    EXPECT_EQ(Level()->GetNumWhiteSheepDead(), 1u);
}

// A sheep at the goal is saved once, even against a wall that would turn it round in that frame.
TEST_F(Sheep, EnteringTheGoalAgainstAWallCountsOnce) {
    ASSERT_TRUE(Build(".#...\n..G..\n#####\n"));
    auto sheep = MakeSheep(2, 0, 1, 2.0f);
    ASSERT_TRUE(sheep->IsAtGoal());
    ASSERT_TRUE(sheep->IsBlockedAhead());
    Run(*sheep, kDt60, 6.0f);
    EXPECT_TRUE(sheep->IsInGoal());
    EXPECT_EQ(Level()->GetNumWhiteSheepSaved(), 1u);
}

// At 60 frames a second the sheep comes onto the shed's floor exactly on the cell's edge, where it
// stays: it used to count as having crossed that edge again and was sent on past the shed.
TEST_F(Sheep, WalksUpIntoTheGoalAndIsSavedByKind) {
    for (bool black : {false, true}) {
        SCOPED_TRACE(black ? "black" : "white");
        ASSERT_TRUE(Build("......\n..G...\n######\n"));
        std::unique_ptr<CSheep> sheep;
        if (black) {
            sheep = MakeSheep<CBlackSheep>(4, 1, 1);
        } else {
            sheep = MakeSheep(4, 1, 1);
        }
        ASSERT_TRUE(RunUntil(*sheep, kDt60, 4.0f, [&] { return sheep->IsInGoal(); }));
        EXPECT_EQ(sheep->GetPosition()->y, GroundY(1));  // on the shed's floor piece
        Run(*sheep, kDt60, 1.5f);
        EXPECT_EQ(sheep->GetCurrentModel()->GetScale()->x, 0.0f);  // shrunk away
        EXPECT_TRUE(sheep->IsInGoal());
    }
    EXPECT_EQ(Level()->GetNumWhiteSheepSaved(), 1u);
    EXPECT_EQ(Level()->GetNumBlackSheepSaved(), 1u);
}

TEST_F(Sheep, DrownsInWaterWithNothingToStandOn) {
    ASSERT_TRUE(Build("......\n.W####\n######\n"));
    auto sheep = MakeSheep(3, 0, 1);
    EXPECT_TRUE(RunUntil(*sheep, kDt60, 8.0f, [&] { return sheep->IsDead(); }));
    EXPECT_EQ(sheep->GetGridArea(), grid.GetGridArea(1, 1));
    EXPECT_EQ(Level()->GetNumWhiteSheepDead(), 1u);
}

TEST_F(Sheep, ALauncherThrowsASheepCloserThanTwoAndAHalfToItsMiddle) {
    for (float off : {2.5f, 2.49f}) {
        SCOPED_TRACE("off " + std::to_string(off));
        ASSERT_TRUE(Build("....\n....\n....\n....\n....\n....\n....\n####\n"));
        CSheepLauncher* launcher = new CSheepLauncher();
        ASSERT_TRUE(launcher->Initialise(grid.GetGridArea(1, 7), grid.GetGridArea(1, 7), 0));
        grid.GetGridArea(1, 7)->SetAbility(launcher);
        auto sheep = MakeSheep(1, 6, 1, off);
        const float y0 = sheep->GetPosition()->y;
        Frame(*sheep, kDt60);
        const bool launched = off < 2.5f;
        EXPECT_EQ(sheep->IsInState(CStateSheepEncounteredSheepLauncher::PeekInstance()), launched);
        if (!launched) {
            continue;
        }
        Frame(*sheep, kDt60);
        // The piece in the negative lane fires, the other stays still.
        EXPECT_TRUE(launcher->GetAnimationManager(CSheepLauncher::kSlotBack)->IsCurrent(1));
        EXPECT_FALSE(launcher->GetAnimationManager(CSheepLauncher::kSlotFront)->IsCurrent(1));
        ASSERT_TRUE(RunUntil(*sheep, kDt60, 2.0f, [&] { return sheep->IsFalling(); }));
        EXPECT_GT(sheep->GetPosition()->y, y0 + 220.0f);
        EXPECT_LE(sheep->GetPosition()->y, y0 + 220.0f + 392.0f * kDt60);
    }
}

TEST_F(Sheep, TheDepthStaysWithinEighty) {
    ASSERT_TRUE(Build("...\n###\n"));
    auto sheep = MakeSheep(1, 0, 2);
    sheep->SetPosition({sheep->GetPosition()->x, sheep->GetPosition()->y, 100.0f});
    sheep->Update(kDt60);
    EXPECT_EQ(sheep->GetPosition()->z, 80.0f);
    sheep->SetPosition({sheep->GetPosition()->x, sheep->GetPosition()->y, -100.0f});
    sheep->Update(kDt60);
    EXPECT_EQ(sheep->GetPosition()->z, -80.0f);
}

}  // namespace
