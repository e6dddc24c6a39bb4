// Enemies at play: fallers and rebounders read from a level, sized by their "enemy.ini", walking
// on the sheep's states, and the fights they start in their cloud.
#include "game/characters/CEnemy.h"

#include "app/CWoolrun.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "game/characters/CEnemyFall.h"
#include "game/characters/CEnemyRebound.h"
#include "game/abilities/CEdgeObject.h"
#include "game/characters/CFightCloud.h"
#include "game/characters/CStateCharacterFalling.h"
#include "game/characters/CStateCharacterStartFall.h"
#include "game/characters/CStateEnemyFighting.h"
#include "game/characters/CStateSheepDeath.h"
#include "game/characters/CStateSheepEncounteredTNTBlast.h"
#include "game/characters/CStateSheepEncounteredWater.h"
#include "game/characters/CStateSheepHitGround.h"
#include "game/characters/CStateSheepHitHayStack.h"
#include "game/characters/CStateSheepWalking.h"
#include "game/characters/CSheep.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"
#include "present/CParticleReference.h"
#include "present/CSoundManager.h"
#include "present/CSoundReference.h"
#include "tests/support/EventRecord.h"
#include "tests/support/ModelTree.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulationHarness.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using testsupport::EnemyReport;

namespace {

const float kDt64 = 1.0f / 64.0f;

class Enemies : public testsupport::SimulationTest {
protected:
    void WriteINI(const std::string& enemy, const std::string& text, const std::string& theme = "farmtheme") {
        WriteFile(testsupport::EnemyINIPath(theme, enemy), text);
    }
    std::string EnemyState(uint32_t i = 0) const { return ReportEnemy(i).state; }
    std::string SheepState(const CSheep* sheep) const {
        const CCharacter::State* state = sheep != nullptr ? sheep->GetCurrentState() : nullptr;
        return state != nullptr ? state->GetName() : std::string();
    }
};

// A ledge of five tiles, columns 2 to 6 of row 2, `drop` rows above the floor, with walls at both
// ends of the floor; the enemy starts on its middle tile.
std::string Ledge(const std::string& enemy, int drop) {
    std::string text = "time: 5:00\nmap:\n...........\n...........\n..#####....\n";
    for (int row = 3; row < 2 + drop; ++row) {
        text += row == 1 + drop ? "N........SN\n" : "...........\n";
    }
    return text + "###########\nenemy: col=4 row=1 " + enemy + "\n";
}

// --- what a level makes of its enemy records

TEST_F(Enemies, ALevelMakesItsEnemiesSizedWalkingAndInTheWorld) {
    plat::RecordSoundEvents(true);
    WriteINI("faller", testsupport::EnemyINI(1.5f, 0.5f));
    WriteINI("rebounder", testsupport::EnemyINI(1.0f, 1.0f));
    ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n..........\nS.........\n##########\n"
                             "enemy: col=3 row=1 kind=faller speed=1 lane=1 facing=1\n"
                             "enemy: col=6 row=1 kind=rebounder speed=0.5 lane=2 facing=0\n"));
    struct Row {
        int32_t kind;
        const char* name;
        float speed;
        float z;
        float height;
        float length;
        bool left;
        const char* files;  // the kind's own sound files, opened by the sound layer
    };
    const Row rows[] = {
        {4, "faller", 1.0f, -60.0f, 1.5f, 0.5f, true, " sound_faller_"},
        {5, "rebounder", 0.5f, 60.0f, 1.0f, 1.0f, false, " sound_rebounder_"},
    };
    ASSERT_EQ(Level()->GetNumEnemies(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const CEnemy* enemy = Enemy(i);
        EXPECT_EQ(enemy->GetKind(), row.kind);
        EXPECT_EQ(enemy->GetName(), row.name);
        EXPECT_EQ(enemy->GetSpeed(), row.speed);
        EXPECT_EQ(enemy->GetPosition()->z, row.z);
        EXPECT_EQ(enemy->GetHeight(), row.height);
        EXPECT_EQ(enemy->GetLength(), row.length);
        EXPECT_EQ(enemy->IsFacingLeft(), row.left);
        EXPECT_EQ(EnemyState(i), "Walking");
        ASSERT_NE(enemy->GetCurrentModel(), nullptr);
        EXPECT_TRUE(enemy->GetCurrentModel()->IsInWorld());
        // Six sounds in table order, each from the kind's own files.
        const std::vector<std::string> events = plat::SoundEvents();
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [&row](const std::string& e) {
                                    return e.rfind("createSound ", 0) == 0 && e.find(row.files) != std::string::npos;
                                }),
                  6);
        ASSERT_EQ(enemy->GetSoundCount(), 6u);
        for (int32_t s = 0; s < 6; ++s) {
            ASSERT_NE(enemy->GetSound(s), nullptr);
            EXPECT_EQ(enemy->GetSound(s)->GetName(), CEnemy::kSoundNames[s]);
        }
        EXPECT_FALSE(enemy->GetFightCloud()->IsActive());
    }
    EXPECT_STREQ(CEnemy::kSoundNames[0], "explosiondeath");
    EXPECT_STREQ(CEnemy::kSoundNames[5], "waterdeath");
    plat::ResetSoundLayer();
}

