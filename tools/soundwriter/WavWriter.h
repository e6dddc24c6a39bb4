// WAV files as the sound layer reads them: PCM 8 or 16-bit or 32-bit float, mono or stereo, any
// rate. Samples are floats in [-1, 1], interleaved; out-of-range values are clamped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundwriter {

enum class WavFormat { Pcm8, Pcm16, Float32 };

// The bytes of a WAV file holding `samples` (frames x channels).
std::vector<unsigned char> WavBytes(const std::vector<float>& samples, int channels, int rate, WavFormat format);
bool WriteWav(const std::string& path, const std::vector<float>& samples, int channels, int rate, WavFormat format);
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// The 16-bit value a float becomes, and back: what the mixer reads from a 16-bit file.
int16_t Pcm16(float value);

}  // namespace soundwriter
