/*
 * Loads fonts from the three metrics formats and checks what each holds. METRICS1 gives pixel
 * rectangles on one texture, METRICS2 finds cells between marker pixels over up to four texture
 * blocks, and METRICS3 builds outline paths. FontFixture writes the files under "font/", the
 * search path that SetUp sets. Glyph sizes come out divided by the font height, and texture
 * coordinates divided by the texture size. Codes of 128 and up make a font wide, with its own
 * extended table. A table of good and bad files, allocation failures, the shipped game font and
 * the search path are covered after that.
 */
#include "engine/toolkit2d/Rt2d.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/RwTexture.h"
#include "tests/engine/toolkit2d/FontFixture.h"

namespace {

using fontwriter::OutlineCommand;
using test::FontFixture;
using Font = FontFixture;

const Rt2dGlyph* GlyphOf(Rt2dFont* font, int code) { return Rt2dFontGetGlyph(font, code); }

// The font holds 27 glyphs, the space plus a to z, each 8 by 16 pixels on a 216 by 16 texture. The
// baseline 12 over the height 16 gives 0.75, and b's width gives an advance of 8/16 = 0.5. b
// starts at x 16, so its left U is 16.5/216. Its bottom V is 16.5/16, half a pixel past its bottom
// edge.
TEST_F(Font, Metrics1GivesRectanglesOnOneTexture) {
    WriteFixed();
    Rt2dFont* font = Rt2dFontLoad("fixed");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, rt2dFONTBITMAP);
    EXPECT_EQ(font->glyphCount, 27);
    EXPECT_EQ(font->height, 16.0f);
    EXPECT_EQ(font->baseline, 0.75f);
    EXPECT_FALSE(Rt2dFontIsWide(font));
    const Rt2dGlyph* b = GlyphOf(font, 'b');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->advance, 0.5f);
    EXPECT_EQ(b->leftU, 16.5f / 216.0f);
    EXPECT_EQ(b->bottomV, 16.5f / 16.0f);
    EXPECT_EQ(b->texture, font->textures[0]);
    EXPECT_EQ(GlyphOf(font, 'A'), nullptr);
    // Loading does not register the font under its name, so FindLoaded finds nothing.
    EXPECT_EQ(Rt2dFontFindLoaded("fixed"), nullptr) << "loading names nothing";
    Rt2dFont* again = Rt2dFontLoad("fixed");
    EXPECT_NE(again, font) << "each load makes a new font";
    // Two loads give separate fonts, but both point at the same texture.
    EXPECT_EQ(again->textures[0], font->textures[0]) << "one texture in the font dictionary";
    EXPECT_TRUE(Rt2dFontFree(again));
    EXPECT_TRUE(Rt2dFontFree(font));
    EXPECT_FALSE(Rt2dFontFree(nullptr));
}

// The sheet is 32 by 24 with two bands of height 12. A cell runs from 2.5 pixels past its left
// marker to half a pixel before the next one. For A, with markers at 0 and 7, that is 2.5 to 6.5,
// so 4 pixels wide. Vertically each band gives 2.5 to 11.5, so 9 pixels. That makes the height 9
// and A's advance 4/9. The markers at 15 and 16 are adjacent and make no cell.
TEST_F(Font, Metrics2FindsCellsBetweenMarkers) {
    WriteAbc();
    Rt2dFont* font = Rt2dFontLoad("abc");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->glyphCount, 3);
    EXPECT_EQ(font->height, 9.0f);
    EXPECT_FLOAT_EQ(font->baseline, 7.0f / 9.0f);
    struct Expected {
        int code;
        RwReal left, top, right, bottom, advance;
    };
    const Expected expected[] = {{'A', 2.5f / 32, 2.5f / 24, 6.5f / 32, 11.5f / 24, 4.0f / 9},
                                 {'B', 9.5f / 32, 2.5f / 24, 14.5f / 32, 11.5f / 24, 5.0f / 9},
                                 {'C', 2.5f / 32, 14.5f / 24, 9.5f / 32, 23.5f / 24, 7.0f / 9}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(static_cast<char>(e.code));
        const Rt2dGlyph* g = GlyphOf(font, e.code);
        ASSERT_NE(g, nullptr);
        EXPECT_FLOAT_EQ(g->leftU, e.left);
        EXPECT_FLOAT_EQ(g->topV, e.top);
        EXPECT_FLOAT_EQ(g->rightU, e.right);
        EXPECT_FLOAT_EQ(g->bottomV, e.bottom);
        EXPECT_FLOAT_EQ(g->advance, e.advance);
        EXPECT_EQ(g->textureIndex, 0);
    }
    Rt2dFontFree(font);
}

