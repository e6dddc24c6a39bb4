/*
 * Runs a level in the application frame by frame for tests and records what happened. Scenario
 * text gets the shared legend put in front, is parsed, written as a level file, loaded and
 * started. Step then runs the farmer script and any due tool-belt uses, updates the level, and
 * records state changes; the first arrival at the level summary marks the end. Report gathers the
 * level's counts and the farmer's and enemies' state into one value, and ExpectReport checks its
 * counts, result and ended flag.
 */
#include "tests/support/SimulationHarness.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CEnemy.h"
#include "game/characters/CFightCloud.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "game/tiles/CTerrain.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CHUD.h"

#include <cmath>

namespace testsupport {

// Put in front of every scenario's text, so the digits and a, b stand for 0 to 11, and #, N and H
// for the codes shown, without lines of the scenario's own.
const char kScenarioLegend[] =
    "legend: # = 12\n"
    "legend: N = 140\n"
    "legend: H = 173\n"
    "legend: 0 = 0\n"
    "legend: 1 = 1\n"
    "legend: 2 = 2\n"
    "legend: 3 = 3\n"
    "legend: 4 = 4\n"
    "legend: 5 = 5\n"
    "legend: 6 = 6\n"
    "legend: 7 = 7\n"
    "legend: 8 = 8\n"
    "legend: 9 = 9\n"
    "legend: a = 10\n"
    "legend: b = 11\n";

// Only counts, result and the ended flag are checked; frames, times and positions are left to each
// test.
void ExpectReport(const SimulationReport& report, const ScenarioExpectation& expect) {
    EXPECT_EQ(report.released.white, expect.released.white) << "white sheep let out";
    EXPECT_EQ(report.released.black, expect.released.black) << "black sheep let out";
    EXPECT_EQ(report.saved.white, expect.saved.white) << "white sheep saved";
    EXPECT_EQ(report.saved.black, expect.saved.black) << "black sheep saved";
    EXPECT_EQ(report.dead.white, expect.dead.white) << "white sheep dead";
    EXPECT_EQ(report.dead.black, expect.dead.black) << "black sheep dead";
    EXPECT_EQ(report.result, expect.result) << "result";
    EXPECT_EQ(report.ended, expect.ended) << "level ended at " << report.endTime << " s";
}

std::vector<std::string> GridSnapshot(const CGridManager* grid) {
    // Shapes 0 to 13 print as one character each, with d for 13. A cell without terrain, or with a
    // shape outside that range, prints '.', and a null grid gives no rows.
    static const char kShapes[] = "0123456789abcd";
    std::vector<std::string> rows;
    for (int32_t y = 0; grid != nullptr && y < grid->GetHeight(); ++y) {
        std::string row;
        for (int32_t x = 0; x < grid->GetWidth(); ++x) {
            const CGridArea* area = grid->GetGridArea(x, y);
            const CTerrain* terrain = area != nullptr ? dynamic_cast<const CTerrain*>(area->GetTileObject()) : nullptr;
            const int32_t shape = terrain != nullptr ? terrain->GetShape() : -1;
            row += shape >= 0 && shape <= 13 ? kShapes[shape] : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Only cells inside both snapshots are compared. Each changed cell gives "x y old>new", for
// example "3 1 .>5" when column 3 of row 1 gained shape 5.
std::vector<std::string> GridDiff(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> changes;
    for (size_t y = 0; y < before.size() && y < after.size(); ++y) {
        for (size_t x = 0; x < before[y].size() && x < after[y].size(); ++x) {
            if (before[y][x] != after[y][x]) {
                changes.push_back(std::to_string(x) + " " + std::to_string(y) + " " + before[y][x] + ">" + after[y][x]);
            }
        }
    }
    return changes;
}

bool SimulationTest::LoadScenario(const std::string& text, const std::string& name) {
    levelwriter::LevelText parsed;
    levelwriter::TextError error;
    // A parse error becomes a test failure and returns false, with no level written.
    if (!levelwriter::ParseLevelText(kScenarioLegend + text, parsed, error)) {
        ADD_FAILURE() << "scenario text: " << error.Message();
        return false;
    }
    return LoadDescription(parsed.level, name);
}

bool SimulationTest::LoadDescription(const levelwriter::LevelDescription& level, const std::string& name) {
    // Writes the level under name, then loads it the same way as any saved level file.
    SaveLevel(name, levelwriter::BuildLevelFile(level, 6));
    return LoadLevelFile(name);
}

bool SimulationTest::LoadLevelFile(const std::string& name) {
    if (!Load(name)) {
        ADD_FAILURE() << "the level " << name << " did not load";
        return false;
    }
    StartLevel();
    return true;
}

void SimulationTest::StartLevel() {
    // Every per-run record is reset, so one test can start several levels in turn.
    m_time = m_levelTime = 0.0;
    m_uFrames = 0;
    m_bEnded = false;
    m_fEndTime = 0.0f;
    m_requests.clear();
    m_toolBelt.clear();
    m_toolBeltResults.clear();
    m_bToolBeltBuilding = false;
    // As after the level intro: the application runs the level, and leaving that state pauses it.
    m_pApplication->GetStateMachine()->SetCurrentState(CStateWoolrunLevelActive::GetInstance());
    // Cleared so that RecordState records the current state as the first request, at time 0.
    m_pLastState = nullptr;
    RecordState();
    // Fast forward starts off; RunScenario turns it on afterwards when the scenario asks for it.
    Level()->SetFastForward(false);
    Level()->SetPaused(false);
}

void SimulationTest::RecordState() {
    const CState<CWoolrun>* state = m_pApplication->GetStateMachine()->GetCurrentState();
    // Only changes are recorded, so the same state on consecutive frames adds nothing.
    if (state == m_pLastState) {
        return;
    }
    m_pLastState = state;
    m_requests.push_back({state != nullptr ? state->GetName() : std::string(), Time()});
    // Only the first entry into the level summary sets the end; later entries keep the first end
    // time.
    if (state == CStateWoolrunLevelSummary::PeekInstance() && state != nullptr && !m_bEnded) {
        m_bEnded = true;
        m_fEndTime = Time();
    }
}

void SimulationTest::SetToolBeltTrack(const std::vector<ToolBeltUse>& track) {
    // A new track forgets the earlier results and any build in progress.
    m_toolBelt = track;
    m_toolBeltResults.clear();
    m_bToolBeltBuilding = false;
}

void SimulationTest::PutFarmer(int32_t column, int32_t row, bool facingLeft) {
    CDazedeDez* farmer = Farmer();
    if (farmer == nullptr) {
        return;
    }
    farmer->SetPosition(Level()->GetGrid()->GetAreaPosition(column, row));
    farmer->SetFreeMove(1);  // put there, not walked there
    farmer->SetGridArea(Cell(column, row));
    farmer->SetFreeMove(0);
    // Facing 1 is left and 0 is right.
    farmer->SetFacing(facingLeft ? 1 : 0);
}

void SimulationTest::UseToolBelt() {
    CAbilityToolBelt* belt = Level()->GetHUD() != nullptr ? Level()->GetHUD()->GetToolBelt() : nullptr;
    // Uses run in order. A use is due when its time is at or before m_time, and it runs only while
    // the belt exists and the farmer is idle, so a due use waits for a build to finish. Several
    // due uses can run in one call if the farmer stays idle.
    while (m_toolBeltResults.size() < m_toolBelt.size() && m_toolBelt[m_toolBeltResults.size()].time <= m_time &&
           belt != nullptr && Farmer() != nullptr && Farmer()->IsInState(CStateDazedeDezIdle::PeekInstance())) {
        const ToolBeltUse& use = m_toolBelt[m_toolBeltResults.size()];
        PutFarmer(use.column, use.row, use.facingLeft);
        belt->SetSelected(static_cast<int32_t>(use.ability));
        belt->ActivateSelected();
        // Each use starts as not placed; building is true when the activation took the farmer out
        // of idle.
        m_toolBeltResults.push_back(false);
        m_bToolBeltBuilding = !Farmer()->IsInState(CStateDazedeDezIdle::PeekInstance());
        RecordToolBeltResult();
    }
}

// The latest use counts as placed once the build it started has placed it.
void SimulationTest::RecordToolBeltResult() {
    if (m_bToolBeltBuilding && !m_toolBeltResults.empty() && Farmer() != nullptr && Farmer()->HasPlacedBuild()) {
        m_toolBeltResults.back() = true;
    }
}

void SimulationTest::Step(float dt) {
    if (m_script && Farmer() != nullptr) {
        // The script receives the time before this frame is added.
        m_script(*Farmer(), Time());
    }
    UseToolBelt();
    // Halted is read before the update, so a frame adds level time only if the level was running
    // when the frame began. m_levelTime sums the level's own delta, which can differ from dt,
    // while m_time sums dt.
    const bool running = !Level()->IsHalted();
    Level()->Update(dt);
    RecordToolBeltResult();
    m_time += dt;
    m_uFrames += 1;
    if (running) {
        m_levelTime += Level()->GetDeltaTime();
    }
    RecordState();
}

SimulationReport SimulationTest::Run(float step, float seconds) {
    RunUntil(step, seconds, [] { return false; });
    return Report();
}

bool SimulationTest::RunUntil(float step, float seconds, const std::function<bool()>& done) {
    // The frame count is rounded: a step of 0.1 over 1 s gives 10 frames. The run returns false
    // when the level ends or the frames run out, and true as soon as done holds after a step.
    const long frames = std::lround(seconds / step);
    for (long i = 0; i < frames && !m_bEnded; ++i) {
        Step(step);
        if (done()) {
            return true;
        }
    }
    return false;
}

SimulationReport SimulationTest::RunScenario(const Scenario& scenario) {
    if (!LoadScenario(scenario.level)) {
        // When loading fails, the level is reported as it stands, without running.
        return Report();
    }
    Level()->SetFastForward(scenario.fastForward);
    return Run(scenario.step, scenario.seconds);
}

SimulationReport SimulationTest::Report() const {
    SimulationReport report;
    const CLevel* level = Level();
    report.released = {level->GetNumActiveWhiteSheep(), level->GetNumActiveBlackSheep()};
    report.saved = {level->GetNumWhiteSheepSaved(), level->GetNumBlackSheepSaved()};
    report.dead = {level->GetNumWhiteSheepDead(), level->GetNumBlackSheepDead()};
    report.result = level->GetLevelResult();
    report.frames = m_uFrames;
    report.time = static_cast<float>(m_time);
    report.levelTime = static_cast<float>(m_levelTime);
    report.timeTaken = level->GetTimeTaken();
    report.ended = m_bEnded;
    report.endTime = m_fEndTime;
    report.requests = m_requests;
    report.farmerState = FarmerState();
    // Column and row keep their defaults when the farmer has no cell.
    if (const CGridArea* cell = FarmerCell()) {
        report.farmerColumn = cell->GetX();
        report.farmerRow = cell->GetY();
    }
    report.farmerPosition = FarmerPosition();
    // One entry per enemy index the level reports.
    for (uint32_t i = 0; i < level->GetNumEnemies(); ++i) {
        report.enemies.push_back(ReportEnemy(i));
    }
    return report;
}

uint32_t SimulationTest::CountRequests(const std::string& state) const {
    uint32_t count = 0;
    for (const StateRequest& request : m_requests) {
        // Each entry marks an arrival in a state, so this counts arrivals by name.
        count += request.state == state ? 1 : 0;
    }
    return count;
}

CDazedeDez* SimulationTest::Farmer() const { return Level() != nullptr ? Level()->GetDazedeDez() : nullptr; }

std::string SimulationTest::FarmerState() const {
    const CDazedeDez* farmer = Farmer();
    const CCharacter::State* state = farmer != nullptr ? farmer->GetCurrentState() : nullptr;
    // Empty when there is no farmer or the farmer has no state.
    return state != nullptr ? state->GetName() : std::string();
}

CGridArea* SimulationTest::FarmerCell() const { return Farmer() != nullptr ? Farmer()->GetGridArea() : nullptr; }

RwV3d SimulationTest::FarmerPosition() const {
    // The origin when there is no farmer.
    return Farmer() != nullptr ? *Farmer()->GetPosition() : RwV3d{0.0f, 0.0f, 0.0f};
}

CSheep* SimulationTest::WhiteSheep(uint32_t i) const { return Level()->GetWhiteSheep(i); }

CBlackSheep* SimulationTest::BlackSheep(uint32_t i) const { return Level()->GetBlackSheep(i); }

CGridArea* SimulationTest::Cell(int32_t column, int32_t row) const {
    // Null when the level has no grid.
    return Level()->GetGrid() != nullptr ? Level()->GetGrid()->GetGridArea(column, row) : nullptr;
}

CEnemy* SimulationTest::Enemy(uint32_t i) const { return Level()->GetEnemy(i); }

EnemyReport SimulationTest::ReportEnemy(uint32_t i) const {
    EnemyReport report;
    const CEnemy* enemy = Enemy(i);
    if (enemy == nullptr) {
        // An index with no enemy gives a default report.
        return report;
    }
    const CCharacter::State* state = enemy->GetCurrentState();
    report.state = state != nullptr ? state->GetName() : std::string();
    if (const CGridArea* cell = enemy->GetGridArea()) {
        report.column = cell->GetX();
        report.row = cell->GetY();
    }
    report.position = *enemy->GetPosition();
    report.facingLeft = enemy->IsFacingLeft();
    // The cloud fields are only filled when the enemy has a fight cloud.
    if (const CFightCloud* cloud = enemy->GetFightCloud()) {
        report.cloudTime = cloud->GetTime();
        report.cloudActive = cloud->IsActive();
        report.cloudEnding = cloud->IsEnding();
        report.cloudScale = cloud->GetScale();
    }
    return report;
}

}  // namespace testsupport
