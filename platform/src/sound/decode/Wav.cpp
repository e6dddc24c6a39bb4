// WAV through SDL's reader, from memory; every sample becomes a float in [-1, 1].
#include "sound/core/SoundCore.h"
#include "sound/decode/Decode.h"

#include <SDL.h>

#include <cstring>

namespace plat {

// Checks only the 12-byte RIFF header: "RIFF" at offset 0 and "WAVE" at offset 8. The RIFF size
// field between them is not examined.
bool IsWavFile(const unsigned char* bytes, size_t size) {
    return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

namespace {

// Reads an unsigned little-endian 32-bit value.
uint32_t Read32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// SDL sizes its buffers by the stored chunk lengths: every chunk must lie within the file, and
// the format and data chunks must be there, before SDL sees it.
bool ChunksFit(const unsigned char* bytes, size_t size, std::string& why) {
    bool format = false;
    bool data = false;
    // Chunks start after the 12-byte RIFF header. Each has a 4-byte id and a 4-byte length.
    // Trailing bytes too few to form a chunk header are ignored by the loop condition.
    size_t at = 12;
    while (at + 8 <= size) {
        const uint64_t length = Read32(bytes + at + 4);
        // The check is written as a subtraction so it cannot overflow. The loop guarantees that
        // `at + 8` is at most `size`.
        if (length > size - at - 8) {
            why = "a chunk runs past the end of the file";
            return false;
        }
        format = format || std::memcmp(bytes + at, "fmt ", 4) == 0;
        data = data || std::memcmp(bytes + at, "data", 4) == 0;
        // An odd-length chunk is followed by one pad byte. For example, a chunk of length 5 at
        // offset 12 puts the next chunk at 12 + 8 + 5 + 1 = 26.
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    if (!format || !data) {
        why = "no format or no data chunk";
        return false;
    }
    return true;
}

FMOD_RESULT DecodeWav(const unsigned char* bytes, size_t size, Decoded& out, std::string& why) {
    if (!ChunksFit(bytes, size, why)) {
        return FMOD_ERR_FORMAT;
    }
    // The cast to int holds because DecodeWhole rejects sizes over 0x7fffffff.
    SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (source == nullptr) {
        why = "unreadable";
        return FMOD_ERR_FORMAT;
    }
    SDL_AudioSpec spec;
    Uint8* raw = nullptr;
    Uint32 length = 0;
    // The argument 1 hands `source` to SDL, which closes it whether or not the load succeeds.
    if (SDL_LoadWAV_RW(source, 1, &spec, &raw, &length) == nullptr) {
        why = std::string("not a WAV file we read: ") + SDL_GetError();
        return FMOD_ERR_FORMAT;
    }
    // For example, a 16-bit format gives 2 bytes per sample.
    const int bytesPerSample = SDL_AUDIO_BITSIZE(spec.format) / 8;
    FMOD_RESULT result = FMOD_OK;
    if (spec.channels < 1 || spec.channels > 2 || spec.freq <= 0 || bytesPerSample <= 0) {
        why = "only mono or stereo at a positive rate";
        result = FMOD_ERR_FORMAT;
    } else {
        // A partial trailing sample or frame is dropped. For example, 10 bytes of 16-bit stereo
        // give 5 samples and therefore 2 frames.
        const uint64_t count = length / static_cast<uint64_t>(bytesPerSample);
        const uint64_t frames = count / static_cast<uint64_t>(spec.channels);
        if (frames == 0) {
            why = "no samples";  // a looped empty sound would never advance
            result = FMOD_ERR_FORMAT;
        } else if (frames * spec.channels * sizeof(float) > kMaxDecodedBytes) {
            why = "over 64 MB decoded";
            result = FMOD_ERR_MEMORY;
        } else {
            out.channels = spec.channels;
            out.rate = spec.freq;
            out.frames = frames;
            // `out` is filled before conversion, so a format found unusable mid-loop is cleared
            // afterwards.
            out.samples.resize(frames * spec.channels);
            for (uint64_t i = 0; i < out.samples.size(); ++i) {
                const Uint8* p = raw + i * bytesPerSample;
                float v = 0.0f;
                switch (spec.format) {
                // Unsigned 8-bit is centred on 128. A byte of 0 maps to -1 and 255 maps to about
                // 0.992.
                case AUDIO_U8: v = (static_cast<int>(p[0]) - 128) / 128.0f; break;
                case AUDIO_S8: v = static_cast<int8_t>(p[0]) / 128.0f; break;
                case AUDIO_S16LSB: v = static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0f; break;
                case AUDIO_S16MSB: v = static_cast<int16_t>((p[0] << 8) | p[1]) / 32768.0f; break;
                case AUDIO_S32LSB: {
                    int32_t s;
                    std::memcpy(&s, p, 4);
                    // The division is done in double, so INT32_MIN maps to exactly -1.
                    v = static_cast<float>(s / 2147483648.0);
                    break;
                }
                case AUDIO_F32LSB: std::memcpy(&v, p, 4); break;
                // Any format not listed marks the result as failed. Every sample then stores 0,
                // and `out` is cleared after the loop.
                default: result = FMOD_ERR_FORMAT; why = "sample format"; break;
                }
                // A float file may hold anything: keep the mixer's sums finite.
                out.samples[i] = v != v ? 0.0f : (v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v));
            }
            if (result != FMOD_OK) {
                out = Decoded();
            }
        }
    }
    // Runs on every path after a successful load, so SDL's buffer is always released.
    SDL_FreeWAV(raw);
    return result;
}

}  // namespace

FMOD_RESULT DecodeWhole(const unsigned char* bytes, size_t size, Decoded& out, std::string& why) {
    // `out` is cleared first, so each failure below leaves it empty.
    out = Decoded();
    // This limit also keeps `size` within the int that SDL_RWFromConstMem takes.
    if (size > 0x7fffffff) {
        why = "file too large";
        return FMOD_ERR_MEMORY;
    }
    // Anything without the RIFF/WAVE header, including an empty file, goes to the MP3 path.
    if (IsWavFile(bytes, size)) {
        return DecodeWav(bytes, size, out, why);
    }
    int channels = 0;
    int rate = 0;
    StreamDecoderPtr decoder = OpenStream(bytes, size, channels, rate, why);
    if (decoder == nullptr) {
        return FMOD_ERR_FORMAT;
    }
    out.channels = channels;
    out.rate = rate;
    std::vector<float> chunk(4096 * static_cast<size_t>(channels));
    for (;;) {
        const long got = ReadStream(*decoder, chunk.data(), 4096, why);
        if (got < 0) {
            out = Decoded();
            return FMOD_ERR_FORMAT;
        }
        if (got == 0) {
            break;
        }
        // The limit is checked before appending, so the stored samples never pass
        // kMaxDecodedBytes.
        if ((out.samples.size() + got * channels) * sizeof(float) > kMaxDecodedBytes) {
            out = Decoded();
            why = "over 64 MB decoded";
            return FMOD_ERR_MEMORY;
        }
        out.samples.insert(out.samples.end(), chunk.begin(), chunk.begin() + got * channels);
    }
    out.frames = out.samples.size() / channels;
    // Ensures a sound with no frames is never returned, since a looped empty sound would never
    // advance.
    if (out.frames == 0) {
        out = Decoded();
        why = "no samples";
        return FMOD_ERR_FORMAT;
    }
    return FMOD_OK;
}

}  // namespace plat
