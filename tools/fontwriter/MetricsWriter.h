// Writes font metrics files (".met"): METRICS1 (glyph rectangles on one texture), METRICS2
// (texture blocks whose glyph cells are found between marker pixels, with the sheets that
// carry them) and METRICS3 (glyph outlines). Tests, fuzz seeds and fontmake feed it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/imagewriter/Picture.h"

namespace fontwriter {

// UTF-8 of a code (1 to 3 bytes for codes up to 65535).
std::string Utf8(int code);

struct Metrics1Glyph {
    int code;
    int left, top, right, bottom;  // pixels
};
// mask: empty for none (the reader then looks for "m" + texture beside it).
std::string WriteMetrics1(const std::string& texture, const std::string& mask, int baseline,
                          const std::vector<Metrics1Glyph>& glyphs);

// One METRICS2 texture block: its texture line, baseline and the characters of its cells in
// sheet order, written one line per entry of `text`.
struct Metrics2Block {
    std::string texture;
    std::string mask;
    int baseline = 0;
    std::vector<std::string> text;
};
std::string WriteMetrics2(const std::vector<Metrics2Block>& blocks);

// A glyph's pixels for a sheet: `columns` wide and cellHeight - 2 rows high, top row first. Its
// cell spans columns + 2 pixels between markers, so its advance is (columns - 1) / (K - 3).
struct GlyphBitmap {
    int code = 0;
    int columns = 0;
    std::vector<imagewriter::Rgba> pixels;
};

struct Sheet {
    imagewriter::Picture picture;
    std::vector<std::string> text;  // the characters of each band, in UTF-8
};

// Lays out bands of glyphs: band b's top row is b × cellHeight, a marker pixel at its column 0,
// one after each cell, and a second, adjacent one closing the band when it fits. Null sheet
// (width 0) when a band is wider than `width` or the bands do not fit `height`.
Sheet BuildSheet(const std::vector<std::vector<GlyphBitmap>>& bands, int cellHeight, int width, int height,
                 imagewriter::Rgba marker, imagewriter::Rgba background = {0, 0, 0, 0});
// Bands filled left to right in code order, as many glyphs to a band as fit.
std::vector<std::vector<GlyphBitmap>> PackBands(const std::vector<GlyphBitmap>& glyphs, int width);

struct OutlineCommand {
    enum Kind { MoveTo, LineTo, CurveTo, ClosePath } kind;
    float v[6];
};
struct OutlineGlyph {
    int code;
    std::vector<OutlineCommand> commands;
    float advance;  // written as the closing "moveto advance 0"
};
// Numbers are written with "%.9g", so every float reads back exactly.
std::string WriteMetrics3(const std::string& name, const std::vector<OutlineGlyph>& glyphs);

// The input of the font-metrics fuzz target: width - 1 and height - 1 of a texture of up to
// 64 by 64 (one byte each), its RGBA pixels, then the metrics text, which names the texture "t".
std::vector<uint8_t> FuzzInput(const imagewriter::Picture& texture, const std::string& metrics);

}  // namespace fontwriter
