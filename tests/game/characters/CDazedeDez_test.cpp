// Redovu Rev in whole levels run headless: steering and walking, climbing steps and ladders,
// idling, gates, the goal, landings and water, the intro level that he walks by himself, and the
// states in which only the level's end may follow.
#include "game/characters/CDazedeDez.h"

#include "app/CWoolrun.h"
#include "game/abilities/CDigManager.h"
#include "game/abilities/CEdgeObject.h"
#include "game/abilities/CFence.h"
#include "game/abilities/CHayStack.h"
#include "game/abilities/CStateTNTBuild.h"
#include "game/abilities/CStateTNTFuseGoing.h"
#include "game/abilities/CTNT.h"
#include "game/characters/CStateCharacterFalling.h"
#include "game/characters/CStateDazedeDezAttachLadder.h"
#include "game/characters/CStateDazedeDezBackGateOpen.h"
#include "game/characters/CStateDazedeDezBuildFence.h"
#include "game/characters/CStateDazedeDezBuildGate.h"
#include "game/characters/CStateDazedeDezBuildTNT.h"
#include "game/characters/CStateDazedeDezClimbFullTile.h"
#include "game/characters/CStateDazedeDezClimbHalfTile.h"
#include "game/characters/CStateDazedeDezClimbLadder.h"
#include "game/characters/CStateDazedeDezDeath.h"
#include "game/characters/CStateDazedeDezDetachLadder.h"
#include "game/characters/CStateDazedeDezFrontGateClose.h"
#include "game/characters/CStateDazedeDezFrontGateOpen.h"
#include "game/characters/CStateDazedeDezHitGround.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "game/characters/CStateDazedeDezIdleLong.h"
#include "game/characters/CStateDazedeDezOnMovingPlatform.h"
#include "game/characters/CStateDazedeDezWalking.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/grid/CGridPoint.h"
#include "game/input/CXInputController.h"
#include "game/level/CLevel.h"
#include "game/tiles/CGoal.h"
#include "game/tiles/CMovingPlatform.h"
#include "game/tools/CTool.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CHUD.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"
#include "present/CSoundManager.h"
#include "present/CSoundReference.h"
#include "tests/support/ModelTree.h"
#include "tests/game/abilities/AbilityTestSupport.h"
#include "tests/game/characters/TestGate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulationHarness.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const float kFrame = 1.0f / 60.0f;
// The summary request is counted to show whether a level ended through its normal path, and that
// it did so exactly once.
const char* const kSummary = "Woolrun: Level Summary";
// The intro level ends by requesting the main menu instead of the summary, and the intro test
// counts this name.
const char* const kMainMenu = "Woolrun: Main Menu";

// A long floor on row 2 with the start at (1, 1).
const char kField[] =
    "time: 1:00\n"
    "map:\n"
    "....................\n"
    ".S..................\n"
    "####################\n"
    "####################\n";

// Fixture for whole levels loaded from scenario text. It adds helpers that run frames until a
// state is reached, place the farmer directly, and walk him into an obstacle.
class DazedeDez : public testsupport::SimulationTest {
protected:
    // Steps the simulation and checks the farmer's state after each step. It returns whether the
    // state was reached within `seconds`. The long-idle test passes a 1/64 s step in place of the
    // default frame.
    bool RunUntilIn(const CCharacter::State* state, float seconds, float step = kFrame) {
        return RunUntil(step, seconds, [this, state] { return Farmer()->IsInState(state); });
    }
    CAnimationManager* Animation() const { return Farmer()->GetCurrentAnimationManager(); }
    // The position of grid cell (x, y). Tests use it as a reference height, for example P(2, 6).y
    // as the top of the ladder rock.
    RwV3d P(int32_t x, int32_t y) const { return Level()->GetGrid()->GetAreaPosition(x, y); }
    // Puts him on whatever stands at or under the top of cell (x, y), without the grid's rules.
    void PlaceAt(int32_t x, int32_t y) {
        // Free move lets SetPosition put him anywhere, even where walking could not take him.
        Farmer()->SetFreeMove(1);
        Farmer()->SetPosition(P(x, y));
        // Updates his grid cell, so that later checks of the surface under him, of climbs and of
        // ladders read the new cell.
        Farmer()->RefreshGridArea();
        // Free move is switched off again before the next step, so the grid's rules apply once
        // more.
        Farmer()->SetFreeMove(0);
    }
    // Steers him toward that side every frame until he stands still against what blocks him.
    void WalkIntoTheWay(int32_t left) {
        // A non-zero `left` steers with -1 and the left flag; zero steers with +1. The script runs
        // every frame because the steering flags last only one frame.
        SetScript([left](CDazedeDez& farmer, float) { farmer.Steer(left != 0 ? -1.0f : 1.0f, left); });
        const CCharacter::State* idle = CStateDazedeDezIdle::GetInstance();
        // Waits until he is Idle and blocked. The time condition keeps an Idle frame at the very
        // start, before he has walked anywhere, from ending the wait.
        EXPECT_TRUE(RunUntil(kFrame, 3.0f, [this, idle] {
            return Farmer()->IsInState(idle) && Farmer()->IsBlockedAhead() && Time() > 0.1f;
        }));
        // Clears the script, so later steps run without steering.
        SetScript(nullptr);
    }
};

// --- steering

struct SteerCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* why;
    bool againstWall;  // walked left into a wall first
    // Passed to Steer as its value. Values of magnitude 0.25 or less fall in the dead zone; -0.26
    // already steers.
    float value;
    // Passed to Steer as its second argument. A positive value with a left flag of 1 changes
    // nothing.
    int32_t left;
    // Expected facing right after Steer. When nothing steers, the facing stays at his start
    // facing, which is left.
    bool facingLeft;
    bool steerLeft;
    bool steerRight;
};

// Each case loads a fresh level. The two wall cases first walk him left into the block beside his
// start, then steer from there.
const SteerCase kSteering[] = {
    {"full right", false, 1.0f, 0, false, false, true},
    {"inside the dead zone to the right", false, 0.25f, 0, true, false, false},
    {"inside the dead zone to the left", false, -0.25f, 1, true, false, false},
    {"just past the dead zone", false, -0.26f, 1, true, true, false},
    {"a positive value to the left is nothing", false, 0.5f, 1, true, false, false},
    {"against a wall he turns but stays", true, -0.26f, 1, true, false, false},
    {"away from the wall he walks", true, 1.0f, 0, false, false, true},
};

TEST_F(DazedeDez, SteeringTurnsHimAndSetsTheFlagForOneFrame) {
    for (const SteerCase& c : kSteering) {
        SCOPED_TRACE(c.why);
        // A six-column level with the start at column 3 and an N tile at column 2, the wall that
        // the wall cases walk into.
        ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n......\n..NS..\n######\n"));
        // Leaves the spawn state; the next assertion needs him in Idle.
        Step(kFrame);  // out of Spawn
        ASSERT_TRUE(Farmer()->IsInState(CStateDazedeDezIdle::GetInstance()));
        if (c.againstWall) {
            WalkIntoTheWay(1);
            EXPECT_FALSE(Farmer()->IsHorizontalMoveAllowed());
        }
        // Steer is called directly, outside any step, so the flags can be read before the next
        // step clears them.
        Farmer()->Steer(c.value, c.left);
        EXPECT_EQ(Farmer()->IsFacingLeft(), c.facingLeft);
        EXPECT_EQ(Farmer()->IsSteeringLeft(), c.steerLeft);
        EXPECT_EQ(Farmer()->IsSteeringRight(), c.steerRight);
        Step(kFrame);
        // One step later none of the flags are set, even though Steer set one of them.
        EXPECT_FALSE(Farmer()->IsSteering()) << "the flags last one frame";
    }
}