TEST_F(Enemies, AreSilentWithTheSoundEffectsOff) {
    m_pApplication->GetSoundManager()->SetEffectsOn(false);
    ASSERT_TRUE(LoadScenario("map:\n....\nS...\n####\nenemy: col=2 row=1 kind=rebounder\n"));
    EXPECT_EQ(Enemy(0)->GetSoundCount(), 0u);
    m_pApplication->GetSoundManager()->SetEffectsOn(true);
}

TEST(EnemyOutsideTheGame, NoSoundManagerMeansNoSounds) {
    CEnemyFall faller;
    CEnemyRebound rebounder;
    EXPECT_TRUE(faller.InitialiseSounds());
    EXPECT_TRUE(rebounder.InitialiseSounds());
    EXPECT_EQ(faller.GetSoundCount(), 0u);
    EXPECT_EQ(rebounder.GetSoundCount(), 0u);
}

// --- walking: the rebounder turns where its surface ends, the faller walks off

TEST_F(Enemies, ARebounderTurnsAtTheEndsOfALedgeAndNeverFalls) {
    struct Row {
        const char* speed;
        float tilesPerSecond;
    };
    const Row rows[] = {{"1", 1.0f}, {"0.5", 0.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("speed ") + row.speed);
        ASSERT_TRUE(LoadScenario(Ledge(std::string("kind=rebounder lane=1 facing=1 speed=") + row.speed, 7)));
        const float step = row.tilesPerSecond * 40.0f * kDt64;
        const float turnSeconds = 3.0f / row.tilesPerSecond;  // 60 units across and 60 on
        std::vector<EnemyReport> frames = {ReportEnemy(0)};
        std::vector<float> turnX;
        float turnStart = -1.0f;
        uint32_t turns = 0;
        for (int i = 0; i < 60 * 64; ++i) {
            Step(kDt64);
            frames.push_back(ReportEnemy(0));
            const EnemyReport& now = frames.back();
            const EnemyReport& before = frames[frames.size() - 2];
            ASSERT_NE(now.state, "Start Fall") << Time();
            ASSERT_NE(now.state, "Falling") << Time();
            if (now.state == "Start Turn Around" && before.state == "Walking") {
                // Its first update in an end tile: the frame before it had just come in.
                ASSERT_GE(frames.size(), 3u);
                EXPECT_TRUE(before.column == 2 || before.column == 6) << before.column;
                EXPECT_NE(frames[frames.size() - 3].column, before.column) << Time();
                turnX.push_back(now.position.x);
                turnStart = Time();
            }
            if (now.state == "Walking" && before.state == "End Turn Around") {
                ++turns;
                EXPECT_NEAR(Time() - turnStart, turnSeconds, 2.0f * kDt64) << Time();
                EXPECT_NEAR(std::fabs(now.position.z), 60.0f, 2.0f * step);
                EXPECT_EQ(now.position.z > 0.0f, turns % 2 == 1) << "in the other lane";
            }
        }
        EXPECT_GE(turns, row.tilesPerSecond == 1.0f ? 9u : 5u);
        for (size_t t = 1; t < turnX.size(); ++t) {
            const float walked = std::fabs(turnX[t] - turnX[t - 1]);
            EXPECT_GE(walked, 120.0f) << t;  // three tiles between the turns
            EXPECT_LE(walked, 120.0f + 4.0f * step) << t;
        }
    }
}

TEST_F(Enemies, AFallerWalksOffTheLedgeAndSurvivesFiveRowsButNotSix) {
    for (int drop : {5, 6}) {
        SCOPED_TRACE("a drop of " + std::to_string(drop) + " rows");
        ASSERT_TRUE(LoadScenario(Ledge("kind=faller lane=1 facing=1", drop)));
        const uint32_t result = Level()->GetLevelResult();
        ASSERT_TRUE(RunUntil(kDt64, 10.0f, [this] { return EnemyState() == "Hit Ground"; }));
        ASSERT_TRUE(RunUntil(kDt64, 1.0f, [this] { return EnemyState() != "Hit Ground"; }));
        const bool dies = drop == 6;
        EXPECT_EQ(EnemyState(), dies ? "Death" : "Walking");
        EXPECT_EQ(Enemy(0)->GetCurrentModel()->IsInWorld(), !dies);
        EXPECT_EQ(ReportEnemy(0).row, 2 + drop);
        // An enemy's death is no sheep's.
        EXPECT_EQ(Level()->GetNumWhiteSheepDead() + Level()->GetNumBlackSheepDead(), 0u);
        EXPECT_EQ(Level()->GetLevelResult(), result);
    }
}

