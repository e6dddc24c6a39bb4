// imageseeds DIR: writes starting corpora for the image fuzz targets, made with the writer kit:
// DIR/BmpReader_fuzz (every bitmap form), DIR/PngReader_fuzz (every colour type) and
// DIR/TexDictionary_fuzz (both dictionary layouts, under each format policy byte) and
// DIR/NativeTexture_fuzz (the driver's native chunk of every kind of texture).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/imagewriter/BmpWriter.h"
#include "tools/imagewriter/NativeTextureWriter.h"
#include "tools/imagewriter/PngWriter.h"
#include "tools/imagewriter/TexDictionaryWriter.h"
#include "tools/levelwriter/ChunkedFile.h"

namespace {

using namespace imagewriter;

// Pixel i gets index i mod `entries`, so the indices cycle through the whole palette. Entry i has
// red i x 40 kept to its low byte, green 255 - i, blue 9 and alpha 255. For example, entry 7 has
// red 280 - 256 = 24.
Picture Indexed(int width, int height, int entries) {
    std::vector<uint8_t> indices;
    std::vector<Rgba> palette;
    for (int i = 0; i < width * height; ++i) indices.push_back(static_cast<uint8_t>(i % entries));
    for (int i = 0; i < entries; ++i) palette.push_back(Rgba{static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i), 9, 255});
    return IndexedPicture(width, height, indices, palette);
}

// Writes 12 bitmaps: bit counts 1, 4, 8, 16 and 24 with and without the core header, 32 bits
// without it, and one run-length 8-bit file.
std::vector<std::vector<uint8_t>> Bitmaps() {
    std::vector<std::vector<uint8_t>> out;
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        for (bool core : {false, true}) {
            if (core && bits > 24) continue;
            BmpOptions o;
            o.bitCount = bits;
            o.coreHeader = core;
            // Depths of 8 bits or fewer get a 7 x 3 indexed picture with 2, 16 or 20 palette
            // entries. The 8-bit case uses 20, far fewer than its 256 slots. Deeper files get a 5
            // x 3 gradient.
            out.push_back(WriteBmp(bits <= 8 ? Indexed(7, 3, bits == 1 ? 2 : bits == 4 ? 16 : 20) : Gradient(5, 3), o));
        }
    }
    BmpOptions runs;
    runs.bitCount = 8;
    runs.runLength = true;
    // The 27 indices fill a 9 x 3 grid with runs (four 1s, six 3s) and lone values for the
    // run-length coder. The borrowed palette has 10 entries, so indices 0-9 all have an entry.
    out.push_back(WriteBmp(IndexedPicture(9, 3, {1, 1, 1, 1, 2, 3, 4, 5, 5, 0, 0, 0, 7, 8, 9, 9, 9, 9, 1, 2, 3, 3, 3, 3, 3, 3, 6}, Indexed(1, 1, 10).palette), runs));
    return out;
}