// Walking speed, walk and run clips, stopping when steering ends, and coming to rest against the
// wall at column 9.
TEST_F(DazedeDez, WalksAtFiveTilesASecondRunsAndWalksAndStopsAtAWall) {
    ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n..........\n.S.......N\n##########\n"));
    SetScript([](CDazedeDez& farmer, float) { farmer.Steer(1.0f, 0); });
    // Steering begins; the test waits up to half a second for the Walking state.
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezWalking::GetInstance(), 0.5f));
    // One more frame, so the measurement starts with him already moving.
    Step(kFrame);
    const float x0 = FarmerPosition().x;
    Run(kFrame, 0.5f);
    // 100 units in half a second is 200 units a second. Moving right makes x smaller, so the
    // difference is negative.
    EXPECT_NEAR(FarmerPosition().x - x0, -100.0f, 0.01f) << "200 units a second toward the right";
    EXPECT_TRUE(Farmer()->IsFacingRight());
    // At full steer the expected clip is 6, played at speed 1.
    EXPECT_EQ(Animation()->GetCurrentClip(), 6);
    EXPECT_FLOAT_EQ(Animation()->GetSpeed(), 1.0f);

    SetScript(nullptr);
    Step(kFrame);
    // One frame without steering is enough to return him to Idle.
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezIdle::GetInstance())) << "no steering: Idle";

    // 0.49 is just under the 0.5 at which the clip table switches to running, so clip 1 plays at
    // speed 0.49.
    SetScript([](CDazedeDez& farmer, float) { farmer.Steer(0.49f, 0); });
    Run(kFrame, 0.1f);
    EXPECT_EQ(Animation()->GetCurrentClip(), 1);
    EXPECT_FLOAT_EQ(Animation()->GetSpeed(), 0.49f);

    // Into the wall at column 9: he stops in the cell before it and drops to Idle.
    SetScript([](CDazedeDez& farmer, float) { farmer.Steer(1.0f, 0); });
    // Four seconds is more than enough: the seven tiles from column 1 to column 8 take 1.4 s at
    // five tiles a second.
    Run(kFrame, 4.0f);
    EXPECT_EQ(Report().farmerColumn, 8);
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezIdle::GetInstance()));
    const float stopped = FarmerPosition().x;
    Run(kFrame, 0.5f);
    // Still steered into the wall, his x does not change at all over the next half second.
    EXPECT_EQ(FarmerPosition().x, stopped);
}

// One case for Walk: the cell he is placed on, his facing, the walk value, and the clip expected
// after the call.
struct WalkClip {
    const char* why;
    int32_t column;  // of the shape he stands on
    // Passed to SetFacing, where 1 faces him left and 0 faces him right.
    int32_t facingLeft;
    float value;
    // Expected clip. The clip depends on the shape under him, his facing, and whether |value|
    // reaches 0.5.
    int32_t clip;
};

// Row 2 holds, from column 0: a full block, the half ramps 6 and 7, the quarter ramps 8 and 9,
// the three-quarter ramps 10 and 11; nothing stands at or under (8, 2).
const WalkClip kWalkClips[] = {
    {"full block, walking", 0, 0, 0.49f, 1},   {"full block, running", 0, 1, -1.0f, 6},
    {"full block, half speed runs", 0, 0, 0.5f, 6},
    {"half ramp 6 to the right", 1, 0, 0.3f, 2}, {"half ramp 6 to the left, running", 1, 1, -0.9f, 8},
    {"half ramp 7 to the left", 2, 1, -0.3f, 2}, {"half ramp 7 to the right, running", 2, 0, 0.9f, 8},
    {"quarter ramp 8 to the left", 3, 1, -0.3f, 5}, {"quarter ramp 8 to the right, running", 3, 0, 0.9f, 9},
    {"quarter ramp 9 to the right", 4, 0, 0.3f, 5}, {"quarter ramp 9 to the left, running", 4, 1, -0.9f, 9},
    {"three-quarter ramp 10 to the right", 5, 0, 0.3f, 4}, {"three-quarter ramp 11 to the left", 6, 1, -0.3f, 4},
    {"three-quarter ramp 11 to the right, running", 6, 0, 1.0f, 10},
};

TEST_F(DazedeDez, TheWalkClipFollowsTheSurfaceTheFacingAndTheSpeed) {
    // Row 2 holds the shapes. Row 3 has a hole at column 8, so nothing stands at or under (8, 2).
    ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n..........\n.S........\n#6789ab...\n########.#\n##########\n"));
    for (const WalkClip& c : kWalkClips) {
        SCOPED_TRACE(c.why);
        // Cases are placed one after another in the same level, so each case starts with the clip
        // the previous one left.
        PlaceAt(c.column, 2);
        Farmer()->SetFacing(c.facingLeft);
        // Walk is called directly, with no step in between, so the clip chosen by this call alone
        // is checked.
        Farmer()->Walk(c.value);
        EXPECT_EQ(Animation()->GetCurrentClip(), c.clip);
        EXPECT_TRUE(Animation()->IsLooped());
        // The clip speed is |value| for every case; for example -0.9 plays at 0.9.
        EXPECT_FLOAT_EQ(Animation()->GetSpeed(), std::fabs(c.value));
    }
    // With nothing underfoot the clip that plays goes on.
    PlaceAt(8, 2);
    ASSERT_EQ(Farmer()->GetStandingObject(), nullptr);
    Farmer()->Walk(0.3f);
    EXPECT_EQ(Animation()->GetCurrentClip(), 10);
    EXPECT_FLOAT_EQ(Animation()->GetSpeed(), 1.0f);
}

// --- climbing

struct Climb {
    // Rows 1 and 2 of the map. Rows 3 and 4 are always floor, and row 0 is empty.
    const char* why;
    const char* row1;  // the rows above his floor (row 3); he starts at (1, 2)
    const char* row2;
    bool gate;                      // a gate on his floor's top right corner
    // Produces the climb state expected after the obstacle is reached; null expects him to stay
    // Idle.
    CCharacter::StateGetter state;  // the climb; null: none
    // The report's column and row once he is Idle again. After a climb onto a block in row 2 the
    // row is 2; on the floor it is 3.
    int32_t column;                 // where he stands once the climb is over
    int32_t row;
};

// 'a' one cell ahead gives the half climb and '#' the full climb. A second '#' above it makes the
// wall two high and stops any climb. The gate is crossed like a full step, ending on the floor
// beyond it at (2, 3).
const Climb kClimbs[] = {
    {"a half step", "......", ".Sa...", false, &CCharacter::StateOf<CStateDazedeDezClimbHalfTile>, 2, 2},
    {"a full step", "......", ".S#...", false, &CCharacter::StateOf<CStateDazedeDezClimbFullTile>, 2, 2},
    {"a wall two blocks high", "..#...", ".S#...", false, nullptr, 1, 3},
    {"the gate ahead counts as a full step", "......", ".S....", true,
     &CCharacter::StateOf<CStateDazedeDezClimbFullTile>, 2, 3},
};

TEST_F(DazedeDez, ClimbsWhatBlocksHimByItsHeight) {
    for (const Climb& c : kClimbs) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(LoadScenario(std::string("time: 1:00\nmap:\n......\n") + c.row1 + "\n" + c.row2 +
                                 "\n######\n######\n"));
        if (c.gate) {
            // The gate goes on corner 1 of the floor cell under his start, ahead of him when he
            // walks right.
            PutBuiltGate(Level()->GetGrid()->GetGridPoint(1, 3, 1));
            Level()->UpdateGroundHeights();  // as after a gate is built
        }
        // The level has not stepped yet, so he is not Idle and the call is refused.
        EXPECT_FALSE(Farmer()->ClimbObstacle()) << "only from Idle";
        WalkIntoTheWay(0);
        // Resolves the getter only when the case has one, so that null means no climb is expected.
        const CCharacter::State* climb = c.state != nullptr ? c.state() : nullptr;
        EXPECT_EQ(Farmer()->ClimbObstacle(), climb != nullptr);
        if (climb == nullptr) {
            EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezIdle::GetInstance()));
            continue;
        }
        EXPECT_TRUE(Farmer()->IsInState(climb));
        const bool half = climb == CStateDazedeDezClimbHalfTile::PeekInstance();
        // The expected clip is 12 for the half climb and 11 for the full one.
        EXPECT_EQ(Animation()->GetCurrentClip(), half ? 12 : 11);
        const float start = Time();
        ASSERT_TRUE(RunUntil(kFrame, 3.0f, [this, climb] { return !Farmer()->IsInState(climb); }));
        // The half climb lasts 0.5 s and the full climb 1.0 s, within 2.5 frames.
        EXPECT_NEAR(Time() - start, half ? 0.5f : 1.0f, 2.5f * kFrame);
        // After the climb he can pass through other states before reaching Idle at the expected
        // cell, so this second wait asks for both.
        ASSERT_TRUE(RunUntil(kFrame, 3.0f, [this, &c] {
            return Farmer()->IsInState(CStateDazedeDezIdle::PeekInstance()) && Report().farmerColumn == c.column &&
                   Report().farmerRow == c.row;
        }));
        // No climb case may kill him.
        EXPECT_FALSE(Farmer()->IsDead());
    }
}

