// The sound layer's decoders, chosen by content: WAV (RIFF/WAVE) through SDL, anything else
// through libmpg123 fed from memory. Decoders never read files: they are given the bytes.
#pragma once
#include <fmod.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct Decoded {
    int channels = 0;  // 1 or 2
    int rate = 0;
    uint64_t frames = 0;
    std::vector<float> samples;  // interleaved
};

bool IsWavFile(const unsigned char* bytes, size_t size);

// Decodes a whole file. On failure answers a code and says why in `why`; `out` is left empty.
FMOD_RESULT DecodeWhole(const unsigned char* bytes, size_t size, Decoded& out, std::string& why);

// An MP3 decoder over bytes the caller keeps alive and unchanged.
struct StreamDecoder;
struct StreamDecoderDelete {
    void operator()(StreamDecoder* decoder) const;
};
using StreamDecoderPtr = std::unique_ptr<StreamDecoder, StreamDecoderDelete>;

// Opens the bytes and checks that they give samples; channels and rate are the output's.
StreamDecoderPtr OpenStream(const unsigned char* bytes, size_t size, int& channels, int& rate, std::string& why);
// Back to the first frame (a loop starts again exactly as the first play did).
bool RewindStream(StreamDecoder& decoder);
// Up to `maxFrames` frames into `out`: the count, 0 at the end, -1 when the data turns bad.
long ReadStream(StreamDecoder& decoder, float* out, long maxFrames, std::string& why);

}  // namespace plat
