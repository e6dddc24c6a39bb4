// The level pack in assets/levels: its order and what each level teaches, the difficulty curve
// read from the solutions, and every level played headless at 1/64 s through the player input
// (its solution wins within the limit; with no input it is lost).
//
// Writing a level: WOOLRUN_PACK_LEVEL=NN_name plays only that level, and WOOLRUN_PACK_TRACE=1
// prints Redovu Rev, the sheep and the tool belt every quarter second (=2: every frame of the
// first second too), which is how a solution's times are found.
#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "app/states/CStateWoolrunProfile.h"
#include "game/common/CClock.h"
#include "app/KeyboardMouseInput.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CSheep.h"
#include "game/grid/CGridArea.h"
#include "game/input/CPlayerInput.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIManager.h"
#include "gui/CHUD.h"
#include "gui/screens/CGUILevelLoading.h"
#include "tests/support/SimulationHarness.h"
#include "tools/levelwriter/DecorationFileWriter.h"
#include "tools/levelwriter/LevelText.h"
#include "tools/levelwriter/Solution.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

const std::filesystem::path kAssets = std::filesystem::path(WOOLRUN_SOURCE_DIR) / "assets";
const std::filesystem::path kBuiltData = std::filesystem::path(WOOLRUN_BUILD_DIR) / "data";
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