TEST_F(DazedeDez, ClimbsOnlyFromIdle) {
    // Stopped before a full step, then put in each state without its entry: only Idle climbs.
    ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n......\n......\n.S#...\n######\n######\n"));
    WalkIntoTheWay(0);
    const struct {
        const char* why;
        CCharacter::State* state;
    } rows[] = {
        {"walking", CStateDazedeDezWalking::GetInstance()},
        {"on a ladder", CStateDazedeDezClimbLadder::GetInstance()},
        {"falling", CStateCharacterFalling::GetInstance()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // SetCurrentState switches to the state without running its entry, so he keeps standing
        // against the step.
        Farmer()->GetStateMachine()->SetCurrentState(row.state);
        EXPECT_FALSE(Farmer()->ClimbObstacle());
        // A refused climb leaves the state as it was.
        EXPECT_TRUE(Farmer()->IsInState(row.state));
    }
    Farmer()->GetStateMachine()->SetCurrentState(CStateDazedeDezIdle::GetInstance());
    // The same position from Idle succeeds, and the block ahead makes it a full-tile climb.
    EXPECT_TRUE(Farmer()->ClimbObstacle());
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezClimbFullTile::GetInstance()));
}

// --- idling

TEST_F(DazedeDez, AfterTenSecondsOfIdlingTheLongIdleShowsItsProp) {
    // With a 1/64 s step, 640 frames add up to exactly 10.0, so the exact comparison of the idle
    // time holds.
    const float step = 1.0f / 64.0f;  // exact in binary: ten seconds are exactly 640 frames
    ASSERT_TRUE(LoadScenario(kField));
    Step(step);  // Spawn -> Idle
    ASSERT_TRUE(Farmer()->IsInState(CStateDazedeDezIdle::GetInstance()));
    // Runs ten seconds of frames after the one that entered Idle.
    Run(step, 10.0f);
    EXPECT_EQ(Farmer()->GetIdleTime(), 10.0f);
    // The switch needs more than ten seconds. At exactly 10.0 he stays Idle; the next frame, at
    // 10.015625 s, switches him to the long idle.
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezIdle::GetInstance())) << "exactly ten seconds: still idle";
    Step(step);
    ASSERT_TRUE(Farmer()->IsInState(CStateDazedeDezIdleLong::GetInstance()));

    // The idle prop becomes the current tool and is placed in the world at his x and y.
    const CTool* prop = Farmer()->GetTool(CDazedeDez::kToolIdleProp);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(Farmer()->GetCurrentTool(), CDazedeDez::kToolIdleProp);
    EXPECT_TRUE(prop->GetModelReference()->IsInWorld());
    EXPECT_EQ(prop->GetModelReference()->GetPosition()->x, FarmerPosition().x);
    EXPECT_EQ(prop->GetModelReference()->GetPosition()->y, FarmerPosition().y);
    EXPECT_EQ(Animation()->GetCurrentClip(), 34);
    const float start = Time();
    // The long idle lasts four seconds and then returns to Idle.
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezIdle::GetInstance(), 5.0f, step));
    EXPECT_NEAR(Time() - start, 4.0f, 2.5f * step);
    // On the way out the prop leaves the world, the current tool goes back to 0, and the long-idle
    // count goes up to 1.
    EXPECT_FALSE(prop->GetModelReference()->IsInWorld());
    EXPECT_EQ(Farmer()->GetCurrentTool(), 0);
    EXPECT_EQ(Farmer()->GetIdleLongCount(), 1);
}

// --- ladders

// Floor on row 10; ladders in column 2 on rows 9 to 7, the rock with a ladder on row 6, ladders
// on rows 5 and 4.
const char kLadder[] =
    "time: 1:00\n"
    "map:\n"
    ".....\n.....\n.....\n.....\n"
    "..L..\n..L..\n..H..\n..L..\n..L..\n.SL..\n#####\n#####\n";

// Attaching, climbing at a fixed speed, stopping at the ladder's end, and detaching on top of the
// rock; then the same way back down.
TEST_F(DazedeDez, ClimbsUpALadderOntoTheBlockAndDownAgain) {
    ASSERT_TRUE(LoadScenario(kLadder));
    Step(kFrame);
    // The ladder is in column 2, and he starts in column 1.
    EXPECT_FALSE(Farmer()->CanAttachLadder()) << "no ladder above him in column 1";
    // Toggling with no ladder to attach to leaves him Idle.
    Farmer()->ToggleLadder();
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezIdle::GetInstance()));
    // Puts him on the floor, at the foot of the ladder.
    PlaceAt(2, 10);
    Step(kFrame);
    // ClimbDown is ignored off a ladder, so the climb value stays 0.
    Farmer()->ClimbDown(1.0f);
    EXPECT_EQ(Farmer()->GetClimbValue(), 0.0f) << "not on a ladder";

    Farmer()->ToggleLadder();
    ASSERT_TRUE(Farmer()->IsInState(CStateDazedeDezAttachLadder::GetInstance()));
    // A second toggle during the attach is ignored.
    Farmer()->ToggleLadder();
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezAttachLadder::GetInstance())) << "nothing while attaching";
    const float attach = Time();
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezClimbLadder::GetInstance(), 2.0f));
    // Attaching takes 0.8 s.
    EXPECT_NEAR(Time() - attach, 0.8f, 2.5f * kFrame);
    EXPECT_FALSE(Farmer()->OperateGate(1)) << "on a ladder";

    // Up at four tiles a second while the ladder goes on two cells above his feet.
    SetScript([](CDazedeDez& farmer, float) { farmer.ClimbDown(1.0f); });
    // One more frame, so the measurement starts while he is already climbing.
    Step(kFrame);
    const float y0 = FarmerPosition().y;
    Run(kFrame, 0.25f);
    // 40 units in a quarter second is 160 units a second, four tiles of 40 units.
    EXPECT_NEAR(FarmerPosition().y - y0, 40.0f, 0.01f);
    // Three more seconds run him to the top of the ladder, where he stops.
    Run(kFrame, 3.0f);
    const float top = P(2, 6).y;
    EXPECT_GT(FarmerPosition().y, top);
    // He ends less than one frame's climb above the block: 160 × 1/60 ≈ 2.67 units.
    EXPECT_LT(FarmerPosition().y, top + 160.0f * kFrame + 0.01f) << "feet just above the block";

    SetScript(nullptr);
    Farmer()->ToggleLadder();
    // Toggling on the ladder starts the detach, and a second toggle during the detach is ignored.
    ASSERT_TRUE(Farmer()->IsInState(CStateDazedeDezDetachLadder::GetInstance()));
    Farmer()->ToggleLadder();
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezDetachLadder::GetInstance())) << "nothing while detaching";
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezIdle::GetInstance(), 3.0f));
    EXPECT_EQ(FarmerCell(), Cell(2, 6));
    // Once detached he stands exactly on the top of the rock in cell (2, 6).
    EXPECT_EQ(FarmerPosition().y, top);

    // Down again, to the floor.
    Farmer()->ToggleLadder();
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezClimbLadder::GetInstance(), 2.0f));
    // ClimbUp with -1 moves him down.
    SetScript([](CDazedeDez& farmer, float) { farmer.ClimbUp(-1.0f); });
    Run(kFrame, 3.0f);
    const float floor = P(2, 10).y;
    EXPECT_LE(FarmerPosition().y, floor);
    // He stops at most one frame's climb short of the floor.
    EXPECT_GT(FarmerPosition().y, floor - 160.0f * kFrame - 0.01f);
    SetScript(nullptr);
    Farmer()->ToggleLadder();
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezIdle::GetInstance(), 3.0f));
    EXPECT_EQ(FarmerCell(), Cell(2, 10));
    // Detaching sets him exactly on the floor in cell (2, 10).
    EXPECT_EQ(FarmerPosition().y, floor);
}

