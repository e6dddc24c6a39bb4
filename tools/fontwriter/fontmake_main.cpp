// fontmake: renders a TrueType file into a font metrics file and its texture.
//   fontmake --font FILE.ttf --out DIR --name NAME [--format 1|2|3] [--texture TEX] [--cell K]
//            [--first C] [--last C] [--width W]
// METRICS1 and METRICS2 carry bitmaps: each glyph white with alpha and a 1-pixel dark edge, in
// cells of K rows (the font's height is K - 3) on a sheet of marker pixels, written as
// DIR/TEX.png. METRICS3 carries the outlines in em units, quadratic pieces raised exactly to
// cubics. The output depends only on the inputs and the FreeType release: two runs give the
// same bytes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/fontwriter/MetricsWriter.h"
#include "tools/imagewriter/PngWriter.h"
#include "tools/levelwriter/ChunkedFile.h"

namespace {

struct Options {
    std::string font, out, name, texture;
    int format = 2;
    int cell = 21;
    int first = 32, last = 126;
    int width = 256;
};

bool Parse(int argc, char** argv, Options* o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--font") o->font = value;
        else if (key == "--out") o->out = value;
        else if (key == "--name") o->name = value;
        else if (key == "--texture") o->texture = value;
        else if (key == "--format") o->format = std::atoi(value.c_str());
        else if (key == "--cell") o->cell = std::atoi(value.c_str());
        else if (key == "--first") o->first = std::atoi(value.c_str());
        else if (key == "--last") o->last = std::atoi(value.c_str());
        else if (key == "--width") o->width = std::atoi(value.c_str());
        else return false;
    }
    if (o->texture.empty()) {
        o->texture = o->name;
    }
    return !o->font.empty() && !o->out.empty() && !o->name.empty() && o->format >= 1 && o->format <= 3 &&
           o->cell >= 6 && o->first >= 1 && o->last <= 65535 && o->first <= o->last && o->width >= 16;
}

bool WriteFile(const std::string& path, const void* bytes, size_t size) {
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    return levelwriter::SaveBytes(path, std::vector<uint8_t>(at, at + size), nullptr);
}

// --- bitmaps

struct Rendered {
    std::vector<fontwriter::GlyphBitmap> glyphs;
};

// The metrics' baseline is how far below the pen a cell is drawn, and a line's pen is the bottom
// of its band, one font height under the line's top. The cells already hold the descent under
// the letters' baseline, so they rest on the pen: a line's text stays within its band, and a
// line set one height above the screen's bottom edge is not cut.
constexpr int kCellDrop = 0;

// Each glyph's coverage in a box of the cell's glyph rows, its origin on the baseline, turned
// into white with a dark edge.
bool RenderGlyphs(FT_Face face, const Options& o, Rendered* out) {
    const int rows = o.cell - 2;  // the glyph rows of a cell
    const int inner = rows - 2;   // a 1-pixel edge above and below
    // The largest pixel size whose ascent and descent fit the inner rows.
    int ascent = 0, descent = 0;
    for (int size = inner * 2; size >= 4; --size) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
            return false;
        }
        ascent = static_cast<int>((face->size->metrics.ascender + 63) / 64);
        descent = static_cast<int>((-face->size->metrics.descender + 63) / 64);
        if (ascent + descent <= inner) {
            break;
        }
    }
    const int baselineRow = 1 + ascent;  // the first row below the baseline
    for (int code = o.first; code <= o.last; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (index == 0 && code != ' ') {
            continue;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int advance = static_cast<int>((slot->advance.x + 32) / 64);
        const int left = std::min(0, slot->bitmap_left);
        const int right = std::max(advance, slot->bitmap_left + static_cast<int>(bitmap.width));
        const int columns = right - left + 2 + 1;  // the edge on both sides, and the closing centre
        const int originX = 1 - left;
        std::vector<int> coverage(static_cast<size_t>(columns) * rows, 0);
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            for (unsigned x = 0; x < bitmap.width; ++x) {
                const int cx = originX + slot->bitmap_left + static_cast<int>(x);
                const int cy = baselineRow - slot->bitmap_top + static_cast<int>(y);
                if (cx >= 0 && cx < columns && cy >= 0 && cy < rows) {
                    coverage[static_cast<size_t>(cy) * columns + cx] = bitmap.buffer[y * bitmap.pitch + x];
                }
            }
        }
        fontwriter::GlyphBitmap glyph;
        glyph.code = code;
        glyph.columns = columns;
        glyph.pixels.resize(coverage.size());
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                int edge = 0;  // the largest coverage around: the dark edge
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && nx < columns && ny >= 0 && ny < rows) {
                            edge = std::max(edge, coverage[static_cast<size_t>(ny) * columns + nx]);
                        }
                    }
                }
                const int c = coverage[static_cast<size_t>(y) * columns + x];
                const int alpha = std::max(c, edge);
                const uint8_t white = static_cast<uint8_t>(alpha > 0 ? (255 * c + alpha / 2) / alpha : 0);
                glyph.pixels[static_cast<size_t>(y) * columns + x] = {white, white, white,
                                                                      static_cast<uint8_t>(alpha)};
            }
        }
        out->glyphs.push_back(glyph);
    }
    return true;
}

