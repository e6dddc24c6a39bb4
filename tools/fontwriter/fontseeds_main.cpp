// fontseeds DIR: writes the starting corpus of the font-metrics fuzz target into
// DIR/FontMetrics_fuzz: a METRICS1 font, a METRICS2 sheet with two bands and a wide code, and a
// METRICS3 font with lines, curves and a wide code.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/fontwriter/MetricsWriter.h"
#include "tools/levelwriter/ChunkedFile.h"

namespace {

using fontwriter::OutlineCommand;

fontwriter::GlyphBitmap Glyph(int code, int columns, int cellHeight) {
    fontwriter::GlyphBitmap glyph;
    glyph.code = code;
    glyph.columns = columns;
    glyph.pixels.assign(static_cast<size_t>(columns) * (cellHeight - 2), imagewriter::Rgba{255, 255, 255, 200});
    return glyph;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // METRICS1: " a-g", 4 by 8 pixels each.
    std::vector<fontwriter::Metrics1Glyph> glyphs = {{' ', 0, 0, 4, 8}};
    for (int c = 'a'; c <= 'g'; ++c) {
        glyphs.push_back({c, 4 * (c - 'a' + 1), 0, 4 * (c - 'a' + 2), 8});
    }
    seeds.push_back(fontwriter::FuzzInput(imagewriter::Gradient(32, 8), fontwriter::WriteMetrics1("t", "", 6, glyphs)));
    // METRICS2: two bands, the second with a code of 128 or more.
    const fontwriter::Sheet sheet = fontwriter::BuildSheet(
        {{Glyph('W', 5, 12), Glyph('o', 4, 12), Glyph(' ', 2, 12)}, {Glyph('l', 2, 12), Glyph(0xE9, 4, 12)}}, 12, 32,
        24, {255, 0, 255, 255});
    seeds.push_back(fontwriter::FuzzInput(sheet.picture, fontwriter::WriteMetrics2({{"t", "", 7, sheet.text}})));
    // METRICS3.
    const std::vector<OutlineCommand> box = {{OutlineCommand::MoveTo, {0, 0}},
                                             {OutlineCommand::LineTo, {0.5f, 0}},
                                             {OutlineCommand::CurveTo, {0.6f, 0.2f, 0.6f, 0.4f, 0.5f, 0.5f}},
                                             {OutlineCommand::LineTo, {0, 0.5f}},
                                             {OutlineCommand::ClosePath, {}}};
    seeds.push_back(fontwriter::FuzzInput(imagewriter::Gradient(1, 1),
                                          fontwriter::WriteMetrics3("Box", {{'o', box, 0.6f}, {0x263A, box, 0.7f}})));
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fontseeds DIR\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "FontMetrics_fuzz";
    std::filesystem::create_directories(folder);
    const std::vector<std::vector<uint8_t>> seeds = Seeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string error;
        if (!levelwriter::SaveBytes((folder / ("seed_met_" + std::to_string(i))).string(), seeds[i], &error)) {
            std::fprintf(stderr, "fontseeds: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
