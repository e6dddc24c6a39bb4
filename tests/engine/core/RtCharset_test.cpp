/*
 * Tests the built-in character set. The description is checked as a 128-pixel square of 9-by-15
 * cells, 14 to a row, with 91 glyphs of 15 row bytes each. The raster that RtCharsetCreate paints
 * from it in two colours must match that description. Opening the batch state takes exactly two
 * allocations, or none at all.
 */
#include <gtest/gtest.h>

#include "engine/core/RtCharset.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "tests/support/ImageFiles.h"

namespace {

using test::CountingMemory;
using test::TakeError;

class Charset : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
        test::ReleaseFirstBlocks();
    }
};

TEST_F(Charset, DescribesA128PixelSquareOf14GlyphsARow) {
    RtCharsetDesc d;
    RwInt32 side = 0;
    const RwUInt8* glyphs = RtCharsetGetDescription(&d, &side);
    EXPECT_EQ(side, 128);
    EXPECT_EQ(d.width, 8);
    EXPECT_EQ(d.height, 14);
    EXPECT_EQ(d.width_internal, 9);
    EXPECT_EQ(d.height_internal, 15);
    EXPECT_EQ(d.count, 91);
    EXPECT_EQ(d.tileWidth, 14);
    EXPECT_EQ(d.tileHeight, 7);
    const RwUInt8 exclamation[15] = {0, 0, 0x18, 0x3C, 0x3C, 0x3C, 0x18, 0x18, 0, 0x18, 0x18, 0, 0, 0, 0};
    for (int row = 0; row < 15; ++row) {
        EXPECT_EQ(glyphs[row], 0) << "the space";
        EXPECT_EQ(glyphs[15 + row], exclamation[row]);
    }
    // Glyph g stands for the character ' ' + g and starts at byte 15g; glyphs 0 and 1, the space
    // and '!', are compared byte for byte above, so the loop starts at 2.
    for (int glyph = 2; glyph < 91; ++glyph) {
        int bits = 0;
        for (int row = 0; row < 15; ++row) bits |= glyphs[glyph * 15 + row];
        EXPECT_NE(bits, 0) << "glyph " << glyph << " ('" << static_cast<char>(' ' + glyph) << "') is drawn";
        EXPECT_EQ(glyphs[glyph * 15] | glyphs[glyph * 15 + 1] | glyphs[glyph * 15 + 14], 0) << "rows 0, 1 and 14 stay clear";
    }
}

TEST_F(Charset, TheRasterShowsEveryGlyphInItsCell) {
    const RwRGBA foreground = {255, 255, 255, 255}, background = {0, 0, 64, 0};
    RtCharset* charset = RtCharsetCreate(&foreground, &background);
    ASSERT_NE(charset, nullptr);
    ASSERT_EQ(charset->width, 128);
    ASSERT_EQ(charset->height, 128);
    RwImage* image = RwImageCreateWithPixels(128, 128, 32);
    ASSERT_NE(RwImageSetFromRaster(image, charset), nullptr);
    // Both pixels lie in the cell of glyph 1, whose left edge is column 9.
    EXPECT_TRUE(test::SameColour(test::PixelAt(image, 12, 2), foreground));
    EXPECT_TRUE(test::SameColour(test::PixelAt(image, 9, 2), background));
    const RwUInt8* glyphs = RtCharsetGetDescription(nullptr, nullptr);
    for (int glyph = 0; glyph < 91; ++glyph) {
        // Cells are 9 wide and 15 high, 14 to a row, so glyph 15 starts at (9, 15); bit x of a row
        // byte is column x, and the ninth column is always background.
        const int left = (glyph % 14) * 9, top = (glyph / 14) * 15;
        for (int row = 0; row < 15; ++row) {
            for (int x = 0; x < 9; ++x) {
                const bool set = x < 8 && ((glyphs[glyph * 15 + row] >> x) & 1) != 0;
                ASSERT_TRUE(test::SameColour(test::PixelAt(image, left + x, top + row), set ? foreground : background))
                    << "glyph " << glyph << " at " << x << ", " << row;
            }
        }
    }
    // The cells cover only 126 by 105 pixels (14 times 9, 7 times 15), so the far corner lies
    // outside every cell.
    EXPECT_TRUE(test::SameColour(test::PixelAt(image, 127, 127), background)) << "outside the cells";
    RwImageDestroy(image);
    EXPECT_TRUE(RtCharsetDestroy(charset));

    EXPECT_EQ(RtCharsetCreate(nullptr, &background), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
}

TEST_F(Charset, OpenKeepsBothBatchBuffersOrNeither) {
    const long live = CountingMemory::Live();
    ASSERT_TRUE(RtCharsetOpen());
    EXPECT_TRUE(RtCharsetIsOpen());
    EXPECT_EQ(CountingMemory::Live(), live + 2);
    RtCharsetClose();
    EXPECT_FALSE(RtCharsetIsOpen());
    EXPECT_EQ(CountingMemory::Live(), live);
    // When an allocation is made to fail, Open must return false and leave Live at the baseline,
    // so any buffer taken before the failure is given back.
    CountingMemory::FailAllocation(2);
    EXPECT_FALSE(RtCharsetOpen());
    EXPECT_FALSE(RtCharsetIsOpen());
    EXPECT_EQ(CountingMemory::Live(), live);
    RtCharsetClose();  // harmless when closed
}

}  // namespace