// --- gates

TEST_F(DazedeDez, SwingsTheLeavesOfTheGateHeFaces) {
    ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n......\n.S....\n######\n"));
    // A built gate on corner 1 of the floor cell under him. UpdateGroundHeights makes the ground
    // heights take it into account.
    CGate* gate = PutBuiltGate(Level()->GetGrid()->GetGridPoint(1, 2, 1));
    Level()->UpdateGroundHeights();
    Step(kFrame);
    // At the start he faces left, away from the gate.
    EXPECT_FALSE(Farmer()->OperateGate(1)) << "facing left: no gate there";
    Farmer()->SetFacing(0);
    // SetFacing(0) faces him right, toward the gate. In the falling state the gate is still
    // refused.
    Farmer()->ChangeState(CStateCharacterFalling::GetInstance());
    EXPECT_FALSE(Farmer()->OperateGate(1)) << "in the air";
    Farmer()->ChangeState(CStateDazedeDezIdle::GetInstance());
    // Back in Idle but facing left again; both leaves are still closed.
    Farmer()->SetFacing(1);
    EXPECT_TRUE(gate->IsLeafAClosed());
    EXPECT_TRUE(gate->IsLeafBClosed());

    Farmer()->SetFacing(0);
    // Facing the gate, argument 1 swings leaf A. It plays clip 31 and leaves him in the front-open
    // state.
    ASSERT_TRUE(Farmer()->OperateGate(1));
    EXPECT_FALSE(gate->IsLeafAClosed()) << "swinging open";
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezFrontGateOpen::GetInstance()));
    EXPECT_EQ(FarmerState(), "");
    EXPECT_EQ(Animation()->GetCurrentClip(), 31);
    const float start = Time();
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezIdle::GetInstance(), 2.0f));
    // The swing takes one second, and leaf A ends open.
    EXPECT_NEAR(Time() - start, 1.0f, 2.5f * kFrame);
    EXPECT_TRUE(gate->IsLeafAOpen());

    // The same call with leaf A open swings it shut.
    ASSERT_TRUE(Farmer()->OperateGate(1));
    EXPECT_FALSE(gate->IsLeafAOpen()) << "swinging shut";
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezFrontGateClose::GetInstance()));
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezIdle::GetInstance(), 2.0f));
    EXPECT_TRUE(gate->IsLeafAClosed());

    // Argument 0 swings leaf B and leaves A closed. It plays clip 32 in the back-open state.
    ASSERT_TRUE(Farmer()->OperateGate(0));
    EXPECT_FALSE(gate->IsLeafBClosed());
    EXPECT_TRUE(gate->IsLeafAClosed());
    EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezBackGateOpen::GetInstance()));
    EXPECT_EQ(Animation()->GetCurrentClip(), 32);
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezIdle::GetInstance(), 2.0f));

    // Both leaves open: still no way through for him.
    ASSERT_TRUE(Farmer()->OperateGate(1));
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezIdle::GetInstance(), 2.0f));
    ASSERT_TRUE(gate->IsLeafAOpen() && gate->IsLeafBOpen());
    SetScript([](CDazedeDez& farmer, float) { farmer.Steer(1.0f, 0); });
    Run(kFrame, 3.0f);
    // Three seconds of full steering right leave him in column 1: he still cannot get past.
    EXPECT_EQ(Report().farmerColumn, 1);

    // Facing left the front leaf swings with clip 32.
    PutBuiltGate(Level()->GetGrid()->GetGridPoint(1, 2, 0));
    Level()->UpdateGroundHeights();
    SetScript(nullptr);
    Step(kFrame);
    Farmer()->SetFacing(1);
    ASSERT_TRUE(Farmer()->OperateGate(1));
    // Facing left, the front swing plays clip 32, where facing right it played clip 31.
    EXPECT_EQ(Animation()->GetCurrentClip(), 32);
}

// --- the goal

struct GoalCase {
    // Label for the trace.
    const char* why;
    // Level header: the time limit and the percent needed.
    const char* head;
    // The level result the case expects from the report.
    uint32_t result;
};

// A requirement of 0 percent is always met, so the result is 1. A requirement of 100 percent is
// not met, so the result is 4.
const GoalCase kGoals[] = {
    {"enough sheep saved", "time: 1:00\npercent: 0\n", 1},
    {"too few sheep saved", "time: 1:00\npercent: 100\n", 4},
};

TEST_F(DazedeDez, UnderTheGoalHeEntersItAndTheLevelEndsOnce) {
    for (const GoalCase& c : kGoals) {
        SCOPED_TRACE(c.why);
        // The goal G is in column 3, the start in column 1, and the pen P in column 6, described
        // by the pen line.
        ASSERT_TRUE(LoadScenario(std::string(c.head) +
                                 "map:\n........\n.S.G..P.\n########\n########\npen: col=6 row=1 white=1 time=0:50\n"));
        Step(kFrame);
        EXPECT_FALSE(Farmer()->EnterGoal()) << "not under the goal";
        // Steers right at 0.3 until the report puts him in column 3, under the goal.
        SetScript([](CDazedeDez& farmer, float) { farmer.Steer(0.3f, 0); });
        ASSERT_TRUE(RunUntil(kFrame, 3.0f, [this] { return Report().farmerColumn == 3; }));
        SetScript(nullptr);
        // One frame without steering before he enters the goal.
        Step(kFrame);
        ASSERT_TRUE(Farmer()->EnterGoal());
        // A second call, and an OperateGate call, are refused once he is in the goal.
        EXPECT_FALSE(Farmer()->EnterGoal()) << "in the goal already";
        EXPECT_FALSE(Farmer()->OperateGate(1));
        const float start = Time();
        const CGoal* goal = Level()->GetGoal();
        ASSERT_TRUE(RunUntil(kFrame, 3.0f, [this] { return HasEnded(); }));
        EXPECT_TRUE(goal->IsClosed());
        // The level ends 0.95 s after he enters, with the goal closed.
        EXPECT_NEAR(Report().endTime - start, 0.95f, 2.5f * kFrame);
        Run(kFrame, 1.0f);
        // A further second of frames still shows a single summary request.
        EXPECT_EQ(CountRequests(kSummary), 1u);
        EXPECT_EQ(Report().result, c.result);
    }
}

// --- landings and water

// A ledge on row 2 and the floor `drop` tiles below it.
std::string Ledge(int drop) {
    // The ledge is row 2, columns 0 to 2. The loop adds drop - 1 empty rows, so with Ledge(5) four
    // empty rows put the floor on row 7, five below the ledge.
    std::string text = "time: 1:00\nmap:\n........\n.S......\n###.....\n";
    for (int row = 1; row < drop; ++row) {
        text += "........\n";
    }
    return text + "########\n";
}

struct Landing {
    const char* why;
    std::string level;
    // Frame length for the run. The 1/15 s case checks that a survivable fall stays survivable
    // with long frames.
    float step;
    bool dies;
};