// --- fights

// A pen at (1, 1) letting sheep out toward the right in the front lane, and a faller at (8, 1)
// walking toward it in the given lane.
std::string Meeting(const std::string& pen, int lane) {
    return "time: 1:00\nmap:\n............\nSP..........\n############\npen: col=1 row=1 " + pen +
           "\nenemy: col=8 row=1 kind=faller facing=1 lane=" + std::to_string(lane) + "\n";
}

TEST_F(Enemies, ASheepAndAnEnemyInOneLaneFightInTheFirstFrameTheyShareACell) {
    ASSERT_TRUE(LoadScenario(Meeting("white=1", 0)));
    CEnemy* enemy = Enemy(0);
    ASSERT_TRUE(RunUntil(kDt64, 10.0f, [&] {
        return WhiteSheep(0) != nullptr && WhiteSheep(0)->GetGridArea() == enemy->GetGridArea();
    }));
    CSheep* sheep = WhiteSheep(0);
    EXPECT_EQ(SheepState(sheep), "Encounter Enemy");
    EXPECT_EQ(EnemyState(), "Enemy: Fighting");
    const RwV3d at = *enemy->GetPosition();
    ASSERT_NE(enemy->GetCurrentAnimationManager(), nullptr);
    EXPECT_EQ(enemy->GetCurrentAnimationManager()->GetCurrentClip(), 6);
    EXPECT_TRUE(enemy->GetCurrentAnimationManager()->IsLooped());
    const CFightCloud* cloud = enemy->GetFightCloud();
    EXPECT_TRUE(cloud->IsActive());
    for (const CModelReference* model : {cloud->GetCloudModel(), cloud->GetInnerModel()}) {
        EXPECT_TRUE(model->IsInWorld());
        EXPECT_EQ(model->GetPosition()->x, at.x);
        EXPECT_EQ(model->GetPosition()->z, at.z);
    }
    EXPECT_EQ(cloud->GetAnimationManager()->GetCurrentClip(), 1);
    EXPECT_TRUE(cloud->GetAnimationManager()->IsLooped());
    for (uint32_t i = 0; i < CFightCloud::kNumParticles; ++i) {
        EXPECT_TRUE(cloud->GetParticles(i)->IsEmitting()) << i;
    }

    Step(kDt64);
    EXPECT_EQ(SheepState(sheep), "Death");
    EXPECT_EQ(Level()->GetNumWhiteSheepDead(), 1u);
    Run(kDt64, 1.0f);
    EXPECT_EQ(EnemyState(), "Enemy: Fighting");
    EXPECT_EQ(enemy->GetPosition()->x, at.x) << "standing while it fights";
    EXPECT_EQ(Level()->GetNumWhiteSheepDead(), 1u);
}

TEST_F(Enemies, InDifferentLanesTheyPass) {
    ASSERT_TRUE(LoadScenario(Meeting("white=1", 1)));
    bool shared = false;
    ASSERT_FALSE(RunUntil(kDt64, 8.0f, [&] {
        shared = shared || (WhiteSheep(0) != nullptr && WhiteSheep(0)->GetGridArea() == Enemy(0)->GetGridArea());
        return Enemy(0)->IsFighting() || Level()->GetNumWhiteSheepDead() != 0;
    }));
    EXPECT_TRUE(shared);
}

// The black sheep leaves first and dies in the fight; the white one a tile behind walks through
// the enemy's cell while the enemy still fights, unharmed.
TEST_F(Enemies, ABlackSheepKilledInAFightLosesTheLevelAndTheSheepBehindPasses) {
    ASSERT_TRUE(LoadScenario(Meeting("white=1 black=1 black_at=0 interval=1", 0)));
    CEnemy* enemy = Enemy(0);
    ASSERT_TRUE(RunUntil(kDt64, 10.0f, [&] { return enemy->IsFighting(); }));
    Step(kDt64);
    EXPECT_EQ(Level()->GetNumBlackSheepDead(), 1u);
    EXPECT_EQ(Level()->GetLevelResult(), 2u);
    bool passed = false;
    ASSERT_TRUE(RunUntil(kDt64, 3.0f, [&] {
        passed = passed || (WhiteSheep(0) != nullptr && WhiteSheep(0)->GetGridArea() == enemy->GetGridArea());
        return !enemy->IsFighting();
    }));
    EXPECT_TRUE(passed);
    EXPECT_EQ(SheepState(WhiteSheep(0)), "Walking");
    EXPECT_EQ(Level()->GetNumWhiteSheepDead(), 0u);
}

