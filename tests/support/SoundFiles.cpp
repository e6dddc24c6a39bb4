/*
 * Gives tests a data folder whose audio directory links to one set of placeholder game sounds, and
 * counts sound plays in the sound layer's event log. SharedSounds writes that set once per process
 * into a temp folder named after the process id and registers its removal at exit.
 * InstallGameSounds and RemoveGameSound link the set into a test's data folder, or replace the
 * link with a copy. SoundDataFolder makes such a folder the current directory for as long as it
 * lives.
 */
#include "tests/support/SoundFiles.h"

#include "tests/support/EventRecord.h"
#include "tools/soundwriter/GameSounds.h"

#include <plat/Test.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

namespace {

// A function-local static, so it is built on first use, before RemoveShared is registered.
std::filesystem::path& SharedFolder() {
    static std::filesystem::path folder;
    return folder;
}

void RemoveShared() { std::filesystem::remove_all(SharedFolder()); }

// Made on first use, removed when the program ends.
const std::filesystem::path& SharedSounds() {
    std::filesystem::path& folder = SharedFolder();
    if (folder.empty()) {
        // The process id keeps parallel test programs out of each other's folder, and remove_all
        // clears anything left by an earlier process with the same id.
        folder = std::filesystem::temp_directory_path() / ("woolrun_sounds_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        EXPECT_TRUE(soundwriter::WritePlaceholderSounds(folder.string()));
        std::atexit(RemoveShared);
    }
    return folder;
}

}  // namespace

void InstallGameSounds(const std::filesystem::path& dataFolder) {
    std::filesystem::create_directories(dataFolder);
    // Clears a link or copy left by an earlier install, so the symlink can be created.
    std::filesystem::remove_all(dataFolder / "audio");
    std::filesystem::create_directory_symlink(SharedSounds() / "audio", dataFolder / "audio");
    plat::SelectSoundSink("null");
}

void RemoveGameSound(const std::filesystem::path& dataFolder, const std::string& relative) {
    // The link is first replaced by a private copy, because removing through it would delete the
    // file from the shared set that later tests use.
    if (std::filesystem::is_symlink(dataFolder / "audio")) {
        std::filesystem::remove(dataFolder / "audio");
        std::filesystem::copy(SharedSounds() / "audio", dataFolder / "audio", std::filesystem::copy_options::recursive);
    }
    ASSERT_TRUE(std::filesystem::remove(dataFolder / relative)) << relative;
}

void CopySoundEventsToRecord() {
    plat::RecordSoundEvents(true);
    plat::SetSoundEventListener([](const char* line) { testsupport::RecordEvent(std::string("sound: ") + line); });
}

long CountSoundPlays(const std::string& stem) {
    // "playSound <id> <stem>[ paused] -> channel <slot>:<generation>"
    const std::string prefix = "playSound ";
    long plays = 0;
    for (const std::string& call : plat::SoundEvents()) {
        if (call.rfind(prefix, 0) != 0) continue;
        const size_t id = call.find(' ', prefix.size());
        // The stem must be followed by the end of the string or a space, so "sound_hud" is not
        // counted for "playSound 3 sound_hud_scroll -> channel 1:0".
        if (id != std::string::npos && call.compare(id + 1, stem.size(), stem) == 0 &&
            (call.size() == id + 1 + stem.size() || call[id + 1 + stem.size()] == ' ')) {
            ++plays;
        }
    }
    return plays;
}

SoundDataFolder::SoundDataFolder() : m_previous(std::filesystem::current_path()) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names the folder after the running test, or "host" when no test is running.
    const std::string owner = test != nullptr ? std::string(test->test_suite_name()) + "_" + test->name() : "host";
    m_folder = std::filesystem::temp_directory_path() / ("woolrun_sd_" + std::to_string(::getpid()) + "_" + owner);
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    std::filesystem::current_path(m_folder);
    m_data = m_folder / "data";
    InstallGameSounds(m_data);
}

SoundDataFolder::~SoundDataFolder() {
    // Moves out of the folder before removing it.
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(m_folder);
}

}  // namespace testsupport
