// Decoding a generated 2048 x 2048 RGBA PNG through the engine's reader (engine stream, engine
// memory, libpng's row reader) beside libpng's own simplified reader on the same file; the
// pixels are checked equal before anything is timed.
#include <benchmark/benchmark.h>

#include <png.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/RtFSManager.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RtWinFS.h"
#include "engine/core/RwImage.h"
#include "tests/support/StartedEngine.h"
#include "tools/imagewriter/PngWriter.h"
#include "tools/levelwriter/ChunkedFile.h"

namespace {

// Each side is 2048 pixels, so one decoded picture is 2048 × 2048 × 4 = 16,777,216 bytes of RGBA.
constexpr int kSide = 2048;

// A started engine with the "unc" file system on a folder holding the picture.
struct Fixture {
    // Writes the picture into a temporary folder and makes that folder the working directory, so
    // the relative name "big.png" reaches the same file through libpng and through the "unc" file
    // system rooted there. Any early return leaves ok false, which skips both benchmarks.
    Fixture() {
        folder = std::filesystem::temp_directory_path() / "woolrun_png_bench";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        std::vector<imagewriter::Rgba> colours;
        colours.reserve(static_cast<size_t>(kSide) * kSide);
        uint32_t noise = 12345;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // A linear congruential step. Its top three bits are added to the red byte (0 to
                // 7) and its top two bits are taken from alpha (255 down to 252). The byte casts
                // wrap modulo 256, so at x = 2040 red is 255 plus noise.
                noise = noise * 1664525u + 1013904223u;
                colours.push_back({static_cast<uint8_t>(x / 8 + (noise >> 29)), static_cast<uint8_t>(y / 8),
                                   static_cast<uint8_t>((x + y) / 16), static_cast<uint8_t>(255 - (noise >> 30))});
            }
        }
        std::string error;
        if (!levelwriter::SaveBytes("big.png", imagewriter::WritePngRgba(imagewriter::ColourPicture(kSide, kSide, colours)),
                                    &error)) {
            return;
        }
        if (!engine.ok || !RtFSManagerOpen(-1)) return;
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof(cwd), cwd);
        // The trailing backslash lets a plain file name be appended to the root path.
        RtFileSystem* unc = RtWinFSCreate(20, (std::string(cwd) + "\\").c_str(), "unc");
        ok = unc != nullptr && RtFSManagerRegister(unc);
        // Making unc the default lets "big.png" resolve without a file system prefix.
        RtFSManagerSetDefaultFileSystem(unc);
    }
    // The destructor body closes the file system manager and removes the folder before the engine
    // member is destroyed.
    ~Fixture() {
        RtFSManagerClose();
        std::filesystem::remove_all(folder);
    }
    test::StartedEngine engine;
    std::filesystem::path folder;
    bool ok = false;
};

// A function-local static, so the picture is generated and written once, on first use, and both
// benchmarks share it.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The picture is decoded to packed RGBA: a row stride of 0 means rows of width × 4 bytes. The
// result is empty if the file cannot be opened and cleared if decoding fails.
std::vector<uint8_t> DecodeWithLibpng() {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (!png_image_begin_read_from_file(&image, "big.png")) return pixels;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    return pixels;
}

bool SamePixels() {
    RwImage* image = RtPNGImageRead("big.png");
    std::vector<uint8_t> expected = DecodeWithLibpng();
    // The pixels are equal only if the engine's rows are packed (stride 8192) and all 16,777,216
    // bytes match.
    bool same = image != nullptr && expected.size() == static_cast<size_t>(kSide) * kSide * 4 &&
                image->stride == kSide * 4 && std::memcmp(image->cpPixels, expected.data(), expected.size()) == 0;
    if (image != nullptr) RwImageDestroy(image);
    return same;
}

void EngineReadsPng(benchmark::State& state) {
    if (!Shared().ok || !SamePixels()) {
        state.SkipWithError("the two decoders disagree or the engine did not start");
        return;
    }
    for (auto _ : state) {
        RwImage* image = RtPNGImageRead("big.png");
        benchmark::DoNotOptimize(image->cpPixels);
        RwImageDestroy(image);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void LibpngSimplifiedReadsPng(benchmark::State& state) {
    // Only the fixture is checked here; the pixel comparison runs in EngineReadsPng.
    if (!Shared().ok) {
        state.SkipWithError("no file");
        return;
    }
    for (auto _ : state) {
        std::vector<uint8_t> pixels = DecodeWithLibpng();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

BENCHMARK(EngineReadsPng)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpngSimplifiedReadsPng)->Unit(benchmark::kMillisecond);

}  // namespace
