// MP3 streams and sounds against libmpg123's own decode of the same file, with the fixture and
// the game's music that the build makes (scripts/make-sounds.sh).
#include "tests/platform/sound/SoundTestSupport.h"

#include <mpg123.h>

namespace {

using soundtest::Constant;

// The build directory comes in as a compile definition; both the fixture and the game's audio are
// read from under it.
const std::string kBuild = WOOLRUN_BUILD_DIR;
const std::string kFixture = kBuild + "/soundfixtures/sine440.mp3";

// libmpg123 alone: float output at the file's own rate, gapless.
std::vector<float> ReferenceDecode(const std::string& path, int& channels) {
    // Decodes with libmpg123 alone, apart from the sound layer under test, so its output is the
    // reference the stream must match sample for sample.
    mpg123_init();
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Clearing every allowed output format and then allowing only 32-bit float, mono or stereo, at
    // each rate the library supports keeps it from resampling or converting: the output has the
    // file's own rate and channel count.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) {
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    std::vector<float> out;
    long rate = 0;
    int encoding = 0;
    channels = 0;
    // If the file does not open or its format cannot be read, the result is empty and channels
    // stays 0.
    if (mpg123_open(handle, path.c_str()) == MPG123_OK && mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK) {
        float buffer[4096];
        for (;;) {
            size_t done = 0;
            // sizeof buffer is in bytes (16,384) and done counts bytes, so done / sizeof(float)
            // samples are appended, including those returned by the call that ends the loop.
            const int result = mpg123_read(handle, reinterpret_cast<unsigned char*>(buffer), sizeof buffer, &done);
            out.insert(out.end(), buffer, buffer + done / sizeof(float));
            // Any other result, such as the end of the stream or an error, stops reading.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
                break;
            }
        }
    }
    mpg123_delete(handle);
    return out;
}

class Mp3 : public soundtest::NullSinkTest {};

TEST_F(Mp3, TheFixtureStreamsGaplessAndEqualsLibmpg123) {
    int channels = 0;
    const std::vector<float> reference = ReferenceDecode(kFixture, channels);
    ASSERT_EQ(channels, 1);
    // One channel of 48,000 samples is one second at 48 kHz.
    ASSERT_EQ(reference.size(), 48000u) << "gapless: exactly the encoded second";
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(m_system->createStream(kFixture.c_str(), FMOD_2D | FMOD_HARDWARE, nullptr, &stream), FMOD_OK);
    // The null sink mixes stereo, so each mono sample must appear identically in both interleaved
    // slots of its frame.
    FMOD::Channel* channel = Play(stream);
    const std::vector<float> out = Mix(48000);
    for (size_t i = 0; i < 48000; ++i) {
        ASSERT_EQ(out[2 * i], reference[i]) << i;
        ASSERT_EQ(out[2 * i + 1], reference[i]) << i;
    }
    EXPECT_EQ(Mix(10), Constant(10, 0.0f, 2)) << "then it ends";
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);

    // Looped: it starts again exactly as it first played.
    channel = Play(stream, true);
    channel->setMode(FMOD_LOOP_NORMAL);
    channel->setPaused(false);
    const std::vector<float> looped = Mix(48010);
    for (size_t i = 0; i < 10; ++i) {
        // Frame 48,000 is the first after one full pass, so frames 48,000 to 48,009 must repeat
        // the first ten samples.
        ASSERT_EQ(looped[2 * (48000 + i)], reference[i]) << i;
    }

    // Playing a stream again takes its channel: the old handle goes stale.
    FMOD::Channel* again = Play(stream);
    EXPECT_NE(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
    EXPECT_EQ(again->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
}

TEST_F(Mp3, TheGamesMusicDecodesWhole) {
    for (const char* name : {"sound_ambience_bush", "sound_ambience_city", "sound_ambience_farm", "sound_ambience_mntn",
                             "sound_music_intro", "sound_music_outro", "sound_music_title", "sound_music_finished"}) {
        SCOPED_TRACE(name);
        const std::string path = kBuild + "/data/audio/musicfx/" + name + ".mp3";
        int channels = 0;
        const std::vector<float> reference = ReferenceDecode(path, channels);
        EXPECT_EQ(channels, 2);
        // Ambience files are 32 s, title and intro 24 s, the rest 12 s; for sound_music_outro that
        // gives 12 × 48,000 × 2 = 1,152,000 samples.
        const size_t seconds = std::string(name).find("ambience") != std::string::npos ? 32
                               : (std::string(name).find("title") != std::string::npos ||
                                  std::string(name).find("intro") != std::string::npos)
                                   ? 24
                                   : 12;
        // The expected count assumes 48 kHz, two interleaved channels.
        EXPECT_EQ(reference.size(), seconds * 48000 * 2);
        // Only that the layer's own loader accepts the whole file is checked; the sound is
        // released at once.
        FMOD::Sound* sound = Load(path);
        ASSERT_NE(sound, nullptr);
        sound->release();
    }
}

}  // namespace
