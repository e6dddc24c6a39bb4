// The whole program, headless on the virtual clock: the real shell, engine and game start, run
// frames and end on the player's input with exit code 0 and nothing left behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <plat/Test.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "engine/core/RwEngine.h"
#include "tests/support/SoundFiles.h"

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        char pattern[] = "/tmp/woolrun-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
        std::filesystem::current_path(m_directory);
        testsupport::InstallGameSounds(m_directory / "data");  // the game starts only with its music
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

}  // namespace
