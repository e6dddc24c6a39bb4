// Feeds arbitrary files to the sound layer: each input is opened as a sound (decoded whole) and
// as a stream (decoded while mixed), and 0.1 s of each is mixed on the null sink. Every failure
// must be a code and a log line; nothing may crash, leak or read out of bounds.
#include <fmod.hpp>
#include <plat/Test.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/fuzz/FuzzEngine.h"

namespace {

FMOD::System* Start() {
    plat::SelectSoundSink("null");
    plat::UseVirtualClock(true);
    FMOD::System* system = nullptr;
    if (FMOD::System_Create(&system) != FMOD_OK || system->init(8, FMOD_INIT_3D_RIGHTHANDED, nullptr) != FMOD_OK) {
        return nullptr;
    }
    return system;
}

std::string InputPath() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("woolrun_soundfuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return (folder / "input.snd").string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FMOD::System* system = Start();
    [[maybe_unused]] static const bool started = fuzz::MustStart(system != nullptr, "SoundFile_fuzz");
    static const std::string path = InputPath();
    if (size > (1u << 20)) {
        return 0;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    if (size > 0) {  // an empty input may come without an address
        std::fwrite(data, 1, size, file);
    }
    std::fclose(file);
    for (const bool stream : {false, true}) {
        FMOD::Sound* sound = nullptr;
        const FMOD_RESULT result = stream ? system->createStream(path.c_str(), FMOD_2D | FMOD_HARDWARE, nullptr, &sound)
                                          : system->createSound(path.c_str(), FMOD_3D | FMOD_HARDWARE, nullptr, &sound);
        if (result != FMOD_OK) {
            if (sound != nullptr || result == 11 || result == 33) __builtin_trap();
            continue;
        }
        fuzz::NoteRead();
        FMOD::Channel* channel = nullptr;
        if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK) {
            channel->setMode(FMOD_LOOP_NORMAL);
            plat::AdvanceVirtualClock(100000000);  // 0.1 s: 4,800 frames
            system->update();
        }
        sound->release();
    }
    return 0;
}
