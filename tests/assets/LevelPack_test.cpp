// The level pack in assets/levels: its order and what each level teaches, the difficulty curve
// read from the solutions, and every level played headless at 1/64 s through the player input
// (its solution wins within the limit; with no input it is lost).
//
// Writing a level: WOOLRUN_PACK_LEVEL=NN_name plays only that level, and WOOLRUN_PACK_TRACE=1
// prints Redovu Rev, the sheep and the tool belt every quarter second (=2: every frame of the
// first second too), which is how a solution's times are found.
#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "game/common/CClock.h"
#include "app/KeyboardMouseInput.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CSheep.h"
#include "game/grid/CGridArea.h"
#include "game/input/CPlayerInput.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CHUD.h"
#include "gui/screens/CGUILevelLoading.h"
#include "tests/support/SimulationHarness.h"
#include "tools/levelwriter/LevelText.h"
#include "tools/levelwriter/Solution.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::filesystem::path kAssets = std::filesystem::path(WOOLRUN_SOURCE_DIR) / "assets";
const float kFrame = 1.0f / 64.0f;

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct PackLevel {
    std::string name;  // NN_name
    levelwriter::LevelText text;
    levelwriter::Solution solution;
    float limit = 0.0f;  // seconds
};

float Limit(const levelwriter::LevelDescription& level) {
    return static_cast<float>(level.minutes * 60 + level.seconds);
}

// Every level text of the pack in play order, with its solution; parse failures fail the test.
std::vector<PackLevel> ReadPack() {
    std::vector<std::filesystem::path> texts;
    for (const auto& entry : std::filesystem::directory_iterator(kAssets / "levels")) {
        if (entry.path().extension() == ".txt") {
            texts.push_back(entry.path());
        }
    }
    std::sort(texts.begin(), texts.end());
    std::vector<PackLevel> pack;
    for (const std::filesystem::path& path : texts) {
        PackLevel level;
        level.name = path.stem().string();
        levelwriter::TextError error;
        if (!levelwriter::ParseLevelText(ReadText(path), level.text, error)) {
            ADD_FAILURE() << path << ": " << error.Message();
            continue;
        }
        level.limit = Limit(level.text.level);
        std::filesystem::path solution = path;
        solution.replace_extension(".solution");
        levelwriter::SolutionError problem;
        if (!levelwriter::ParseSolution(ReadText(solution), level.limit, level.solution, problem)) {
            ADD_FAILURE() << solution << ":" << problem.line << ": " << problem.reason;
            continue;
        }
        pack.push_back(std::move(level));
    }
    return pack;
}

std::string Tag(const std::string& text) {
    return text.size() > 1 && text[0] == '[' ? text.substr(0, text.find(']') + 1) : std::string();
}

TEST(LevelPack, OrderThemesAndTheAbilityEachOfTheFirstNineTeaches) {
    const std::vector<PackLevel> pack = ReadPack();
    ASSERT_GE(pack.size(), 16u);
    const int kThemeOrder[] = {levelwriter::kThemeFarm, levelwriter::kThemeCity, levelwriter::kThemeMountain,
                               levelwriter::kThemeBush};
    // The first nine each bring one ability, in this order (tool-belt indices).
    const struct {
        const char* tag;
        uint32_t ability;
    } kTaught[] = {{"[FENCE]", levelwriter::kBeltFence},         {"[GATE]", levelwriter::kBeltGate},
                   {"[HAYSTACK]", levelwriter::kBeltHayStack},   {"[STEPS]", levelwriter::kBeltSteps},
                   {"[DIGVERTICAL]", levelwriter::kBeltDigVertical},
                   {"[DIGHORIZONTAL]", levelwriter::kBeltDigHorizontal},
                   {"[DIGDIAGONAL]", levelwriter::kBeltDigDiagonal}, {"[TNT]", levelwriter::kBeltTnt},
                   {"[SHEEPLAUNCHER]", levelwriter::kBeltSheepLauncher}};
    std::vector<bool> known(levelwriter::kBeltCount, false);
    for (size_t i = 0; i < pack.size(); ++i) {
        SCOPED_TRACE(pack[i].name);
        const levelwriter::LevelDescription& level = pack[i].text.level;
        EXPECT_EQ(pack[i].name.substr(0, 2), (i < 9 ? "0" : "") + std::to_string(i + 1));
        EXPECT_EQ(level.theme, kThemeOrder[std::min<size_t>(i / 4, 3)]) << "four levels per theme, in order";
        const std::string tag = Tag(level.text);
        EXPECT_FALSE(tag.empty()) << "the first text begins with the level's tag";
        // The loading screen shows the first text: the tag must be one it turns into an icon.
        std::string icon, line;
        CGUILevelLoading::SplitHint(level.text, &icon, &line);
        EXPECT_NE(line.compare(0, tag.size(), tag), 0) << tag << " is no tag the loading screen knows";
        if (i >= std::size(kTaught)) {
            continue;
        }
        EXPECT_EQ(tag, kTaught[i].tag);
        for (uint32_t a = 0; a < levelwriter::kBeltCount; ++a) {
            const bool has = level.abilities[a] != 0;
            EXPECT_EQ(has, known[a] || a == kTaught[i].ability) << "ability " << a;
        }
        known[kTaught[i].ability] = true;
    }
}

