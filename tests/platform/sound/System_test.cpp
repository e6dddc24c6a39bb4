// The system's calls, handles, failures and decoding on the null sink.
#include "tests/platform/sound/SoundTestSupport.h"
#include "tests/support/HeldFifo.h"

#include <fstream>

namespace {

using soundtest::Constant;
using soundtest::Ramp;
using soundwriter::WavFormat;

// Each test gets its own folder, the null sink and the virtual clock from NullSinkTest.
class SoundSystem : public soundtest::NullSinkTest {};

// Not on the fixture: it resets the layer and picks the null sink itself, so the log holds exactly
// this test's calls from System_Create on.
TEST(SoundSystemCalls, LogTheGamesStartInOrder) {
    plat::ResetSoundLayer();
    plat::SelectSoundSink("null");
    plat::RecordSoundEvents(true);
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    EXPECT_EQ(system->setPluginPath("data/plugins"), FMOD_OK);
    EXPECT_EQ(system->loadPlugin("codec_mpeg.dll"), FMOD_OK);
    // Plug-in names match without regard to case.
    EXPECT_EQ(system->loadPlugin("CODEC_WAV.DLL"), FMOD_OK) << "any case";
    // An unknown plug-in fails with FMOD_ERR_PLUGIN_MISSING and leaves two events, a log line and
    // a failure line.
    EXPECT_EQ(system->loadPlugin("codec_ogg.dll"), FMOD_ERR_PLUGIN_MISSING);
    EXPECT_EQ(system->init(400, FMOD_INIT_3D_RIGHTHANDED, nullptr), FMOD_OK);
    // A second init on the same system is refused and not logged; the expected list holds one init
    // line.
    EXPECT_EQ(system->init(400, FMOD_INIT_3D_RIGHTHANDED, nullptr), FMOD_ERR_INVALID_PARAM) << "twice";
    system->release();
    const std::vector<std::string> events = plat::SoundEvents();
    // "sink null" follows straight after init, so the sink is opened by init.
    const std::vector<std::string> expected = {"System_Create",
                                               "setPluginPath data/plugins",
                                               "loadPlugin codec_mpeg.dll",
                                               "loadPlugin CODEC_WAV.DLL",
                                               "log loadPlugin - codec_ogg.dll: no such plug-in",
                                               "loadPlugin failed codec_ogg.dll",
                                               "init 400 2",
                                               "sink null",
                                               "release"};
    EXPECT_EQ(events, expected);
    // Reset again so the recorded events and sink choice do not carry into later tests.
    plat::ResetSoundLayer();
}

// Calls through handles whose voice is gone answer an error (never 0, 11 or 33) and touch nothing.
enum class Gone { Ended, Stopped, Stolen, SystemReleased };
// One way a voice can vanish from under its handle, with the label SCOPED_TRACE prints.
struct StaleCase {
    const char* why;
    Gone gone;
};
const StaleCase kStale[] = {
    {"played to its end", Gone::Ended},
    {"stopped", Gone::Stopped},
    {"stolen by a play on a full table", Gone::Stolen},
    {"its system released", Gone::SystemReleased},
};

TEST(SoundHandles, StaleChannelsAnswerAnErrorAndTouchNothing) {
    const std::string folder = std::filesystem::temp_directory_path() / ("woolrun_stale_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/short.wav";
    ASSERT_TRUE(soundwriter::WriteWav(path, Constant(48, 0.5f), 1, 48000, WavFormat::Pcm16));
    // Without the fixture, this test chooses the sink and clock itself and resets the layer when
    // done.
    plat::SelectSoundSink("null");
    plat::UseVirtualClock(true);
    for (const StaleCase& c : kStale) {
        SCOPED_TRACE(c.why);
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        // Only two channels, so the two plays below fill the table and a third play must steal
        // one.
        ASSERT_EQ(system->init(2, 0, nullptr), FMOD_OK);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(path.c_str(), FMOD_2D, nullptr, &sound), FMOD_OK);
        FMOD::Channel* stale = nullptr;
        FMOD::Channel* other = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &stale), FMOD_OK);
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &other), FMOD_OK);
        ASSERT_EQ(other->setVolume(0.5f), FMOD_OK);  // louder than `stale`: not the one stolen
        // stale is the quieter one at 0.25, so a third play on the full table takes its voice.
        ASSERT_EQ(stale->setVolume(0.25f), FMOD_OK);
        FMOD::Channel* thief = nullptr;
        switch (c.gone) {
        case Gone::Ended:
            // The sound is 48 frames, one millisecond at 48 kHz; two virtual milliseconds and an
            // update end both voices.
            plat::AdvanceVirtualClock(2000000);
            system->update();
            break;
        case Gone::Stopped: ASSERT_EQ(stale->stop(), FMOD_OK); break;
        case Gone::Stolen: ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &thief), FMOD_OK); break;
        // The system is gone before the calls below, which is why it is not released again after
        // them.
        case Gone::SystemReleased: system->release(); break;
        }
        const FMOD_VECTOR v{1, 2, 3};
        // A braced list runs its calls left to right, so stop() comes last and the other five meet
        // the handle as the case left it.
        const FMOD_RESULT results[] = {stale->setVolume(1.0f), stale->setPaused(true), stale->setMode(FMOD_LOOP_NORMAL),
                                       stale->set3DAttributes(&v, &v), stale->setChannelGroup(nullptr), stale->stop()};
        for (FMOD_RESULT r : results) {
            EXPECT_TRUE(r != FMOD_OK && r != 11 && r != 33) << r;
        }
        bool playing = true;
        // isPlaying must give exactly FMOD_ERR_INVALID_HANDLE and still write false.
        EXPECT_EQ(stale->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
        EXPECT_FALSE(playing);
        // Only when stealing are there live voices left to check: the thief and the louder channel
        // both keep playing.
        if (c.gone == Gone::Stolen) {
            EXPECT_EQ(thief->isPlaying(&playing), FMOD_OK);
            EXPECT_TRUE(playing) << "the thief plays on";
            EXPECT_EQ(other->isPlaying(&playing), FMOD_OK);
            EXPECT_TRUE(playing);
        }
        if (c.gone != Gone::SystemReleased) {
            system->release();
        }
    }
    plat::UseVirtualClock(false);
    plat::ResetSoundLayer();
    std::filesystem::remove_all(folder);
}

