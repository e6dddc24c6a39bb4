// A headless host for whole levels: it writes a level from level text, loads it the way the game
// does (CWoolrun::LoadLevel), puts the application into "Woolrun: Level Active" and runs
// CLevel::Update at a fixed frame time. It records every application state the level (or anything
// it runs) asks for, and reports the sheep let out, saved and dead by kind, the level's result and
// the time.
//
//   class Sheep : public testsupport::SimulationTest {};
//   TEST_F(Sheep, Drowns) {
//       ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n...\nP.W\n###\npen: col=0 row=1 white=1"));
//       const testsupport::SimulationReport report = Run(1.0f / 30.0f, 10.0f);
//       EXPECT_EQ(report.dead.white, 1u);
//   }
//
// Level text is described in tools/levelwriter/LevelText.h. LoadScenario puts kScenarioLegend
// in front of the text, so scenario maps use its characters without legend lines of their own.
//
// Redovu Rev is steered by a script that runs before every frame, as the player input would:
//
//   SetScript([](CDazedeDez& farmer, float time) { farmer.Steer(1.0f, 0); });
//   Run(1.0f / 60.0f, 1.0f);
//   EXPECT_EQ(FarmerState(), "Walking");
#pragma once

#include "engine/core/RwCamera.h"
#include "tests/support/LevelFixture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBlackSheep;
class CDazedeDez;
class CEnemy;
class CGridArea;
class CGridManager;
class CSheep;

namespace testsupport {

// The map characters every scenario has: '#' full diggable earth (12), 'N' full rock (140, not
// diggable), '0'-'9', 'a', 'b' the diggable earth shapes 0-11 (6-11 ramps: '6' rises toward the
// left, '7' toward the right), 'H' rock with a ladder (173). The fixed characters of level text
// (. S W L M P G =) come on top.
extern const char kScenarioLegend[];

struct SheepTally {
    uint32_t white = 0;
    uint32_t black = 0;
};

// An application state asked for while the level ran, and the frame time passed when it was.
struct StateRequest {
    std::string state;  // its display name, "Woolrun: Level Summary"
    float time = 0.0f;
};

// An enemy after a frame: its state's display name, its cell (-1, -1 without one), position and
// facing, and its fight cloud's time, flags and scale.
struct EnemyReport {
    std::string state;
    int32_t column = -1;
    int32_t row = -1;
    RwV3d position = {0.0f, 0.0f, 0.0f};
    bool facingLeft = false;
    float cloudTime = 0.0f;
    bool cloudActive = false;
    bool cloudEnding = false;
    float cloudScale = 0.0f;
};

struct SimulationReport {
    SheepTally released;  // let out of their pens
    SheepTally saved;
    SheepTally dead;
    uint32_t result = 0;  // CLevel::GetLevelResult after the last frame
    uint32_t frames = 0;
    float time = 0.0f;       // frame time given to CLevel::Update, seconds
    float levelTime = 0.0f;  // the level's own time step summed (twice the time under fast forward)
    float timeTaken = 0.0f;  // CLevel::GetTimeTaken: what the time limit has counted
    bool ended = false;      // the level asked for "Woolrun: Level Summary"
    float endTime = 0.0f;    // the time of that request
    std::vector<StateRequest> requests;
    // Redovu Rev after the last frame: his state's display name, his cell (-1, -1 without one)
    // and position.
    std::string farmerState;
    int32_t farmerColumn = -1;
    int32_t farmerRow = -1;
    RwV3d farmerPosition = {0.0f, 0.0f, 0.0f};
    std::vector<EnemyReport> enemies;  // in the level's order
};

// What a scenario must come to; compared by ExpectReport.
struct ScenarioExpectation {
    SheepTally released;
    SheepTally saved;
    SheepTally dead;
    uint32_t result = 0;
    bool ended = false;
};

// One row of a scenario table: a level, a frame time, how long to run and what comes of it.
struct Scenario {
    const char* why;
    std::string level;  // level text without the legend
    float step;         // seconds per frame
    float seconds;      // frame time to run (less when the level ends first)
    bool fastForward;
    ScenarioExpectation expect;
};

// One use of the tool belt, as the player makes it: from `time` on, in the first frame in which
// Redovu Rev is idle, he is put in cell (column, row) facing that way, the ability (tool-belt
// index) is selected and the belt activated. His build or dig state then walks up, places the
// ability (or cuts) and takes one from its count.
struct ToolBeltUse {
    float time;
    uint32_t ability;
    int32_t column;
    int32_t row;
    bool facingLeft;
};

// Each count, the result and whether the level ended, as non-fatal failures.
void ExpectReport(const SimulationReport& report, const ScenarioExpectation& expect);

// The terrain shape of every playing cell, one string per row, row 0 first: '.' no terrain,
// '0'-'9' and 'a'-'d' the shapes 0-13. Empty without a grid.
std::vector<std::string> GridSnapshot(const CGridManager* grid);
// The cells that differ between two snapshots of one grid, row by row, each "column row old>new"
// ("4 1 c>0": the full cell (4, 1) became shape 0).
std::vector<std::string> GridDiff(const std::vector<std::string>& before, const std::vector<std::string>& after);

class SimulationTest : public LevelTest {
protected:
    // Called before each frame with Redovu Rev and the frame time run so far.
    typedef std::function<void(CDazedeDez& farmer, float time)> Script;