int MakeBitmapFont(FT_Face face, const Options& o) {
    Rendered rendered;
    if (!RenderGlyphs(face, o, &rendered)) {
        std::fprintf(stderr, "fontmake: the glyphs could not be rendered\n");
        return 1;
    }
    const auto bands = fontwriter::PackBands(rendered.glyphs, o.width);
    int height = 1;
    while (height < static_cast<int>(bands.size()) * o.cell) {
        height *= 2;
    }
    const imagewriter::Rgba marker = {255, 0, 255, 255};
    const fontwriter::Sheet sheet = fontwriter::BuildSheet(bands, o.cell, o.width, height, marker);
    if (sheet.picture.width == 0) {
        std::fprintf(stderr, "fontmake: a glyph is wider than the sheet\n");
        return 1;
    }
    std::string met;
    if (o.format == 2) {
        met = fontwriter::WriteMetrics2({{o.texture, "", kCellDrop, sheet.text}});
    } else {
        // The same sheet, its cells listed as rectangles.
        std::vector<fontwriter::Metrics1Glyph> glyphs;
        for (size_t b = 0; b < bands.size(); ++b) {
            const int top = static_cast<int>(b) * o.cell;
            int a = 0;
            for (const fontwriter::GlyphBitmap& g : bands[b]) {
                const int x = a + g.columns + 2;
                glyphs.push_back({g.code, a + 2, top + 2, x - 1, top + o.cell - 1});
                a = x;
            }
        }
        met = fontwriter::WriteMetrics1(o.texture, "", kCellDrop, glyphs);
    }
    const std::vector<uint8_t> png = imagewriter::WritePngRgba(sheet.picture);
    if (png.empty() || !WriteFile(o.out + "/" + o.texture + ".png", png.data(), png.size()) ||
        !WriteFile(o.out + "/" + o.name + ".met", met.data(), met.size())) {
        std::fprintf(stderr, "fontmake: the files could not be written\n");
        return 1;
    }
    return 0;
}

// --- outlines

struct OutlineSink {
    std::vector<fontwriter::OutlineCommand> commands;
    float scale;
    float x = 0, y = 0;  // the current point
    bool open = false;
};

float Scaled(const OutlineSink* s, FT_Pos v) { return static_cast<float>(v) * s->scale; }

int MoveTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    if (s->open) {
        s->commands.push_back({fontwriter::OutlineCommand::ClosePath, {}});
    }
    s->x = Scaled(s, to->x);
    s->y = Scaled(s, to->y);
    s->commands.push_back({fontwriter::OutlineCommand::MoveTo, {s->x, s->y}});
    s->open = true;
    return 0;
}
int LineTo(const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->x = Scaled(s, to->x);
    s->y = Scaled(s, to->y);
    s->commands.push_back({fontwriter::OutlineCommand::LineTo, {s->x, s->y}});
    return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    const float qx = Scaled(s, control->x), qy = Scaled(s, control->y);
    const float ex = Scaled(s, to->x), ey = Scaled(s, to->y);
    // The cubic of a quadratic: controls two thirds of the way from each end to its control.
    s->commands.push_back({fontwriter::OutlineCommand::CurveTo,
                           {s->x + 2.0f / 3.0f * (qx - s->x), s->y + 2.0f / 3.0f * (qy - s->y),
                            ex + 2.0f / 3.0f * (qx - ex), ey + 2.0f / 3.0f * (qy - ey), ex, ey}});
    s->x = ex;
    s->y = ey;
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* s = static_cast<OutlineSink*>(user);
    s->x = Scaled(s, to->x);
    s->y = Scaled(s, to->y);
    s->commands.push_back({fontwriter::OutlineCommand::CurveTo,
                           {Scaled(s, c1->x), Scaled(s, c1->y), Scaled(s, c2->x), Scaled(s, c2->y), s->x, s->y}});
    return 0;
}

int MakeOutlineFont(FT_Face face, const Options& o) {
    const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    std::vector<fontwriter::OutlineGlyph> glyphs;
    for (int code = o.first; code <= o.last; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if ((index == 0 && code != ' ') || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) {
            continue;
        }
        OutlineSink sink;
        sink.scale = 1.0f / static_cast<float>(face->units_per_EM);
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) {
            return 1;
        }
        if (sink.open) {
            sink.commands.push_back({fontwriter::OutlineCommand::ClosePath, {}});
        }
        glyphs.push_back({code, sink.commands, Scaled(&sink, face->glyph->metrics.horiAdvance)});
    }
    const std::string met = fontwriter::WriteMetrics3(face->family_name != nullptr ? face->family_name : o.name, glyphs);
    if (!WriteFile(o.out + "/" + o.name + ".met", met.data(), met.size())) {
        std::fprintf(stderr, "fontmake: the file could not be written\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: fontmake --font FILE.ttf --out DIR --name NAME [--format 1|2|3] [--texture TEX]\n"
                     "                [--cell K] [--first C] [--last C] [--width W]\n");
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        return 1;
    }
    FT_Face face;
    int result = 1;
    if (FT_New_Face(library, options.font.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "fontmake: cannot read %s\n", options.font.c_str());
    } else {
        result = options.format == 3 ? MakeOutlineFont(face, options) : MakeBitmapFont(face, options);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}