// Formats the decoders read: every one gives the ramp back (8-bit to its own precision).
struct DecodeCase {
    const char* why;
    WavFormat format;
    int channels;
    int rate;
    float tolerance;
};
const DecodeCase kDecode[] = {
    {"16-bit mono 48 kHz", WavFormat::Pcm16, 1, 48000, 0.0f},
    {"16-bit stereo 48 kHz", WavFormat::Pcm16, 2, 48000, 0.0f},
    {"8-bit mono 48 kHz", WavFormat::Pcm8, 1, 48000, 1.0f / 127.0f},
    {"8-bit stereo 24 kHz", WavFormat::Pcm8, 2, 24000, 1.0f / 127.0f},
    {"float mono 24 kHz", WavFormat::Float32, 1, 24000, 0.0f},
    {"float stereo 48 kHz", WavFormat::Float32, 2, 48000, 0.0f},
};

TEST_F(SoundSystem, DecodesEachWavFormat) {
    for (const DecodeCase& c : kDecode) {
        SCOPED_TRACE(c.why);
        // 480 frames of the ramp; for stereo each value is written to both channels of its frame,
        // interleaved.
        const std::vector<float> ramp = Ramp(480);
        std::vector<float> samples;
        for (float s : ramp) {
            for (int k = 0; k < c.channels; ++k) {
                samples.push_back(s);
            }
        }
        FMOD::Sound* sound = Load(Wav("decode.wav", samples, c.channels, c.rate, c.format));
        ASSERT_NE(sound, nullptr);
        Play(sound);
        const std::vector<float> out = Mix(100);
        // Output frames per source frame: 1 at 48 kHz, 2 at 24 kHz.
        const int step = 48000 / c.rate;
        for (size_t i = 0; i < 100; i += step) {
            // Example: at 24 kHz output frame 10 is checked against ramp[5], and only even output
            // frames are checked; the 8-bit cases allow one step of 1/127.
            ASSERT_NEAR(out[2 * i], ramp[i / step], c.tolerance) << i;
            // Left and right must match, whether the source is mono or stereo.
            ASSERT_EQ(out[2 * i], out[2 * i + 1]);
        }
        // 480 frames at 24 kHz fill 960 output frames, so 1,000 more (1,100 in all) run past the
        // end of the longest case before the sound is released.
        Mix(1000);
        sound->release();
    }
}