// The fight and its cloud, frame by frame at 1/64 s from the frame the fight began: full size at
// a quarter of a second, held until 2.75 s, the enemy back to walking in the frame after the
// cloud lets go, the cloud gone in the first frame past 3.0 s.
TEST_F(Enemies, TheCloudGrowsHoldsAndShrinksAwayWhileTheEnemyWalksOn) {
    ASSERT_TRUE(LoadScenario(Meeting("white=1", 0)));
    CEnemy* enemy = Enemy(0);
    ASSERT_TRUE(RunUntil(kDt64, 10.0f, [&] { return enemy->IsFighting(); }));
    const RwV3d at = *enemy->GetPosition();
    const CFightCloud* cloud = enemy->GetFightCloud();
    struct Row {
        int frame;
        float scale;
        bool active;
        bool ending;
        const char* state;
        bool inWorld;
    };
    const Row rows[] = {
        {8, 0.505f, true, false, "Enemy: Fighting", true},
        {16, 1.0f, true, false, "Enemy: Fighting", true},
        {100, 1.0f, true, false, "Enemy: Fighting", true},
        {176, 1.0f, true, false, "Enemy: Fighting", true},
        {177, 0.938125f, false, true, "Enemy: Fighting", true},
        {178, 0.87625f, false, true, "Walking", true},
        {192, 0.01f, false, true, "Walking", true},
        {193, 0.01f, false, false, "Walking", false},  // never below the small scale
    };
    int frame = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("frame " + std::to_string(row.frame));
        for (; frame < row.frame; ++frame) {
            Step(kDt64);
        }
        const EnemyReport report = ReportEnemy(0);
        EXPECT_EQ(report.cloudTime, row.frame * kDt64);
        EXPECT_FLOAT_EQ(report.cloudScale, row.scale);
        EXPECT_EQ(report.cloudActive, row.active);
        EXPECT_EQ(report.cloudEnding, row.ending);
        EXPECT_EQ(report.state, row.state);
        for (const CModelReference* model : {cloud->GetCloudModel(), cloud->GetInnerModel()}) {
            EXPECT_EQ(model->IsInWorld(), row.inWorld);
            EXPECT_FLOAT_EQ(model->GetScale()->x, row.scale);
        }
        for (uint32_t i = 0; i < CFightCloud::kNumParticles; ++i) {
            EXPECT_EQ(cloud->GetParticles(i)->IsEmitting(), row.inWorld) << i;
        }
        // 100 degrees a second about Y inside, 500 about X and Y outside.
        const float seconds = std::min(row.frame, 193) * kDt64;
        EXPECT_FLOAT_EQ(cloud->GetInnerModel()->GetRotationY(), 100.0f * seconds);
        EXPECT_FLOAT_EQ(cloud->GetCloudModel()->GetRotationY(), 500.0f * seconds);
        EXPECT_FLOAT_EQ(cloud->GetCloudModel()->GetRotationX(), 500.0f * seconds);
        if (row.frame <= 178) {
            EXPECT_EQ(report.position.x, at.x) << "standing";  // it steps from the next frame on
        } else {
            EXPECT_NE(report.position.x, at.x) << "walking on";
        }
    }
}

// At any frame step the cloud is full size from 0.25 s to 2.75 s and never smaller than 0.01; a
// fight that starts while the cloud still shrinks starts it afresh.
TEST_F(Enemies, TheCloudKeepsItsTimesAtAnyFrameStep) {
    ASSERT_TRUE(LoadScenario("map:\n...\nS..\n###\n"));
    struct Row {
        float dt;
        int frames;
        float scale;
        bool active;
        bool ending;
    };
    const float dt15 = 1.0f / 15.0f;
    const Row rows[] = {
        {kDt64, 15, 0.938125f, true, false}, {kDt64, 16, 1.0f, true, false},  {kDt64, 176, 1.0f, true, false},
        {kDt64, 177, 0.938125f, false, true}, {kDt64, 192, 0.01f, false, true}, {kDt64, 193, 0.01f, false, false},
        {dt15, 3, 0.802f, true, false},       {dt15, 4, 1.0f, true, false},      {dt15, 41, 1.0f, true, false},
        {dt15, 42, 0.802f, false, true},      {dt15, 46, 0.01f, false, false},
    };
    const RwV3d at = {10.0f, 20.0f, 60.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE("dt " + std::to_string(row.dt) + ", frame " + std::to_string(row.frames));
        CFightCloud cloud;
        ASSERT_TRUE(cloud.Initialise());
        cloud.Start(&at);
        for (int i = 0; i < row.frames; ++i) {
            cloud.Update(row.dt);
        }
        EXPECT_NEAR(cloud.GetScale(), row.scale, 1e-5f);
        EXPECT_EQ(cloud.IsActive(), row.active);
        EXPECT_EQ(cloud.IsEnding(), row.ending);
        EXPECT_EQ(cloud.GetCloudModel()->IsInWorld(), row.active || row.ending);
        if (row.ending) {
            cloud.Start(&at);  // a new fight while it shrinks
            EXPECT_EQ(cloud.GetScale(), 0.01f);
            EXPECT_EQ(cloud.GetInnerModel()->GetScale()->y, 0.01f);
            EXPECT_EQ(cloud.GetTime(), 0.0f);
            EXPECT_TRUE(cloud.IsActive());
            EXPECT_FALSE(cloud.IsEnding());
            EXPECT_TRUE(cloud.GetInnerModel()->IsInWorld());
        }
    }
}

