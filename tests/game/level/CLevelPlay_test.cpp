// The level at play: whole levels run headless at a fixed frame time, the result and the
// required number of sheep, and what blasts and enemies do to the sheep.
#include "game/level/CLevel.h"

#include "game/abilities/CAbility.h"
#include "game/abilities/CEdgeObject.h"
#include "game/characters/CBlackSheep.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CEnemy.h"
#include "game/characters/CSheep.h"
#include "game/characters/CStateEnemyFighting.h"
#include "game/characters/CStateSheepEncounterEnemy.h"
#include "game/characters/CStateSheepEncounteredTNTBlast.h"
#include "game/characters/CStateSheepInGoal.h"
#include "game/characters/CStateSheepWalking.h"
#include "game/common/CTimer.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/tiles/CMine.h"
#include "game/tiles/CPen.h"
#include "gui/CHUD.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using testsupport::Scenario;
using testsupport::SimulationReport;

namespace {

// A floor with a pen at (1, 1) and the goal at (9, 1); its left ramp is in (8, 1). Sheep let out
// facing right walk about eight tiles to reach it.
std::string Field(const std::string& top, const std::string& row1, const std::string& floor, const std::string& pen,
                  const std::string& head = "time: 1:00\npercent: 100\n") {
    return head + "map:\n" + top + "\n" + row1 + "\n" + floor + "\n##############\n" + "pen: col=1 row=1 " + pen +
           "\n";
}
const std::string kOpen = "..............";
// A pen on a ledge `drop` tiles above the floor; the sheep walks off and down to the goal.
std::string Ledge(int drop) {
    std::string rows;
    for (int row = 0; row < 7 - drop; ++row) {
        rows += kOpen + "\n";
    }
    rows += "SP............\n###...........\n";
    for (int row = 0; row < drop - 2; ++row) {
        rows += kOpen + "\n";
    }
    return "time: 1:00\npercent: 100\nmap:\n" + rows + ".........G...N\n##############\npen: col=1 row=" +
           std::to_string(7 - drop) + " white=1\n";
}
const std::string kRow = "SP.......G...N";
const std::string kFloor = "##############";

const Scenario kScenarios[] = {
    // The pen: a 2 s countdown, then one sheep a second (each release waits a frame more), the
    // black sheep after the first white one.
    {"the countdown holds the sheep", Field(kOpen, kRow, kFloor, "white=2 black=1 black_at=1 time=0:02 interval=1"),
     0.125f, 1.875f, false, {{0, 0}, {0, 0}, {0, 0}, 3, false}},
    {"the first white sheep when the countdown ends", Field(kOpen, kRow, kFloor, "white=2 black=1 black_at=1 time=0:02 interval=1"),
     0.125f, 2.0f, false, {{1, 0}, {0, 0}, {0, 0}, 3, false}},
    {"the black sheep an interval later", Field(kOpen, kRow, kFloor, "white=2 black=1 black_at=1 time=0:02 interval=1"),
     0.125f, 3.125f, false, {{1, 1}, {0, 0}, {0, 0}, 3, false}},
    {"the last white sheep another interval later",
     Field(kOpen, kRow, kFloor, "white=2 black=1 black_at=1 time=0:02 interval=1"), 0.125f, 4.25f, false,
     {{2, 1}, {0, 0}, {0, 0}, 3, false}},

    // The goal counts what walks in, by kind.
    {"every sheep walks into the goal", Field(kOpen, kRow, kFloor, "white=2 black=1 black_at=1 interval=1"), 0.125f,
     20.0f, false, {{2, 1}, {2, 1}, {0, 0}, 1, false}},
    {"the same at a coarse frame time", Field(kOpen, kRow, kFloor, "white=2 black=1 black_at=1 interval=1"), 0.25f,
     20.0f, false, {{2, 1}, {2, 1}, {0, 0}, 1, false}},

    // What a sheep can climb it climbs; at a one-block step it turns and never reaches the goal
    // beyond (a pen blocks its way back, so it paces between the two).
    {"a ramp on the way is climbed", Field(kOpen, "SP...89..G...N", kFloor, "white=1"), 0.125f, 20.0f, false,
     {{1, 0}, {1, 0}, {0, 0}, 1, false}},
    {"a one-block step turns the sheep", Field(kOpen, "SP...#...G...N", kFloor, "white=1"), 0.125f, 40.0f, false,
     {{1, 0}, {0, 0}, {0, 0}, 4, false}},

    // A fall is measured from where it began to where it lands, whatever the frame time.
    {"a five-tile drop is survived at 1/60 s", Ledge(5), 1.0f / 60.0f, 20.0f, false, {{1, 0}, {1, 0}, {0, 0}, 1, false}},
    {"a five-tile drop is survived at 1/15 s", Ledge(5), 1.0f / 15.0f, 20.0f, false, {{1, 0}, {1, 0}, {0, 0}, 1, false}},
    {"a six-tile drop kills", Ledge(6), 1.0f / 60.0f, 20.0f, false, {{1, 0}, {0, 0}, {1, 0}, 4, false}},

    // Water and mines.
    {"water drowns a sheep", Field(kOpen, kRow, "#####W########", "white=1"), 0.125f, 20.0f, false,
     {{1, 0}, {0, 0}, {1, 0}, 4, false}},
    {"a drowned black sheep loses the level", Field(kOpen, kRow, "#####W########", "white=1 black=1 black_at=1 interval=2"),
     0.125f, 20.0f, false, {{1, 1}, {0, 0}, {1, 1}, 2, false}},
    {"a mine over the path kills the sheep under it", Field(kOpen, "SP...M...G...N", kFloor, "white=1"), 0.125f, 20.0f,
     false, {{1, 0}, {0, 0}, {1, 0}, 4, false}},
    {"a mine over a hanging cell goes off by itself before the sheep comes",
     Field(kOpen, "SP...M...G...N", "#####4########", "white=1"), 0.125f, 20.0f, false,
     {{1, 0}, {1, 0}, {0, 0}, 1, false}},

    // The result.
    {"the first sheep dies on a mine and the next walks past where it was: 50% is enough",
     Field(kOpen, "SP...M...G...N", kFloor, "white=2 interval=4", "time: 1:00\npercent: 50\n"), 0.125f, 20.0f, false,
     {{2, 0}, {1, 0}, {1, 0}, 1, false}},
    {"the same needing every sheep", Field(kOpen, "SP...M...G...N", kFloor, "white=2 interval=4"), 0.125f, 20.0f,
     false, {{2, 0}, {1, 0}, {1, 0}, 4, false}},
    {"a black sheep still in its pen", Field(kOpen, kRow, kFloor, "white=2 black=1 black_at=1 time=0:50",
                                             "time: 1:00\npercent: 0\n"),
     0.125f, 20.0f, false, {{0, 0}, {0, 0}, {0, 0}, 3, false}},

    // The time limit.
    {"the time limit ends the level", Field(kOpen, kRow, kFloor, "white=1 time=1:00", "time: 0:05\npercent: 100\n"),
     0.125f, 10.0f, false, {{0, 0}, {0, 0}, {0, 0}, 5, true}},
    {"fast forward runs the time limit at twice the pace",
     Field(kOpen, kRow, kFloor, "white=1 time=1:00", "time: 0:05\npercent: 100\n"), 0.125f, 3.0f, true,
     {{0, 0}, {0, 0}, {0, 0}, 5, true}},
    {"without fast forward the limit is not reached in that time",
     Field(kOpen, kRow, kFloor, "white=1 time=1:00", "time: 0:05\npercent: 100\n"), 0.125f, 3.0f, false,
     {{0, 0}, {0, 0}, {0, 0}, 4, false}},
    {"fast forward brings a sheep in at twice the pace", Field(kOpen, kRow, kFloor, "white=1"), 0.125f, 5.0f, true,
     {{1, 0}, {1, 0}, {0, 0}, 1, false}},
    {"at the normal pace it is still on its way", Field(kOpen, kRow, kFloor, "white=1"), 0.125f, 5.0f, false,
     {{1, 0}, {0, 0}, {0, 0}, 4, false}},
};

class LevelPlay : public testsupport::SimulationTest {};

TEST_F(LevelPlay, Scenarios) {
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.why);
        const SimulationReport report = RunScenario(scenario);
        testsupport::ExpectReport(report, scenario.expect);
    }
}