TEST_F(SoundSystem, BadFilesFailWithACodeAndALogLine) {
    // A whole 480-frame file, of which only the first 30 bytes are kept for the cut case.
    std::vector<unsigned char> whole = soundwriter::WavBytes(Constant(480, 0.5f), 1, 48000, WavFormat::Pcm16);
    soundwriter::WriteBytes(Path("cut.wav"), std::vector<unsigned char>(whole.begin(), whole.begin() + 30));
    // A well-formed header with no samples is still a format error.
    soundwriter::WriteBytes(Path("empty.wav"), soundwriter::WavBytes({}, 1, 48000, WavFormat::Pcm16));
    // 4,000 bytes of one repeated value, not an MPEG stream.
    soundwriter::WriteBytes(Path("noise.mp3"), std::vector<unsigned char>(4000, 0x11));
    soundwriter::WriteBytes(Path("nothing.wav"), {});
    const struct {
        const char* name;
        FMOD_RESULT result;
    } cases[] = {
        {"missing.wav", FMOD_ERR_FILE_NOTFOUND},
        {"cut.wav", FMOD_ERR_FORMAT},
        {"empty.wav", FMOD_ERR_FORMAT},
        {"noise.mp3", FMOD_ERR_FORMAT},
        {"nothing.wav", FMOD_ERR_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::ClearSoundEvents();
        // A nonzero pointer beforehand proves the failing call writes nullptr.
        FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(0x1);
        EXPECT_EQ(m_system->createSound(Path(c.name).c_str(), FMOD_2D, nullptr, &sound), c.result);
        EXPECT_EQ(sound, nullptr);
        sound = reinterpret_cast<FMOD::Sound*>(0x1);
        // createStream must fail the same way, with the same code.
        EXPECT_EQ(m_system->createStream(Path(c.name).c_str(), FMOD_2D, nullptr, &sound), c.result);
        EXPECT_EQ(sound, nullptr);
        // Events were cleared before createSound, so the first event is its log line; rfind at
        // position 0 is a starts-with test, leaving the reason after the colon free.
        const std::vector<std::string> events = plat::SoundEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0].rfind("log createSound - " + Path(c.name) + ": ", 0), 0u) << events[0];
    }
}

// A mono IMA ADPCM file of `blocks` silent blocks of 1,024 bytes, 2,041 samples each: four bits a
// sample on disk, four bytes once decoded.
std::vector<unsigned char> SilentAdpcmWav(uint32_t blocks) {
    std::vector<unsigned char> bytes;
    // Writes the low `size` bytes of value, least significant first, as RIFF stores integers.
    const auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    const auto tag = [&](const char* name) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(name[i]));
    };
    const uint32_t data = blocks * 1024;
    tag("RIFF");
    // The RIFF size counts all that follows its own field: 4 for "WAVE", 28 for the fmt chunk (8 +
    // 20), 12 for fact (8 + 4), 8 for the data header, then the data.
    put(4 + 28 + 12 + 8 + data, 4);
    tag("WAVE");
    tag("fmt ");
    // 20 bytes: the 16 of a plain format block, then a 2-byte extra size and the 2-byte
    // samples-a-block field.
    put(20, 4);
    put(0x11, 2);          // IMA ADPCM
    put(1, 2);             // mono
    put(48000, 4);
    // Average bytes a second, rounded down: 48,000 × 1,024 / 2,041 = 24,082.
    put(48000 * 1024 / 2041, 4);
    put(1024, 2);          // block size
    put(4, 2);             // bits a sample
    // Size of the extra field that follows, which holds samples a block.
    put(2, 2);
    // 2,041 for a 1,024-byte mono block: one sample in the 4-byte header plus two for each of the
    // remaining 1,020 bytes.
    put(2041, 2);          // samples a block
    tag("fact");
    put(4, 4);
    // The fact chunk gives the total sample count, blocks × 2,041.
    put(blocks * 2041, 4);
    tag("data");
    put(data, 4);
    bytes.resize(bytes.size() + data, 0);  // each block: predictor 0, step 0, then zero steps
    return bytes;
}

TEST_F(SoundSystem, ASoundOver64MBDecodedFails) {
    // 8,300 blocks, 8.5 MB, decode to 17 million samples, 68 MB of 4-byte floats.
    const std::string path = Path("huge.wav");
    // 8,300 × 2,041 × 4 = 67,761,200 bytes decoded, past 64 MB (67,108,864), while its 8,499,200
    // data bytes stay under the 16 MB file limit tested below.
    ASSERT_TRUE(soundwriter::WriteBytes(path, SilentAdpcmWav(8300)));
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(m_system->createSound(path.c_str(), FMOD_2D, nullptr, &sound), FMOD_ERR_MEMORY);
    EXPECT_EQ(sound, nullptr);
    EXPECT_TRUE(Logged("log createSound - " + path + ": over 64 MB decoded"));
    // Fewer blocks are a sound.
    ASSERT_TRUE(soundwriter::WriteBytes(path, SilentAdpcmWav(8)));
    EXPECT_EQ(m_system->createSound(path.c_str(), FMOD_2D, nullptr, &sound), FMOD_OK);
    ASSERT_NE(sound, nullptr);
    sound->release();
}