// Within a theme the ability uses and the required percentage never fall and the slack (limit
// over solution time) falls from about 3 to no less than 1.2. The table goes into the build
// folder, levelpack-difficulty.txt.
TEST(LevelPack, DifficultyRisesWithinEachTheme) {
    const std::vector<PackLevel> pack = ReadPack();
    const std::string tablePath = std::string(WOOLRUN_BUILD_DIR) + "/levelpack-difficulty.txt";
    std::FILE* table = std::fopen(tablePath.c_str(), "w");
    ASSERT_NE(table, nullptr);
    std::fprintf(table, "level                     uses percent  limit solution  slack\n");
    for (size_t i = 0; i < pack.size(); ++i) {
        SCOPED_TRACE(pack[i].name);
        const levelwriter::LevelDescription& level = pack[i].text.level;
        const float slack = pack[i].limit / pack[i].solution.time;
        std::fprintf(table, "%-25s %4u %7u %6.0f %8.2f %6.2f\n", pack[i].name.c_str(), pack[i].solution.abilityUses,
                     level.requiredPercent, pack[i].limit, pack[i].solution.time, slack);
        EXPECT_GE(slack, 1.2f);
        EXPECT_LE(slack, 3.5f);
        if (i % 4 == 0) {
            EXPECT_GE(slack, 2.5f) << "a theme starts with room to spare";
            continue;
        }
        const PackLevel& before = pack[i - 1];
        EXPECT_GE(pack[i].solution.abilityUses, before.solution.abilityUses);
        EXPECT_GE(level.requiredPercent, before.text.level.requiredPercent);
        EXPECT_LE(slack, before.limit / before.solution.time + 1e-4f);
    }
    std::fclose(table);
}