TEST_F(LevelPlay, TheTimeLimitAsksForTheSummaryOnceWhenItRunsOut) {
    ASSERT_TRUE(LoadScenario(Field(kOpen, kRow, kFloor, "white=1 time=1:00", "time: 0:05\n")));
    const SimulationReport report = Run(0.125f, 10.0f);
    ASSERT_EQ(report.requests.size(), 2u);
    EXPECT_EQ(report.requests[0].state, "Woolrun: Level Active");
    EXPECT_EQ(report.requests[1].state, "Woolrun: Level Summary");
    // The limit starts counting on the second frame.
    EXPECT_FLOAT_EQ(report.endTime, 5.125f);
    EXPECT_FLOAT_EQ(report.timeTaken, 5.0f);
    EXPECT_TRUE(Level()->IsHalted()) << "leaving Level Active pauses the level";
}

TEST_F(LevelPlay, TheGoalStatusFlashesOnceEnoughSheepAreIn) {
    ASSERT_TRUE(LoadScenario(Field(kOpen, kRow, kFloor, "white=3 interval=3", "time: 1:00\npercent: 50\n")));
    ASSERT_EQ(Level()->GetNumSheepRequired(), 1u);
    EXPECT_FALSE(Level()->GetHUD()->IsStatusIconFlashing());
    EXPECT_TRUE(RunUntil(0.125f, 30.0f, [this] { return Level()->GetNumWhiteSheepSaved() > 0; }));
    EXPECT_TRUE(Level()->GetHUD()->IsStatusIconFlashing());
}