TEST_F(Enemies, EachLevelFrameDrivesEveryEnemysParticlesOnce) {
    ASSERT_TRUE(LoadScenario(Meeting("white=1", 0) + "enemy: col=10 row=1 kind=rebounder\n"));
    Run(kDt64, 0.5f);
    // Each emitter's clock has run the level's 0.5 s once: one update a frame, no more.
    for (uint32_t e = 0; e < 2; ++e) {
        for (uint32_t i = 0; i < CFightCloud::kNumParticles; ++i) {
            const CParticleReference* particles = Enemy(e)->GetFightCloud()->GetParticles(i);
            ASSERT_NE(particles->GetEmitter(), nullptr) << e << " " << i;
            EXPECT_NEAR(RpPrtStdEmitterGetStandard(particles->GetEmitter())->currTime, 0.5f, 1e-4f) << e << " " << i;
        }
    }
}

// A TNT charge as far as the level's blast needs it: an edge object on a grid point.
class Charge : public CEdgeObject {
public:
    bool Release() override { return true; }
    void Render() override {}
    void Update(float dt) override { (void)dt; }
};

// A blast within 120 in x and y kills an enemy, walking or fighting; a cloud already running runs
// out all the same, and the dead enemy stays dead.
TEST_F(Enemies, ABlastKillsAnEnemyAlsoMidFightAndItsCloudRunsOut) {
    for (bool fighting : {false, true}) {
        SCOPED_TRACE(fighting ? "mid-fight" : "walking");
        ASSERT_TRUE(LoadScenario(Meeting(fighting ? "white=1" : "white=1 time=0:30", 0)));
        CEnemy* enemy = Enemy(0);
        if (fighting) {
            ASSERT_TRUE(RunUntil(kDt64, 10.0f, [&] { return enemy->IsFighting(); }));
            Run(kDt64, 1.0f);
        }
        Charge far;  // four tiles along: out of range
        far.SetGridPoint(Level()->GetGrid()->GetGridPoint(enemy->GetGridArea()->GetX() + 4, 1, 0));
        Level()->ApplyTNTBlast(&far);
        EXPECT_EQ(EnemyState(), fighting ? "Enemy: Fighting" : "Walking");
        Charge charge;
        charge.SetGridPoint(Level()->GetGrid()->GetGridPoint(enemy->GetGridArea()->GetX(), 1, 0));
        Level()->ApplyTNTBlast(&charge);
        EXPECT_EQ(EnemyState(), "Encounter TNT Blast");
        Step(kDt64);
        EXPECT_EQ(EnemyState(), "Death");
        EXPECT_FALSE(enemy->GetCurrentModel()->IsInWorld());
        EXPECT_EQ(enemy->GetFightCloud()->IsActive(), fighting);
        Run(kDt64, 2.5f);
        EXPECT_FALSE(enemy->GetFightCloud()->IsActive());
        EXPECT_FALSE(enemy->GetFightCloud()->IsEnding());
        EXPECT_FALSE(enemy->GetFightCloud()->GetCloudModel()->IsInWorld());
        EXPECT_EQ(EnemyState(), "Death");
        EXPECT_EQ(Level()->GetNumWhiteSheepDead(), fighting ? 1u : 0u);
    }
}