// Each level as the game plays it: the solution's key events go to the shell's keyboard handler
// in the first frame whose start has reached their time, then the player input and the level
// update by 1/64 s.
class PackPlay : public testsupport::SimulationTest {
protected:
    void SetUp() override {
        SimulationTest::SetUp();
        for (const char* theme : {"farmtheme", "citytheme", "mountaintheme", "bushtheme"}) {
            for (const char* enemy : {"faller", "rebounder"}) {
                const std::string ini = ReadText(kAssets / "enemies" / theme / enemy / "enemy.ini");
                WriteFile(testsupport::EnemyINIPath(theme, enemy), ini);
            }
        }
    }
    void Key(uint32_t code, bool down) {
        FrameworkKeyboardRecord record = {0, code};
        KeyboardEventHandler(down ? kInputKeyDown : kInputKeyUp, &record);
    }
    // Plays the level with those events until it ends or the limit and a second have passed.
    testsupport::SimulationReport Play(const PackLevel& level, const std::vector<levelwriter::SolutionEvent>& events) {
        if (!LoadDescription(level.text.level, level.name + ".wnl")) {
            return Report();
        }
        const bool trace = std::getenv("WOOLRUN_PACK_TRACE") != nullptr;
        size_t next = 0;
        float lastTrace = -1.0f;
        while (!HasEnded() && Time() < level.limit + 1.0f) {
            while (next < events.size() && events[next].time <= Time()) {
                Key(events[next].key, events[next].down);
                ++next;
            }
            m_pApplication->GetPlayerInput()->Update(kFrame);
            Step(kFrame);
            if (trace && (Time() - lastTrace >= 0.25f || (std::getenv("WOOLRUN_PACK_TRACE")[0] == '2' && Time() < 1.0f))) {
                lastTrace = Time();
                const CGridArea* cell = FarmerCell();
                const CHUD* hud = Level()->GetHUD();
                std::printf("%s %6.2f belt %d farmer %d,%d %s facing %s; saved %u dead %u\n", level.name.c_str(),
                            Time(), hud && hud->GetToolBelt() ? hud->GetToolBelt()->GetSelected() : -9,
                            cell ? cell->GetX() : -1, cell ? cell->GetY() : -1, FarmerState().c_str(),
                            Farmer() && Farmer()->IsFacingLeft() ? "left" : "right", Level()->GetNumWhiteSheepSaved(),
                            Level()->GetNumWhiteSheepDead());
                for (uint32_t i = 0; WhiteSheep(i) != nullptr; ++i) {
                    const CGridArea* at = WhiteSheep(i)->GetGridArea();
                    std::printf("    sheep %u %d,%d\n", i, at ? at->GetX() : -1, at ? at->GetY() : -1);
                }
            }
        }
        for (const uint32_t key : {'a', 'd', 'w', 's', 'k', 'm'}) {
            Key(key, false);  // nothing stays held into the next level
        }
        return Report();
    }
};

TEST_F(PackPlay, EachSolutionWinsWithinTheLimitAndNoInputLoses) {
    const char* only = std::getenv("WOOLRUN_PACK_LEVEL");
    for (const PackLevel& level : ReadPack()) {
        if (only != nullptr && level.name != only) {
            continue;
        }
        SCOPED_TRACE(level.name);
        const testsupport::SimulationReport won = Play(level, level.solution.events);
        EXPECT_TRUE(won.ended);
        EXPECT_EQ(won.result, 1u);
        EXPECT_LT(won.timeTaken, level.limit);
        const testsupport::SimulationReport idle = Play(level, {});
        EXPECT_TRUE(idle.ended) << "the time limit ends it";
        EXPECT_NE(idle.result, 1u);
    }
}

// The level behind the title screen, started as a first start starts it: Redovu Rev walks by
// himself to his death, which brings the main menu, within 30 s.
class Intro : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        plat::UseVirtualClock(true);
    }
    void TearDown() override {
        CWoolrun::DestroyInstance();
        plat::UseVirtualClock(false);
        DataFolderTest::TearDown();
    }
};

TEST_F(Intro, EndsWithTheFarmersDeathAndTheMainMenuWithinThirtySeconds) {
    const levelwriter::LevelText intro = testsupport::ParseText(ReadText(kAssets / "levels/intro/intro.txt"));
    EXPECT_EQ(intro.level.theme, levelwriter::kThemeDemo);
    SaveBytes("intro/intro.wnl", levelwriter::WriteLevelFile(intro.level));
    CWoolrun* application = CWoolrun::GetInstance();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    bool died = false;
    float seconds = 0.0f;
    for (; seconds < 30.0f && !application->GetStateMachine()->IsInState<CStateWoolrunMainMenu>(); seconds += kFrame) {
        plat::AdvanceVirtualClock(static_cast<uint64_t>(kFrame * 1e9));
        application->GetClock()->Tick();
        application->Update();
        const CLevel* level = application->GetLevel();
        died = died || (level != nullptr && level->GetDazedeDez() != nullptr && level->GetDazedeDez()->IsDead());
    }
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunMainMenu>()) << "after " << seconds << " s";
    EXPECT_TRUE(died);
    EXPECT_GT(seconds, 2.0f) << "he walked there first";
}

}  // namespace
