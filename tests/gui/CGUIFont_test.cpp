#include "gui/CGUIFont.h"

#include "tests/gui/GuiDrawn.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <plat/Test.h>
#include <windows.h>

#include <string>

namespace {

class Text : public testsupport::GuiTest {
protected:
    void TearDown() override {
        CGUIFont::ResetMissingFontReport();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        GuiTest::TearDown();
    }
};

// The flow box for a position, and where the first glyph of a two-character line lands.
TEST_F(Text, BoxesAndTheFirstLine) {
    struct Row {
        const char* why;
        float x, y;
        bool centred;
        Rt2dBBox box;
        guitest::Rect firstGlyph;  // device units, y up
    };
    const Row rows[] = {
        {"left at (10, 130)", 10, 130, false, {10, 0, 1014, 638}, {10, 622, 18, 638}},
        {"whole units", 10.9f, 130.9f, false, {10, 0, 1014, 638}, {10, 622, 18, 638}},
        {"top of the screen", 0, 0, false, {0, 0, 1024, 768}, {0, 752, 8, 768}},
        // Centred between x and the right edge: (324 - 16) / 2 past 700.
        {"centred at x 700", 700, 0, true, {700, 0, 324, 768}, {854, 752, 862, 768}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        CGUIFont* text = CreateGUIFont(kGUIFontName, "ab", row.x, row.y);
        if (row.centred) text->SetJustifyCentre();
        const Rt2dBBox& box = text->GetBox();
        EXPECT_EQ((std::vector<float>{box.x, box.y, box.w, box.h}),
                  (std::vector<float>{row.box.x, row.box.y, row.box.w, row.box.h}));
        const auto batches = guitest::Drawn([&] { text->Render(); });
        ASSERT_EQ(batches.size(), 1u);
        ASSERT_EQ(batches[0].vertices.size(), 8u) << "two glyph quads";
        test::Im3DBatch first = batches[0];
        first.vertices.resize(4);
        const guitest::Rect glyph = guitest::DeviceBounds(first);
        EXPECT_NEAR(glyph.left, row.firstGlyph.left, 1e-3);
        EXPECT_NEAR(glyph.bottom, row.firstGlyph.bottom, 1e-3);
        EXPECT_NEAR(glyph.right, row.firstGlyph.right, 1e-3);
        EXPECT_NEAR(glyph.top, row.firstGlyph.top, 1e-3);
        delete text;
    }
}

TEST_F(Text, MeasuresWithTheFixedPitchFont) {
    CGUIFont* text = CreateGUIFont(kGUIFontName, "Hello, sheep!", 0, 0);
    EXPECT_NEAR(text->GetTextWidth(), 13 * testsupport::kGuiFontAdvance, 0.01);
    EXPECT_NEAR(text->GetHeight(), testsupport::kGuiFontHeight, 0.001);
    text->SetColourAlpha(1, -0.5f, 0.5f, 1.5f);
    const RwRGBA packed = text->GetPackedColour();
    EXPECT_EQ((std::vector<int>{packed.red, packed.green, packed.blue, packed.alpha}),
              (std::vector<int>{255, 0, 127, 255}));
    text->SetAlpha(1.5f);
    EXPECT_EQ(text->GetAlpha(), 1.0f);
    delete text;
}

// A text placed one line below another, at the first's position plus its height, starts where
// the first line ends, wherever the first stands: positions are kept in whole units, so a height
// a hair short of the font's would lift the second line one unit into the first.
TEST_F(Text, OneLineBelowAnotherStartsWhereItEnds) {
    for (const float y : {0.0f, 128.0f, 690.0f, 733.5f}) {
        SCOPED_TRACE(y);
        CGUIFont* first = CreateGUIFont(kGUIFontName, "first", 100.0f, y);
        CGUIFont* second = CreateGUIFont(kGUIFontName, "second", 100.0f, y + first->GetHeight());
        EXPECT_EQ(first->GetHeight(), testsupport::kGuiFontHeight);
        // The box's height runs from the bottom of the screen up to the line's top.
        EXPECT_EQ(first->GetBox().h - second->GetBox().h, testsupport::kGuiFontHeight);
        delete first;
        delete second;
    }
}

// A name over 31 characters fails before anything is loaded; it once went into a 32-byte buffer.
TEST_F(Text, ALongFontNameFails) {
    testsupport::LogCapture log;
    CGUIFont text;
    EXPECT_FALSE(text.Initialise(std::string(32, 'B').c_str()));
    EXPECT_TRUE(log.Holds(" - FAILED: CGUIFont::Initialise -> font name longer than 31 characters"));
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, 0) << "not a missing-data message";
    EXPECT_EQ(text.GetFont(), nullptr);
}

// A missing font tells the player once, however many lines fail, and asks to quit with code 1.
TEST_F(Text, AMissingFontIsReportedOnceAndQuitsWithCodeOne) {
    testsupport::RemoveGuiFont(m_directory / "data");
    const int before = plat::HeadlessGetView().messageBoxes;
    for (int i = 0; i < 3; ++i) {
        CGUIFont* text = CreateGUIFont(kGUIFontName, "x", 0, 0);
        EXPECT_EQ(text->GetFont(), nullptr);
        text->Render();  // draws nothing, fails nothing
        delete text;
    }
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, before + 1);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 1u);
}

}  // namespace
