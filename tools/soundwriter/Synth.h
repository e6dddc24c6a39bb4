// A small seeded synthesiser for the game's sounds: oscillators, noise, envelopes, one-pole
// filters and a step sequencer. The same seed gives the same samples on every machine (integer
// noise, no library randomness, no fused multiply-add).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundwriter {

constexpr int kSynthRate = 48000;

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// A deterministic generator (xorshift), seeded from a name.
class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed != 0 ? seed : 0x9e3779b9u) {}
    uint32_t Next();
    float Uniform();  // [-1, 1)
    float Unit();     // [0, 1)

private:
    uint32_t m_state;
};
uint32_t SeedOf(const std::string& name);  // FNV-1a

// One voice of a sound: a wave swept from `startHz` to `endHz`, under an attack/decay/sustain/
// release envelope, through a low-pass (0: off) and a high-pass filter (0: off).
struct Voice {
    Wave wave = Wave::Sine;
    float startHz = 440.0f;
    float endHz = 440.0f;
    float level = 0.5f;
    float attack = 0.005f;   // seconds
    float decay = 0.1f;
    float sustain = 0.0f;    // level after decay, held until release
    float release = 0.05f;
    float lowPassHz = 0.0f;
    float highPassHz = 0.0f;
};

// Adds `voice` into `out` (mono) from frame `start` for `seconds` of hold before its release.
void Render(std::vector<float>& out, size_t start, float seconds, const Voice& voice, Noise& noise);

// The game's effect `name` of `family` (see GameSounds.h), 16-bit-ready mono at 48 kHz.
std::vector<float> MakeEffect(const std::string& family, const std::string& name);

// A music piece of `seconds` (a whole number of bars at its tempo), stereo interleaved at
// 48 kHz, looping cleanly: every note ends before the loop point.
std::vector<float> MakeMusic(const std::string& name, float seconds);

// The MP3 test fixture's source: 1.0 s of 440 Hz at amplitude 0.5, mono.
std::vector<float> MakeSine440();

}  // namespace soundwriter
