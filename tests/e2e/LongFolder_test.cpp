// The game copied into a folder whose path is 1,000 bytes long plays as from a short one: the
// intro, the editor on every level, a profile's saves, an editor save and a dropped file, with no
// failure logged; a folder deeper than the game can build paths in ends the start with a word to
// the player and exit code 1.
#include <gtest/gtest.h>

#include <windows.h>
#include <plat/Test.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "engine/core/RwEngine.h"
#include "tests/e2e/GameScript.h"
#include "tests/e2e/GameTest.h"
#include "tests/e2e/WholeGame.h"
#include "tests/support/LogCapture.h"
#include "tools/levelwriter/Solution.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kLongPath = 1000;

class LongFolder : public e2e::GameTest {
protected:
    LongFolder() : GameTest(kLongPath) {}
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_EQ(FrameworkWorkingFolderRoot().size(), kLongPath + 1) << "the game runs from the long folder";
    }

    static std::string FailedLines(const testsupport::LogCapture& log) {
        std::string failed;
        for (const std::string& line : log.GetLines()) {
            if (line.find("FAILED") != std::string::npos) failed += line + "\n";
        }
        return failed;
    }
    // The built levels' file names, in order; under the sanitizers, where each load takes several
    // times as long, the first, a middle and the last: the others open their files by the same
    // paths but for the names.
    static std::vector<std::string> Levels() {
        std::vector<std::string> levels;
        for (const fs::directory_entry& entry : fs::directory_iterator("data/levels")) {
            if (entry.path().extension() == ".wnl") levels.push_back(entry.path().filename().string());
        }
        std::sort(levels.begin(), levels.end());
#ifdef WOOLRUN_SANITIZED_BUILD
        if (levels.size() > 3) levels = {levels.front(), levels[levels.size() / 2], levels.back()};
#endif
        return levels;
    }
    static std::vector<uint8_t> Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// 600 frames over the intro, then the whole game: a new profile saved, the first level won and
// its result saved; no step logs a failure.
TEST_F(LongFolder, TheIntroAndTheWholeGameLogNoFailure) {
    levelwriter::Solution solution;
    std::string why;
    ASSERT_TRUE(e2e::ReadFirstSolution(&solution, &why)) << why;
    e2e::GameScript script;
    script.Idle(600.0f / e2e::kFramesPerSecond);
    script.Check("the intro after 600 frames", [] {
        return e2e::GameScript::ScreenClass() == "CGUIIntro" ? std::string() : "on " + e2e::GameScript::ScreenClass();
    });
    e2e::AddWholeGame(script, solution, {});
    testsupport::LogCapture log;
    EXPECT_EQ(script.Run(), 0);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(script.Failures().empty()) << Failures(script);
    EXPECT_EQ(FailedLines(log), "");
}

TEST_F(LongFolder, EveryLevelOpensInTheEditor) {
    const std::vector<std::string> levels = Levels();
    ASSERT_FALSE(levels.empty());
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        e2e::GameScript script;
        script.WaitState("Woolrun: Level Editor Doz2", 10.0f).Idle(0.25f);
        script.Do("close", [] { plat::HeadlessClose(plat::HeadlessFrames() + 1); });
        testsupport::LogCapture log;
        EXPECT_EQ(script.Run("woolrun --Mtb0 " + level), 0);
        EXPECT_TRUE(script.Finished());
        EXPECT_TRUE(script.Failures().empty()) << Failures(script);
        EXPECT_EQ(FailedLines(log), "");
    }
}

// A decoration dropped from a path over 1,000 bytes long is placed, and the editor's save writes
// the level's decorations with its record added last.
TEST_F(LongFolder, TheEditorPlacesADroppedFileAndSaves) {
    const fs::path decorations = "data/levels/01_first_fence.wnb";
    const std::vector<uint8_t> before = Bytes(decorations);
    ASSERT_GT(before.size(), 4u);
    const std::string dropped = (fs::current_path() / "background_decoration_objects/001_tree.rws").string();
    e2e::GameScript script;
    script.WaitState("Woolrun: Level Editor Doz2", 10.0f);
    script.Do("drop", [&dropped] {
        const char* paths[] = {dropped.c_str()};
        plat::HeadlessDropFiles(plat::HeadlessFrames() + 1, paths, 1);
    });
    script.Idle(0.25f).Press(plat::kUsageA + ('l' - 'a')).Idle(0.25f);
    script.Do("close", [] { plat::HeadlessClose(plat::HeadlessFrames() + 1); });
    testsupport::LogCapture log;
    EXPECT_EQ(script.Run("woolrun --Mtb0 01_first_fence.wnl"), 0);
    EXPECT_TRUE(script.Failures().empty()) << Failures(script);
    EXPECT_EQ(FailedLines(log), "");
    const std::vector<uint8_t> after = Bytes(decorations);
    const size_t kRecord = 37;  // model number, scale, rotation, position
    ASSERT_EQ(after.size(), before.size() + kRecord);
    EXPECT_EQ(after[after.size() - 4 - kRecord], 1) << "the dropped model's number";
}

// A working folder whose path leaves the data paths no room, or that the system will not even
// give, stops the start before any frame: one box says why, and the exit code is 1.
TEST(LongFolderRefused, AFolderTooDeepEndsTheStartWithAMessageAndExitCodeOne) {
    const fs::path previous = fs::current_path();
    for (size_t length : {size_t{3900}, size_t{4200}}) {
        SCOPED_TRACE(length);
        std::string pattern = (fs::temp_directory_path() / "woolrun-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        const fs::path top = pattern;
        // One name at a time: the system takes no path as long as the whole.
        const std::string whole = e2e::NestedFolder(top, length).string();
        std::vector<std::string> names;
        for (size_t at = top.string().size() + 1; at < whole.size();) {
            const size_t slash = std::min(whole.find('/', at), whole.size());
            names.push_back(whole.substr(at, slash - at));
            at = slash + 1;
        }
        ASSERT_EQ(chdir(top.c_str()), 0);
        for (const std::string& name : names) {
            ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
            ASSERT_EQ(chdir(name.c_str()), 0);
        }
        plat::SelectUserBackend("headless");
        plat::ResetUserLayer();
        plat::UseVirtualClock(true);
        plat::HeadlessEndAfterFrames(100);  // a safety net: the start never reaches a frame
        std::string line = "woolrun";
        EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT), 1);
        EXPECT_EQ(plat::HeadlessFrames(), 0u);
        EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 1);
        EXPECT_EQ(plat::HeadlessGetView().lastMessage,
                  "Error initializing the engine. Woolrun cannot run from this folder: its path is too long "
                  "(at most 3839 bytes).");
        EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
        EXPECT_EQ(RwEngineInstance->engineStatus, 0u);
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            ASSERT_EQ(chdir(".."), 0);
            ASSERT_EQ(rmdir(name->c_str()), 0);
        }
        fs::current_path(previous);
        fs::remove_all(top);
        plat::HeadlessEndAfterFrames(0);
        plat::UseVirtualClock(false);
        plat::ResetUserLayer();
    }
}

}  // namespace
