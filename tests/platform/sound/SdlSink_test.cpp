// The SDL sink on SDL's own test drivers: "dummy" (no output), "disk" (raw samples to a file),
// and a driver that does not exist (the null sink takes over).
#include "tests/platform/sound/SoundTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using soundtest::Constant;
using soundtest::Ramp;

// Sets the SDL audio driver (and the disk driver's file) for one test, then restores "dummy".
class SdlSink : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named by process id, so test processes running side by side do not share
        // it.
        folder = std::filesystem::temp_directory_path() / ("woolrun_sdlsink_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // Each test starts from a fresh layer that asks for the SDL sink, with events recorded so
        // the fallback log line can be checked.
        plat::ResetSoundLayer();
        plat::SelectSoundSink("sdl");
        plat::RecordSoundEvents(true);
    }
    void TearDown() override {
        // Put the driver back to dummy and drop the disk file, so later tests do not inherit this
        // test's choice.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        plat::ResetSoundLayer();
        std::filesystem::remove_all(folder);
    }
    FMOD::System* Open(const char* driver) {
        // SDL reads this variable when its audio opens, so it is set before the system is created
        // and initialised.
        setenv("SDL_AUDIODRIVER", driver, 1);
        FMOD::System* system = nullptr;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void; on failure the pointer is still returned.
        EXPECT_EQ(FMOD::System_Create(&system), FMOD_OK);
        EXPECT_EQ(system->init(32, FMOD_INIT_3D_RIGHTHANDED, nullptr), FMOD_OK);
        return system;
    }
    // Waits (real time) until the channel's voice has ended; false after five seconds.
    static bool EndsWithin5s(FMOD::Channel* channel) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool playing = true;
        // Polls every 5 ms on the steady clock; this fixture does not turn on the virtual clock,
        // so the voice ends in real time.
        while (std::chrono::steady_clock::now() < deadline) {
            channel->isPlaying(&playing);
            if (!playing) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::filesystem::path folder;
};

TEST_F(SdlSink, TheDummyDriverPlaysAnEffectToItsEnd) {
    FMOD::System* system = Open("dummy");
    EXPECT_EQ(plat::SoundSinkInUse(), "sdl");
    const std::string path = (folder / "quarter.wav").string();
    // 12,000 frames at 48 kHz: a quarter of a second at level 0.5.
    ASSERT_TRUE(soundwriter::WriteWav(path, Constant(12000, 0.5f), 1, 48000, soundwriter::WavFormat::Pcm16));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_2D, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    EXPECT_TRUE(EndsWithin5s(channel));
    system->release();
}

TEST_F(SdlSink, TheDiskDriverWritesTheNullSinksSamples) {
    const std::string file = (folder / "out.raw").string();
    // SDL's disk driver writes the device's output to the file this variable names.
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    FMOD::System* system = Open("disk");
    ASSERT_EQ(plat::SoundSinkInUse(), "sdl");
    const std::vector<float> ramp = Ramp(4800);
    const std::string path = (folder / "ramp.wav").string();
    ASSERT_TRUE(soundwriter::WriteWav(path, ramp, 1, 48000, soundwriter::WavFormat::Pcm16));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_2D, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    ASSERT_TRUE(EndsWithin5s(channel));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a buffer of silence after it
    system->release();  // closes the device: the file is complete

    std::ifstream in(file, std::ios::binary);
    // The raw file is read whole and reinterpreted as 32-bit floats, as the sink's samples are
    // compared as float values.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    size_t first = 0;
    // Skip the silence written before the sound began; the ramp's first sample is −100/256, not
    // zero, so the first nonzero value is where the sound starts.
    while (first < samples.size() && samples[first] == 0.0f) {
        ++first;
    }
    ASSERT_EQ(first % 2, 0u) << "a frame starts the sound";
    // Room for 4,800 stereo frames and one frame after them.
    ASSERT_GE(samples.size(), first + 2 * 4800 + 2);
    for (size_t i = 0; i < 4800; ++i) {
        ASSERT_EQ(samples[first + 2 * i], ramp[i]) << i;  // what the null sink mixes: the samples
        ASSERT_EQ(samples[first + 2 * i + 1], ramp[i]) << i;
    }
    // The frame after the last ramp frame is silent: the sound stopped exactly at its end.
    EXPECT_EQ(samples[first + 2 * 4800], 0.0f);
}

TEST_F(SdlSink, WithoutADriverTheNullSinkTakesOver) {
    // No driver of that name exists, yet Open still expects init to succeed: the layer falls back
    // to the null sink and logs why.
    FMOD::System* system = Open("no_such_driver");
    EXPECT_EQ(plat::SoundSinkInUse(), "null");
    const std::vector<std::string> events = plat::SoundEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "log System::init - the sdl sink did not open; using the null sink"),
              events.end());
    system->release();
}

}  // namespace
