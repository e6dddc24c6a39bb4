// The whole program, headless on the virtual clock: the real shell, engine and game start, run
// frames and end on the player's input with exit code 0 and nothing left behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <plat/Test.h>
#include <xinput.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "app/standin/StandInLog.h"
#include "engine/core/RwEngine.h"
#include "tests/support/LevelFixture.h"
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        char pattern[] = "/tmp/woolrun-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
        std::filesystem::current_path(m_directory);
        plat::SelectUserBackend("headless");
        plat::ResetUserLayer();
        plat::UseVirtualClock(true);
    }
    void TearDown() override {
        plat::HeadlessEndAfterFrames(0);
        plat::HeadlessEndAtKeyRelease(0);
        plat::ResetUserLayer();
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_directory);
    }

    int Run(const char* commandLine) {
        std::string line = commandLine;
        return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
    }

    std::filesystem::path m_previous;
    std::filesystem::path m_directory;
};

TEST_F(Program, RunsFramesAndQuitsWhenEscapeIsReleased) {
    plat::HeadlessKey(30, plat::kUsageEscape, true);
    plat::HeadlessKey(31, plat::kUsageEscape, false);
    plat::HeadlessEndAfterFrames(1000);  // a safety net: Escape must end it long before

    EXPECT_EQ(Run("woolrun"), 0);
    EXPECT_GE(plat::HeadlessFrames(), 30u);
    EXPECT_LT(plat::HeadlessFrames(), 1000u);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);  // the application object was destroyed
    EXPECT_EQ(RwEngineInstance->engineStatus, 0u);  // stopped, closed and terminated
}

TEST_F(Program, ClosingTheWindowEndsWithZeroAndEditorModeComesFromTheCommandLine) {
    plat::HeadlessClose(5);
    EXPECT_EQ(Run("woolrun --Mtb0"), 0);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
    EXPECT_EQ(RwEngineInstance->engineStatus, 0u);
}

// The states the run went through, each once when entered, from the stand-in record.
std::vector<std::string> StatesRecorded() {
    std::vector<std::string> states;
    const std::string prefix = "WN State: Woolrun: ";
    for (const std::string& call : StandInCalls()) {
        if (call.compare(0, prefix.size(), prefix) == 0) {
            states.push_back(call.substr(prefix.size()));
        }
    }
    return states;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Keys as window messages at 1/64 s a frame: through the menus with one profile on disk, into a
// level, a pause and back (by keys, then by the pad), into the goal, and out through the menus;
// Escape ends the program.
TEST_F(Program, PlaysThroughTheMenusALevelAndBackWithKeysAndThePad) {
    WriteBytes("data/levels/intro/intro.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(
        "theme: demo\ntime: 5:00\nlegend: # = 12\nmap:\nS.....\n######\n").level));
    WriteBytes("data/levels/farm01.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(
        "time: 5:00\npercent: 0\nlegend: # = 12\nmap:\n...#..\n.SG#..\n######\n").level));
    std::filesystem::create_directories("data/profiles");
    std::ofstream("data/profiles/ABC.wnp", std::ios::binary)
        << std::string("ABC\0\0\0\0\0\0\0\0\0\0\0\1\1", 16) << std::string(12, '\0');
    StandInReset();
    plat::HeadlessSetFrameStep(15625000);  // 1/64 s
    const uint32_t kSemicolon = 51, kD = 7, kL = 15;
    struct Scripted {
        uint64_t frame;
        uint32_t usage;
        bool down;
    };
    std::vector<Scripted> keys;
    const std::pair<uint64_t, uint32_t> presses[] = {
        {100, plat::kUsageReturn},     // the intro's next: Main Menu
        {200, plat::kUsageReturn},     // play: Profile, none being current
        {300, plat::kUsageReturn},     // the listed profile: Level Selection
        {400, kL},                     // its first level: Level Loading
        {600, plat::kUsageReturn},     // loaded: Level Intro
        {700, plat::kUsageReturn},     // play: Level Active
        {800, plat::kUsageReturn},     // Level Paused
        {900, plat::kUsageBackspace},  // and back
        {1500, kSemicolon},            // under the goal: into it, Level Summary
        {1700, plat::kUsageReturn},    // next: Level Selection
        {1800, plat::kUsageBackspace}, // Main Menu
        {1900, plat::kUsageEscape},
    };
    for (const auto& press : presses) {
        keys.push_back({press.first, press.second, true});
        keys.push_back({press.first + 1, press.second, false});
    }
    keys.push_back({1200, kD, true});  // to the wall under the goal
    keys.push_back({1450, kD, false});
    // The script delivers in the order given: frame order.
    std::stable_sort(keys.begin(), keys.end(), [](const Scripted& a, const Scripted& b) { return a.frame < b.frame; });
    for (const Scripted& key : keys) {
        plat::HeadlessKey(key.frame, key.usage, key.down);
    }
    // The pad pauses with START, and START on the pause screen resumes.
    plat::HeadlessPad(0, plat::PadState{});
    for (uint64_t frame : {1000u, 1100u}) {
        plat::HeadlessPad(frame, {XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0});
        plat::HeadlessPad(frame + 1, plat::PadState{});
    }
    plat::HeadlessEndAfterFrames(3000);

    EXPECT_EQ(Run("woolrun"), 0);
    EXPECT_LT(plat::HeadlessFrames(), 3000u) << "Escape ended it";
    EXPECT_EQ(StatesRecorded(), (std::vector<std::string>{"Level Active", "Main Menu", "Profile", "Level Selection",
                                                          "Level Loading", "Level Intro", "Level Active",
                                                          "Level Paused", "Level Active", "Level Paused",
                                                          "Level Active", "Level Summary",
                                                          "Level Selection", "Main Menu"}));
    std::ifstream saved("data/profiles/ABC.wnp", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 28u);
    float best = 0.0f;
    std::memcpy(&best, bytes.data() + 16, 4);
    EXPECT_GT(best, 0.0f) << "the win was saved with its time";
    StandInReset();
}

}  // namespace