// The rebounder turns where its surface ends only while it walks: a turn out of any other state
// would bring a dead one back to walk and fight, or undo a landing, a drowning, a blast, a fight
// or a fall.
TEST_F(Enemies, TheRebounderTurnsAtAnEdgeOnlyWhileWalking) {
    const struct {
        const char* state;
        CCharacter::State* (*get)();
    } rows[] = {
        {"Walking", &CCharacter::StateOf<CStateSheepWalking>},
        {"Death", &CCharacter::StateOf<CStateSheepDeath>},
        {"Hit Ground", &CCharacter::StateOf<CStateSheepHitGround>},
        {"Encounter Water", &CCharacter::StateOf<CStateSheepEncounteredWater>},
        {"Encounter TNT Blast", &CCharacter::StateOf<CStateSheepEncounteredTNTBlast>},
        {"Enemy: Fighting", &CCharacter::StateOf<CStateEnemyFighting>},
        {"Start Fall", &CCharacter::StateOf<CStateCharacterStartFall>},
        {"Falling", &CCharacter::StateOf<CStateCharacterFalling>},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        ASSERT_TRUE(LoadScenario(Ledge("kind=rebounder lane=1 facing=1", 5)));
        CEnemy* enemy = Enemy(0);
        // On the ledge's end tile, facing off it.
        enemy->SetPosition(Level()->GetGrid()->GetAreaPosition(2, 2));
        enemy->SetFreeMove(1);
        enemy->SetGridArea(Cell(2, 2));
        enemy->SetFreeMove(0);
        ASSERT_TRUE(enemy->IsFacingLeft());
        enemy->ChangeState(row.get());
        ASSERT_EQ(EnemyState(), row.state);
        enemy->Update(kDt64);
        EXPECT_EQ(EnemyState(), std::string(row.state) == "Walking" ? "Start Turn Around" : row.state);
    }
}

// The enemies' sound table by event: walk 4, long fall 3, fatal landing 1, blast 0, drowning 5,
// hay landing 2; a soft landing has none.
TEST_F(Enemies, EachEventPlaysItsSoundOfTheEnemyTable) {
    const struct {
        const char* event;
        CCharacter::State* (*get)();
        int32_t sound;
    } rows[] = {
        {"walk", &CCharacter::StateOf<CStateSheepWalking>, 4},
        {"long fall", &CCharacter::StateOf<CStateCharacterFalling>, 3},
        {"soft landing", &CCharacter::StateOf<CStateSheepHitGround>, -1},
        {"hay landing", &CCharacter::StateOf<CStateSheepHitHayStack>, 2},
        {"blast", &CCharacter::StateOf<CStateSheepEncounteredTNTBlast>, 0},
        {"drowning", &CCharacter::StateOf<CStateSheepEncounteredWater>, 5},
        {"fatal landing", &CCharacter::StateOf<CStateSheepDeath>, 1},
    };
    ASSERT_TRUE(LoadScenario("map:\n....\nS...\n####\nenemy: col=2 row=1 kind=faller\n"));
    CEnemy* enemy = Enemy(0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        enemy->ChangeState(row.get());
        EXPECT_EQ(enemy->GetCurrentSound(), row.sound);
        if (row.sound >= 0) {
            EXPECT_TRUE(enemy->GetSound(row.sound)->IsPlaying());
        }
    }
}

// The body's height: a block one row above the body in the next column lets a body of one tile
// under it and turns a taller one.
TEST_F(Enemies, ABodyOfOneTileWalksUnderAnOverhangThatTurnsATallerOne) {
    for (float height : {1.0f, 1.01f, 1.5f}) {
        SCOPED_TRACE("height " + std::to_string(height));
        WriteINI("faller", testsupport::EnemyINI(height, 1.0f));
        ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n....#.....\nS.........\n##########\nenemy: col=7 row=1 facing=1\n"));
        const bool under = height <= 1.0f;
        ASSERT_TRUE(RunUntil(kDt64, 6.0f, [this] { return ReportEnemy(0).column == 3 || EnemyState() != "Walking"; }));
        EXPECT_EQ(EnemyState(), under ? "Walking" : "Start Turn Around");
        EXPECT_EQ(ReportEnemy(0).column, under ? 3 : 5);
    }
}

