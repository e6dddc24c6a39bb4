/*
 * Turns glyph data into the text of the three metrics formats and builds the marker-pixel sheet
 * that a METRICS2 block describes. PackBands splits glyphs into bands that fit a sheet width,
 * BuildSheet draws those bands into a picture and returns each band's characters, and a caller
 * places that text in a Metrics2Block for WriteMetrics2. Utf8 encodes codes for the sheet text and
 * the METRICS3 glyph headers, and FuzzInput puts a texture's bytes ahead of a metrics text. No
 * state is shared between calls.
 */
#include "tools/fontwriter/MetricsWriter.h"

#include <cstdio>

namespace fontwriter {

namespace {

// The float is widened to double for the variadic call; 32 bytes hold any "%.9g" result, such as
// "-1.17549435e-38".
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// The texture name alone, or texture and mask separated by one space, always ending in a newline.
std::string TextureLine(const std::string& texture, const std::string& mask) {
    return mask.empty() ? texture + "\n" : texture + " " + mask + "\n";
}

}  // namespace

// Example: 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9; 0x263A gives 0xE2, 0x98, 0xBA.
std::string Utf8(int code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// The code is written as a decimal number, not as UTF-8, followed by its rectangle, one glyph per
// line in the given order.
std::string WriteMetrics1(const std::string& texture, const std::string& mask, int baseline,
                          const std::vector<Metrics1Glyph>& glyphs) {
    std::string out = "METRICS1\n" + TextureLine(texture, mask) + std::to_string(baseline) + "\n";
    for (const Metrics1Glyph& g : glyphs) {
        out += std::to_string(g.code) + " " + std::to_string(g.left) + " " + std::to_string(g.top) + " " +
               std::to_string(g.right) + " " + std::to_string(g.bottom) + "\n";
    }
    return out;
}

// Blocks follow one another with no separator or count; each is a texture line, a baseline line,
// then its text lines.
std::string WriteMetrics2(const std::vector<Metrics2Block>& blocks) {
    std::string out = "METRICS2\n";
    for (const Metrics2Block& block : blocks) {
        out += TextureLine(block.texture, block.mask) + std::to_string(block.baseline) + "\n";
        for (const std::string& line : block.text) {
            out += line + "\n";
        }
    }
    return out;
}

Sheet BuildSheet(const std::vector<std::vector<GlyphBitmap>>& bands, int cellHeight, int width, int height,
                 imagewriter::Rgba marker, imagewriter::Rgba background) {
    Sheet sheet;
    // The band product is taken in long; any rejection returns a default Sheet.
    if (cellHeight < 4 || static_cast<long>(bands.size()) * cellHeight > height || width < 2) {
        return sheet;
    }
    imagewriter::Picture picture =
        imagewriter::ColourPicture(width, height, std::vector<imagewriter::Rgba>(static_cast<size_t>(width) * height,
                                                                                 background));
    // No bounds check here: rows stay inside because all bands fit the height, and columns because
    // every marker column x is checked against width.
    auto put = [&](int x, int y, imagewriter::Rgba colour) {
        picture.colours[static_cast<size_t>(y) * width + x] = colour;
    };
    // A band's top row carries the markers, the row below stays background, and the glyph rows
    // follow.
    const int rows = cellHeight - 2;
    for (size_t b = 0; b < bands.size(); ++b) {
        const int top = static_cast<int>(b) * cellHeight;
        put(0, top, marker);
        // a is the column of the latest marker; pixels start at a + 2, leaving one gap column.
        // Example: a = 0, 5 columns fill 2 to 6 and the next marker lands at 7.
        int a = 0;
        std::string text;
        for (const GlyphBitmap& glyph : bands[b]) {
            const int x = a + glyph.columns + 2;
            // One bad glyph discards the whole sheet, including bands already drawn.
            if (glyph.columns < 1 || x >= width || glyph.pixels.size() != static_cast<size_t>(glyph.columns) * rows) {
                return Sheet{};
            }
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < glyph.columns; ++column) {
                    put(a + 2 + column, top + 2 + row, glyph.pixels[static_cast<size_t>(row) * glyph.columns + column]);
                }
            }
            put(x, top, marker);
            text += Utf8(glyph.code);
            a = x;
        }
        if (a + 1 < width) {
            put(a + 1, top, marker);  // two adjacent markers end the band
        }
        sheet.text.push_back(text);
    }
    // The picture is stored only after every band succeeded, so any failure leaves the sheet's
    // picture at width 0.
    sheet.picture = picture;
    return sheet;
}

// Starts with one empty band, so empty input returns one empty band. A glyph too wide for any band
// still goes alone into a fresh band, and BuildSheet then rejects it.
std::vector<std::vector<GlyphBitmap>> PackBands(const std::vector<GlyphBitmap>& glyphs, int width) {
    std::vector<std::vector<GlyphBitmap>> bands(1);
    int used = 0;
    for (const GlyphBitmap& glyph : glyphs) {
        // Room for the cell and the band's closing marker.
        if (used + glyph.columns + 2 + 1 >= width && !bands.back().empty()) {
            bands.emplace_back();
            used = 0;
        }
        bands.back().push_back(glyph);
        used += glyph.columns + 2;
    }
    return bands;
}

std::string WriteMetrics3(const std::string& name, const std::vector<OutlineGlyph>& glyphs) {
    std::string out = "METRICS3\n" + name + "\n";
    for (const OutlineGlyph& glyph : glyphs) {
        out += "c" + Utf8(glyph.code) + "\nbegin\n";
        // MoveTo and LineTo write only their first two values; CurveTo writes all six.
        for (const OutlineCommand& c : glyph.commands) {
            switch (c.kind) {
            case OutlineCommand::MoveTo:
                out += "moveto " + Number(c.v[0]) + " " + Number(c.v[1]) + "\n";
                break;
            case OutlineCommand::LineTo:
                out += "lineto " + Number(c.v[0]) + " " + Number(c.v[1]) + "\n";
                break;
            case OutlineCommand::CurveTo:
                out += "curveto";
                for (float v : c.v) {
                    out += " " + Number(v);
                }
                out += "\n";
                break;
            case OutlineCommand::ClosePath:
                out += "closepath\n";
                break;
            }
        }
        out += "moveto " + Number(glyph.advance) + " 0\nend\n";
    }
    return out;
}

std::vector<uint8_t> FuzzInput(const imagewriter::Picture& texture, const std::string& metrics) {
    // Each size minus one is cut to a byte, so only sizes 1 to 256 are encoded as given.
    std::vector<uint8_t> out = {static_cast<uint8_t>(texture.width - 1), static_cast<uint8_t>(texture.height - 1)};
    for (int y = 0; y < texture.height; ++y) {
        for (int x = 0; x < texture.width; ++x) {
            const imagewriter::Rgba c = texture.At(x, y);
            // Pixels go row by row, top row first, as r, g, b, a.
            out.insert(out.end(), {c.r, c.g, c.b, c.a});
        }
    }
    // The metrics text follows the pixels with no length or terminator.
    out.insert(out.end(), metrics.begin(), metrics.end());
    return out;
}

}  // namespace fontwriter