// A five-tile drop is survived at both frame lengths; a six-tile drop kills him, and so does the
// water pit.
const Landing kLandings[] = {
    {"five tiles at 1/60 s", Ledge(5), kFrame, false},
    {"five tiles at 1/15 s", Ledge(5), 1.0f / 15.0f, false},
    {"six tiles", Ledge(6), kFrame, true},
    {"a water pit", "time: 1:00\nmap:\n..........\n.S........\n####W#####\n##########\n", kFrame, true},
};

TEST_F(DazedeDez, LandingsAndWater) {
    for (const Landing& c : kLandings) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(LoadScenario(c.level));
        // Steered right while he stands on the row he started on.
        SetScript([](CDazedeDez& farmer, float) {
            // Once he leaves row 2 the script stops steering, so after a survived landing he does
            // not walk on.
            if (farmer.GetGridArea() != nullptr && farmer.GetGridArea()->GetY() == 2) {
                farmer.Steer(1.0f, 0);
            }
        });
        // Fifteen seconds in which the level can end only through his death; a survivor leaves it
        // running with result 1.
        const testsupport::SimulationReport report = Run(c.step, 15.0f);
        EXPECT_EQ(report.ended, c.dies);
        EXPECT_EQ(report.result, c.dies ? static_cast<uint32_t>(CLevel::kResultDazedeDezDied) : 1u);
        EXPECT_EQ(Farmer()->IsDead(), c.dies);
        // The summary is requested only when the level ended through his death.
        EXPECT_EQ(CountRequests(kSummary), c.dies ? 1u : 0u);
        SetScript(nullptr);
    }
}

TEST_F(DazedeDez, AFatalLandingPlaysTheCrashThenTheDeathFigureThenTheSummary) {
    ASSERT_TRUE(LoadScenario(Ledge(6)));
    SetScript([](CDazedeDez& farmer, float) { farmer.Steer(1.0f, 0); });
    // Off the six-tile ledge until the hit-ground state, which plays clip 15.
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezHitGround::GetInstance(), 5.0f));
    const float hit = Time();
    EXPECT_EQ(Animation()->GetCurrentClip(), 15);
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezDeath::GetInstance(), 2.0f));
    // One second after the hit he dies.
    EXPECT_NEAR(Time() - hit, 1.0f, 2.5f * kFrame);
    // In death the current model is model 1 and is in the world, while model 0 is taken out.
    EXPECT_EQ(Farmer()->GetCurrentModel(), Farmer()->GetModel(1)) << "the death figure";
    EXPECT_TRUE(Farmer()->GetModel(1)->IsInWorld());
    EXPECT_FALSE(Farmer()->GetModel(0)->IsInWorld());
    EXPECT_EQ(Animation()->GetCurrentClip(), 1);
    const float death = Time();
    ASSERT_TRUE(RunUntil(kFrame, 3.0f, [this] { return HasEnded(); }));
    // The level ends two seconds after death, with the died result.
    EXPECT_NEAR(Report().endTime - death, 2.0f, 2.5f * kFrame);
    EXPECT_EQ(Report().result, static_cast<uint32_t>(CLevel::kResultDazedeDezDied));
}

TEST_F(DazedeDez, DrowningTakesFiveSecondsBeforeDeath) {
    ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n..........\n.S........\n####W#####\n##########\n"));
    SetScript([](CDazedeDez& farmer, float) { farmer.Steer(1.0f, 0); });
    // Waits for the state named "Encounter Water", reached on walking right into the W tile.
    ASSERT_TRUE(RunUntil(kFrame, 5.0f, [this] { return FarmerState() == "Encounter Water"; }));
    const float start = Time();
    ASSERT_TRUE(RunUntilIn(CStateDazedeDezDeath::GetInstance(), 6.0f));
    // Five seconds pass from the water to death.
    EXPECT_NEAR(Time() - start, 5.0f, 2.5f * kFrame);
}

// --- the intro level

// He walks right from (1, 5): a half step at column 4, a full step onto (7, 4), then off its edge
// seven tiles down to the floor.
const char kIntro[] =
    "time: 1:00\n"
    "map:\n"
    "............\n............\n............\n............\n"
    ".......#....\n"
    ".S..a###....\n"
    "#######.....\n"
    "............\n............\n............\n............\n"
    "############\n";

TEST_F(DazedeDez, WalksTheIntroLevelByHimself) {
    // The same walk runs with theme 5 and theme 0; both must load as the demo level.
    for (uint8_t theme : {5, 0}) {
        SCOPED_TRACE(static_cast<int>(theme));
        // The text is parsed into a level description, and its theme is set before loading.
        levelwriter::LevelText text = testsupport::ParseText(testsupport::kScenarioLegend + std::string(kIntro));
        text.level.theme = theme;
        ASSERT_TRUE(LoadDescription(text.level));
        ASSERT_TRUE(Level()->IsDemoLevel());
        Step(kFrame);
        // The demo starts him in the long idle, facing right, with a yaw of 180.
        EXPECT_TRUE(Farmer()->IsInState(CStateDazedeDezIdleLong::GetInstance()));
        EXPECT_TRUE(Farmer()->IsFacingRight());
        EXPECT_EQ(Farmer()->GetYaw(), 180.0f);

        std::vector<std::string> states;
        // Records each state name once, each time it changes.
        SetScript([&states](CDazedeDez& farmer, float) {
            const std::string name = farmer.GetCurrentState()->GetName();
            if (states.empty() || states.back() != name) {
                states.push_back(name);
            }
        });
        ASSERT_TRUE(RunUntilIn(CStateDazedeDezWalking::GetInstance(), 5.0f));
        Step(kFrame);
        const float x0 = FarmerPosition().x;
        Run(kFrame, 0.25f);
        // 50 units in 0.25 s is 200 units a second, the same as a player's full steer.
        EXPECT_NEAR(FarmerPosition().x - x0, -50.0f, 0.01f) << "five tiles a second";
        Run(kFrame, 15.0f);
        SetScript(nullptr);

        // The five states he must pass through, in this order.
        const std::vector<std::string> expected = {"Walking", "Climb Half Tile", "Climb Full Tile", "Hit Ground",
                                                   "Death"};
        size_t next = 0;
        // Each expected name is matched only after the one before it, so other states may come
        // between them but not change their order.
        for (const std::string& state : states) {
            if (next < expected.size() && state == expected[next]) {
                next += 1;
            }
        }
        EXPECT_EQ(next, expected.size()) << "the states in order";
        // The demo ends by requesting the main menu once and never the summary.
        EXPECT_EQ(CountRequests(kMainMenu), 1u);
        EXPECT_EQ(CountRequests(kSummary), 0u);
    }
}

// --- what a fatal state allows

TEST_F(DazedeDez, AFatalLandingOnAPlatformEndsTheLevelWhateverHeIsAskedToDo) {
    // The ledge is row 2, and the platform '=' is at (3, 8), a six-tile drop. The platform line
    // gives it an end at (6, 8).
    ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n........\n.S......\n###.....\n........\n........\n"
                             "........\n........\n........\n...=....\n########\n"
                             "platform: col=3 row=8 end_col=6 end_row=8\n"));
    // A six-tile drop onto the platform at (3, 8); each frame every action is asked for.
    SetScript([](CDazedeDez& farmer, float) {
        // Steers only while he is on the ledge row, and asks for every other action every frame,
        // including during the fall and the death.
        if (farmer.GetGridArea() != nullptr && farmer.GetGridArea()->GetY() == 2) {
            farmer.Steer(1.0f, 0);
        }
        farmer.BoardMovingPlatform();
        farmer.EnterGoal();
        farmer.ToggleLadder();
        farmer.OperateGate(1);
    });
    // Keeps the platform's tile object, so that the end can check the same object is still at (3,
    // 8).
    const CMovingPlatform* platform = dynamic_cast<const CMovingPlatform*>(Cell(3, 8)->GetTileObject());
    ASSERT_NE(platform, nullptr);
    const testsupport::SimulationReport report = Run(kFrame, 10.0f);
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(report.result, static_cast<uint32_t>(CLevel::kResultDazedeDezDied));
    EXPECT_EQ(CountRequests(kSummary), 1u);
    // The platform never moved, and it reports no one aboard.
    EXPECT_EQ(Cell(3, 8)->GetTileObject(), platform) << "the platform never left";
    EXPECT_FALSE(platform->HasDazede());
}

