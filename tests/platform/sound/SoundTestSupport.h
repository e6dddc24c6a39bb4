// A sound system on the null sink over a temporary folder, on the virtual clock: tests write
// fixtures, play them and read back exactly what was mixed.
#pragma once

#include <fmod.hpp>
#include <plat/Test.h>

#include "tools/soundwriter/WavWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace soundtest {

// `frames` frames of a constant level.
inline std::vector<float> Constant(size_t frames, float level, int channels = 1) {
    return std::vector<float>(frames * channels, level);
}

// A ramp whose every 16-bit value is exact: sample i is (i mod 200 - 100) / 256.
inline std::vector<float> Ramp(size_t frames) {
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i) {
        s[i] = (static_cast<float>(i % 200) - 100.0f) / 256.0f;
    }
    return s;
}

class NullSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = std::filesystem::temp_directory_path() /
                   ("woolrun_sound_" + std::to_string(::getpid()) + "_" + test->test_suite_name() + "_" + test->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        plat::ResetSoundLayer();
        plat::SelectSoundSink("null");
        plat::RecordSoundEvents(true);
        plat::UseVirtualClock(true);
        ASSERT_EQ(FMOD::System_Create(&m_system), FMOD_OK);
        ASSERT_EQ(m_system->init(400, FMOD_INIT_3D_RIGHTHANDED, nullptr), FMOD_OK);
        ASSERT_EQ(plat::SoundSinkInUse(), "null");
        plat::CaptureSound(true);
    }

    void TearDown() override {
        if (m_system != nullptr) {
            m_system->release();
        }
        plat::ResetSoundLayer();
        plat::UseVirtualClock(false);
        std::filesystem::remove_all(m_folder);
    }

    std::string Path(const std::string& name) const { return (m_folder / name).string(); }

    std::string Wav(const std::string& name, const std::vector<float>& samples, int channels = 1, int rate = 48000,
                    soundwriter::WavFormat format = soundwriter::WavFormat::Pcm16) {
        const std::string path = Path(name);
        EXPECT_TRUE(soundwriter::WriteWav(path, samples, channels, rate, format));
        return path;
    }

    FMOD::Sound* Load(const std::string& path, FMOD_MODE mode = FMOD_2D | FMOD_HARDWARE) {
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(m_system->createSound(path.c_str(), mode, nullptr, &sound), FMOD_OK);
        return sound;
    }

    FMOD::Channel* Play(FMOD::Sound* sound, bool paused = false) {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(m_system->playSound(FMOD_CHANNEL_FREE, sound, paused, &channel), FMOD_OK);
        return channel;
    }

    // Mixes `frames` more frames (the null sink's 48 per virtual millisecond) and answers them.
    std::vector<float> Mix(uint64_t frames) {
        const size_t before = plat::CapturedSound().size();
        // Whole frames since the sink opened: the clock moves to the first nanosecond of the last.
        m_frames += frames;
        const uint64_t target = (m_frames * 1000000 + 47) / 48;
        plat::AdvanceVirtualClock(target - m_nanoseconds);
        m_nanoseconds = target;
        m_system->update();
        std::vector<float> all = plat::CapturedSound();
        return std::vector<float>(all.begin() + static_cast<long>(before), all.end());
    }

    bool Logged(const std::string& line) const {
        const std::vector<std::string> events = plat::SoundEvents();
        return std::find(events.begin(), events.end(), line) != events.end();
    }

    // A new system on the null sink, counting frames from its start.
    void Restart(int channels = 400) {
        m_system->release();
        m_frames = 0;
        m_nanoseconds = 0;
        ASSERT_EQ(FMOD::System_Create(&m_system), FMOD_OK);
        ASSERT_EQ(m_system->init(channels, FMOD_INIT_3D_RIGHTHANDED, nullptr), FMOD_OK);
    }

    FMOD::System* m_system = nullptr;
    std::filesystem::path m_folder;
    uint64_t m_frames = 0;
    uint64_t m_nanoseconds = 0;
};

}  // namespace soundtest