// What released itself during play (a TNT after its explosion) is deleted with the level, once.
class Leftover : public CAbility {
public:
    explicit Leftover(int* deleted) : m_pDeleted(deleted) {}
    ~Leftover() override { ++*m_pDeleted; }
    bool LoadModelReferences() override { return true; }

private:
    int* m_pDeleted;
};

TEST_F(LevelPlay, ObjectsQueuedForRemovalGoWithTheLevel) {
    ASSERT_TRUE(LoadScenario(Field(kOpen, kRow, kFloor, "white=1")));
    int deleted = 0;
    Level()->QueueForRemoval(new Leftover(&deleted));
    Level()->QueueForRemoval(new Leftover(&deleted));
    Level()->QueueForRemoval(nullptr);
    EXPECT_EQ(Level()->GetNumQueuedForRemoval(), 2u);
    Run(0.125f, 1.0f);
    EXPECT_EQ(deleted, 0);
    Level()->Release();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(Level()->GetNumQueuedForRemoval(), 0u);
    Level()->Release();
    EXPECT_EQ(deleted, 2);
}

// The result's order of precedence, on a pen of three white sheep and one black sheep with 50%
// required (two sheep).
TEST_F(LevelPlay, TheResultTakesTheFirstReasonThatHolds) {
    const struct {
        const char* why;
        bool timeOut;
        bool farmerDead;
        bool blackDead;
        uint32_t whiteSaved;
        uint32_t blackSaved;
        uint32_t result;
    } rows[] = {
        {"nothing done yet: the black sheep is missing", false, false, false, 0, 0, 3},
        {"the black sheep is in but one sheep short", false, false, false, 0, 1, 4},
        {"two sheep in, the black one among them", false, false, false, 1, 1, 1},
        {"enough white sheep but the black one missing", false, false, false, 3, 0, 3},
        {"everything saved, but the time ran out", true, false, false, 3, 1, 5},
        {"everything saved, but Redovu Rev died", false, true, false, 3, 1, 6},
        {"running out of time comes before Redovu Rev's death", true, true, false, 3, 1, 5},
        {"Redovu Rev's death comes before a dead black sheep", false, true, true, 3, 0, 6},
        {"a dead black sheep comes before the missing one", false, false, true, 3, 0, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(LoadScenario(Field(kOpen, kRow, kFloor, "white=3 black=1 black_at=0",
                                       "time: 1:00\npercent: 50\n")));
        ASSERT_EQ(Level()->GetNumSheepRequired(), 2u);
        if (row.blackDead) {
            Level()->GetPen(0)->ReleaseSheep();
            ASSERT_NE(BlackSheep(0), nullptr);
            BlackSheep(0)->Die();
        }
        for (uint32_t i = 0; i < row.whiteSaved; ++i) {
            Level()->AddWhiteSheepSaved();
        }
        for (uint32_t i = 0; i < row.blackSaved; ++i) {
            Level()->AddBlackSheepSaved();
        }
        if (row.farmerDead) {
            Level()->GetDazedeDez()->Die();
        }
        if (row.timeOut) {
            Level()->GetTimer()->SetTime(0.0f);
            Level()->GetTimer()->Start();
            Level()->GetTimer()->Update(0.125f);
        }
        EXPECT_EQ(Level()->GetLevelResult(), row.result);
    }
}

// trunc(total x percent / 100) with the factor and the product in single precision: in double
// precision 70% of 10 would be 6.
TEST_F(LevelPlay, TheRequiredNumberIsTruncatedInSinglePrecision) {
    const struct {
        uint32_t white;
        bool black;
        uint32_t percent;
        uint32_t required;
    } rows[] = {
        {10, false, 70, 7}, {20, false, 35, 7}, {100, false, 57, 57}, {2, true, 50, 1}, {4, true, 50, 2},
        {3, false, 33, 0},  {29, false, 10, 2}, {5, true, 100, 6},    {7, false, 0, 0}, {0, false, 100, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.white) + (row.black ? " + 1 black" : "") + " at " +
                     std::to_string(row.percent) + "%");
        const std::string head = "time: 1:00\npercent: " + std::to_string(row.percent) + "\n";
        ASSERT_TRUE(LoadScenario(Field(kOpen, kRow, kFloor,
                                       "white=" + std::to_string(row.white) + (row.black ? " black=1" : ""), head)));
        EXPECT_EQ(Level()->GetNumSheepRequired(), row.required);
    }
}