TEST_F(DazedeDez, DyingAboardAPlatformHeStaysDeadWhenItArrives) {
    // He starts above the platform at (2, 2); its end is at (5, 2).
    ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n........\n..S.....\n##=...##\n########\n"
                             "platform: col=2 row=2 end_col=5 end_row=2\n"));
    Step(kFrame);
    // Boarding from Idle puts him in the on-platform state, whose reported name is "On Moving
    // Platform".
    Farmer()->BoardMovingPlatform();
    ASSERT_TRUE(Farmer()->IsInState(CStateDazedeDezOnMovingPlatform::GetInstance()));
    EXPECT_EQ(FarmerState(), "On Moving Platform");
    Run(kFrame, 0.5f);
    // Dies after half a second aboard, while the platform is moving.
    Farmer()->Die();  // as a blast would
    const testsupport::SimulationReport report = Run(kFrame, 5.0f);
    // By model id, the tile object at the end cell (5, 2) shows that the platform completed its
    // trip.
    EXPECT_EQ(Cell(5, 2)->GetTileObject()->GetModelId(), 253) << "the platform arrived";
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(report.result, static_cast<uint32_t>(CLevel::kResultDazedeDezDied));
}

// --- loading

TEST_F(DazedeDez, SoundsFollowTheSoundEffectsSwitch) {
    ASSERT_TRUE(LoadScenario(kField));
    // With sound effects on, the level loads eight sounds for him, looked up by index.
    ASSERT_EQ(Farmer()->GetSoundCount(), 8u);
    EXPECT_EQ(Farmer()->GetSound(CDazedeDez::kSoundHayLand)->GetName(), "sound_dez_hay_land");
    EXPECT_EQ(Farmer()->GetSound(CDazedeDez::kSoundLongFall)->GetName(), "sound_dez_long_fall");

    // With effects off, a reload gives him no sounds at all.
    m_pApplication->GetSoundManager()->SetEffectsOn(false);
    ASSERT_TRUE(LoadScenario(kField));
    EXPECT_EQ(Farmer()->GetSoundCount(), 0u);
    // Play and Stop are called with no sounds loaded, and the lookup returns null.
    Farmer()->PlaySound(CDazedeDez::kSoundHayLand);
    Farmer()->StopSound();
    EXPECT_EQ(Farmer()->GetSound(CDazedeDez::kSoundHayLand), nullptr);
    // Switches effects back on, so later loads get their sounds again.
    m_pApplication->GetSoundManager()->SetEffectsOn(true);
}

TEST_F(DazedeDez, AMissingToolModelFailsTheLevel) {
    // The themed tools model is deleted from the data folder before the level is written and
    // loaded.
    testsupport::RemoveThemedModelFile(m_directory / "data", "tools");
    SaveLevel("tools.wnl", levelwriter::BuildLevelFile(
                               testsupport::ParseText(testsupport::kScenarioLegend + std::string(kField)).level, 6));
    testsupport::LogCapture log;
    // Loading fails. The log holds the failure at each level, from the tool model up through
    // InitialiseTools to Initialise.
    EXPECT_FALSE(Load("tools.wnl"));
    EXPECT_TRUE(log.Holds(" - FAILED: CTool::LoadModelReference() - Tool model not found"));
    EXPECT_TRUE(log.Holds(" - CDazedeDez::InitialiseTools - Could not initialise tool"));
    EXPECT_TRUE(log.Holds(" - CDazedeDez::Initialise - Could not initialise tools"));
    // After the failure neither the farmer nor the grid exists.
    EXPECT_EQ(Level()->GetDazedeDez(), nullptr);
    EXPECT_EQ(Level()->GetGrid(), nullptr);
}

TEST_F(DazedeDez, LevelsLoadPlayAndReleaseAgainAndAgain) {
    // Three rounds of loading, playing and releasing the ladder level.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(LoadScenario(kLadder));
        // Steers right every frame. After 0.5 s it also toggles the ladder and climbs every frame,
        // so several states are gone through before the release.
        SetScript([](CDazedeDez& farmer, float time) {
            farmer.Steer(1.0f, 0);
            if (time > 0.5f) {
                farmer.ToggleLadder();
                farmer.ClimbDown(1.0f);
            }
        });
        Run(kFrame, 2.0f);
        SetScript(nullptr);
        Level()->Release();
        // After Release the level no longer has a farmer.
        EXPECT_EQ(Level()->GetDazedeDez(), nullptr);
    }
}

}  // namespace

// --- building and digging

