// Reading a clump of 100 atomics, each with its own 10,000-vertex geometry (a 100 x 100 grid:
// 19,602 triangles, normals, one UV set and its mesh chunk), from a memory stream, beside a
// memcpy of the same bytes. Destroying each clump is outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/RwStream.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StartedEngine.h"
#include "tools/clumpwriter/ClumpWriter.h"
#include "tools/clumpwriter/ModelFixtures.h"

namespace {

// The clump's atomic count; each atomic gets its own geometry, so the stream holds this many
// geometry chunks.
constexpr RwInt32 kAtomics = 100;
constexpr RwInt32 kSide = 100;

// Builds the clump, serialises it in the list geometry layout and destroys it, so only the bytes
// outlive the call; an empty vector means the clump could not be made.
std::vector<RwUInt8> MakeBytes() {
    RpClump* clump = clumpwriter::MakeGridClump(kAtomics, kSide);
    if (clump == nullptr) return {};
    std::vector<RwUInt8> bytes = clumpwriter::ClumpBytes(clump, clumpwriter::GeometryLayout::List);
    RpClumpDestroy(clump);
    return bytes;
}

void ClumpStreamRead(benchmark::State& state) {
    // The engine, with the world plugin attached, lives for this one benchmark run; when it fails
    // to start, bytes stays empty and the run is skipped.
    test::StartedEngine engine(RpWorldPluginAttach);
    std::vector<RwUInt8> bytes = engine.ok ? MakeBytes() : std::vector<RwUInt8>{};
    if (bytes.empty()) {
        state.SkipWithError("no clump to read");
        return;
    }
    for (auto _ : state) {
        // Each iteration opens a fresh read stream over the same buffer, so every read starts at
        // the first byte.
        RwMemory in = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &in);
        // The clump chunk's header is located first; when it is not found, no read is tried and
        // clump stays null.
        RpClump* clump = RwStreamFindChunk(stream, rwID_CLUMP, nullptr, nullptr) ? RpClumpStreamRead(stream) : nullptr;
        RwStreamClose(stream, nullptr);
        benchmark::DoNotOptimize(clump);
        // Timing pauses before the check, so destroying the clump stays outside the measured time,
        // as does the failure path.
        state.PauseTiming();
        if (clump == nullptr) {
            state.SkipWithError("the read failed");
            break;
        }
        RpClumpDestroy(clump);
        state.ResumeTiming();
    }
    // Throughput is the stream's size per read, which makes it directly comparable with the memcpy
    // figure below.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void MemcpySameBytes(benchmark::State& state) {
    test::StartedEngine engine(RpWorldPluginAttach);
    std::vector<RwUInt8> bytes = engine.ok ? MakeBytes() : std::vector<RwUInt8>{};
    // When the engine does not start, bytes is empty and each iteration copies zero bytes.
    std::vector<RwUInt8> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

}  // namespace

BENCHMARK(ClumpStreamRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