// A TNT charge as far as the level's blast test needs it: an edge object on a grid point.
class Charge : public CEdgeObject {
public:
    bool Release() override { return true; }
    void Render() override {}
    void Update(float dt) override { (void)dt; }
};

class Blasts : public testsupport::SimulationTest {
protected:
    void SetUp() override {
        SimulationTest::SetUp();
        ASSERT_TRUE(LoadScenario(Field(kOpen, kRow, kFloor, "white=3 black=1 black_at=3", "time: 1:00\npercent: 0\n")));
        for (int i = 0; i < 4; ++i) {
            Level()->GetPen(0)->ReleaseSheep();
        }
        ASSERT_EQ(Level()->GetNumActiveWhiteSheep(), 3u);
        ASSERT_EQ(Level()->GetNumActiveBlackSheep(), 1u);
    }
};

TEST_F(Blasts, ABlastKillsWhatIsInRangeButNeverASheepInTheGoalOrOneAlreadyDead) {
    CSheep* saved = WhiteSheep(0);
    CSheep* walking = WhiteSheep(1);
    CSheep* dead = WhiteSheep(2);
    saved->ChangeState(CStateSheepInGoal::GetInstance());
    dead->Die();
    ASSERT_EQ(Level()->GetNumWhiteSheepSaved(), 1u);
    ASSERT_EQ(Level()->GetNumWhiteSheepDead(), 1u);

    // The black sheep stands just out of range, three tiles along.
    RwV3d far = *BlackSheep(0)->GetPosition();
    far.x -= CLevel::kBlastRange;
    BlackSheep(0)->SetPosition(far);

    Charge charge;
    charge.SetGridPoint(Level()->GetGrid()->GetGridPoint(1, 2, 0));
    Level()->ApplyTNTBlast(&charge);
    EXPECT_TRUE(saved->IsInGoal());
    EXPECT_TRUE(dead->IsDead());
    EXPECT_TRUE(walking->IsInState(CStateSheepEncounteredTNTBlast::GetInstance()));
    EXPECT_TRUE(BlackSheep(0)->IsInState(CStateSheepWalking::GetInstance()));
    EXPECT_TRUE(Level()->GetDazedeDez()->IsDead()) << "Redovu Rev stands beside the pen";

    Step(0.125f);
    EXPECT_TRUE(walking->IsDead());
    EXPECT_EQ(Level()->GetNumWhiteSheepSaved(), 1u);
    EXPECT_EQ(Level()->GetNumWhiteSheepDead(), 2u);
    EXPECT_EQ(Level()->GetNumBlackSheepDead(), 0u);

    Charge loose;  // on no grid point: nothing happens
    Level()->ApplyTNTBlast(&loose);
    Level()->ApplyTNTBlast(nullptr);
    EXPECT_EQ(Level()->GetNumWhiteSheepDead(), 2u);
}

TEST_F(Blasts, TheBlastRangeIsThreeTilesInXAndInY) {
    const RwV3d centre = {0.0f, 0.0f, -30.0f};
    const struct {
        RwV3d at;
        bool caught;
    } rows[] = {
        {{119.9f, 0.0f, 60.0f}, true},   {{120.0f, 0.0f, 0.0f}, false}, {{0.0f, -119.9f, 0.0f}, true},
        {{0.0f, 120.0f, 0.0f}, false},   {{-119.0f, 119.0f, 90.0f}, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CLevel::IsWithinBlastRange(&row.at, &centre), row.caught) << row.at.x << ", " << row.at.y;
    }
}