// Writes a 6 x 5 PNG for each colour type at each of its listed bit depths. Each image holds 6 x 5
// x channels samples.
std::vector<std::vector<uint8_t>> Pngs() {
    std::vector<std::vector<uint8_t>> out;
    struct Kind { PngColour colour; int channels; std::vector<int> depths; };
    const Kind kinds[] = {{PngColour::Gray, 1, {1, 2, 4, 8, 16}}, {PngColour::Rgb, 3, {8, 16}}, {PngColour::Palette, 1, {1, 2, 4, 8}},
                          {PngColour::GrayAlpha, 2, {8, 16}}, {PngColour::Rgba, 4, {8, 16}}};
    for (const Kind& kind : kinds) {
        for (int depth : kind.depths) {
            PngOptions o;
            o.colour = kind.colour;
            o.bitDepth = depth;
            // Only depth 8 is interlaced, so both the interlaced and plain layouts appear.
            o.interlaced = depth == 8;
            std::vector<uint16_t> samples;
            // A 1-bit palette image can address only 2 entries; the other depths use 3.
            const uint32_t entries = depth == 1 ? 2u : 3u;
            // Palette samples must be valid indices. Other samples stay below 2^depth, capped at
            // 2^16. For example, 2-bit gray has a limit of 4.
            const uint32_t limit = kind.colour == PngColour::Palette ? entries : 1u << (depth > 15 ? 16 : depth);
            // The unsigned product wraps modulo 2^32 and is then reduced below the limit, which
            // scatters the samples. For example, i = 1 with limit 4 gives 2654435761 mod 4 = 1.
            for (int i = 0; i < 6 * 5 * kind.channels; ++i) samples.push_back(static_cast<uint16_t>((i * 2654435761u) % limit));
            if (kind.colour == PngColour::Palette) {
                o.palette = {Rgba{255, 0, 0}, Rgba{0, 255, 0}, Rgba{0, 0, 255}};
                // At depth 1 this drops the blue entry, leaving 2 entries.
                o.palette.resize(entries);
                o.paletteAlphas = {0, 128};
            }
            if (kind.colour == PngColour::Gray) o.transparentGray = 1;
            std::vector<uint8_t> file = WritePng(6, 5, samples, o);
            // An empty result from WritePng is skipped rather than saved as an empty seed.
            if (!file.empty()) out.push_back(file);
        }
    }
    return out;
}

// Builds one dictionary per layout with three textures: a 32-bit mip chain of an 8 x 4 gradient, a
// 4-bit 4 x 4 texture with a mask, and an 8-bit 6 x 2 texture with 200 palette entries.
std::vector<std::vector<uint8_t>> Dictionaries() {
    std::vector<std::vector<uint8_t>> out;
    for (uint16_t layout : {0, 1}) {
        StoredDictionary d;
        d.layout = layout;
        StoredTexture chain;
        chain.name = "chain";
        chain.filterAddressing = 0x1104;
        for (const Picture& level : MipChain(Gradient(8, 4))) chain.levels.push_back(MakeStoredImage(level, 32));
        StoredTexture one;
        one.name = "one";
        one.mask = "mask";
        one.filterAddressing = 0x0203;
        one.levels = {MakeStoredImage(Indexed(4, 4, 16), 4)};
        StoredTexture eight;
        eight.name = "eight";
        eight.filterAddressing = 0x1101;
        // The explicit stride 8 equals the default: 6 bytes rounded up to a multiple of 4.
        eight.levels = {MakeStoredImage(Indexed(6, 2, 200), 8, 8)};
        d.textures = {chain, one, eight};
        std::vector<uint8_t> chunk = TexDictionaryChunk(d);
        // Each chunk is preceded by three bytes: the policy byte, then 3 and 5. This gives 2
        // layouts x 5 policies = 10 seeds.
        for (uint8_t policy : {0, 1, 2, 3, 0x80}) {
            std::vector<uint8_t> input = {policy, 3, 5};
            input.insert(input.end(), chunk.begin(), chunk.end());
            out.push_back(input);
        }
    }
    return out;
}

// Files are named prefix plus index (seed_bmp_0, seed_bmp_1, ...). The first failed save prints
// its reason and stops the loop. create_directories throws rather than returning when the folder
// cannot be made.
bool Save(const std::filesystem::path& folder, const char* prefix, const std::vector<std::vector<uint8_t>>& files) {
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < files.size(); ++i) {
        std::string error;
        if (!levelwriter::SaveBytes((folder / (prefix + std::to_string(i))).string(), files[i], &error)) {
            std::fprintf(stderr, "imageseeds: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

// Exit status is 2 for wrong usage and 1 when a save fails. The && chain stops at the first
// failing folder, so later folders are not written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imageseeds DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    bool ok = Save(root / "BmpReader_fuzz", "seed_bmp_", Bitmaps()) && Save(root / "PngReader_fuzz", "seed_png_", Pngs()) &&
              Save(root / "TexDictionary_fuzz", "seed_txd_", Dictionaries()) &&
              Save(root / "NativeTexture_fuzz", "seed_native_", imagewriter::NativeTextureSeeds());
    return ok ? 0 : 1;
}
