/*
 * Checks the font side of the 2D toolkit: measuring strings, flowing text into a box with wrapping
 * and justification, wide two-byte fonts, bitmap glyphs drawn as quads, brush colours across a
 * string, and outline glyphs. The Text fixture loads the fixed test font, whose glyphs are 5 units
 * wide at height 10, together with a plain brush. Flow swaps the font's render callback for
 * Record, which appends each line's text and pen position to g_drawn, so layout is checked without
 * drawing; the bitmap renderer is put back afterwards. Tests that need real batches use
 * Im3DCapture instead.
 */
#include "engine/toolkit2d/Rt2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/toolkit2d/FontFixture.h"
#include "tests/support/Im3DCapture.h"

namespace {

using test::FontFixture;
using test::Im3DCapture;

// One rendered line as Record saw it: the text and the pen position handed to the render callback.
struct Drawn {
    std::string text;
    RwReal x, y;
};
// Shared with Record, which has no context pointer; SetUp and each flow row clear it.
std::vector<Drawn> g_drawn;

// Has the render callback's signature but ignores the height and brush. A wide string is walked
// two bytes at a time up to a zero pair, keeping the first byte of each pair. Returning the font
// lets the flow continue.
Rt2dFont* Record(Rt2dFont* font, const RwChar* string, RwReal, RwV2d* position, Rt2dBrush*) {
    std::string text;
    if (Rt2dFontIsWide(font)) {
        for (const RwChar* p = string; p[0] != 0 || p[1] != 0; p += 2) {
            text += p[0];
        }
    } else {
        text = string;
    }
    g_drawn.push_back({text, position->x, position->y});
    return font;
}

class Text : public FontFixture {
protected:
    void SetUp() override {
        FontFixture::SetUp();
        WriteFixed();
        m_font = Rt2dFontLoad("fixed");
        ASSERT_NE(m_font, nullptr);
        m_brush = Rt2dBrushCreate();
        g_drawn.clear();
    }
    void TearDown() override {
        Rt2dBrushFree(m_brush);
        Rt2dFontFree(m_font);
        FontFixture::TearDown();
    }

public:
    // Takes the text by value so the flow works on its own writable copy; the render callback is
    // Record only for the length of this call.
    Rt2dFont* Flow(std::string text, RwReal height, Rt2dBBox box, Rt2dJustificationType alignment) {
        m_font->render = Record;
        Rt2dFont* result = Rt2dFontFlowText(m_font, text.data(), height, &box, alignment, m_brush);
        m_font->render = Rt2dFontRenderBitmapGlyphs;
        return result;
    }
    Rt2dFont* m_font = nullptr;
    Rt2dBrush* m_brush = nullptr;
};

TEST_F(Text, MeasuringCountsGlyphsOnly) {
    EXPECT_EQ(Rt2dFontMeasureString(m_font, "", 10), 0.0f);
    // Four glyphs, the blank included, at 5 each.
    EXPECT_EQ(Rt2dFontMeasureString(m_font, "ab c", 10), 20.0f);
    EXPECT_EQ(Rt2dFontMeasureString(m_font, "aB\n", 10), 5.0f) << "no glyph, no width";
    GuiSetUp();
    EXPECT_NEAR(Rt2dFontGetNativeHeight(m_font), 16.0f, 0.016f) << "one texture row per device pixel";
}

TEST_F(Text, FlowingWrapsAtBlanks) {
    struct Row {
        const char* why;
        std::string text;
        RwReal boxHeight;
        Rt2dJustificationType alignment;
        bool placed;
        std::vector<Drawn> lines;
    };
    // At height 10 each character is 5 wide, so "the quick" is 45 and adding " brown" would pass
    // the width of 50. Lines start 10 below the box top (40 - 10 = 30) and step down by 10.
    // Centring adds (50 - 45) / 2 = 2.5, and right alignment adds 5. When the next line would fall
    // below the box bottom, the flow stops and returns null, so height 15 leaves one line at 5. A
    // word wider than the box is never drawn, only empty lines down to 0. "ab\n" measures 10,
    // because the newline has no glyph, and so centres at 20.
    const Row rows[] = {
        {"left", "the quick brown fox", 40, rt2dJUSTIFYLEFT, true, {{"the quick", 0, 30}, {"brown fox", 0, 20}}},
        {"centre", "the quick brown fox", 40, rt2dJUSTIFYCENTER, true,
         {{"the quick", 2.5f, 30}, {"brown fox", 2.5f, 20}}},
        {"right", "the quick brown fox", 40, rt2dJUSTIFYRIGHT, true, {{"the quick", 5, 30}, {"brown fox", 5, 20}}},
        {"other alignments are left", "the quick brown fox", 40, static_cast<Rt2dJustificationType>(7), true,
         {{"the quick", 0, 30}, {"brown fox", 0, 20}}},
        {"overflow: the first line only", "the quick brown fox", 15, rt2dJUSTIFYLEFT, false, {{"the quick", 0, 5}}},
        {"a word wider than the box", "extraordinarily", 40, rt2dJUSTIFYLEFT, false,
         {{"", 0, 30}, {"", 0, 20}, {"", 0, 10}, {"", 0, 0}}},
        {"newline, centred", "ab\ncd", 40, rt2dJUSTIFYCENTER, true, {{"ab\n", 20, 30}, {"cd", 20, 20}}},
        {"blank runs break at every other blank", "the quick   brown", 40, rt2dJUSTIFYLEFT, true,
         {{"the quick", 0, 30}, {"brown", 0, 20}}},
        {"empty: one call", "", 40, rt2dJUSTIFYLEFT, true, {{"", 0, 30}}},
        {"one line fits a box lower than the height", "ab", 5, rt2dJUSTIFYLEFT, true, {{"ab", 0, -5}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        g_drawn.clear();
        EXPECT_EQ(Flow(row.text, 10, {0, 0, 50, row.boxHeight}, row.alignment) != nullptr, row.placed);
        ASSERT_EQ(g_drawn.size(), row.lines.size());
        for (size_t i = 0; i < g_drawn.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(g_drawn[i].text, row.lines[i].text);
            EXPECT_FLOAT_EQ(g_drawn[i].x, row.lines[i].x);
            EXPECT_FLOAT_EQ(g_drawn[i].y, row.lines[i].y);
        }
    }
}

TEST_F(Text, HeightsThatNeverLeaveTheBoxDrawNothing) {
    // Zero, negative, NaN and infinite heights each return null before any line is drawn.
    for (RwReal height : {0.0f, -10.0f, std::numeric_limits<RwReal>::quiet_NaN(),
                          std::numeric_limits<RwReal>::infinity()}) {
        SCOPED_TRACE(height);
        g_drawn.clear();
        EXPECT_EQ(Flow("the quick brown fox", height, {0, 0, 50, 40}, rt2dJUSTIFYLEFT), nullptr);
        EXPECT_TRUE(g_drawn.empty());
    }
}

TEST_F(Text, AWideFontReadsPairs) {
    // Adds a glyph with code 0x100 to the fixed set; the loaded font then reports itself wide.
    WriteMet("wide", fontwriter::WriteMetrics1("fixed", "", 12, [] {
                 auto glyphs = FontFixture::FixedGlyphs();
                 glyphs.push_back({0x100, 0, 0, 8, 16});
                 return glyphs;
             }()));
    Rt2dFont* wide = Rt2dFontLoad("wide");
    ASSERT_NE(wide, nullptr);
    ASSERT_TRUE(Rt2dFontIsWide(wide));
    const char16_t text[] = u"ab ab";
    // The bytes include the two-byte terminator, since sizeof counts it.
    std::string bytes(reinterpret_cast<const char*>(text), sizeof(text));
    // Five glyphs at 5 each.
    EXPECT_EQ(Rt2dFontMeasureString(wide, bytes.data(), 10), 25.0f);
    wide->render = Record;
    // A box 15 wide holds "ab" (10) but not "ab ab" (25), so the text wraps into two lines.
    Rt2dBBox box = {0, 0, 15, 40};
    EXPECT_EQ(Rt2dFontFlowText(wide, bytes.data(), 10, &box, rt2dJUSTIFYLEFT, m_brush), wide);
    ASSERT_EQ(g_drawn.size(), 2u);
    EXPECT_EQ(g_drawn[0].text, "ab");
    EXPECT_EQ(g_drawn[1].text, "ab");
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(text), sizeof(text))) << "the string is restored";
    Rt2dFontFree(wide);
}

TEST_F(Text, BitmapGlyphsAreQuadsInBatchesOfSixtyFour) {
    GuiSetUp();
    Rt2dMatrixStackIdentity();
    RwMatrix toUser;
    RwMatrixInvert(&toUser, Rt2dMatrixStackGetDeviceMatrix());
    Im3DCapture capture;
    std::string text = "the quick";
    Rt2dBBox box = {0, 0, 50, 40};
    ASSERT_EQ(Rt2dFontFlowText(m_font, text.data(), 10, &box, rt2dJUSTIFYLEFT, m_brush), m_font);
    ASSERT_EQ(capture.batches.size(), 1u);
    const test::Im3DBatch& batch = capture.batches[0];
    // Nine characters, the blank included, give 36 vertices and 54 indices: four vertices and six
    // indices per glyph.
    EXPECT_EQ(batch.vertices.size(), 36u);
    ASSERT_EQ(batch.draws.size(), 1u);
    EXPECT_EQ(batch.draws[0].primType, rwPRIMTYPETRILIST);
    ASSERT_EQ(batch.draws[0].indices.size(), 54u);
    // Each quad's vertices are bottom-left, top-left, bottom-right and top-right (the gradient
    // test below bears this out), cut into the triangles 0-2-3 and 0-3-1.
    EXPECT_EQ(std::vector<RwUInt16>(batch.draws[0].indices.begin(), batch.draws[0].indices.begin() + 12),
              (std::vector<RwUInt16>{0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5}));
    EXPECT_EQ(batch.flags & 7u, 7u) << "5 with the GUI's 6";
    // The first quad in user space.
    RwMatrix glyphToUser;
    // Vertices are in glyph space; batch.matrix followed by the inverse device matrix maps them
    // back to user space.
    RwMatrixMultiply(&glyphToUser, &batch.matrix, &toUser);
    const RwV3d low = Apply(glyphToUser, batch.vertices[0].x, batch.vertices[0].y);
    const RwV3d high = Apply(glyphToUser, batch.vertices[3].x, batch.vertices[3].y);
    EXPECT_NEAR(low.x, 0.0f, 1e-3f);
    // The first 't' spans x from 0 to 5 and y from 22.5 to 32.5 on the line at 30.
    EXPECT_NEAR(low.y, 22.5f, 1e-3f);
    EXPECT_NEAR(high.x, 5.0f, 1e-3f);
    EXPECT_NEAR(high.y, 32.5f, 1e-3f);
    EXPECT_EQ(batch.vertices[0].colour, 0xFFFFFFFFu);
    // U is the glyph's leftU only when the font has a texture; otherwise it is 0.
    EXPECT_EQ(batch.vertices[0].u, m_font->textures[0] != nullptr ? Rt2dFontGetGlyph(m_font, 't')->leftU : 0.0f);
    EXPECT_EQ(batch.vertices[0].v, Rt2dFontGetGlyph(m_font, 't')->bottomV);
    // Drawing leaves the matrix stack as it found it.
    EXPECT_EQ(Rt2dMatrixStackGetDepth(), 0);

    capture.Clear();
    RwV2d pen = {0, 0};
    const std::string hundred(100, 'a');
    // A hundred 'a' quads split as 64 + 36, giving 256 and 144 vertices.
    Rt2dFontRenderBitmapGlyphs(m_font, hundred.c_str(), 10, &pen, m_brush);
    ASSERT_EQ(capture.batches.size(), 2u);
    EXPECT_EQ(capture.batches[0].vertices.size(), 256u);
    EXPECT_EQ(capture.batches[0].draws.at(0).indices.size(), 384u);
    EXPECT_EQ(capture.batches[1].vertices.size(), 144u);
    RwMatrixMultiply(&glyphToUser, &capture.batches[1].matrix, &toUser);
    // The second batch starts at 64 × 5 = 320, straight after the first, and the pen ends at 100 ×
    // 5 = 500.
    EXPECT_NEAR(Apply(glyphToUser, capture.batches[1].vertices[0].x, 0).x, 320.0f, 1e-2f) << "no gap";
    EXPECT_FLOAT_EQ(pen.x, 500.0f);
}

TEST_F(Text, ABrushGradientRunsAcrossTheString) {
    const RwRGBA black = {0, 0, 0, 255}, red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
    Rt2dBrushSetColours(m_brush, &black, &red, &blue, &black);  // bottom black to red, top black to blue
    Im3DCapture capture;
    RwV2d pen = {0, 0};
    Rt2dFontRenderBitmapGlyphs(m_font, "ab", 10, &pen, m_brush);
    ASSERT_EQ(capture.batches.size(), 1u);
    // The gradient spans the whole 10-wide string. Vertex 2 is the bottom of the first quad's
    // right edge at x = 5, where red is 255 × 0.5 = 127.5, written as 127. Vertex 7 is the second
    // quad's top-right corner, in full blue.
    const std::vector<RwIm3DVertex>& v = capture.batches[0].vertices;
    EXPECT_EQ(v[0].colour, 0xFF000000u);
    EXPECT_EQ(v[2].colour, 0xFF7F0000u) << "bottom, half way: 127.5 truncated";
    EXPECT_EQ(v[3].colour, 0xFF00007Fu) << "top, half way";
    EXPECT_EQ(v[7].colour, 0xFF0000FFu);
    capture.Clear();
    pen = {0, 0};
    Rt2dFontRenderBitmapGlyphs(m_font, "AB", 10, &pen, m_brush);  // no glyphs: width 0
    EXPECT_TRUE(capture.batches.empty());
    EXPECT_EQ(pen.x, 0.0f);
}

TEST_F(Text, OutlineGlyphsAreStroked) {
    std::vector<fontwriter::OutlineCommand> bar = {{fontwriter::OutlineCommand::MoveTo, {0, 0}},
                                                   {fontwriter::OutlineCommand::LineTo, {0.5f, 0}}};
    // A single glyph 'a' whose outline is a bar from 0 to 0.5, with an advance of 0.6.
    WriteMet("outline", fontwriter::WriteMetrics3("Bar", {{'a', bar, 0.6f}}));
    Rt2dFont* font = Rt2dFontLoad("outline");
    ASSERT_NE(font, nullptr);
    Im3DCapture capture;
    std::string text = "aa";
    Rt2dBBox box = {0, 0, 50, 40};
    EXPECT_EQ(Rt2dFontFlowText(font, text.data(), 10, &box, rt2dJUSTIFYLEFT, m_brush), font);
    ASSERT_EQ(capture.batches.size(), 2u) << "one stroke per glyph";
    RwMatrix toUser;
    RwMatrixInvert(&toUser, Rt2dMatrixStackGetDeviceMatrix());
    RwMatrix glyphToUser;
    // The second stroke's origin should map to x = 0.6 × 10 = 6 on the line at y = 30.
    RwMatrixMultiply(&glyphToUser, &capture.batches[1].matrix, &toUser);
    const RwV3d start = Apply(glyphToUser, 0, 0);
    EXPECT_NEAR(start.x, 6.0f, 1e-3f) << "the second glyph one advance on";
    EXPECT_NEAR(start.y, 30.0f, 1e-3f);
    Rt2dFontFree(font);
}

}  // namespace
