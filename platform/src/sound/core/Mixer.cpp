// The mixer: 48 kHz float stereo. Each voice is resampled linearly from a 32.32 fixed-point
// cursor; 3D voices are mixed as mono, rolled off and panned; the sum is clamped to [-1, 1].
// Changes made between calls apply from the next mixed frame, without ramps.
#include "sound/core/SoundCore.h"

#include <cmath>
#include <cstring>

namespace plat {

namespace {

constexpr uint64_t kOne = 1ull << 32;
constexpr float kFraction = 1.0f / 4294967296.0f;
constexpr long kStreamChunk = 4096;

struct Gains {
    float left;
    float right;
    bool mono;  // 3D: the source's channels are averaged first
};

Gains VoiceGains(const SystemCore& system, const Voice& v) {
    const SoundCore& snd = *v.sound;
    const float gain = v.volume * (v.group != nullptr ? v.group->volume : 1.0f);
    if ((snd.mode & FMOD_3D) == 0 || (snd.mode & FMOD_2D) != 0) {
        return {gain, gain, false};
    }
    const float dx = v.position.x - system.listener.x;
    const float dy = v.position.y - system.listener.y;
    const float dz = v.position.z - system.listener.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Inverse roll-off between the minimum and maximum distance, constant beyond.
    const float minD = snd.minDistance;
    const float clamped = d < snd.maxDistance ? d : snd.maxDistance;
    const float rolloff = clamped <= minD ? 1.0f : minD / (minD + system.rolloffScale * (clamped - minD));
    // p = direction . (forward x up): with the game's listener, -1 is +X, which is its left.
    float p = 0.0f;
    if (d > 0.0f) {
        const FMOD_VECTOR& f = system.forward;
        const FMOD_VECTOR& u = system.up;
        const float rx = f.y * u.z - f.z * u.y;
        const float ry = f.z * u.x - f.x * u.z;
        const float rz = f.x * u.y - f.y * u.x;
        p = (dx * rx + dy * ry + dz * rz) / d;
    }
    const float left = 1.0f - p < 1.0f ? 1.0f - p : 1.0f;
    const float right = 1.0f + p < 1.0f ? 1.0f + p : 1.0f;
    const float g = gain * rolloff;
    return {g * (left > 0.0f ? left : 0.0f), g * (right > 0.0f ? right : 0.0f), true};
}

// Source frame `index` of a sound as left and right (3D: both the mono mix).
inline void Frame(const float* samples, int channels, uint64_t index, bool mono, float& l, float& r) {
    if (channels == 1) {
        l = r = samples[index];
    } else if (mono) {
        l = r = (samples[2 * index] + samples[2 * index + 1]) * 0.5f;
    } else {
        l = samples[2 * index];
        r = samples[2 * index + 1];
    }
}

// Mixes a decoded sound; false when the voice has played its last frame.
bool MixSamples(const Gains& g, Voice& v, const float* samples, int channels, uint64_t frames, uint64_t step,
                bool held, float* out, int count) {
    const uint64_t end = frames << 32;
    for (int i = 0; i < count;) {
        const uint64_t index = v.cursor >> 32;
        if (index >= frames) {
            if (!v.loop) {
                return held;
            }
            v.cursor %= end;
            continue;
        }
        if (step == kOne && (v.cursor & 0xffffffffu) == 0) {
            // The common case: no resampling, a straight run up to the end of the data.
            uint64_t run = frames - index;
            if (run > static_cast<uint64_t>(count - i)) {
                run = static_cast<uint64_t>(count - i);
            }
            float* o = out + 2 * i;
            if (channels == 1) {
                const float* s = samples + index;
                for (uint64_t k = 0; k < run; ++k) {
                    o[2 * k] += s[k] * g.left;
                    o[2 * k + 1] += s[k] * g.right;
                }
            } else {
                const float* s = samples + 2 * index;
                for (uint64_t k = 0; k < run; ++k) {
                    float l;
                    float r;
                    Frame(s, 2, k, g.mono, l, r);
                    o[2 * k] += l * g.left;
                    o[2 * k + 1] += r * g.right;
                }
            }
            i += static_cast<int>(run);
            v.cursor += run << 32;
        } else {
            const uint64_t next = index + 1 < frames ? index + 1 : (v.loop ? 0 : index);
            float l0;
            float r0;
            float l1;
            float r1;
            Frame(samples, channels, index, g.mono, l0, r0);
            Frame(samples, channels, next, g.mono, l1, r1);
            const float t = static_cast<float>(static_cast<uint32_t>(v.cursor)) * kFraction;
            out[2 * i] += (l0 + (l1 - l0) * t) * g.left;
            out[2 * i + 1] += (r0 + (r1 - r0) * t) * g.right;
            ++i;
            v.cursor += step;
        }
        if (v.loop && v.cursor >= end) {
            v.cursor %= end;
        }
    }
    return held || v.loop || (v.cursor >> 32) < frames;
}

// Makes sure a stream's window holds source frames up to `last`; false when the data turned bad.
bool FillWindow(SoundCore& snd, Voice& v, uint64_t last, std::string& why) {
    const uint64_t channels = static_cast<uint64_t>(snd.channels);
    while (snd.window.size() / channels <= last && !snd.streamDone) {
        // Drop what the cursor has passed, so the window stays small however long the loop.
        const uint64_t passed = (v.cursor >> 32) > 0 ? (v.cursor >> 32) : 0;
        if (passed > 0 && passed <= snd.window.size() / channels) {
            snd.window.erase(snd.window.begin(), snd.window.begin() + static_cast<long>(passed * channels));
            v.cursor -= passed << 32;
            last -= passed;
        }
        const size_t old = snd.window.size();
        snd.window.resize(old + kStreamChunk * channels);
        long got = ReadStream(*snd.decoder, snd.window.data() + old, kStreamChunk, why);
        if (got == 0 && v.loop) {
            if (!RewindStream(*snd.decoder)) {
                why = "the stream did not start again";
                got = -1;
            } else {
                got = ReadStream(*snd.decoder, snd.window.data() + old, kStreamChunk, why);
            }
        }
        if (got < 0) {
            snd.window.resize(old);
            return false;
        }
        snd.window.resize(old + static_cast<size_t>(got) * channels);
        if (got == 0) {
            snd.streamDone = true;
        }
    }
    return true;
}

// Mixes a stream frame by frame from its window; false when it has ended.
bool MixStream(const Gains& g, Voice& v, float* out, int count, int slot) {
    SoundCore& snd = *v.sound;
    const uint64_t step = (static_cast<uint64_t>(snd.rate) << 32) / kMixRate;
    std::string why;
    for (int i = 0; i < count; ++i) {
        if (!FillWindow(snd, v, (v.cursor >> 32) + 1, why)) {
            LogSound("stream", snd.stem + " (channel " + std::to_string(slot) + "): " + why);
            return false;
        }
        const uint64_t frames = snd.window.size() / static_cast<uint64_t>(snd.channels);
        if ((v.cursor >> 32) >= frames) {
            return false;  // the end, not looping
        }
        // The window ends past the cursor's next frame unless the stream has ended, so the last
        // frame holds.
        const bool wasLoop = v.loop;
        v.loop = false;
        MixSamples(g, v, snd.window.data(), snd.channels, frames, step, true, out + 2 * i, 1);
        v.loop = wasLoop;
    }
    return true;
}

}  // namespace

void MixSystem(SystemCore& system, float* out, int frames) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    for (size_t slot = 0; slot < system.voices.size(); ++slot) {
        Voice& v = system.voices[slot];
        if (!v.active || v.paused || v.sound == nullptr) {
            continue;
        }
        const Gains g = VoiceGains(system, v);
        const SoundCore& snd = *v.sound;
        bool playing;
        if (snd.stream) {
            playing = MixStream(g, v, out, frames, static_cast<int>(slot));
        } else {
            const uint64_t step = (static_cast<uint64_t>(snd.rate) << 32) / kMixRate;
            playing = MixSamples(g, v, snd.samples.data(), snd.channels, snd.frames, step, false, out, frames);
        }
        if (!playing) {
            EndVoice(system, static_cast<int>(slot));
        }
    }
    for (int i = 0; i < 2 * frames; ++i) {
        out[i] = out[i] > 1.0f ? 1.0f : (out[i] < -1.0f ? -1.0f : out[i]);
    }
}

}  // namespace plat