// Each path is moveto, three linetos and a closepath, which is 5 commands.
TEST_F(Font, Metrics3GivesOutlines) {
    std::vector<OutlineCommand> square = {{OutlineCommand::MoveTo, {0, 0}},
                                          {OutlineCommand::LineTo, {0.5f, 0}},
                                          {OutlineCommand::LineTo, {0.5f, 0.5f}},
                                          {OutlineCommand::LineTo, {0, 0.5f}},
                                          {OutlineCommand::ClosePath, {}}};
    WriteMet("outline", fontwriter::WriteMetrics3("Square", {{'s', square, 0.6f}, {0x4E2D, square, 0.7f}}));
    Rt2dFont* font = Rt2dFontLoad("outline");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, rt2dFONTOUTLINE);
    // Outline fonts have a height of 1, so advances are read as written.
    EXPECT_EQ(font->height, 1.0f);
    EXPECT_EQ(font->render, Rt2dFontRenderOutlineGlyphs);
    const Rt2dGlyph* s = GlyphOf(font, 's');
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->advance, 0.6f);
    ASSERT_NE(s->outline, nullptr);
    // In METRICS3 the last moveto before end sets the advance (see the "begin inside a glyph" row)
    // and is not kept as a path.
    EXPECT_EQ(s->outline->next, nullptr) << "the closing moveto is dropped";
    EXPECT_EQ(s->outline->count, 5);
    EXPECT_TRUE(Rt2dFontIsWide(font)) << "a code of 128 or more";
    ASSERT_NE(GlyphOf(font, 0x4E2D), nullptr);
    EXPECT_EQ(GlyphOf(font, 0x4E2D)->advance, 0.7f);
    // 0x4E2D is the only code of 128 or more, so the extended table starts there and holds one
    // entry.
    EXPECT_EQ(font->extendedFirst, 0x4E2D);
    EXPECT_EQ(font->extendedCount, 1);
    Rt2dFontFree(font);
}

// Each row writes its files and loads "f": loaded or not, and what the font then holds.
struct ReadRow {
    const char* why;
    std::function<void(FontFixture*)> write;
    bool loads;
    std::function<void(Rt2dFont*)> check;
};

std::string Long(size_t n) { return std::string(n, 'x'); }

