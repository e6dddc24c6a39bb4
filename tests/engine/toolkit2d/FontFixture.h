// Font files for the toolkit's tests, made with the font writer: the METRICS1 font "fixed"
// (" a-z", 8 by 16 pixels each, baseline 12) and the METRICS2 sheet of "ABC" (32 by 24, cell
// height 12, baseline 7), written under "font/", the search path.
#pragma once

#include <string>
#include <vector>

#include "tests/engine/toolkit2d/ToolkitFixture.h"
#include "tools/fontwriter/MetricsWriter.h"
#include "tools/imagewriter/PngWriter.h"

namespace test {

class FontFixture : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_NE(Rt2dFontSetSearchPath("font/"), nullptr);
    }

public:
    static constexpr imagewriter::Rgba kMarker = {255, 0, 255, 255};
    static constexpr imagewriter::Rgba kInk = {255, 255, 255, 255};

    void WriteMet(const std::string& name, const std::string& text) {
        WriteFile("font/" + name + ".met", text);
    }
    void Rename(const std::string& from, const std::string& to) {
        std::filesystem::rename(m_directory / from, m_directory / to);
    }
    void WriteTexture(const std::string& name, const imagewriter::Picture& picture) {
        WriteBytes("font/" + name + ".png", imagewriter::WritePngRgba(picture));
    }

    static std::vector<fontwriter::Metrics1Glyph> FixedGlyphs() {
        std::vector<fontwriter::Metrics1Glyph> glyphs = {{' ', 0, 0, 8, 16}};
        for (int c = 'a'; c <= 'z'; ++c) {
            const int left = 8 * (c - 'a' + 1);
            glyphs.push_back({c, left, 0, left + 8, 16});
        }
        return glyphs;
    }
    void WriteFixed(const std::string& name = "fixed") {
        WriteTexture("fixed", imagewriter::Gradient(216, 16));
        WriteMet(name, fontwriter::WriteMetrics1("fixed", "", 12, FixedGlyphs()));
    }

    static fontwriter::GlyphBitmap Glyph(int code, int columns, int cellHeight = 12) {
        fontwriter::GlyphBitmap glyph;
        glyph.code = code;
        glyph.columns = columns;
        glyph.pixels.assign(static_cast<size_t>(columns) * (cellHeight - 2), kInk);
        return glyph;
    }
    // Markers at x 0, 7, 15, 16 in row 0 and 0, 10, 11 in row 12.
    static fontwriter::Sheet AbcSheet() {
        return fontwriter::BuildSheet({{Glyph('A', 5), Glyph('B', 6)}, {Glyph('C', 8)}}, 12, 32, 24, kMarker);
    }
    void WriteAbc(const std::string& name = "abc") {
        const fontwriter::Sheet sheet = AbcSheet();
        WriteTexture("abc", sheet.picture);
        WriteMet(name, fontwriter::WriteMetrics2({{"abc", "", 7, {sheet.text[0] + sheet.text[1]}}}));
    }
};

}  // namespace test