// The body's length: it stops 20 x length short of a wall, and steps 20 x length over an edge as
// its fall starts.
TEST_F(Enemies, TheBodyLengthSetsTheStopAtAWallAndTheStepOverAnEdge) {
    for (float length : {0.5f, 1.0f}) {
        SCOPED_TRACE("length " + std::to_string(length));
        const float step = 40.0f * kDt64;
        WriteINI("faller", testsupport::EnemyINI(1.0f, length));
        ASSERT_TRUE(LoadScenario("time: 1:00\nmap:\n..........\nSN........\n##########\nenemy: col=6 row=1 facing=1\n"));
        ASSERT_TRUE(RunUntil(kDt64, 6.0f, [this] { return EnemyState() == "Start Turn Around"; }));
        const float wall = Level()->GetGrid()->GetAreaPosition(2, 2).x + 20.0f;  // the wall's near side
        EXPECT_NEAR(wall - Enemy(0)->GetPosition()->x, 20.0f * length, 2.0f * step);

        ASSERT_TRUE(LoadScenario(Ledge("kind=faller facing=1", 5)));
        float before = 0.0f;
        ASSERT_TRUE(RunUntil(kDt64, 6.0f, [&] {
            if (EnemyState() == "Start Fall") {
                before = Enemy(0)->GetPosition()->x;
            }
            return EnemyState() == "Falling";
        }));
        EXPECT_FLOAT_EQ(Enemy(0)->GetPosition()->x - before, 20.0f * length);
    }
}

// --- loads that fail, and what a level's enemies leave behind

// What makes a faller's load fail, with the lines it logs before the level's own; each failed
// load leaves an empty level and, once warmed up, not one allocation more.
TEST_F(Enemies, ALoadFailsForEachMissingPartAndLeavesNothing) {
    const std::string farmFaller = testsupport::EnemyINIPath("farmtheme", "faller");
    struct Row {
        const char* why;
        const char* ini;  // null: no farm "enemy.ini" for the faller
        const char* fail; // a file of the model tree left out
        std::vector<std::string> lines;
    };
    const std::string parse = "CEnemy::ParseINI - ";
    const std::string cloud = "CFightCloud::Initialise - ";
    const std::string notInitialised = "CEnemy::Initialise() - FAILED: Fight Cloud not initialised";
    const Row rows[] = {
        {"no enemy.ini (only the other themes')", nullptr, nullptr, {parse + "Failed Parser Init"}},
        {"an empty enemy.ini", "", nullptr, {parse + "Failed Parser Init"}},
        {"no height", "[size_in_tiles]\nlength = 1.0\n", nullptr, {parse + "Failed Parse CONST_ENEMY_INI_KEY_HEIGHT"}},
        {"a height without a length", "[size_in_tiles]\nheight = 1.0\n", nullptr,
         {parse + "Failed Parse CONST_ENEMY_INI_KEY_LENGTH"}},
        {"the sizes in another section", "[size]\nheight = 1.0\nlength = 1.0\n", nullptr,
         {parse + "Failed Parse CONST_ENEMY_INI_KEY_HEIGHT"}},
        // A missing effect file still makes an emitter (every key reads as 0), so the fight
        // cloud's particles can't go missing through the data.
        {"fight cloud model 1 missing", "", "models/characters/fightcloud/001.rws", {cloud + "!pModel", notInitialised}},
        {"fight cloud model 2 missing", "", "models/characters/fightcloud/002.rws", {cloud + "!pModel", notInitialised}},
    };
    const std::string level = "time: 1:00\nmap:\n....\nS...\n####\nenemy: col=2 row=1 kind=faller\n";
    SaveLevel("enemy.wnl",
              levelwriter::BuildLevelFile(testsupport::ParseText(testsupport::kScenarioLegend + level).level, 6));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // A fresh application: the models a row loads stay cached for the application's life.
        CWoolrun::DestroyInstance();
        m_pApplication = CWoolrun::GetInstance();
        ASSERT_TRUE(m_pApplication->Initialise(nullptr, 1024, 768));
        long live[2] = {0, 0};
        for (int pass = 0; pass < 3; ++pass) {  // the first pass makes what lives on
            testsupport::ResetEventRecord();
            testsupport::InstallModelTree(m_directory / "data");
            std::filesystem::remove(m_directory / farmFaller);
            if (row.fail != nullptr) {
                WriteINI("faller", testsupport::EnemyINI(1.0f, 1.0f));
                testsupport::RemoveModelTreeFile(m_directory / "data", row.fail);
            } else if (row.ini != nullptr) {
                WriteINI("faller", row.ini);
            }
            testsupport::LogCapture log;
            EXPECT_FALSE(Load("enemy.wnl"));
            std::vector<std::string> expected = row.lines;
            expected.push_back("CLevel::ParseEnemies() - FAILED: Could not initialise an enemy");
            expected.push_back(" - FAILED: CLevel::ParseChunks() - Could not parse enemys");
            // In a row, from the first of them on.
            const std::vector<std::string>& lines = log.GetLines();
            const auto first = std::find(lines.begin(), lines.end(), expected.front());
            const size_t after = static_cast<size_t>(lines.end() - first);
            EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(std::min(after, expected.size()))),
                      expected);
            EXPECT_TRUE(Level()->IsReleased());
            EXPECT_EQ(Level()->GetNumEnemies(), 0u);
            EXPECT_EQ(Level()->GetGrid(), nullptr);
            testsupport::ResetEventRecord();
            if (pass != 0) {
                plat::D3d9ClearCalls();  // the recording device's trace grows with every call
                live[pass - 1] = testsupport::LiveAllocations();
            }
        }
        EXPECT_EQ(live[1], live[0]);
    }
}

