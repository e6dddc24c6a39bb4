/*
 * Builds a RIFF WAVE file in memory (a 44-byte header, then the sample data, then a pad byte when
 * the data length is odd) and saves it with SaveBytes. samples holds interleaved frames, so its
 * size must be frames times channels.
 */
#include "tools/soundwriter/WavWriter.h"

#include <cmath>
#include <cstring>

#include "tools/levelwriter/ChunkedFile.h"

namespace soundwriter {

namespace {

// Writes little-endian, low byte first, as RIFF requires.
void Put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// v != v is true only for NaN, which becomes 0.
float Clamp(float v) { return v != v ? 0.0f : (v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v)); }

}  // namespace

int16_t Pcm16(float value) {
    // Scaling by 32768 maps -1 to -32768. +1 gives 32768, which is clipped to 32767.
    const long v = std::lround(Clamp(value) * 32768.0f);
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

std::vector<unsigned char> WavBytes(const std::vector<float>& samples, int channels, int rate, WavFormat format) {
    const uint32_t bytesPerSample = format == WavFormat::Pcm8 ? 1 : (format == WavFormat::Pcm16 ? 2 : 4);
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * bytesPerSample;
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes + 1);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts the bytes after it: 36 header bytes, the data, and the pad byte.
    Put32(out, 36 + dataBytes + (dataBytes & 1));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    // The format tag is 3 for IEEE float and 1 for integer PCM.
    Put16(out, format == WavFormat::Float32 ? 3 : 1);
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, static_cast<uint32_t>(rate));
    // The byte rate is rate times bytes per frame, for example 48000 * 2 * 2 = 192000 for 16-bit
    // stereo.
    Put32(out, static_cast<uint32_t>(rate) * channels * bytesPerSample);
    Put16(out, channels * bytesPerSample);
    Put16(out, bytesPerSample * 8);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (float s : samples) {
        switch (format) {
        case WavFormat::Pcm8:
            // 8-bit PCM is unsigned with an offset of 128: -1 becomes 1, 0 becomes 128 and +1
            // becomes 255.
            out.push_back(static_cast<unsigned char>(std::lround(Clamp(s) * 127.0f) + 128));
            break;
        case WavFormat::Pcm16:
            Put16(out, static_cast<uint16_t>(Pcm16(s)));
            break;
        case WavFormat::Float32: {
            const float v = Clamp(s);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            Put32(out, bits);
            break;
        }
        }
    }
    // Only 8-bit data with an odd sample count can have an odd length.
    if (dataBytes & 1) {
        out.push_back(0);  // chunks are padded to even sizes
    }
    return out;
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    // No error string is passed, so callers learn only success or failure.
    return levelwriter::SaveBytes(path, bytes, nullptr);
}

bool WriteWav(const std::string& path, const std::vector<float>& samples, int channels, int rate, WavFormat format) {
    return WriteBytes(path, WavBytes(samples, channels, rate, format));
}

}  // namespace soundwriter