TEST_F(Font, EdgeCasesAndBadFiles) {
    // fixedGlyphs holds two valid METRICS1 glyph lines, for the space and for a. abc32 holds the
    // texture name and baseline lines of a METRICS2 block.
    const std::string fixedGlyphs = "32 0 0 8 16\n97 8 0 16 16\n";
    const std::string abc32 = "abc\n7\n";
    const ReadRow rows[] = {
        {"no file", [](FontFixture*) {}, false, nullptr},
        {"an unknown tag", [](FontFixture* f) { f->WriteMet("f", "METRICS4\n"); }, false, nullptr},
        {"METRICS1 without a texture line: no glyphs, no texture",
         [](FontFixture* f) { f->WriteMet("f", "METRICS1\n\n12\n32 0 0 8 16\n"); }, true,
         [](Rt2dFont* font) {
             EXPECT_EQ(font->glyphCount, 0);
             EXPECT_EQ(font->textures[0], nullptr);
         }},
        {"METRICS1 mask taken when 'm' + name exists under the search path",
         [](FontFixture* f) {
             // The mask is found by the bare name "font/mfixed" with no extension, so the renamed
             // empty file makes it exist.
             f->WriteFixed();
             f->WriteTexture("mfixed", imagewriter::Gradient(216, 16, 3));
             f->WriteMet("mfixed", "");
             f->Rename("font/mfixed.met", "font/mfixed");  // the test is of the name without extension
             f->WriteMet("f", "METRICS1\nfixed\n12\n32 0 0 8 16\n");
         },
         true, [](Rt2dFont* font) { EXPECT_STREQ(font->textures[0]->mask, "mfixed"); }},
        {"METRICS1 without the mask file: none",
         [](FontFixture* f) {
             f->WriteFixed();
             f->WriteMet("f", "METRICS1\nfixed\n12\n32 0 0 8 16\n");
         },
         true, [](Rt2dFont* font) { EXPECT_STREQ(font->textures[0]->mask, ""); }},
        {"METRICS1 texture missing",
         [](FontFixture* f) { f->WriteMet("f", "METRICS1\nnone\n12\n"); }, false, nullptr},
        {"METRICS1 short glyph lines are skipped",
         [=](FontFixture* f) {
             f->WriteFixed();
             // The line "98 1 2" has only three fields and is skipped, which leaves the two full
             // lines.
             f->WriteMet("f", "METRICS1\nfixed\n12\n98 1 2\n" + fixedGlyphs);
         },
         true, [](Rt2dFont* font) { EXPECT_EQ(font->glyphCount, 2); }},
        {"METRICS1 negative code",
         [=](FontFixture* f) {
             f->WriteFixed();
             // One bad line fails the whole load, even after valid glyphs.
             f->WriteMet("f", "METRICS1\nfixed\n12\n" + fixedGlyphs + "-1 0 0 8 16\n");
         },
         false, nullptr},
        {"METRICS1 code 65536",
         [=](FontFixture* f) {
             f->WriteFixed();
             // Codes must fit in 0 to 65535.
             f->WriteMet("f", "METRICS1\nfixed\n12\n65536 0 0 8 16\n");
         },
         false, nullptr},
        {"METRICS1 bottom on top",
         [=](FontFixture* f) {
             f->WriteFixed();
             // The top and the bottom are both 16, an empty rectangle, which is refused like the
             // reversed one below.
             f->WriteMet("f", "METRICS1\nfixed\n12\n97 0 16 8 16\n");
         },
         false, nullptr},
        {"METRICS1 right left of left",
         [=](FontFixture* f) {
             f->WriteFixed();
             f->WriteMet("f", "METRICS1\nfixed\n12\n97 8 0 7 16\n");
         },
         false, nullptr},
        {"texture name of 128 characters",
         [](FontFixture* f) { f->WriteMet("f", "METRICS1\n" + Long(128) + "\n12\n"); }, false, nullptr},
        {"mask name of 80 characters",
         [](FontFixture* f) {
             f->WriteFixed();
             // The second word on the texture line is the mask name, and 80 characters is refused.
             f->WriteMet("f", "METRICS1\nfixed " + Long(80) + "\n12\n");
         },
         false, nullptr},
        {"search path + 'm' + name over 79",
         [](FontFixture* f) { f->WriteMet("f", "METRICS1\n" + Long(74) + "\n12\n"); }, false, nullptr},
        {"a line of 256 characters",
         [=](FontFixture* f) {
             f->WriteFixed();
             // The glyph text is 11 characters, so these 245 spaces make a 256-character line, one
             // past the longest that reads.
             f->WriteMet("f", "METRICS1\nfixed\n12\n" + fixedGlyphs + "97 0 0 8 16" + std::string(245, ' ') + "\n");
         },
         false, nullptr},
        {"a line of 255 characters reads",
         [=](FontFixture* f) {
             f->WriteFixed();
             f->WriteMet("f", "METRICS1\nfixed\n12\n" + fixedGlyphs + "97 0 0 8 16" + std::string(244, ' ') + "\n");
         },
         true, nullptr},
        {"METRICS2 character text continues on the next line",
         [](FontFixture* f) {
             const fontwriter::Sheet sheet = FontFixture::AbcSheet();
             f->WriteTexture("abc", sheet.picture);
             // The character text for one block may span lines: A, B and C fill the three cells.
             f->WriteMet("f", "METRICS2\nabc\n7\nA\nB\nC\n");
         },
         true, [](Rt2dFont* font) { EXPECT_EQ(font->glyphCount, 3); }},
        {"METRICS2 band opening with two adjacent markers has no cells",
         [](FontFixture* f) {
             // The first band holds no glyph, so only C's cell is found.
             fontwriter::Sheet sheet = fontwriter::BuildSheet({{}, {FontFixture::Glyph('C', 8)}}, 12, 32, 24,
                                                              FontFixture::kMarker);
             f->WriteTexture("abc", sheet.picture);
             f->WriteMet("f", "METRICS2\nabc\n7\nC\n");
         },
         true, [](Rt2dFont* font) {
             EXPECT_EQ(font->glyphCount, 1);
             EXPECT_NE(Rt2dFontGetGlyph(font, 'C'), nullptr);
         }},
        {"METRICS2 stops after the fourth block",
         [](FontFixture* f) {
             f->WriteTexture("abc", FontFixture::AbcSheet().picture);
             std::string text = "METRICS2\n";
             // Each block repeats texture, baseline and characters and takes the next texture
             // index. Only four blocks are read, so MNO never loads, and J from the fourth block
             // sits at index 3.
             for (const char* chars : {"ABC", "DEF", "GHI", "JKL", "MNO"}) {
                 text += std::string("abc\n7\n") + chars + "\n";
             }
             f->WriteMet("f", text);
         },
         true, [](Rt2dFont* font) {
             EXPECT_EQ(font->glyphCount, 12);
             EXPECT_EQ(Rt2dFontGetGlyph(font, 'M'), nullptr);
             EXPECT_EQ(Rt2dFontGetGlyph(font, 'J')->textureIndex, 3);
         }},
        {"METRICS2 character text ending before the cells",
         [=](FontFixture* f) {
             f->WriteTexture("abc", FontFixture::AbcSheet().picture);
             // Two characters for three cells fails.
             f->WriteMet("f", "METRICS2\n" + abc32 + "AB\n");
         },
         false, nullptr},
        {"METRICS2 UTF-8 character running past the text",
         [=](FontFixture* f) {
             f->WriteTexture("abc", FontFixture::AbcSheet().picture);
             // The lead byte announces a three-byte sequence, but the text ends after two bytes.
             f->WriteMet("f", "METRICS2\n" + abc32 + "AB\xE4\xB8\n");
         },
         false, nullptr},
        {"METRICS2 bad UTF-8 lead byte",
         [=](FontFixture* f) {
             f->WriteTexture("abc", FontFixture::AbcSheet().picture);
             // A continuation byte cannot start a character.
             f->WriteMet("f", "METRICS2\n" + abc32 + "AB\x80\n");
         },
         false, nullptr},
        {"METRICS2 code above 65535",
         [=](FontFixture* f) {
             f->WriteTexture("abc", FontFixture::AbcSheet().picture);
             // A four-byte sequence gives a code over 65535, which is refused.
             f->WriteMet("f", "METRICS2\n" + abc32 + "AB\xF4\x80\x80\x80\n");
         },
         false, nullptr},
        {"METRICS2 cell height of 4",
         [=](FontFixture* f) {
             // A 32 by 8 sheet with two empty bands of height 4 loads.
             f->WriteTexture("k4", fontwriter::BuildSheet({{}, {}}, 4, 32, 8, FontFixture::kMarker).picture);
             f->WriteMet("f", "METRICS2\nk4\n7\n");  // no cells: no character text
         },
         true, nullptr},  // K = 4 is the smallest that reads
        {"METRICS2 cell height of 3",
         [=](FontFixture* f) {
             imagewriter::Picture picture = FontFixture::AbcSheet().picture;
             // Pixel 3 * 32 is x 0 of row 3 on the 32-wide sheet, so marker rows 0 and 3 make the
             // cell height 3.
             picture.colours[3 * 32] = FontFixture::kMarker;
             f->WriteTexture("abc", picture);
             f->WriteMet("f", "METRICS2\n" + abc32 + "A\n");
         },
         false, nullptr},
        {"METRICS2 without a second marker row",
         [=](FontFixture* f) {
             imagewriter::Picture picture = FontFixture::AbcSheet().picture;
             // Clearing x 0 of row 12 removes the second band's marker row.
             picture.colours[12 * 32] = {0, 0, 0, 0};
             f->WriteTexture("abc", picture);
             f->WriteMet("f", "METRICS2\n" + abc32 + "ABC\n");
         },
         false, nullptr},
        {"METRICS2 cell under 3 pixels",
         [=](FontFixture* f) {
             imagewriter::Picture picture = FontFixture::AbcSheet().picture;
             picture.colours[2] = FontFixture::kMarker;  // markers at 0, 2: a 2-pixel cell
             f->WriteTexture("abc", picture);
             f->WriteMet("f", "METRICS2\n" + abc32 + "ABC\n");
         },
         false, nullptr},
        {"METRICS3 lineto before the first moveto",
         [](FontFixture* f) { f->WriteMet("f", "METRICS3\nN\nca\nbegin\nlineto 1 1\nend\n"); }, false, nullptr},
        {"METRICS3 curveto before the first moveto",
         [](FontFixture* f) { f->WriteMet("f", "METRICS3\nN\nca\nbegin\ncurveto 1 1 2 2 3 3\nend\n"); }, false,
         nullptr},
        {"METRICS3 closepath before the first moveto",
         [](FontFixture* f) { f->WriteMet("f", "METRICS3\nN\nca\nbegin\nclosepath\nend\n"); }, false, nullptr},
        {"METRICS3 begin inside a glyph starts it over",
         [](FontFixture* f) {
             // The second begin drops the first glyph's path. moveto 0 0 and lineto 2 0 remain,
             // and the final moveto gives the advance of 0.5.
             f->WriteMet("f", "METRICS3\nN\nca\nbegin\nmoveto 0 0\nlineto 1 1\nbegin\nmoveto 0 0\nlineto 2 0\n"
                              "moveto 0.5 0\nend\n");
         },
         true, [](Rt2dFont* font) {
             const Rt2dGlyph* a = Rt2dFontGetGlyph(font, 'a');
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->advance, 0.5f);
             EXPECT_EQ(a->outline->count, 2);
         }},
        {"METRICS3 ending inside a glyph",
         [](FontFixture* f) { f->WriteMet("f", "METRICS3\nN\nca\nbegin\nmoveto 0 0\nlineto 1 1\n"); }, true,
         [](Rt2dFont* font) { EXPECT_EQ(font->glyphCount, 0); }},
        {"METRICS3 name line of 128 characters",
         [](FontFixture* f) { f->WriteMet("f", "METRICS3\n" + Long(128) + "\n"); }, false, nullptr},
        {"METRICS3 without a name line: no glyphs", [](FontFixture* f) { f->WriteMet("f", "METRICS3\n"); }, true,
         [](Rt2dFont* font) { EXPECT_EQ(font->glyphCount, 0); }},
    };
    // The font folder is removed before each row, so no file carries over between rows, and the
    // search path still points at "font/".
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.why);
        std::filesystem::remove_all(m_directory / "font");
        row.write(this);
        Rt2dFont* font = Rt2dFontLoad("f");
        ASSERT_EQ(font != nullptr, row.loads);
        if (font != nullptr) {
            if (row.check) {
                row.check(font);
            }
            Rt2dFontFree(font);
        }
    }
}

