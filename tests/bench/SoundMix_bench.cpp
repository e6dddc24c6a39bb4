// The sound layer's mixer beside a naive per-sample float mixer (per frame and channel: the gains
// recomputed, the 16-bit sample converted, the loop index wrapped): 32 channels (28 looping 3D
// mono effects, 4 stereo 2D) for one second. And a 32 s music file decoded through a stream
// beside libmpg123 alone on the same bytes. Each pair's results are checked equal first.
#include <benchmark/benchmark.h>

#include <fmod.hpp>
#include <mpg123.h>
#include <plat/Test.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/soundwriter/WavWriter.h"

namespace {

// Used three ways: the rate the WAV files are written at, the only output rate libmpg123 is
// allowed, and the frame count NaiveMix is given for one second (48,000 stereo frames, 96,000
// floats).
constexpr int kRate = 48000;
// Sources 0 to 27 are mono and 3D; sources 28 to 31 are stereo and 2D, which makes the 32 channels
// the benchmark names.
constexpr int kEffects = 28;
constexpr int kStereo = 4;

// The naive mixer's copy of one channel: the same samples, volume and position that the fixture
// hands to the FMOD channel, so both mixers start from identical input.
struct Source {
    // With two channels, frame f is samples[2f] (left) and samples[2f + 1] (right).
    std::vector<int16_t> samples;  // interleaved
    int channels;
    // Chooses between gains from distance rolloff and pan, and plain volume on both sides.
    bool threeD;
    FMOD_VECTOR position;
    float volume;
};

// The naive peer: the same sums in the same order, everything recomputed per sample.
void NaiveMix(const std::vector<Source>& sources, std::vector<float>& out, int frames) {
    // Resized and zeroed to two floats per frame, so a vector reused across benchmark iterations
    // carries no earlier sums.
    out.assign(2 * static_cast<size_t>(frames), 0.0f);
    for (int i = 0; i < frames; ++i) {
        for (const Source& s : sources) {
            float gl = s.volume;
            float gr = s.volume;
            if (s.threeD) {
                // Distance from the origin, where the naive mixer puts the listener; the pan below
                // assumes forward +z and up +y.
                const float d = std::sqrt(s.position.x * s.position.x + s.position.y * s.position.y +
                                          s.position.z * s.position.z);
                // Clamped at 10000, the maximum distance each sound is given through
                // set3DMinMaxDistance.
                const float clamped = d < 10000.0f ? d : 10000.0f;
                // Full gain inside the minimum distance of 100, inverse rolloff beyond it: at
                // distance 300 the factor is 100 / (100 + 200) = 1/3.
                const float rolloff = clamped <= 100.0f ? 1.0f : 100.0f / (100.0f + 1.0f * (clamped - 100.0f));
                // forward (0, 0, 1) x up (0, 1, 0) = (-1, 0, 0)
                const float p = d > 0.0f ? (s.position.x * -1.0f + s.position.y * 0.0f + s.position.z * 0.0f) / d : 0.0f;
                // With pan p in [-1, 1], left is min(1, 1 - p) and right is min(1, 1 + p), floored
                // at 0 below; p = 0.5 gives left 0.5 and right 1, p = 0 gives 1 on both sides.
                const float left = 1.0f - p < 1.0f ? 1.0f - p : 1.0f;
                const float right = 1.0f + p < 1.0f ? 1.0f + p : 1.0f;
                const float g = s.volume * rolloff;
                gl = g * (left > 0.0f ? left : 0.0f);
                gr = g * (right > 0.0f ? right : 0.0f);
            }
            // The index wraps modulo the source's frame count, so each looping source restarts
            // within the second; lengths run from 4000 to 7100 frames, all shorter than 48,000.
            const size_t frameCount = s.samples.size() / s.channels;
            const size_t index = static_cast<size_t>(i) % frameCount;
            if (s.channels == 1) {
                // Dividing by 32768 maps -32768 exactly to -1.
                const float v = s.samples[index] / 32768.0f;
                out[2 * i] += v * gl;
                out[2 * i + 1] += v * gr;
            } else {
                out[2 * i] += (s.samples[2 * index] / 32768.0f) * gl;
                out[2 * i + 1] += (s.samples[2 * index + 1] / 32768.0f) * gr;
            }
        }
        // Clamping comes only after every source has been added, so partial sums may go past ±1.
        out[2 * i] = std::fmax(-1.0f, std::fmin(1.0f, out[2 * i]));
        out[2 * i + 1] = std::fmax(-1.0f, std::fmin(1.0f, out[2 * i + 1]));
    }
}

// Writes 32 noise sources as WAV files, loads and plays each as a looping FMOD channel on the null
// sink under the virtual clock, and keeps the same data in sources for NaiveMix.
struct MixFixture {
    MixFixture() {
        // The process id in the folder name keeps concurrent runs from sharing files.
        folder = std::filesystem::temp_directory_path() / ("woolrun_mix_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // Sink and clock are selected before the FMOD system is created; MixSecond advances time
        // only through this virtual clock.
        plat::SelectSoundSink("null");
        plat::UseVirtualClock(true);
        FMOD::System_Create(&system);
        system->init(64, FMOD_INIT_3D_RIGHTHANDED, nullptr);
        // A fixed seed for the linear congruential noise gives the same samples on every run.
        uint32_t noise = 7;
        for (int k = 0; k < kEffects + kStereo; ++k) {
            Source s;
            s.channels = k < kEffects ? 1 : 2;
            s.threeD = k < kEffects;
            // Each source is 100 frames longer than the one before, so their loop points fall at
            // different frames.
            const size_t frames = 4000 + 100 * static_cast<size_t>(k);
            std::vector<float> floats(frames * s.channels);
            for (float& f : floats) {
                noise = noise * 1664525u + 1013904223u;
                // noise >> 20 lies in 0..4095; minus 2048 and divided by 8192 this gives -0.25 up
                // to 2047/8192, just under 0.25.
                f = static_cast<float>(static_cast<int>(noise >> 20) - 2048) / 8192.0f;
            }
            // The naive mixer reads the int16 values that soundwriter::Pcm16 makes from the same
            // floats WriteWav is given with the Pcm16 format.
            for (float f : floats) {
                s.samples.push_back(soundwriter::Pcm16(f));
            }
            // x falls in [-150, 149] and z in [0, 399]; k = 5 gives (35, 0, 265). Stereo sources
            // get positions as well, but NaiveMix ignores them because threeD is false.
            s.position = {static_cast<float>(k * 37 % 300) - 150.0f, 0.0f, static_cast<float>(k * 53 % 400)};
            s.volume = 0.25f;
            const std::string path = (folder / ("s" + std::to_string(k) + ".wav")).string();
            soundwriter::WriteWav(path, floats, s.channels, kRate, soundwriter::WavFormat::Pcm16);
            FMOD::Sound* sound = nullptr;
            system->createSound(path.c_str(), (s.threeD ? FMOD_3D : FMOD_2D) | FMOD_HARDWARE, nullptr, &sound);
            sound->set3DMinMaxDistance(100.0f, 10000.0f);
            FMOD::Channel* channel = nullptr;
            // The channel starts paused, so its mode, volume and 3D attributes are set before it
            // plays, and unpaused afterwards.
            system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
            channel->setMode(FMOD_LOOP_NORMAL);
            channel->setVolume(s.volume);
            channel->set3DAttributes(&s.position, nullptr);
            channel->setPaused(false);
            sources.push_back(s);
        }
    }
    // The fixture is a function-local static, so this runs at exit: the system is released before
    // the sound layer is reset and the WAV folder removed.
    ~MixFixture() {
        system->release();
        plat::ResetSoundLayer();
        std::filesystem::remove_all(folder);
    }
    // One second through the layer's null sink.
    void MixSecond() {
        plat::AdvanceVirtualClock(1000000000);
        system->update();
    }
    std::filesystem::path folder;
    FMOD::System* system = nullptr;
    std::vector<Source> sources;
};

// Function-local statics: the fixture is built on the first call, and the lambda runs once right
// after it, so whichever of the two mix benchmarks runs first pays for setup and the comparison,
// outside its timed loop.
MixFixture& Mixing() {
    static MixFixture fixture;
    static bool checked = [] {
        // Capture is on only around this one second, so the timed MixSecond calls add nothing to
        // the captured buffer.
        plat::CaptureSound(true);
        fixture.MixSecond();
        plat::CaptureSound(false);
        std::vector<float> naive;
        NaiveMix(fixture.sources, naive, kRate);
        // Exact float equality with no tolerance, so NaiveMix has to add the same terms in the
        // same order as the mixer.
        const bool equal = plat::CapturedSound() == naive;
        if (!equal) {
            std::fprintf(stderr, "SoundMix_bench: the mixer and the naive mixer differ\n");
            std::abort();
        }
        return true;
    }();
    (void)checked;
    return fixture;
}

// Each iteration advances another second; the channels loop, so every second still mixes all 32 of
// them.
void BM_MixThirtyTwoChannelsOneSecond(benchmark::State& state) {
    MixFixture& fixture = Mixing();
    for (auto _ : state) {
        fixture.MixSecond();
    }
}
BENCHMARK(BM_MixThirtyTwoChannelsOneSecond)->Unit(benchmark::kMillisecond);

void BM_NaiveMixThirtyTwoChannelsOneSecond(benchmark::State& state) {
    MixFixture& fixture = Mixing();
    std::vector<float> out;
    for (auto _ : state) {
        NaiveMix(fixture.sources, out, kRate);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_NaiveMixThirtyTwoChannelsOneSecond)->Unit(benchmark::kMillisecond);

// --- a 32 s music file
const std::string kMusic = std::string(WOOLRUN_BUILD_DIR) + "/data/audio/musicfx/sound_ambience_farm.mp3";

// Feed mode: the whole file goes in with the first decode call, and later calls with no input
// drain output 8192 floats at a time until the decoder reports an error, needs more input, or is
// done.
std::vector<float> Libmpg123Decode(const std::vector<unsigned char>& bytes) {
    // Init, handle creation and deletion happen on every call, so the timed libmpg123 benchmark
    // includes them.
    mpg123_init();
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Clearing every allowed format first leaves the float32 formats at kRate from the next call
    // as the only accepted output.
    mpg123_format_none(handle);
    mpg123_format(handle, kRate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(handle);
    std::vector<float> out;
    std::vector<float> buffer(8192);
    size_t done = 0;
    int result = mpg123_decode(handle, bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(buffer.data()),
                               buffer.size() * sizeof(float), &done);
    for (;;) {
        // Output is appended before the result is tested, so the samples from the call that
        // returns NEED_MORE or DONE are kept too.
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(done / sizeof(float)));
        if (result == MPG123_ERR || result == MPG123_NEED_MORE || result == MPG123_DONE) {
            break;
        }
        result = mpg123_decode(handle, nullptr, 0, reinterpret_cast<unsigned char*>(buffer.data()),
                               buffer.size() * sizeof(float), &done);
    }
    mpg123_delete(handle);
    return out;
}

// Keeps the raw file bytes for libmpg123 and opens the same file as an FMOD stream, on the null
// sink and virtual clock as in the mix fixture.
struct StreamFixture {
    StreamFixture() {
        std::ifstream in(kMusic, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        plat::SelectSoundSink("null");
        plat::UseVirtualClock(true);
        FMOD::System_Create(&system);
        system->init(8, FMOD_INIT_3D_RIGHTHANDED, nullptr);
        system->createStream(kMusic.c_str(), FMOD_2D | FMOD_HARDWARE, nullptr, &stream);
    }
    // The whole piece, played once through the stream and mixed.
    void Play() {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel);
        // The clock moves 32 s in one step, the length the comparison expects: 32 * 48,000 * 2 =
        // 3,072,000 floats.
        plat::AdvanceVirtualClock(32000000000ull);
        system->update();
    }
    std::vector<unsigned char> bytes;
    FMOD::System* system = nullptr;
    FMOD::Sound* stream = nullptr;
};

StreamFixture& Streaming() {
    static StreamFixture fixture;
    static bool checked = [] {
        // The capture buffer is shared and never cleared here; if the mixer's comparison ran
        // first, its second is still at the front and is skipped.
        const size_t before = plat::CapturedSound().size();  // the mixer's check may have captured first
        plat::CaptureSound(true);
        fixture.Play();
        plat::CaptureSound(false);
        const std::vector<float> all = plat::CapturedSound();
        const std::vector<float> mixed(all.begin() + static_cast<long>(before), all.end());
        const std::vector<float> reference = Libmpg123Decode(fixture.bytes);
        // The stream is 2D at volume 1: the mix is the decode, clamped to [-1, 1].
        bool equal = reference.size() == 32u * kRate * 2 && mixed.size() >= reference.size();
        for (size_t i = 0; equal && i < reference.size(); ++i) {
            equal = mixed[i] == std::fmax(-1.0f, std::fmin(1.0f, reference[i]));
        }
        if (!equal) {
            // The diagnostic position is where the mix first departs from the unclamped decode.
            size_t at = 0;
            while (at < reference.size() && at < mixed.size() && mixed[at] == reference[at]) ++at;
            std::fprintf(stderr, "SoundMix_bench: the stream and libmpg123 differ (%zu and %zu samples, from %zu)\n",
                         mixed.size(), reference.size(), at);
            std::abort();
        }
        return true;
    }();
    (void)checked;
    return fixture;
}

void BM_StreamThirtyTwoSecondMusic(benchmark::State& state) {
    StreamFixture& fixture = Streaming();
    for (auto _ : state) {
        // Each iteration starts the stream again on a newly allocated channel and advances another
        // 32 s.
        fixture.Play();
    }
}
BENCHMARK(BM_StreamThirtyTwoSecondMusic)->Unit(benchmark::kMillisecond);

void BM_Libmpg123ThirtyTwoSecondMusic(benchmark::State& state) {
    StreamFixture& fixture = Streaming();
    for (auto _ : state) {
        std::vector<float> out = Libmpg123Decode(fixture.bytes);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Libmpg123ThirtyTwoSecondMusic)->Unit(benchmark::kMillisecond);

}  // namespace
