/*
 * A deterministic synthesiser. Render mixes one Voice into a mono buffer: an oscillator whose
 * frequency sweeps over the note, a one-pole low-pass, an optional high-pass, and the envelope.
 * MakeEffect picks voices from words found in the effect name, MakeMusic sequences notes on a
 * seeded pentatonic pattern into stereo, and MakeSine440 makes a fixed tone. Every random choice
 * comes from a Noise seeded by SeedOf, so the order in which calls draw from it is part of the
 * output.
 */
#include "tools/soundwriter/Synth.h"

#include <cmath>

namespace soundwriter {

namespace {

constexpr float kTwoPi = 6.28318530718f;

// phase is in [0, 1). For Triangle the value is -1 at 0, 0 at 0.25, +1 at 0.5 and 0 again at 0.75.
// Noise ignores phase and draws one value per frame.
float Oscillate(Wave wave, float phase, Noise& noise) {
    switch (wave) {
    case Wave::Sine: return std::sin(kTwoPi * phase);
    case Wave::Square: return phase < 0.5f ? 1.0f : -1.0f;
    case Wave::Saw: return 2.0f * phase - 1.0f;
    case Wave::Triangle: return phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
    case Wave::Noise: return noise.Uniform();
    }
    return 0.0f;
}

// The level ramps linearly up to 1 over attack, then linearly down to sustain over decay. From
// hold on, it fades the level it had reached to 0 over release. For example, with attack 0.01,
// decay 0.2 and sustain 0.7, at t = 0.11 the level is 1 - 0.3 * 0.5 = 0.85.
float Envelope(const Voice& v, float t, float hold) {
    if (t < v.attack) {
        return t / v.attack;
    }
    float level;
    if (t < v.attack + v.decay) {
        level = 1.0f + (v.sustain - 1.0f) * ((t - v.attack) / v.decay);
    } else {
        level = v.sustain;
    }
    if (t >= hold) {
        const float r = (t - hold) / v.release;
        level = r >= 1.0f ? 0.0f : level * (1.0f - r);
    }
    return level;
}

bool Has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

}  // namespace

// Xorshift32 with shifts 13, 17 and 5. A non-zero state never becomes zero, and the constructor
// replaces a zero seed.
uint32_t Noise::Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

// The top 24 bits divided by 2^24 are exactly representable as a float, so the result stays in [0,
// 1).
float Noise::Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
float Noise::Uniform() { return Unit() * 2.0f - 1.0f; }

// 32-bit FNV-1a: xor in each byte, then multiply by the FNV prime, wrapping modulo 2^32.
uint32_t SeedOf(const std::string& name) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

// frames counts the hold plus the release, truncated: 0.04 s + 0.02 s gives 2880 frames. The
// buffer only grows, and samples are added to what is already there, so voices rendered at the
// same start mix together.
void Render(std::vector<float>& out, size_t start, float seconds, const Voice& voice, Noise& noise) {
    const float total = seconds + voice.release;
    const size_t frames = static_cast<size_t>(total * kSynthRate);
    if (out.size() < start + frames) {
        out.resize(start + frames, 0.0f);
    }
    // One-pole filters: coefficients from the cut-off.
    const float lowA = voice.lowPassHz > 0.0f ? 1.0f - std::exp(-kTwoPi * voice.lowPassHz / kSynthRate) : 1.0f;
    // This is the decay factor of the high-pass. It is used only when highPassHz > 0.
    const float highA = voice.highPassHz > 0.0f ? std::exp(-kTwoPi * voice.highPassHz / kSynthRate) : 0.0f;
    float phase = 0.0f;
    float low = 0.0f;
    float highIn = 0.0f;
    float highOut = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSynthRate;
        // The frequency sweep runs over the whole note including its release, so endHz is reached
        // at the last frame.
        const float along = total > 0.0f ? t / total : 0.0f;
        const float hz = voice.startHz + (voice.endHz - voice.startHz) * along;
        float s = Oscillate(voice.wave, phase, noise);
        phase += hz / kSynthRate;
        // Subtracting the floor keeps phase in [0, 1) for Oscillate.
        phase -= std::floor(phase);
        low += lowA * (s - low);
        s = low;
        if (voice.highPassHz > 0.0f) {
            // y = a * (y_prev + x - x_prev): a one-pole high-pass driven by the low-passed signal.
            highOut = highA * (highOut + s - highIn);
            highIn = s;
            s = highOut;
        }
        // seconds is the hold point passed to Envelope, so the release fills the extra
        // release-long tail.
        out[start + i] += s * voice.level * Envelope(voice, t, seconds);
    }
}