// The bad file defines é, a code over 128, then fails on a lineto before any moveto. The good font
// loaded next must have no extended table and no glyph 0xE9.
TEST_F(Font, AFailedReadLeavesNoCodesForTheNext) {
    // Codes of 128 and more, then a failure: the next font must not inherit them.
    WriteMet("bad", "METRICS3\nN\nc\xC3\xA9\nbegin\nmoveto 0 0\nmoveto 0.5 0\nend\nca\nbegin\nlineto 1 1\nend\n");
    EXPECT_EQ(Rt2dFontLoad("bad"), nullptr);
    WriteMet("good", "METRICS3\nN\ncb\nbegin\nmoveto 0 0\nlineto 1 0\nmoveto 0.5 0\nend\n");
    Rt2dFont* font = Rt2dFontLoad("good");
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(Rt2dFontIsWide(font));
    EXPECT_EQ(font->extendedMap, nullptr);
    EXPECT_EQ(Rt2dFontGetGlyph(font, 0xE9), nullptr);
    Rt2dFontFree(font);
}

TEST_F(Font, ReadsOutOfMemoryFailCleanly) {
    WriteFixed();
    WriteAbc();
    std::vector<OutlineCommand> curve = {{OutlineCommand::MoveTo, {0, 0}},
                                         {OutlineCommand::CurveTo, {0.2f, 0.5f, 0.4f, 0.5f, 0.6f, 0}},
                                         {OutlineCommand::ClosePath, {}}};
    // Code 0x100 makes the font wide, so the extended table's allocations are included too.
    WriteMet("outline", fontwriter::WriteMetrics3("Curve", {{'a', curve, 0.6f}, {0x100, curve, 0.6f}}));
    for (const char* name : {"fixed", "abc", "outline"}) {
        SCOPED_TRACE(name);
        // Each load is paired with a free, and Rt2dFontFree(nullptr) only returns false. The
        // lambda reports whether the load succeeded.
        test::ExpectCleanUnderAllocationFailures([name] {
            Rt2dFont* font = Rt2dFontLoad(name);
            Rt2dFontFree(font);
            return font != nullptr;
        });
    }
}