namespace {

// Ground in rows 3 and 4 (he stands in row 3), a wall at body height at columns 2 and 3; the
// same in rock, where no dig cuts anything.
const char kBuildField[] = "..........\n..........\nS.##......\n##########\n##########";
const char kRockField[] = "..........\n..........\nS.NN......\nNNNNNNNNNN\nNNNNNNNNNN";

// Fixture for builds started from the HUD tool belt, with access to the belt, the controller's
// motors and the ability manager.
class Building : public AbilityTest {
protected:
    // The level with `count` of ability `index` (and one fence or gate, so that the belt is never
    // empty), Redovu Rev idle.
    bool LoadWith(const char* map, uint32_t index, const std::string& count) {
        // The belt index picks the ability name in the abilities line. For example, LoadWith(map,
        // 1, "unlimited") writes "abilities: tnt=unlimited fence=1".
        static const char* const kNames[] = {"fence", "tnt", "haystack", "dig_vertical", "dig_diagonal",
                                             "dig_horizontal", "steps", "launcher", "gate"};
        // The extra ability is a gate when the fence is tested and a fence otherwise, so it never
        // matches the one under test.
        const std::string other = index == 0 ? "gate=1" : "fence=1";
        if (!LoadScenario("time: 5:00\nabilities: " + std::string(kNames[index]) + "=" + count + " " + other +
                          "\nmap:\n" + map)) {
            return false;
        }
        // One step out of spawn; the result tells whether he reached Idle.
        Step(kDt);
        return Farmer()->IsInState(CStateDazedeDezIdle::PeekInstance());
    }
    CAbilityToolBelt* Belt() const { return Level()->GetHUD()->GetToolBelt(); }
    const CXInputController* Pad() const { return m_pApplication->GetController(); }
    // The number of ability-manager entries; if it grows, a build was added.
    size_t Abilities() const { return Level()->GetAbilityManager()->GetNumEntries(); }
    // The belt's ability `index` activated.
    void Activate(uint32_t index) {
        // Selects the index and then activates it, as the belt does.
        Belt()->SetSelected(static_cast<int32_t>(index));
        Belt()->ActivateSelected();
    }
};

struct BuildRow {
    const char* why;
    uint32_t index;
    const char* refusedMap;  // where the placement is refused
    int32_t refusedColumn;   // ... standing there, facing left
    bool fenceFirst;         // ... or behind a fence placed on the point first
    int32_t tool;            // the tool in his hand while he builds
    int32_t motor;           // 0 none, 1 left, 2 right: while he builds
    bool motorAlways;        // also when he has none left (and, for the hay stack, when it is refused)
    bool usedOnRock;         // the diagonal dig runs, and counts, on rock too, cutting nothing
    float seconds;           // from the placement until he is idle again
    float walkTo;  // where he places it: the fraction of his tile from its front edge; -1 where he stands
};

// Rows are in belt-index order, 0 to 8, matching kNames.
const BuildRow kBuilds[] = {
    {"fence", 0, kBuildField, 4, true, CDazedeDez::kToolBuild, 1, false, false, 3.0f, 0.25f},
    {"TNT", 1, kBuildField, 4, true, 0, 0, false, false, 2.0f, 0.5f},
    {"hay stack", 2, kBuildField, 0, false, CDazedeDez::kToolHayStack, 2, true, false, 3.0f, -1.0f},
    {"dig vertical", 3, kRockField, 4, false, CDazedeDez::kToolDig, 0, false, false, 2.0f, -1.0f},
    {"dig diagonal", 4, kRockField, 4, false, CDazedeDez::kToolDig, 0, false, true, 2.0f, -1.0f},
    {"dig horizontal", 5, kRockField, 4, false, CDazedeDez::kToolDig, 0, false, false, 2.0f, 0.5f},
    {"steps", 6, kBuildField, 1, false, CDazedeDez::kToolBuild, 1, true, false, 3.0f, 0.25f},
    {"sheep launcher", 7, kBuildField, 0, false, 0, 0, false, false, 1.0f, -1.0f},
    {"gate", 8, kBuildField, 4, true, CDazedeDez::kToolBuild, 1, false, false, 3.0f, 0.25f},
};

// Every build row with counts 0, 1 and unlimited, each placed and refused: 9 × 3 × 2 = 54 runs.
TEST_F(Building, EachStateBuildsCountsShowsItsToolRunsTheMotorsAndEndsIdle) {
    const struct {
        const char* count;
        uint8_t left;  // after one placed; a refused or empty build leaves the count as it was
    } counts[] = {{"0", 0}, {"1", 0}, {"unlimited", 255}};
    for (const BuildRow& row : kBuilds) {
        for (const auto& count : counts) {
            for (const bool refused : {false, true}) {
                SCOPED_TRACE(std::string(row.why) + ", count " + count.count + (refused ? ", refused" : ""));
                ASSERT_TRUE(LoadWith(refused ? row.refusedMap : kBuildField, row.index, count.count));
                Stand(refused ? row.refusedColumn : 4, 3, true);
                // For the rows marked fenceFirst, a fence built first takes the point ahead, and
                // that refuses the placement.
                if (refused && row.fenceFirst) {
                    ASSERT_NE(CFence::Build(), nullptr);
                    Step(kDt);  // into the ability manager
                }
                const uint8_t before = Belt()->GetAbilityCount(row.index);
                const size_t abilities = Abilities();
                const std::vector<std::string> ground = Snapshot();
                uint16_t motor[2] = {0, 0};
                int32_t tool = 0;
                // Called every frame. It records the highest speed of each motor and the first
                // non-zero tool, and returns whether he is Idle.
                const auto watch = [&] {
                    motor[0] = std::max(motor[0], Pad()->GetLeftMotorSpeed());
                    motor[1] = std::max(motor[1], Pad()->GetRightMotorSpeed());
                    tool = tool != 0 ? tool : Farmer()->GetCurrentTool();
                    return Farmer()->IsInState(CStateDazedeDezIdle::PeekInstance());
                };
                Activate(row.index);
                // Right after activation he must already have left Idle.
                EXPECT_FALSE(watch()) << "into the build";
                ASSERT_TRUE(RunUntil(kDt, 5.0f, watch)) << "back to Idle, not stuck; in " << FarmerState();

                // With a count of 0 nothing is placed. A diagonal dig on rock counts as used even
                // though it cuts nothing: with a count of 1 the count drops to 0 and the dig tool
                // shows.
                const bool built = before != 0 && !refused;
                const bool used = built || (before != 0 && row.usedOnRock);
                // A build shows either as a new ability entry or as a change in the grid.
                EXPECT_EQ(Abilities() > abilities || Snapshot() != ground, built);
                EXPECT_EQ(Belt()->GetAbilityCount(row.index), used ? count.left : before);
                EXPECT_EQ(Farmer()->HasPlacedBuild(), used);
                EXPECT_EQ(tool, used ? row.tool : 0);
                // Refused steps go straight back to Idle.
                const bool stepsRefused = row.index == 6 && refused && before != 0;
                // For example, steps with a count of 0 and no refusal still rumble the left motor,
                // because motorAlways is set. Steps with a count of 1 that are refused do not
                // rumble.
                const bool rumbles = row.motor != 0 && (built || row.motorAlways) && !stepsRefused;
                EXPECT_EQ(motor[0] != 0, rumbles && row.motor == 1);
                EXPECT_EQ(motor[1] != 0, rumbles && row.motor == 2);
                // Both motors are back at 0 once he is Idle.
                EXPECT_EQ(Pad()->GetLeftMotorSpeed(), 0) << "stopped when he is done";
                EXPECT_EQ(Pad()->GetRightMotorSpeed(), 0);
                EXPECT_TRUE(Farmer()->IsFollowingGround());
                // The move-done flag is cleared, so the next build starts with its walk-up again.
                EXPECT_FALSE(Farmer()->IsMoveDone()) << "the next build walks up again";
            }
        }
    }
}

// The belt's track at 1/60 s: from his use to the placement, the time he then builds, and where.
TEST_F(Building, EachBuildTakesItsTimeOnTheTrack) {
    for (const BuildRow& row : kBuilds) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(LoadMap(kBuildField));
        // One track entry at 0.5 s, for the row's ability, placed from (4, 3) facing left.
        SetToolBeltTrack({{0.5f, row.index, 4, 3, true}});
        const RwV3d centre = Level()->GetGrid()->GetAreaPosition(4, 3);
        ASSERT_TRUE(RunUntil(kDt, 3.0f, [this] { return Farmer()->HasPlacedBuild(); }));
        const float placed = Time();
        // Facing left he walks toward +x; the front edge of his tile is 20 units on.
        const float x = FarmerPosition().x;
        if (row.walkTo < 0.0f) {
            EXPECT_FLOAT_EQ(x, centre.x) << "no walk";
        } else {
            // For example, the fence's 0.25 gives centre + 10, and TNT's 0.5 gives the centre
            // itself.
            const float target = centre.x + 20.0f - 40.0f * row.walkTo;
            EXPECT_GT(x, target);
            // He arrives the frame he has passed it, and that frame's step still moves him.
            EXPECT_LE(x, target + 2.0f * 200.0f * kDt + 0.01f);
        }
        EXPECT_GT(placed, 0.5f);
        const CCharacter::State* building = Farmer()->GetCurrentState();
        ASSERT_TRUE(RunUntil(kDt, 4.0f, [this, building] { return !Farmer()->IsInState(building); }));
        // The time from placement until he leaves the build state matches the row's seconds,
        // within 1.5 frames.
        EXPECT_NEAR(Time() - placed, row.seconds, 1.5f * kDt);
        // The belt reports its one entry as successful.
        EXPECT_EQ(ToolBeltResults(), std::vector<bool>{true});
    }
}

TEST_F(Building, AFenceIsBuiltInThreeSecondsAtTheCornerAhead) {
    ASSERT_TRUE(LoadMap(kBuildField));
    SetToolBeltTrack({{0.0f, 0, 4, 3, true}});
    ASSERT_TRUE(RunUntil(kDt, 1.0f, [this] { return Farmer()->HasPlacedBuild(); }));
    // The fence is read from the edge point ahead of him right after placement.
    CEdgeObject* fence = CEdgeObject::GetEdgePointAhead()->GetEdgeObject();
    ASSERT_NE(dynamic_cast<CFence*>(fence), nullptr);
    Frames(2.9f);
    // It is not yet built at 2.9 s, and it is built by 3.05 s.
    EXPECT_FALSE(dynamic_cast<CFence*>(fence)->IsBuilt());
    Frames(0.15f);
    EXPECT_TRUE(dynamic_cast<CFence*>(fence)->IsBuilt());
}