// Each level as the game plays it, from the level file and the models the build wrote (the
// models' clip lengths time building and so the fuses): the solution's key events go to the
// shell's keyboard handler in the first frame whose start has reached their time, then the player
// input and the level update by 1/64 s.
class PackPlay : public testsupport::SimulationTest {
protected:
    // The game as it ships: a copy of the built tree alone.
    void PrepareDataFolder() override {
        ASSERT_TRUE(std::filesystem::exists(kBuiltData / "profiles/P01.wnp")) << "build woolrun_data first";
        std::filesystem::remove_all(m_directory / "data");  // the test tree's links, not what they link to
        std::filesystem::copy(kBuiltData, m_directory / "data", std::filesystem::copy_options::recursive);
    }
    void Key(uint32_t code, bool down) {
        FrameworkKeyboardRecord record = {0, code};
        KeyboardEventHandler(down ? kInputKeyDown : kInputKeyUp, &record);
    }
    // Plays the level with those events until it ends or the limit and a second have passed.
    testsupport::SimulationReport Play(const PackLevel& level, const std::vector<levelwriter::SolutionEvent>& events) {
        if (!LoadLevelFile(level.name + ".wnl")) {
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

// The level behind the title screen, started as a first start starts it from the built tree:
// Redovu Rev walks by himself to his death, which brings the main menu, within 30 s.
class Intro : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(kBuiltData / "levels/intro/intro.wnl")) << "build woolrun_data first";
        std::filesystem::remove_all(m_directory / "data");  // the test tree's links, not what they link to
        std::filesystem::copy(kBuiltData, m_directory / "data", std::filesystem::copy_options::recursive);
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

// The path check as the program runs, from a copy of the built tree alone, while the file layer
// records every file used: start-up with the intro played out, every screen of Screens(), every
// level of the pack won by its solution and, in each theme, a level holding every tile code, every
// ability, both enemies and every effect. Nothing used is missing, and every file of the tree is
// used by something. (The GUI dictionary's pictures are no files: BuiltTree asks the running
// screens for theirs.)
class RecordedRun : public PackPlay {
protected:
    void PrepareDataFolder() override {
        PackPlay::PrepareDataFolder();
        plat::UseVirtualClock(true);
        plat::ClearFileUses();
        plat::RecordFileUses(true);
    }
    void TearDown() override {
        plat::RecordFileUses(false);
        plat::ClearFileUses();
        PackPlay::TearDown();
        plat::UseVirtualClock(false);
    }

    // One pass of the application as the shell makes it.
    void Frame() {
        plat::AdvanceVirtualClock(static_cast<uint64_t>(kFrame * 1e9));
        m_pApplication->GetClock()->Tick();
        m_pApplication->Update();
    }
    // Frames until `done`, at most `seconds`; whether it came.
    bool Until(const std::function<bool()>& done, float seconds = 10.0f) {
        for (float t = 0.0f; t < seconds && !done(); t += kFrame) {
            Frame();
        }
        return done();
    }
    bool Settled() const {
        const CGUIManager* gui = m_pApplication->GetGUIManager();
        return !gui->IsCurtainHeld() && !gui->IsCurtainOpening() && !gui->IsCurtainClosing();
    }
    void Press(uint32_t code) {
        Key(code, true);
        Key(code, false);
    }
    template <class S>
    void Show() {
        m_pApplication->GetStateMachine()->ChangeState(S::GetInstance());
    }

    // The screens the run shows, each as the player reaches it, one after the other from the main
    // menu; a screen joins the run by joining this list.
    struct Screen {
        const char* state;  // the application state that shows it
        std::function<void(RecordedRun&)> show;
    };
    static std::vector<Screen> Screens() {
        return {
            {"Woolrun: Profile", [](RecordedRun& run) { run.Show<CStateWoolrunProfile>(); }},
            {"Woolrun: Level Selection", [](RecordedRun& run) {
                 run.Press(kKeyEnter);  // change: the list of profiles
                 run.Press(kKeyEnter);  // the listed profile; the selection moves onto back
                 run.Press(kKeyEnter);  // back: the main menu
                 run.Until([&run] { return run.Settled(); });
                 run.Press(kKeyEnter);  // play
             }},
            {"Woolrun: Level Loading", [](RecordedRun& run) { run.Press(kKeyEnter); }},    // the first level
            {"Woolrun: Level Intro", [](RecordedRun& run) {
                 run.Until([] { return CGUILevelLoading::GetInstance()->GetLoadResult(); });
                 run.Frame();  // which shows the next button
                 run.Press(kKeyEnter);
             }},
            {"Woolrun: Level Active", [](RecordedRun& run) { run.Press(kKeyEnter); }},
            {"Woolrun: Level Paused", [](RecordedRun& run) { run.m_pApplication->ChangeStateToLevelPaused(); }},
            {"Woolrun: Main Menu", [](RecordedRun& run) { run.Show<CStateWoolrunMainMenu>(); }},
            {"Woolrun: Options", [](RecordedRun& run) { run.Show<CStateWoolrunOptions>(); }},
            {"Woolrun: Credits", [](RecordedRun& run) { run.Show<CStateWoolrunCredits>(); }},
            {"Woolrun: Controller", [](RecordedRun& run) { run.Show<CStateWoolrunController>(); }},
            {"Woolrun: Main Menu", [](RecordedRun& run) { run.Show<CStateWoolrunMainMenu>(); }},
        };
    }

    // A level of the theme holding every terrain code of the seven materials (173 with its
    // ladder), water, a ladder, a mine, both pens, the goal, a moving platform, both enemies,
    // every marker and every ability.
    static levelwriter::LevelDescription EveryCode(uint8_t theme) {
        levelwriter::LevelDescription level;
        level.theme = theme;
        level.name = "Every code";
        level.text = "[EVERYTHING] Every tile the game knows.";
        level.minutes = 1;
        level.Resize(32, 18);
        for (int column = 0; column < 32; ++column) {
            level.Tile(column, 17) = 12;
        }
        for (int material = 0; material < 7; ++material) {
            for (int shape = 0; shape < 14; ++shape) {
                level.Tile(2 + 2 * shape, 1 + 2 * material) = static_cast<uint8_t>(32 * material + shape);
            }
        }
        for (int marker = 0; marker < 10; ++marker) {
            level.Tile(12 + marker, 0) = static_cast<uint8_t>(229 + marker);
        }
        // The codes above 223 that make nothing by themselves (a pen or platform cell without its
        // record, the turned pen's code, the goal's markers, ...): they must ask for no file.
        const int kInert[] = {224, 225, 226, 227, 228, 239, 240, 245, 246, 247, 248, 250, 251, 252, 253, 254, 255};
        const int kInertColumns[] = {0, 1, 2, 3, 4, 6, 7, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        for (size_t i = 0; i < std::size(kInert); ++i) {
            level.Tile(kInertColumns[i], 0) = static_cast<uint8_t>(kInert[i]);
        }
        level.Tile(5, 1) = levelwriter::kTileWater;  // open above, running into the shape 1 on its left
        level.Tile(1, 16) = 12;  // ground to throw from onto the ramps beside it
        level.Tile(2, 16) = 6;
        level.Tile(9, 16) = 12;
        level.Tile(10, 16) = 8;
        level.Tile(30, 10) = levelwriter::kTileLadder;
        level.Tile(30, 16) = levelwriter::kTileMine;
        level.Tile(4, 16) = levelwriter::kTileStart;
        level.Tile(14, 16) = levelwriter::kTileGoal;
        level.Tile(24, 15) = levelwriter::kTilePen;
        level.Tile(28, 15) = levelwriter::kTilePen;
        level.pens.push_back({24, 15, 2, 0, 1, 1, 1, 0, 0.5f});
        level.pens.push_back({28, 15, 2, 0, 1, 0, 0, 1, 0.5f});
        level.Tile(8, 15) = levelwriter::kTileMovingPlatform;
        level.platforms.push_back({8, 15, 11, 15});
        if (theme != levelwriter::kThemeDemo) {  // the intro's theme has no enemies
            level.enemies.push_back({6, 16, levelwriter::kEnemyFaller, 100, 0, 0});
            level.enemies.push_back({20, 16, levelwriter::kEnemyRebounder, 100, 1, 1});
        }
        level.abilities.fill(3);
        return level;
    }

    // Files of the tree the run cannot use yet, each with what will use it: until then they are
    // awaited here.
    static const std::map<std::string, std::string>& AwaitedFiles() {
        static const std::map<std::string, std::string> awaited = {};
        return awaited;
    }

    // Ability and enemy models stay loaded from the first level that asks for them to the end of
    // the program, so a run reads them from one theme only (the intro's, for the abilities); a
    // program that begins in another theme reads that one's, and DataPaths loads every theme's.
    static bool KeptFromTheFirstLevel(const std::string& path) {
        for (const char* theme : {"farmtheme", "citytheme", "mountaintheme", "bushtheme", "demotheme"}) {
            for (const std::string& folder : {std::string("data/models/") + theme + "/abilities/",
                                              std::string("data/models/characters/") + theme + "/"}) {
                if (path.rfind(folder, 0) == 0) {
                    return true;
                }
            }
        }
        return false;
    }

    // The data files the run used, relative to the folder the program runs in, and those it
    // looked for without finding.
    void UsedFiles(std::set<std::string>& found, std::set<std::string>& missing) const {
        for (const plat::FileUse& use : plat::FileUses()) {
            std::filesystem::path path = use.path;
            if (path.is_absolute()) {
                path = std::filesystem::relative(path, m_directory);
            }
            const std::string name = path.lexically_normal().generic_string();
            if (name.rfind("data/", 0) == 0) {
                (use.found ? found : missing).insert(name);
            }
        }
    }
};

TEST_F(RecordedRun, UsesEveryFileOfTheTreeAndFindsEveryFileItUses) {
    // Start-up: the intro plays out by itself into the main menu.
    ASSERT_TRUE(Until([this] { return m_pApplication->GetStateMachine()->IsInState<CStateWoolrunMainMenu>(); }, 30.0f));
    ASSERT_TRUE(Until([this] { return Settled(); }));
    for (const Screen& screen : Screens()) {
        SCOPED_TRACE(screen.state);
        screen.show(*this);
        EXPECT_TRUE(Until([this] { return Settled(); }));
        EXPECT_EQ(m_pApplication->GetStateMachine()->GetCurrentState()->GetName(), screen.state);
    }
    for (const PackLevel& level : ReadPack()) {
        SCOPED_TRACE(level.name);
        EXPECT_EQ(Play(level, level.solution.events).result, 1u);
    }
    for (uint8_t theme = levelwriter::kThemeFarm; theme <= levelwriter::kThemeDemo; ++theme) {
        SCOPED_TRACE(static_cast<int>(theme));
        const std::string name = "every_code_" + std::to_string(theme) + ".wnl";
        SaveBytes(levelwriter::DecorationFileName(name), levelwriter::WriteDecorationFile({}));
        ASSERT_TRUE(LoadDescription(EveryCode(theme), name));
        // Launchers thrown onto ramps of shapes 6 and 8, whose pieces are the sloped variants'
        // (not in the intro's theme, where Redovu Rev walks by himself).
        const bool throws = theme != levelwriter::kThemeDemo;
        if (throws) {
            SetToolBeltTrack({{0.2f, levelwriter::kBeltSheepLauncher, 1, 16, false},
                              {0.2f, levelwriter::kBeltSheepLauncher, 9, 16, false}});
        }
        Run(kFrame, 5.0f);
        EXPECT_EQ(ToolBeltResults(), std::vector<bool>(throws ? 2 : 0, true)) << "both launchers thrown";
        std::filesystem::remove(m_directory / "data/levels" / name);
        std::filesystem::remove(m_directory / "data/levels" / levelwriter::DecorationFileName(name));
    }
    std::set<std::string> found;
    std::set<std::string> missing;
    UsedFiles(found, missing);
    for (const std::string& path : missing) {
        ADD_FAILURE() << path << " is used but missing";
    }
    EXPECT_GT(std::count_if(found.begin(), found.end(), KeptFromTheFirstLevel), 100) << "it reads one theme's";
    for (const char* ramp : {"008.rws", "009.rws"}) {
        EXPECT_EQ(found.count(std::string("data/models/farmtheme/abilities/sheeplauncher/") + ramp), 1u)
            << ramp << ": no level before asks for it, so the farm launchers on ramps read it";
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kBuiltData)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string path = "data/" + std::filesystem::relative(entry.path(), kBuiltData).generic_string();
        const auto awaited = AwaitedFiles().find(path);
        if (awaited != AwaitedFiles().end()) {
            if (found.count(path) != 0) {
                std::printf("note: %s is used now; strike it from AwaitedFiles\n", path.c_str());
            }
            continue;
        }
        if (found.count(path) == 0 && KeptFromTheFirstLevel(path)) {
            continue;
        }
        EXPECT_EQ(found.count(path), 1u) << path << " is used by nothing";
    }
    for (const auto& awaited : AwaitedFiles()) {
        EXPECT_TRUE(std::filesystem::exists(kBuiltData / awaited.first.substr(5))) << awaited.first << " for " << awaited.second;
    }
}

}  // namespace