TEST_F(Font, TheGamesFontIsANarrowBitmapFont) {
    // The shipped font files are copied from the build's font folder into a game-like folder that
    // is then searched.
    for (const char* file : {"BlueStone18.met", "bluestone18.png"}) {
        std::filesystem::create_directories(m_directory / "data/gui/font");
        std::filesystem::copy_file(std::filesystem::path(WOOLRUN_BUILD_FONT_DIR) / file,
                                   m_directory / "data/gui/font" / file);
    }
    ASSERT_NE(Rt2dFontSetSearchPath("data/gui/font/"), nullptr);
    Rt2dFont* font = Rt2dFontLoad("BlueStone18");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, rt2dFONTBITMAP);
    EXPECT_FALSE(Rt2dFontIsWide(font));
    // 95 glyphs cover every printable ASCII code, 32 to 126, checked one by one below.
    EXPECT_EQ(font->glyphCount, 95);
    EXPECT_EQ(font->height, 18.0f);
    for (int code = 32; code <= 126; ++code) {
        ASSERT_NE(Rt2dFontGetGlyph(font, code), nullptr) << code;
    }
    GuiSetUp();
    // After GuiSetUp the native height must come within 0.1% of the 18-pixel height.
    EXPECT_NEAR(Rt2dFontGetNativeHeight(font), 18.0f, 0.018f);
    Rt2dFontFree(font);
}

TEST_F(Font, SearchPathsAreTriedInOrder) {
    WriteFixed();
    // Paths are separated by ";". "nowhere/" has no file, so the font comes from "font/".
    ASSERT_NE(Rt2dFontSetSearchPath("nowhere/;font/"), nullptr);
    Rt2dFont* font = Rt2dFontLoad("fixed");
    ASSERT_NE(font, nullptr) << "the second folder";
    Rt2dFontFree(font);
    // A null path is refused and returns null.
    EXPECT_EQ(Rt2dFontSetSearchPath(nullptr), nullptr);
    const std::string longPath(200, 'p');
    // A 200-character path is stored whole and returned as given.
    EXPECT_NE(Rt2dFontSetSearchPath(longPath.c_str()), nullptr) << "the buffer grows";
    EXPECT_STREQ(Rt2dFontGetSearchPath(), longPath.c_str());
}

}  // namespace