TEST_F(Building, TNTBuildsForTwoSecondsThenItsFuseBurns) {
    ASSERT_TRUE(LoadMap(kBuildField));
    SetToolBeltTrack({{0.0f, 1, 4, 3, false}});
    ASSERT_TRUE(RunUntil(kDt, 1.0f, [this] { return Farmer()->HasPlacedBuild(); }));
    CTNT* tnt = dynamic_cast<CTNT*>(CEdgeObject::GetEdgePointAhead()->GetEdgeObject());
    ASSERT_NE(tnt, nullptr);
    // Facing right, TNT building plays clip 33.
    EXPECT_EQ(Farmer()->GetCurrentAnimationManager()->GetCurrentClip(), 33) << "facing right";
    Frames(1.9f);
    // The TNT stays in its build state at 1.9 s, and its fuse is burning by 2.05 s.
    EXPECT_TRUE(tnt->GetStateMachine()->IsInState<CStateTNTBuild>());
    Frames(0.15f);
    EXPECT_TRUE(tnt->GetStateMachine()->IsInState<CStateTNTFuseGoing>());
}

TEST_F(Building, StepsTakeHimOneTileUpAndOneAndAHalfOnUnlessNoneWereBuilt) {
    // Facing left on full ground: shapes 9 and 11 one row up, one and two columns ahead.
    for (const char* count : {"1", "0"}) {
        SCOPED_TRACE(std::string("steps=") + count);
        ASSERT_TRUE(LoadScenario(std::string("time: 5:00\nabilities: steps=") + count +
                                 " fence=1\nmap:\n..........\n..........\nS.........\n##########\n##########"));
        const std::vector<std::string> before = Snapshot();
        SetToolBeltTrack({{0.0f, 6, 4, 3, true}});
        Step(kDt);
        // With none left nothing is placed, so the wait also ends when he is back in Idle.
        ASSERT_TRUE(RunUntil(kDt, 1.0f, [this] {
            return Farmer()->HasPlacedBuild() || Farmer()->IsInState(CStateDazedeDezIdle::PeekInstance());
        }));
        const RwV3d at = FarmerPosition();
        const bool built = Farmer()->HasPlacedBuild();
        EXPECT_EQ(built, std::string(count) == "1");
        ASSERT_TRUE(RunUntil(kDt, 4.0f, [this] { return Farmer()->IsInState(CStateDazedeDezIdle::PeekInstance()); }));
        if (built) {
            EXPECT_EQ(testsupport::GridDiff(before, Snapshot()), (std::vector<std::string>{"2 2 .>b", "3 2 .>9"}));
            // He ends 60 units on, one and a half tiles of 40.
            EXPECT_FLOAT_EQ(FarmerPosition().x, at.x + 60.0f);
            // A tile up, then down onto the slope of the far step where he stands.
            EXPECT_GT(FarmerPosition().y, at.y + 20.0f);
            // He ends more than half a tile up and at most one tile up.
            EXPECT_LE(FarmerPosition().y, at.y + 40.0f);
            EXPECT_EQ(FarmerCell(), Cell(2, 2));
        } else {
            EXPECT_TRUE(testsupport::GridDiff(before, Snapshot()).empty());
            // With none built he stays exactly where he was, in cell (4, 3).
            EXPECT_FLOAT_EQ(FarmerPosition().x, at.x) << "left in place";
            EXPECT_FLOAT_EQ(FarmerPosition().y, at.y);
            EXPECT_EQ(FarmerCell(), Cell(4, 3));
        }
    }
}

TEST_F(Building, HisDigsCutAheadAndOnlyTheHorizontalOneSideways) {
    const struct {
        uint32_t index;
        int32_t column;
        bool left;
        std::vector<std::string> cuts;
    } rows[] = {
        {3, 6, false, {"6 3 c>.", "7 3 c>."}},  // vertical on full ground: his cell and the one ahead
        {5, 4, true, {"2 2 c>.", "3 2 c>."}},   // horizontal: the wall ahead at body height
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        ASSERT_TRUE(LoadMap(kBuildField));
        const std::vector<std::string> before = Snapshot();
        SetToolBeltTrack({{0.0f, row.index, row.column, 3, row.left}});
        ASSERT_TRUE(RunUntil(kDt, 1.0f, [this] { return Farmer()->HasPlacedBuild(); }));
        EXPECT_EQ(testsupport::GridDiff(before, Snapshot()), row.cuts);
        // Each dig leaves two records. Only the horizontal one sets the horizontal flag on the
        // first record.
        ASSERT_EQ(Level()->GetDigManager()->GetNumRecords(), 2u);
        EXPECT_EQ(Level()->GetDigManager()->GetRecord(0)->horizontal, row.index == 5 ? 1 : 0);
    }
}

TEST_F(Building, AHayStackIsThrownOneUpAndOneAhead) {
    ASSERT_TRUE(LoadMap(kBuildField));
    SetToolBeltTrack({{0.0f, 2, 6, 3, true}});
    ASSERT_TRUE(RunUntil(kDt, 1.0f, [this] { return Farmer()->HasPlacedBuild(); }));
    // From (6, 3) facing left, the hay stack lands as the ability in cell (5, 2).
    EXPECT_NE(dynamic_cast<CHayStack*>(Cell(5, 2)->GetAbility()), nullptr);
}

TEST_F(Building, ARefusedBuildReturnsHimToTheStateHeCameFromNotToTheWalk) {
    for (const uint32_t index : {0u, 1u, 8u}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(LoadMap(kBuildField));
        Stand(4, 3, true);
        // A fence built first takes the point ahead, so each of these builds is refused.
        ASSERT_NE(CFence::Build(), nullptr);  // the point ahead is taken
        // He passes through Walking first, so the build state is entered from Walking.
        Farmer()->ChangeState(Farmer()->GetWalkingState());
        Farmer()->ChangeState(index == 0   ? static_cast<CCharacter::State*>(CStateDazedeDezBuildFence::GetInstance())
                              : index == 1 ? static_cast<CCharacter::State*>(CStateDazedeDezBuildTNT::GetInstance())
                                           : CStateDazedeDezBuildGate::GetInstance());
        EXPECT_EQ(FarmerState(), "Move To") << "the approach walk first";
        // Back into the walk, he would walk and be refused again every frame.
        ASSERT_TRUE(RunUntil(kDt, 1.0f, [this] { return FarmerState() != "Move To"; }));
        // Refused, he returns to Walking with the move not done, and without steering drops to
        // Idle within half a second.
        EXPECT_EQ(FarmerState(), "Walking");
        EXPECT_FALSE(Farmer()->IsMoveDone());
        Run(kDt, 0.5f);
        EXPECT_EQ(FarmerState(), "Idle") << "without steering";
    }
}

TEST_F(Building, TheBeltStartsABuildOnlyWhileHeIsIdle) {
    ASSERT_TRUE(LoadMap(kBuildField));
    Step(kDt);
    CAbilityToolBelt* belt = Level()->GetHUD()->GetToolBelt();
    belt->SetSelected(0);
    // The belt is activated while he walks.
    Farmer()->ChangeState(Farmer()->GetWalkingState());
    // Records sound events, so the select sound can be counted.
    plat::RecordSoundEvents(true);
    plat::ClearSoundEvents();
    belt->ActivateSelected();
    // Activating while he walks leaves him in Walking, but the select sound still plays once.
    EXPECT_EQ(FarmerState(), "Walking");
    EXPECT_EQ(testsupport::CountSoundPlays("sound_hud_select"), 1) << "the select sound plays all the same";
    Farmer()->ChangeState(CStateDazedeDezIdle::GetInstance());
    // From Idle, index 7 starts the launcher build.
    belt->SetSelected(7);
    belt->ActivateSelected();
    EXPECT_EQ(FarmerState(), "Build Sheep Launcher");

    // Nothing at all with every count 0.
    ASSERT_TRUE(LoadScenario(std::string("time: 5:00\nabilities: fence=0\nmap:\n") + kBuildField));
    Step(kDt);
    plat::ClearSoundEvents();
    Level()->GetHUD()->GetToolBelt()->SetSelected(0);
    Level()->GetHUD()->GetToolBelt()->ActivateSelected();
    // Activation leaves him Idle and plays no select sound.
    EXPECT_EQ(FarmerState(), "Idle");
    EXPECT_EQ(testsupport::CountSoundPlays("sound_hud_select"), 0);
    // Resets the recording set up above, so later tests start without recorded sound events.
    plat::ResetSoundLayer();
}

}  // namespace