// The seed depends only on family and name. The same enemy kind and name in different themes, such
// as the faller's walk, therefore comes out identical.
std::vector<float> MakeEffect(const std::string& family, const std::string& name) {
    Noise noise(SeedOf(family + "/" + name));
    std::vector<float> out;
    // The first Unit draw gives a pitch factor in [0.8, 1.2).
    const float pitch = 0.8f + 0.4f * noise.Unit();  // each name its own colour
    Voice v;
    // The first matching word wins. "sound_dez_explosion_death" takes this branch,
    // "sound_sheep_death_fall" takes the "fall" branch, and "sound_ability_hay_lay" takes the
    // "hay" branch rather than "lay".
    if (Has(name, "explosion")) {
        // The fields are in Voice order: wave, startHz, endHz, level, attack, decay, sustain,
        // release, lowPassHz, highPassHz. The frequencies do not matter for noise.
        v = {Wave::Noise, 0, 0, 0.8f, 0.002f, 0.6f, 0.0f, 0.3f, 900.0f * pitch, 0};
        Render(out, 0, 0.6f, v, noise);
        // A sine falls from 90·pitch to 35 Hz, mixed in from frame 0 under the noise burst.
        Voice boom = {Wave::Sine, 90.0f * pitch, 35.0f, 0.6f, 0.002f, 0.5f, 0.0f, 0.2f, 0, 0};
        Render(out, 0, 0.5f, boom, noise);
    } else if (Has(name, "walk") || Has(name, "step") || Has(name, "climb")) {
        for (int k = 0; k < 2; ++k) {
            v = {Wave::Noise, 0, 0, 0.45f, 0.001f, 0.04f, 0.0f, 0.02f, 1800.0f * pitch, 200.0f};
            // The two footfalls start 0.18 s apart, at frames 0 and 8640.
            Render(out, static_cast<size_t>(k * 0.18f * kSynthRate), 0.04f, v, noise);
        }
    } else if (Has(name, "fall")) {
        v = {Wave::Triangle, 900.0f * pitch, 200.0f * pitch, 0.4f, 0.01f, 0.2f, 0.7f, 0.1f, 0, 0};
        // Names containing "long" hold for 1.2 s, others for 0.6 s.
        Render(out, 0, Has(name, "long") ? 1.2f : 0.6f, v, noise);
    } else if (Has(name, "land") || Has(name, "death") || Has(name, "hay")) {
        v = {Wave::Sine, 160.0f * pitch, 60.0f, 0.6f, 0.002f, 0.2f, 0.0f, 0.1f, 0, 0};
        Render(out, 0, 0.2f, v, noise);
        Voice thud = {Wave::Noise, 0, 0, 0.35f, 0.001f, 0.12f, 0.0f, 0.05f, 700.0f, 0};
        Render(out, 0, 0.1f, thud, noise);
    } else if (Has(name, "build") || Has(name, "dig") || Has(name, "lay") || Has(name, "place")) {
        for (int k = 0; k < 3; ++k) {
            v = {Wave::Square, 320.0f * pitch, 260.0f * pitch, 0.25f, 0.001f, 0.05f, 0.0f, 0.03f, 2500.0f, 0};
            // Three clicks start at frames 0, 7200 and 14400.
            Render(out, static_cast<size_t>(k * 0.15f * kSynthRate), 0.05f, v, noise);
        }
    } else if (Has(name, "time") || Has(name, "ui_") || Has(name, "hud_")) {
        v = {Wave::Square, 1200.0f * pitch, 1200.0f * pitch, 0.2f, 0.001f, 0.05f, 0.0f, 0.02f, 5000.0f, 0};
        Render(out, 0, 0.04f, v, noise);
        // A second, higher beep starts at 0.08 s, frame 3840, after the first has released.
        if (Has(name, "chaching") || Has(name, "select")) {
            v.startHz = v.endHz = 1800.0f * pitch;
            Render(out, static_cast<size_t>(0.08f * kSynthRate), 0.08f, v, noise);
        }
    } else if (Has(name, "water")) {
        v = {Wave::Noise, 0, 0, 0.5f, 0.01f, 0.4f, 0.0f, 0.2f, 1200.0f, 300.0f};
        Render(out, 0, 0.4f, v, noise);
    } else {
        // Launches, gates, goals, pens, platforms, the out-of-time call: a rising or falling sweep.
        const bool up = noise.Unit() < 0.5f;
        v = {Wave::Saw, (up ? 300.0f : 700.0f) * pitch, (up ? 700.0f : 300.0f) * pitch, 0.3f, 0.01f, 0.3f, 0.3f,
             0.15f, 3000.0f, 0};
        Render(out, 0, 0.35f, v, noise);
    }
    for (float& s : out) {
        // Mixed voices can sum past 1, so the result is clipped to ±0.99.
        s = s > 0.99f ? 0.99f : (s < -0.99f ? -0.99f : s);
    }
    return out;
}

