// Reading a 16 MiB chunked memory stream (chunk headers and bulk bodies) beside a plain
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/core/RwStream.h"
#include "tests/support/StartedEngine.h"

namespace {

// 16 MiB, 16,777,216 bytes, is an upper bound; MakeChunks stops at the last whole chunk that fits.
constexpr RwUInt32 kTotal = 16u << 20;
constexpr RwUInt32 kBody = 64u << 10;  // bulk bodies, as vertex and pixel data come

// Each chunk is a 12-byte header (type, length kBody, stamp) followed by kBody bytes of the type's
// low byte; 16,777,216 / 65,548 gives 255 whole chunks, 16,714,740 bytes.
std::vector<RwUInt8> MakeChunks() {
    std::vector<RwUInt8> bytes;
    bytes.reserve(kTotal);
    RwUInt32 type = 1;
    while (bytes.size() + 12 + kBody <= kTotal) {
        // The three words are copied in host byte order through the byte pointer.
        RwUInt32 header[3] = {type, kBody, RwChunkStampEncode(0x37002, 45)};
        const RwUInt8* h = reinterpret_cast<const RwUInt8*>(header);
        bytes.insert(bytes.end(), h, h + 12);
        bytes.resize(bytes.size() + kBody, static_cast<RwUInt8>(type++));
    }
    return bytes;
}

// The engine is started once per benchmark run, and the stream is reopened over the same memory in
// each iteration; reading ends when the header read returns null.
void StreamReadChunks(benchmark::State& state) {
    test::StartedEngine engine;
    if (!engine.ok) {
        state.SkipWithError("engine did not start");
        return;
    }
    std::vector<RwUInt8> bytes = MakeChunks();
    std::vector<RwUInt8> body(kBody);
    for (auto _ : state) {
        RwMemory in = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &in);
        RwChunkHeaderInfo info;
        while (RwStreamReadChunkHeaderInfo(stream, &info) != nullptr) {
            // body is large enough because MakeChunks writes kBody as every chunk's length.
            RwStreamRead(stream, body.data(), info.length);
            benchmark::DoNotOptimize(body.data());
        }
        RwStreamClose(stream, nullptr);
    }
    // Bytes processed count the 255 whole chunks, not the full 16 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void MemcpySameBytes(benchmark::State& state) {
    std::vector<RwUInt8> bytes = MakeChunks();
    std::vector<RwUInt8> body(kBody);
    RwChunkHeaderInfo info;
    for (auto _ : state) {
        // Walks the same layout with the same step, 12 + kBody, copying header and body as two
        // memcpy calls.
        for (size_t at = 0; at + 12 <= bytes.size(); at += 12 + kBody) {
            std::memcpy(&info, bytes.data() + at, 12);
            std::memcpy(body.data(), bytes.data() + at + 12, kBody);
            benchmark::DoNotOptimize(body.data());
            benchmark::DoNotOptimize(&info);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(StreamReadChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