    // kScenarioLegend + text as a version-6 level file data/levels/<name>, loaded through
    // CWoolrun::LoadLevel; the application is then in "Woolrun: Level Active" and the level runs.
    // False (with the reason as a test failure) when the text doesn't parse or the level fails.
    bool LoadScenario(const std::string& text, const std::string& name = "scenario.wnl");
    // The same for a level described directly.
    bool LoadDescription(const levelwriter::LevelDescription& level, const std::string& name = "scenario.wnl");
    // The same for the level file data/levels/<name> as it stands.
    bool LoadLevelFile(const std::string& name);

    // One frame: CLevel::Update(dt), then the application's current state is recorded when it
    // changed.
    void Step(float dt);
    // Frames of `step` seconds until `seconds` of frame time have run or the level has ended
    // (whichever comes first); the report after the last frame.
    SimulationReport Run(float step, float seconds);
    // Frames until `done` answers true after a frame (true), or until `seconds` have run or the
    // level has ended (false).
    bool RunUntil(float step, float seconds, const std::function<bool()>& done);
    // Loads the row's level, sets fast forward as it says and runs it; the report.
    SimulationReport RunScenario(const Scenario& scenario);

    // The uses are made in the frames whose start has reached their time, in order.
    void SetToolBeltTrack(const std::vector<ToolBeltUse>& track);
    // Per use made so far: whether his build placed the ability (the dig ran), so far.
    const std::vector<bool>& ToolBeltResults() const { return m_toolBeltResults; }
    // Redovu Rev put in cell (column, row), the cell of the ground under his feet, facing that way.
    void PutFarmer(int32_t column, int32_t row, bool facingLeft);

    SimulationReport Report() const;
    // The steering script from the next frame on (an empty one steers nothing); loading a level
    // keeps it.
    void SetScript(const Script& script) { m_script = script; }
    // How often the application was asked for the state of that display name.
    uint32_t CountRequests(const std::string& state) const;

    CDazedeDez* Farmer() const;  // null without a level
    std::string FarmerState() const;  // "" without a farmer or a state
    CGridArea* FarmerCell() const;
    RwV3d FarmerPosition() const;
    float Time() const { return static_cast<float>(m_time); }
    bool HasEnded() const { return m_bEnded; }
    const std::vector<StateRequest>& Requests() const { return m_requests; }

    // The level's released sheep and its cells.
    CSheep* WhiteSheep(uint32_t i) const;
    CBlackSheep* BlackSheep(uint32_t i) const;
    CGridArea* Cell(int32_t column, int32_t row) const;
    CEnemy* Enemy(uint32_t i) const;  // null past the level's enemies
    EnemyReport ReportEnemy(uint32_t i) const;

private:
    void StartLevel();
    void RecordState();
    void UseToolBelt();
    void RecordToolBeltResult();

    double m_time = 0.0;
    double m_levelTime = 0.0;
    uint32_t m_uFrames = 0;
    bool m_bEnded = false;
    float m_fEndTime = 0.0f;
    const void* m_pLastState = nullptr;
    std::vector<StateRequest> m_requests;
    Script m_script;
    std::vector<ToolBeltUse> m_toolBelt;
    std::vector<bool> m_toolBeltResults;
    bool m_bToolBeltBuilding = false;  // the latest use started a build
};

}  // namespace testsupport