// One step is an eighth note: 0.25 s at 120 bpm, 1/3 s at 90. For example, 8 s at 120 bpm rounds
// to 32 steps.
std::vector<float> MakeMusic(const std::string& name, float seconds) {
    Noise noise(SeedOf("music/" + name));
    const bool ambience = Has(name, "ambience");
    const float bpm = ambience ? 90.0f : 120.0f;
    const float step = 60.0f / bpm / 2.0f;  // eighth notes
    const size_t steps = static_cast<size_t>(seconds / step + 0.5f);
    const size_t frames = static_cast<size_t>(seconds * kSynthRate);
    // A minor pentatonic over a root chosen by the name.
    const int scale[] = {0, 3, 5, 7, 10, 12, 15};
    // The root is 110 Hz raised by 0 to 6 semitones.
    const float root = 110.0f * std::pow(2.0f, static_cast<float>(noise.Next() % 7) / 12.0f);
    std::vector<int> pattern(16);
    for (int& n : pattern) {
        n = static_cast<int>(noise.Next() % 7);
    }
    std::vector<float> left(frames, 0.0f);
    std::vector<float> right(frames, 0.0f);
    // One scratch buffer is reused for each step. It is rendered from frame 0 and added into left
    // and right at offset at.
    std::vector<float> voice;
    for (size_t k = 0; k < steps; ++k) {
        const size_t at = static_cast<size_t>(k * step * kSynthRate);
        const float hz = root * std::pow(2.0f, static_cast<float>(scale[pattern[k % 16]]) / 12.0f);
        voice.clear();
        // Bass every quarter, a lead note on most eighths, a pad chord per bar (ambiences: slower).
        if (k % 2 == 0) {
            Voice bass = {Wave::Triangle, hz / 2, hz / 2, 0.25f, 0.005f, 0.2f, 0.3f, 0.05f, 800.0f, 0};
            // The bass plays one octave below the step's note and holds for 1.5 steps.
            Render(voice, 0, step * 1.5f, bass, noise);
        }
        // Ambiences skip this Unit draw, so their later random values differ from what the same
        // seed would give a song.
        if (!ambience && noise.Unit() < 0.7f) {
            Voice lead = {Wave::Square, hz * 2, hz * 2, 0.08f, 0.005f, 0.1f, 0.2f, 0.05f, 3000.0f, 0};
            Render(voice, 0, step * 0.8f, lead, noise);
        }
        if (k % 16 == 0) {
            // A pad starts every 16 steps and holds for 14 steps plus a 0.8 s release, so it
            // overlaps the following notes.
            Voice pad = {Wave::Saw, hz, hz, ambience ? 0.12f : 0.06f, 0.4f, 1.0f, 0.6f, 0.8f, 1200.0f, 0};
            Render(voice, 0, step * 14.0f, pad, noise);
        }
        // pan is in [0.2, 0.8). It weights the right channel, and 1 - pan weights the left.
        const float pan = 0.5f + 0.3f * noise.Uniform();
        // Notes end before the loop point: what would cross it is faded within the piece.
        for (size_t i = 0; i < voice.size() && at + i < frames; ++i) {
            const size_t left_ = frames - (at + i);
            // The last 2400 frames (0.05 s) ramp to silence. A sample 1200 frames before the end
            // is scaled by 0.5, and anything past frames is dropped.
            const float fade = left_ < 2400 ? static_cast<float>(left_) / 2400.0f : 1.0f;
            left[at + i] += voice[i] * (1.0f - pan) * fade;
            right[at + i] += voice[i] * pan * fade;
        }
    }
    // Output is interleaved: left at even indices, right at odd.
    std::vector<float> out(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        // Ambient hiss under the ambiences.
        const float air = ambience ? 0.01f * noise.Uniform() : 0.0f;
        out[2 * i] = std::fmax(-0.95f, std::fmin(0.95f, left[i] + air));
        out[2 * i + 1] = std::fmax(-0.95f, std::fmin(0.95f, right[i] + air));
    }
    return out;
}

std::vector<float> MakeSine440() {
    // kSynthRate samples is one second, computed in double before narrowing to float.
    std::vector<float> out(kSynthRate);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * 440.0 * static_cast<double>(i) /
                                                    kSynthRate));
    }
    return out;
}

}  // namespace soundwriter
