// A 1024 x 1024 32-bit image into an 8888 texture raster through the engine
// (RwRasterSetFromImage: the driver locks level 0 and packs every pixel), beside a plain loop
// packing A << 24 | R << 16 | G << 8 | B into a buffer of the same size, with memcpy of the 4 MB
// as the floor. The raster's bytes are checked equal to the loop's before anything is timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "tests/support/StartedEngine.h"

namespace {

// Each side is 1024 pixels, so one pass over the image is 1024 * 1024 * 4 = 4,194,304 bytes.
constexpr int kSide = 1024;

// Holds the started engine, the source image, the target raster and two 4 MB buffers; ok turns
// true only once all exist and the image is filled.
struct Fixture {
    Fixture() {
        if (!engine.ok) return;
        image = RwImageCreateWithPixels(kSide, kSide, 32);
        raster = RwRasterCreate(kSide, kSide, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
        if (image == nullptr || raster == nullptr) return;
        // A fixed seed, so every run fills the image with the same pixels.
        uint32_t noise = 12345;
        for (int y = 0; y < kSide; ++y) {
            // Rows start at multiples of the image's stride, not of kSide * 4.
            RwRGBA* row = reinterpret_cast<RwRGBA*>(image->cpPixels + static_cast<size_t>(y) * image->stride);
            for (int x = 0; x < kSide; ++x) {
                noise = noise * 1664525u + 1013904223u;
                // Red and green take the low byte of x and y, so x = 300 gives red 44; blue and
                // alpha take the noise's top two bytes.
                row[x] = {static_cast<RwUInt8>(x), static_cast<RwUInt8>(y), static_cast<RwUInt8>(noise >> 24),
                          static_cast<RwUInt8>(noise >> 16)};
            }
        }
        packed.resize(static_cast<size_t>(kSide) * kSide);
        copy.resize(packed.size());
        ok = true;
    }
    ~Fixture() {
        if (raster != nullptr) RwRasterDestroy(raster);
        if (image != nullptr) RwImageDestroy(image);
    }
    test::StartedEngine engine;
    RwImage* image = nullptr;
    RwRaster* raster = nullptr;
    std::vector<uint32_t> packed;
    std::vector<uint32_t> copy;
    bool ok = false;
};

// A function-local static, built on the first call and shared by all three benchmarks, so the
// image is filled once per run.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Writes contiguous rows of kSide words; for example, A 0xFF, R 0x12, G 0x34, B 0x56 packs to
// 0xFF123456.
void PackLoop(const RwImage* image, uint32_t* out) {
    for (int y = 0; y < kSide; ++y) {
        const RwRGBA* row = reinterpret_cast<const RwRGBA*>(image->cpPixels + static_cast<size_t>(y) * image->stride);
        uint32_t* to = out + static_cast<size_t>(y) * kSide;
        for (int x = 0; x < kSide; ++x) {
            to[x] = static_cast<uint32_t>(row[x].alpha) << 24 | static_cast<uint32_t>(row[x].red) << 16 |
                    static_cast<uint32_t>(row[x].green) << 8 | row[x].blue;
        }
    }
}

// Converts once through the engine, packs with the loop, then compares level 0 row by row,
// stepping by the raster's stride; a failed conversion or lock returns false.
bool SameBytes(Fixture& f) {
    if (RwRasterSetFromImage(f.raster, f.image) == nullptr) return false;
    PackLoop(f.image, f.packed.data());
    const RwUInt8* pixels = RwRasterLock(f.raster, 0, rwRASTERLOCKREAD);
    if (pixels == nullptr) return false;
    bool same = true;
    // Stops at the first row that differs.
    for (int y = 0; y < kSide && same; ++y) {
        same = std::memcmp(pixels + static_cast<size_t>(y) * f.raster->stride, f.packed.data() + static_cast<size_t>(y) * kSide,
                           kSide * 4) == 0;
    }
    RwRasterUnlock(f.raster);
    return same;
}

void RasterSetFromImage(benchmark::State& state) {
    Fixture& f = Shared();
    // Only this benchmark runs the byte check; the other two need just the filled fixture.
    if (!f.ok || !SameBytes(f)) {
        state.SkipWithError("the engine did not start or the raster's bytes differ from the loop's");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(RwRasterSetFromImage(f.raster, f.image));
    }
    // All three benchmarks count the same 4 MB per iteration, so their byte rates compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void PlainPackingLoop(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ok) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        PackLoop(f.image, f.packed.data());
        // Marks the buffer as used, so the compiler cannot drop the stores.
        benchmark::DoNotOptimize(f.packed.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void MemcpyFloor(benchmark::State& state) {
    Fixture& f = Shared();
    if (!f.ok) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        std::memcpy(f.copy.data(), f.image->cpPixels, f.copy.size() * 4);
        benchmark::DoNotOptimize(f.copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

BENCHMARK(RasterSetFromImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPackingLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