class Encounters : public testsupport::SimulationTest {
protected:
    // A faller in the back half of (5, 2), a rebounder in the back half of (3, 2), and a pen of
    // three white sheep and a black one, all let out.
    void LoadField() {
        ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n..........\nS.......P.\n##########\n"
                                 "pen: col=8 row=1 white=3 black=1 black_at=3 facing=1\n"
                                 "enemy: col=5 row=1 kind=faller lane=1\n"
                                 "enemy: col=3 row=1 kind=rebounder lane=1\n"));
        for (int i = 0; i < 4; ++i) {
            Level()->GetPen(0)->ReleaseSheep();
        }
        ASSERT_EQ(Enemy(0)->GetGridArea(), Cell(5, 2));
    }
    // On the floor of (5, 1) at that depth.
    void PlaceBesideTheEnemy(CCharacter* character, float z) {
        RwV3d at = *Cell(5, 2)->GetPosition();
        at.z = z;
        character->SetPosition(at);
        character->RefreshGridArea();
        ASSERT_EQ(character->GetGridArea(), Cell(5, 2));
    }
    // White sheep 0-2, then the black one.
    CSheep* Sheep(int i) const { return i < 3 ? WhiteSheep(static_cast<uint32_t>(i)) : BlackSheep(0); }
};

// Who meets whom when the level looks for encounters: a sheep in the enemy's cell and depth half
// (back: -120 < z < 0, front: 0 <= z < 120), the first in the level's order (white before black),
// never one in the goal or dead, never a dead or already fighting enemy, never Redovu Rev.
TEST_F(Encounters, AnEnemyMeetsTheFirstSheepInItsCellAndDepthHalf) {
    const struct {
        const char* why;
        std::function<void()> setup;
        std::vector<int> met;  // the sheep that go to "Encounter Enemy"
        bool secondFights;
    } rows[] = {
        {"a sheep in the back half", [this] { PlaceBesideTheEnemy(Sheep(1), -30.0f); }, {1}, false},
        {"z -0.01 is the back half", [this] { PlaceBesideTheEnemy(Sheep(1), -0.01f); }, {1}, false},
        {"z 0 is the front half", [this] { PlaceBesideTheEnemy(Sheep(1), 0.0f); }, {}, false},
        {"z -120 is in neither half", [this] { PlaceBesideTheEnemy(Sheep(1), -120.0f); }, {}, false},
        {"a sheep in the goal",
         [this] {
             PlaceBesideTheEnemy(Sheep(0), -60.0f);
             Sheep(0)->ChangeState(CStateSheepInGoal::GetInstance());
         },
         {}, false},
        {"a dead sheep",
         [this] {
             PlaceBesideTheEnemy(Sheep(3), -60.0f);
             Sheep(3)->Die();
         },
         {}, false},
        {"two white sheep: the first",
         [this] {
             PlaceBesideTheEnemy(Sheep(2), -60.0f);
             PlaceBesideTheEnemy(Sheep(1), -60.0f);
         },
         {1}, false},
        {"a black and a white sheep: the white one",
         [this] {
             PlaceBesideTheEnemy(Sheep(3), -60.0f);
             PlaceBesideTheEnemy(Sheep(2), -60.0f);
         },
         {2}, false},
        {"a dead enemy",
         [this] {
             Enemy(0)->Die();
             PlaceBesideTheEnemy(Sheep(1), -60.0f);
         },
         {}, false},
        {"an enemy already fighting",
         [this] {
             Enemy(0)->ChangeState(CStateEnemyFighting::GetInstance());
             PlaceBesideTheEnemy(Sheep(1), -60.0f);
         },
         {}, false},
        {"Redovu Rev", [this] { PlaceBesideTheEnemy(Farmer(), -60.0f); }, {}, false},
        {"a second enemy meets the sheep the first one met: both fight",
         [this] {
             PlaceBesideTheEnemy(Enemy(1), -60.0f);
             PlaceBesideTheEnemy(Sheep(1), -60.0f);
         },
         {1}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        LoadField();
        const std::string farmer = FarmerState();
        row.setup();
        const bool fighting = Enemy(0)->IsFighting();
        const uint32_t whiteDead = Level()->GetNumWhiteSheepDead();
        Level()->UpdateEnemySheepEncounters();
        for (int i = 0; i < 4; ++i) {
            const bool met = std::find(row.met.begin(), row.met.end(), i) != row.met.end();
            EXPECT_EQ(Sheep(i)->IsInState(CStateSheepEncounterEnemy::PeekInstance()), met) << "sheep " << i;
        }
        EXPECT_EQ(Enemy(0)->IsFighting(), fighting || !row.met.empty());
        EXPECT_EQ(Enemy(1)->IsFighting(), row.secondFights);
        EXPECT_EQ(FarmerState(), farmer);
        // The next frame the sheep met dies, counted once.
        Step(1.0f / 64.0f);
        EXPECT_EQ(Level()->GetNumWhiteSheepDead(), whiteDead + row.met.size());
    }
}

}  // namespace
