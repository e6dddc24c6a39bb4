// Quantising a 512 x 512 noisy gradient to 256 colours (tree, box splits, mapping) beside a
// naive 3-3-2 palette; both report the mean squared error per channel of the result.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/RwColourQuantiser.h"
#include "engine/core/RwImage.h"
#include "tests/support/StartedEngine.h"

namespace {

constexpr int kSide = 512;

// Starts the engine and fills a 512 × 512 image with a noisy gradient; image stays null when the
// engine or the image cannot be made.
struct Engine {
    Engine() {
        image = engine.ok ? RwImageCreateWithPixels(kSide, kSide, 32) : nullptr;
        uint32_t noise = 777;
        for (int y = 0; image != nullptr && y < kSide; ++y) {
            // Rows are reached through the image's stride, which may be wider than 512 pixels of
            // four bytes.
            RwRGBA* row = reinterpret_cast<RwRGBA*>(image->cpPixels + y * image->stride);
            for (int x = 0; x < kSide; ++x) {
                // One linear congruential step per channel; its top four bits (0 to 15) minus 8
                // add noise of -8 to +7, clamped to 0..255.
                auto jitter = [&noise](int value) {
                    noise = noise * 1664525u + 1013904223u;
                    int v = value + static_cast<int>(noise >> 28) - 8;
                    return static_cast<RwUInt8>(v < 0 ? 0 : v > 255 ? 255 : v);
                };
                // Red follows x, green y and blue their sum: at x = 100, y = 50 the bases are 50,
                // 25 and 37, and alpha is always 255.
                row[x] = {jitter(x / 2), jitter(y / 2), jitter((x + y) / 4), 255};
            }
        }
    }
    ~Engine() {
        if (image != nullptr) RwImageDestroy(image);
    }
    test::StartedEngine engine;
    RwImage* image = nullptr;  // null when the engine did not start
};

// Sums the squared differences over all four channels of every pixel against the palette entry its
// index names.
double MeanSquaredError(const RwImage* image, const std::vector<RwUInt8>& indices, const RwRGBA* palette) {
    double sum = 0.0;
    for (int y = 0; y < kSide; ++y) {
        const RwRGBA* row = reinterpret_cast<const RwRGBA*>(image->cpPixels + y * image->stride);
        for (int x = 0; x < kSide; ++x) {
            const RwRGBA& a = row[x];
            const RwRGBA& b = palette[indices[static_cast<size_t>(y) * kSide + x]];
            const int d[4] = {a.red - b.red, a.green - b.green, a.blue - b.blue, a.alpha - b.alpha};
            for (int v : d) sum += v * v;
        }
    }
    // The divisor counts four channels per pixel, alpha included, so the result is per channel.
    return sum / (4.0 * kSide * kSide);
}

// The whole pipeline, from init to term, runs in each iteration, so the timing covers building the
// palette as well as mapping.
void Quantise(const RwImage* image, std::vector<RwUInt8>* indices, RwRGBA* palette) {
    RwColourQuantiser q;
    RwColourQuantiserInit(&q);
    RwColourQuantiserAddImage(&q, image, 1.0f);
    RwColourQuantiserBuildPalette(palette, 256, &q);
    RwColourQuantiserMapImage(indices->data(), kSide, 8, 0, &q, image);
    RwColourQuantiserTerm(&q);
}

void ThreeThreeTwo(const RwImage* image, std::vector<RwUInt8>* indices, RwRGBA* palette) {
    for (int i = 0; i < 256; ++i) {
        // The middle of each bin: 8 levels of red and green, 4 of blue.
        palette[i] = {static_cast<RwUInt8>((i >> 5) * 32 + 16), static_cast<RwUInt8>(((i >> 2) & 7) * 32 + 16),
                      static_cast<RwUInt8>((i & 3) * 64 + 32), 255};
    }
    // The top three bits of red and green and the top two of blue form the index: red 176, green
    // 112 and blue 160 give 5<<5 | 3<<2 | 2 = 174, whose palette entry is exactly 176, 112, 160.
    for (int y = 0; y < kSide; ++y) {
        const RwRGBA* row = reinterpret_cast<const RwRGBA*>(image->cpPixels + y * image->stride);
        for (int x = 0; x < kSide; ++x) {
            (*indices)[static_cast<size_t>(y) * kSide + x] =
                static_cast<RwUInt8>((row[x].red >> 5) << 5 | (row[x].green >> 5) << 2 | row[x].blue >> 6);
        }
    }
}

Engine& Shared() {
    static Engine engine;  // one engine for both methods
    return engine;
}

template <void (*Method)(const RwImage*, std::vector<RwUInt8>*, RwRGBA*)>
void Run(benchmark::State& state) {
    Engine& engine = Shared();
    if (engine.image == nullptr) {
        state.SkipWithError("engine did not start");
        return;
    }
    // The buffers are reused by every iteration; only the last iteration's output is scored at the
    // end.
    std::vector<RwUInt8> indices(static_cast<size_t>(kSide) * kSide);
    RwRGBA palette[256];
    for (auto _ : state) {
        Method(engine.image, &indices, palette);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["mse"] = MeanSquaredError(engine.image, indices, palette);
}

void QuantiserTo256(benchmark::State& state) { Run<Quantise>(state); }
void Naive332Palette(benchmark::State& state) { Run<ThreeThreeTwo>(state); }

BENCHMARK(QuantiserTo256)->Unit(benchmark::kMillisecond);
BENCHMARK(Naive332Palette)->Unit(benchmark::kMillisecond);

}  // namespace
