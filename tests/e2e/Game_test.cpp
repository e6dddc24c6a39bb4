// The whole program headless, played by a script on a copy of the built data tree: keys in,
// states, screens and files checked.
#include <gtest/gtest.h>

#include <plat/Test.h>

#include "app/CWoolrun.h"
#include "engine/core/RwEngine.h"
#include "tests/e2e/GameScript.h"
#include "tests/e2e/GameTest.h"
#include "tests/e2e/WholeGame.h"
#include "tools/levelwriter/Solution.h"

namespace {

class Game : public e2e::GameTest {};

TEST_F(Game, StartsOnTheIntroOverTheDemoLevelAndEscapeEndsWithZero) {
    e2e::GameScript script;
    script.WaitScreen("CGUIIntro", 10.0f).Press(plat::kUsageEscape);
    EXPECT_EQ(script.Run(), 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Failures().empty()) << Failures(script);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
    EXPECT_EQ(RwEngineInstance->engineStatus, 0u);
}

// From the intro through a new profile "ABC" to the first level, won by its recorded solution;
// the time on the summary and in the profile file, the next level open, and out. A second run
// on a fresh copy of the data sees exactly the same: the same probe log.
TEST_F(Game, TheWholeGameTwiceWithTheSameProbeLog) {
    levelwriter::Solution solution;
    std::string why;
    ASSERT_TRUE(e2e::ReadFirstSolution(&solution, &why)) << why;
    e2e::GameScript first;
    e2e::AddWholeGame(first, solution, {});
    EXPECT_EQ(first.Run(), 0);
    EXPECT_TRUE(first.Finished());
    ASSERT_TRUE(first.Failures().empty()) << Failures(first);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);

    e2e::DataCopy again{std::filesystem::path(WOOLRUN_BUILD_DIR) / "data"};
    ASSERT_TRUE(again.Ok());
    e2e::GameScript second;
    e2e::AddWholeGame(second, solution, {});
    EXPECT_EQ(second.Run(), 0);
    EXPECT_TRUE(second.Failures().empty()) << Failures(second);
    ASSERT_EQ(first.ProbeLog().size(), second.ProbeLog().size());
    for (size_t i = 0; i < first.ProbeLog().size(); ++i) {
        EXPECT_EQ(first.ProbeLog()[i], second.ProbeLog()[i]) << "probe " << i;
    }
}

// No input in play: the time runs out, the summary says why; restart loads the level again,
// and pause and quit lead to the title.
TEST_F(Game, ALostRunRestartsAndQuits) {
    e2e::GameScript script;
    e2e::AddLostRun(script);
    EXPECT_EQ(script.Run(), 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Failures().empty()) << Failures(script);
}

// The whole game with its detours on the GL back end over SDL's offscreen driver: each screen's
// shot, taken once its curtain has opened, against its golden picture drawn from the built data
// set. scripts/screenshots.sh holds the same shots taken in a real window to these goldens.
class GameGl : public Game {};

TEST_F(GameGl, EveryScreenDrawnOffscreenMatchesItsGolden) {
    levelwriter::Solution solution;
    std::string why;
    ASSERT_TRUE(e2e::ReadFirstSolution(&solution, &why)) << why;
    e2e::ScriptOptions options;
    options.window = true;
    options.shots = std::filesystem::path(WOOLRUN_BUILD_DIR) / "test-output/e2e";
    options.golden = std::filesystem::path(WOOLRUN_SOURCE_DIR) / "tests/e2e/golden";
    std::filesystem::remove_all(options.shots);
    e2e::GameScript script(options);
    e2e::WholeGameOptions whole;
    whole.detours = true;
    whole.frames = options.shots / "frames";
    e2e::AddWholeGame(script, solution, whole);
    EXPECT_EQ(script.Run(), 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.ShotsWritten().size(), 14u);
    EXPECT_TRUE(script.Failures().empty()) << Failures(script);
}

}  // namespace