// What is no sound file of ours is refused before it is read: a FIFO at once, whoever holds its
// other end, and a file over 16 MB (no sound of the game comes near) by its size alone.
TEST_F(SoundSystem, FifosAndFilesOver16MBAreRefusedUnread) {
    testsupport::HeldFifo fifo(Path("fifo.wav"));
    ASSERT_TRUE(fifo.Made());
    // Extending the 480-frame WAV to 1 GiB appends zeros without writing them, so only its size is
    // over 16 MB.
    std::filesystem::resize_file(Wav("sparse.wav", Constant(480, 0.5f)), 1ull << 30);
    std::vector<unsigned char> over = SilentAdpcmWav(8);
    // 16 MiB plus one byte, 16,777,217: just over the limit, with zeros after the ADPCM data.
    over.resize((16u << 20) + 1);
    ASSERT_TRUE(soundwriter::WriteBytes(Path("over.wav"), over));
    const struct {
        const char* name;
        FMOD_RESULT result;
        const char* why;
    } cases[] = {
        {"fifo.wav", FMOD_ERR_FILE_NOTFOUND, "not a regular file"},
        {"sparse.wav", FMOD_ERR_MEMORY, "file over 16 MB"},
        {"over.wav", FMOD_ERR_MEMORY, "file over 16 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool stream : {false, true}) {
            plat::ClearSoundEvents();
            FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(0x1);
            // The process's read count taken before and after shows each call read under 1 MiB, so
            // the file's content was not loaded.
            const unsigned long long before = testsupport::BytesReadByProcess();
            EXPECT_EQ(stream ? m_system->createStream(Path(c.name).c_str(), FMOD_2D, nullptr, &sound)
                             : m_system->createSound(Path(c.name).c_str(), FMOD_2D, nullptr, &sound),
                      c.result);
            EXPECT_LT(testsupport::BytesReadByProcess() - before, 1u << 20);
            EXPECT_EQ(sound, nullptr);
            const std::string call = stream ? "createStream" : "createSound";
            // Each refusal is logged under the name of the call made, with its reason.
            EXPECT_TRUE(Logged("log " + call + " - " + Path(c.name) + ": " + c.why));
        }
    }
    EXPECT_FALSE(fifo.Waited());
}

TEST_F(SoundSystem, NonFiniteValuesAreRefused) {
    // Loaded as 3D, so the 3D setters below apply to this channel.
    FMOD::Sound* sound = Load(Wav("half.wav", Constant(480, 0.5f)), FMOD_3D);
    FMOD::Channel* channel = Play(sound);
    const float nan = std::nanf("");
    const FMOD_VECTOR bad{nan, 0, 0};
    const FMOD_VECTOR good{0, 0, 0};
    EXPECT_EQ(channel->setVolume(nan), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(channel->setVolume(INFINITY), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(channel->set3DAttributes(&bad, &good), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(channel->set3DAttributes(&good, &bad), FMOD_ERR_INVALID_PARAM);
    // Listener 0's position, then velocity; forward and up are left null.
    EXPECT_EQ(m_system->set3DListenerAttributes(0, &bad, &good, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(m_system->set3DListenerAttributes(0, &good, &bad, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound->set3DMinMaxDistance(nan, 100.0f), FMOD_ERR_INVALID_PARAM);
    // After every refusal the mix is still 0.5 on both channels, so no refused value reached the
    // voice.
    EXPECT_EQ(Mix(4), Constant(4, 0.5f, 2)) << "nothing changed";
}

TEST_F(SoundSystem, ReleasingAPlayingSoundEndsItsChannelsFirst) {
    FMOD::Sound* sound = Load(Wav("loop.wav", Constant(480, 0.5f)));
    FMOD::Channel* channel = Play(sound);
    // Looping, so only the release can end it: 1,000 frames are over twice the 480-frame sound.
    channel->setMode(FMOD_LOOP_NORMAL);
    Mix(1000);
    ASSERT_EQ(sound->release(), FMOD_OK);
    bool playing = true;
    EXPECT_NE(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_FALSE(playing);
    // The freed voice mixes nothing.
    EXPECT_EQ(Mix(10), Constant(10, 0.0f, 2));
}

TEST_F(SoundSystem, EventsNameSoundsByFileStem) {
    FMOD::ChannelGroup* music = nullptr;
    ASSERT_EQ(m_system->createChannelGroup("mfx", &music), FMOD_OK);
    FMOD::Sound* sound = Load(Wav("sound_hud_scroll.wav", Constant(48, 0.5f)));
    // Started paused so the group and its volume are set before the first frame.
    FMOD::Channel* channel = Play(sound, true);
    channel->setChannelGroup(music);
    music->setVolume(0.0f);
    channel->setPaused(false);
    // 96 frames is twice the 48-frame sound, so its end event is logged too.
    Mix(96);
    // Events name the sound by file stem, without folder or extension.
    for (const char* line : {"createSound 1 sound_hud_scroll", "playSound 1 sound_hud_scroll paused -> channel 0:1",
                             "channel 0:1 group mfx", "group mfx volume 0", "channel 0:1 paused 0", "end 0:1 sound_hud_scroll"}) {
        EXPECT_TRUE(Logged(line)) << line;
    }
}

}  // namespace
