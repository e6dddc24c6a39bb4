// The built tree's sound effects (<build>/data/audio/soundfx/): each is 16-bit 48 kHz mono PCM,
// holds its recipe's samples (so its length and peak are the recipe's), and decodes through the
// sound layer as the game loads it.
#include "tools/soundwriter/GameSounds.h"
#include "tools/soundwriter/Synth.h"

#include <fmod.hpp>
#include <gtest/gtest.h>
#include <plat/Test.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The data folder under the build directory, which the build writes.
const std::filesystem::path kBuiltData = std::filesystem::path(WOOLRUN_BUILD_DIR) / "data";

// Reads `bytes` bytes little-endian from offset `at`, highest byte first: 0x80 0xBB 0x00 0x00
// gives 0xBB80, which is 48000. All the bytes must lie inside b.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

// Every field stays 0 until an fmt chunk is read.
struct Wav {
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;
};

// The fmt and data chunks of a RIFF WAVE file; false when they are not there whole.
bool ReadWav(const std::filesystem::path& path, Wav& wav) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        return false;
    }
    bool data = false;
    // Walks the chunks for as long as an 8-byte header fits.
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 4));
        const size_t size = Le(b, at + 4, 4);
        // A chunk whose declared size runs past the end fails the whole read.
        if (at + 8 + size > b.size()) return false;
        if (id == "fmt " && size >= 16) {
            wav.format = Le(b, at + 8, 2);
            wav.channels = Le(b, at + 10, 2);
            wav.rate = Le(b, at + 12, 4);
            // The bit depth is at offset 22, after the byte rate and the block alignment.
            wav.bits = Le(b, at + 22, 2);
        } else if (id == "data") {
            // Samples are signed 16-bit little-endian pairs; an odd last byte is ignored.
            for (size_t i = 0; i + 1 < size; i += 2) wav.samples.push_back(static_cast<int16_t>(Le(b, at + 8 + i, 2)));
            data = true;
        }
        // RIFF pads an odd-sized chunk with one byte.
        at += 8 + size + (size & 1);
    }
    // Succeeds only when a data chunk was found; a missing fmt chunk leaves zeros, which fail the
    // format checks.
    return data;
}

TEST(BuiltSounds, EveryEffectIsItsRecipeIn16Bit48KHzMonoAndDecodes) {
    plat::ResetSoundLayer();
    // The null sink lets FMOD initialise without an audio device.
    plat::SelectSoundSink("null");
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    for (const soundwriter::EffectName& effect : soundwriter::GameEffects()) {
        SCOPED_TRACE(effect.path);
        const std::filesystem::path path = kBuiltData / effect.path;
        Wav wav;
        ASSERT_TRUE(ReadWav(path, wav));
        EXPECT_EQ(wav.format, 1u);
        EXPECT_EQ(wav.channels, 1u);
        EXPECT_EQ(wav.rate, 48000u);
        EXPECT_EQ(wav.bits, 16u);
        const std::vector<float> recipe = soundwriter::MakeEffect(effect.family, effect.name);
        EXPECT_EQ(wav.samples.size(), recipe.size()) << "its length";
        float peak = 0.0f;
        for (float s : recipe) peak = std::max(peak, std::fabs(s));
        int stored = 0;
        for (int16_t s : wav.samples) stored = std::max(stored, std::abs(static_cast<int>(s)));
        // The stored peak is compared with the recipe's peak, clipped to 1, within 1.5 steps of 16
        // bits: a recipe peak of 0.5 expects about 16384.
        EXPECT_NEAR(stored / 32768.0f, std::min(peak, 1.0f), 1.5f / 32768.0f) << "its peak";
        EXPECT_GT(stored, 0) << "not silent";
        FMOD::Sound* sound = nullptr;
        // The file must also open through FMOD as the game opens it; each sound is released before
        // the next.
        EXPECT_EQ(system->createSound(path.string().c_str(), FMOD_2D | FMOD_LOOP_OFF, nullptr, &sound), FMOD_OK);
        if (sound != nullptr) sound->release();
    }
    system->release();
    plat::ResetSoundLayer();
}

}  // namespace