// Sounds that can't be made only lose those sounds.
TEST_F(Enemies, ASoundThatCannotBeMadeIsLoggedAndTheLoadGoesOn) {
    for (const char* name : CEnemy::kSoundNames) {
        testsupport::RemoveGameSound(m_directory / "data",
                                     std::string("audio/soundfx/characters/farmtheme/sound_rebounder_") + name + ".wav");
    }
    testsupport::LogCapture log;
    ASSERT_TRUE(LoadScenario("theme: farm\nmap:\n....\nS...\n####\nenemy: col=2 row=1 kind=rebounder\n"));
    for (const char* name : CEnemy::kSoundNames) {
        EXPECT_TRUE(log.Holds(std::string("CEnemyRebound::InitialiseSounds() - FAILED: Could not Initialise SFX - ") + name))
            << name;
    }
    EXPECT_EQ(Enemy(0)->GetSound(CEnemy::kSoundWalk), nullptr);
    EXPECT_EQ(EnemyState(), "Walking");
}

// A level released in the middle of a fight, while the cloud shrinks and with a dead enemy, and
// many levels loaded, played and released: nothing outlives them (run under the leak checker).
TEST_F(Enemies, ReleasingALevelTakesItsEnemiesAndTheirCloudsWhateverTheyDo) {
    const struct {
        const char* why;
        float afterFight;  // seconds after the fight began; < 0: the enemy is blasted instead
    } rows[] = {{"mid-fight", 1.0f}, {"mid-shrink", 2.9f}, {"a dead enemy", -1.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(LoadScenario(Meeting("white=1", 0)));
        ASSERT_TRUE(RunUntil(kDt64, 10.0f, [this] { return Enemy(0)->IsFighting(); }));
        if (row.afterFight >= 0.0f) {
            Run(kDt64, row.afterFight);
            EXPECT_EQ(ReportEnemy(0).cloudEnding, row.afterFight > 2.75f);
        } else {
            Charge charge;
            charge.SetGridPoint(Level()->GetGrid()->GetGridPoint(Enemy(0)->GetGridArea()->GetX(), 1, 0));
            Level()->ApplyTNTBlast(&charge);
            Run(kDt64, 0.5f);
            ASSERT_EQ(EnemyState(), "Death");
        }
        Level()->Release();
        EXPECT_EQ(Level()->GetNumEnemies(), 0u);
    }
    long live[2] = {0, 0};
    for (int cycle = 0; cycle < 50; ++cycle) {
        ASSERT_TRUE(LoadScenario(Meeting("white=2 interval=2", 0) + "enemy: col=10 row=1 kind=rebounder lane=1\n"));
        Run(kDt64, cycle % 5 + 2.0f);
        // Drawn inside a scene, as a camera's update opens one: the device refuses draws outside.
        RwD3D9GetCurrentD3DDevice()->BeginScene();
        Level()->Render();
        RwD3D9GetCurrentD3DDevice()->EndScene();
        Level()->Release();
        testsupport::ResetEventRecord();
        if (cycle == 10 || cycle == 49) {
            plat::D3d9ClearCalls();  // the recording device's trace grows with every call
            live[cycle == 10 ? 0 : 1] = testsupport::LiveAllocations();
        }
    }
    EXPECT_EQ(live[1], live[0]);
}

// Releasing a faller or a rebounder leaves the characters' states to the others still using
// them; destroying one takes them.
TEST_F(Enemies, ReleasingAnEnemyKeepsTheSharedStatesAndDestroyingOneTakesThem) {
    ASSERT_TRUE(LoadScenario(Meeting("white=1", 0) + "enemy: col=10 row=1 kind=rebounder\n"));
    ASSERT_TRUE(RunUntil(kDt64, 10.0f, [this] { return Enemy(0)->IsFighting(); }));
    for (uint32_t i = 0; i < 2; ++i) {
        Enemy(i)->Release();
        EXPECT_EQ(Enemy(i)->GetFightCloud(), nullptr);
        EXPECT_NE(CStateEnemyFighting::PeekInstance(), nullptr);
        EXPECT_NE(CStateSheepWalking::PeekInstance(), nullptr);
    }
    Level()->Release();  // deletes them
    EXPECT_EQ(CStateEnemyFighting::PeekInstance(), nullptr);
    EXPECT_EQ(CStateSheepWalking::PeekInstance(), nullptr);
}

}  // namespace
