// The game's sounds for tests that run the real sound manager: every effect and music file it
// opens, short and made once per test program, reached from a test's data folder through a link
// "data/audio". The sound layer mixes into its null sink.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Links `dataFolder`/audio to the shared set and chooses the null sink.
void InstallGameSounds(const std::filesystem::path& dataFolder);
// Replaces the link by a copy without `relative` (under data/, "audio/soundfx/..."): a sound
// that can't be made.
void RemoveGameSound(const std::filesystem::path& dataFolder, const std::string& relative);

// From now until plat::ResetSoundLayer, the sound layer's events also go into the test's event
// record (tests/support/EventRecord.h) as "sound: <event>", so a test sees them in order among
// the files the engine opens.
void CopySoundEventsToRecord();
// How many times a sound of that file stem ("sound_hud_scroll") started in the sound layer's event
// log (plat::RecordSoundEvents) since it was last cleared.
long CountSoundPlays(const std::string& stem);

// A fresh current directory holding data/audio, for tests without a data folder of their own.
class SoundDataFolder {
public:
    SoundDataFolder();
    ~SoundDataFolder();
    SoundDataFolder(const SoundDataFolder&) = delete;
    SoundDataFolder& operator=(const SoundDataFolder&) = delete;
    const std::filesystem::path& Data() const { return m_data; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
    std::filesystem::path m_data;
};

}  // namespace testsupport
