/*
 * Tests how the D3D9 texture code moves pixels between images and rasters. It checks colour
 * formats, palettised rasters, palette locks, the format chosen under each format policy, and the
 * resampling and writing of mip levels. A shared fixture starts the engine with default texture
 * settings and restores those settings afterwards. Images made through the fixture are recorded so
 * each test can free them all at its end. Each table-driven test runs its rows under SCOPED_TRACE,
 * so a failure names its row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9StandIn.h"
#include "tests/support/ImageFiles.h"

namespace {

using test::TakeError;

class StandInTextures : public test::EngineFixture {
protected:
    // Resetting the settings before the engine starts means no earlier test's policy reaches this
    // one.
    void SetUp() override {
        EngineFixture::SetUp();
        RwD3D9StandInResetTextureSettings();
        ASSERT_TRUE(StartEngine());
    }
    void TearDown() override {
        // Restores the defaults so that policy and size changes made by a test do not leak into
        // the next test.
        RwD3D9StandInResetTextureSettings();
        EngineFixture::TearDown();
    }

public:
    // Records every image it creates in m_images, so one TearDownImages call frees the whole
    // test's images.
    RwImage* Image(RwInt32 width, RwInt32 height, RwInt32 depth) {
        RwImage* image = RwImageCreateWithPixels(width, height, depth);
        m_images.push_back(image);
        return image;
    }
    // Builds a one-row 32-bit image with one pixel per colour, copying each RwRGBA directly into
    // the pixel bytes in order.
    RwImage* Colours(const std::vector<RwRGBA>& colours) {
        RwImage* image = Image(static_cast<RwInt32>(colours.size()), 1, 32);
        for (size_t i = 0; i < colours.size(); ++i) reinterpret_cast<RwRGBA*>(image->cpPixels)[i] = colours[i];
        return image;
    }
    void TearDownImages() {
        for (RwImage* image : m_images) RwImageDestroy(image);
        m_images.clear();
    }
    // Holds every image created through Image, including those made by Colours, until
    // TearDownImages destroys them.
    std::vector<RwImage*> m_images;
};

TEST_F(StandInTextures, ColoursGoThroughEveryFormatCode) {
    const std::vector<RwRGBA> in = {{0x12, 0x34, 0x56, 0xFF}, {0xFF, 0xFF, 0xFF, 0x80}, {0x81, 0x0F, 0xF0, 0x10}};
    struct Row { const char* why; RwInt32 format; RwInt32 depth; std::vector<RwRGBA> out; };
    // The expected values show that reduced formats keep only the high bits without refilling the
    // low ones. For 565, 0xFF returns as 0xF8 in red and 0xFC in green. In 1555, alpha 0x80
    // becomes 255 and 0x10 becomes 0, and 888 forces alpha to 255.
    const Row rows[] = {
        {"8888 exact", rwRASTERFORMAT8888, 32, in},
        {"888: opaque", rwRASTERFORMAT888, 32, {{0x12, 0x34, 0x56, 255}, {255, 255, 255, 255}, {0x81, 0x0F, 0xF0, 255}}},
        {"565", rwRASTERFORMAT565, 16, {{0x10, 0x34, 0x50, 255}, {0xF8, 0xFC, 0xF8, 255}, {0x80, 0x0C, 0xF0, 255}}},
        {"1555", rwRASTERFORMAT1555, 16, {{0x10, 0x30, 0x50, 255}, {0xF8, 0xF8, 0xF8, 255}, {0x80, 0x08, 0xF0, 0}}},
        {"4444", rwRASTERFORMAT4444, 16, {{0x10, 0x30, 0x50, 255}, {0xF0, 0xF0, 0xF0, 0x80}, {0x80, 0x00, 0xF0, 0x10}}},
        {"555", rwRASTERFORMAT555, 16, {{0x10, 0x30, 0x50, 255}, {0xF8, 0xF8, 0xF8, 255}, {0x80, 0x08, 0xF0, 255}}},
        {"luminance", rwRASTERFORMATLUM8, 8, {{0x2D, 0x2D, 0x2D, 255}, {0x80, 0x80, 0x80, 255}, {0x04, 0x04, 0x04, 255}}},
    };
    RwImage* source = Colours(in);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Depth 0 is passed, so the depth must come from the format code, as checked against
        // row.depth.
        RwRaster* raster = RwRasterCreate(3, 1, 0, rwRASTERTYPETEXTURE | row.format);
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(raster->depth, row.depth);
        ASSERT_NE(RwRasterSetFromImage(raster, source), nullptr);
        // A fresh 32-bit image each row reads the raster back, so the round trip is compared in a
        // common layout.
        RwImage* back = Image(3, 1, 32);
        ASSERT_NE(RwImageSetFromRaster(back, raster), nullptr);
        for (int x = 0; x < 3; ++x) {
            EXPECT_TRUE(test::SameColour(test::PixelAt(back, x, 0), row.out[static_cast<size_t>(x)])) << x;
        }
        RwRasterDestroy(raster);
    }
    TearDownImages();
}

TEST_F(StandInTextures, PalettisedRastersKeepIndicesOrQuantise) {
    // Without this policy, 4-bit palettised rasters are refused, as the last check of
    // FindRasterFormatFollowsThePolicy shows.
    RwD3D9StandInGetTextureSettings()->policy = rwD3D9STANDINFORMATPALETTE4;  // 4-bit rasters allowed
    RwImage* four = Image(3, 2, 4);
    RwImage* eight = Image(3, 2, 8);
    // The two palettes differ so that a colour check also proves which image's palette was used:
    // red i*16 for four, green i for eight.
    for (int i = 0; i < 16; ++i) four->palette[i] = {static_cast<RwUInt8>(i * 16), 0, 0, 255};
    for (int i = 0; i < 256; ++i) eight->palette[i] = {0, static_cast<RwUInt8>(i), 0, 255};
    const RwUInt8 indices[6] = {1, 15, 0, 7, 3, 2};
    // The chained assignment writes the same index into both images, row by row through each
    // stride.
    for (int i = 0; i < 6; ++i) four->cpPixels[(i / 3) * four->stride + i % 3] = eight->cpPixels[(i / 3) * eight->stride + i % 3] = indices[i];
    RwImage* wide = Image(3, 2, 32);
    // wide holds the expanded colours of four, so the quantised rows can be compared against known
    // colours.
    RwImageConvertPixels(wide, four);
    struct Row { const char* why; RwInt32 format; RwImage* in; RwInt32 outDepth; bool sameIndices; };
    const Row rows[] = {
        {"4-bit image, 4-bit raster", rwRASTERFORMATPAL4, four, 4, true},
        {"4-bit image, 8-bit raster", rwRASTERFORMATPAL8, four, 8, true},
        {"8-bit image, 8-bit raster", rwRASTERFORMATPAL8, eight, 8, true},
        {"32-bit image, 8-bit raster: quantised", rwRASTERFORMATPAL8, wide, 8, false},
        {"32-bit image, 4-bit raster: quantised", rwRASTERFORMATPAL4, wide, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // rwRASTERFORMAT8888 is combined with the palette bit as the format of the palette
        // entries.
        RwRaster* raster = RwRasterCreate(3, 2, 0, rwRASTERTYPETEXTURE | row.format | rwRASTERFORMAT8888);
        ASSERT_NE(raster, nullptr);
        ASSERT_NE(RwRasterSetFromImage(raster, row.in), nullptr);
        // Reading the raster into both an indexed image and a 32-bit image checks that each path
        // yields the source colours.
        RwImage* indexed = Image(3, 2, row.outDepth);
        ASSERT_NE(RwImageSetFromRaster(indexed, raster), nullptr);
        RwImage* colours = Image(3, 2, 32);
        ASSERT_NE(RwImageSetFromRaster(colours, raster), nullptr);
        for (int i = 0; i < 6; ++i) {
            const int x = i % 3, y = i / 3;
            EXPECT_TRUE(test::SameColour(test::PixelAt(colours, x, y), test::PixelAt(row.in, x, y))) << i;
            EXPECT_TRUE(test::SameColour(test::PixelAt(indexed, x, y), test::PixelAt(row.in, x, y))) << i;
            // Indices are compared only where no quantisation happens. Quantised rows pass if all
            // six colours come back exactly, and six colours fit even a 16-entry palette.
            if (row.sameIndices) {
                EXPECT_EQ(indexed->cpPixels[y * indexed->stride + x], indices[i]);
            }
        }
        if (row.outDepth == 4) {
            // Two indices a byte, the even pixel low.
            RwUInt8* pixels = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
            ASSERT_NE(pixels, nullptr);
            // Three 4-bit pixels need two bytes per row. Pixel 0 has index 1 and pixel 1 has index
            // 15, so the first byte is 0xF1.
            EXPECT_EQ(raster->stride, 2);
            if (row.sameIndices) {
                EXPECT_EQ(pixels[0], 0xF1);
            }
            RwRasterUnlock(raster);
        }
        RwRasterDestroy(raster);
    }
    TearDownImages();
}

TEST_F(StandInTextures, PaletteLocksFollowTheirMode) {
    RwRaster* palettised = RwRasterCreate(2, 2, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8 | rwRASTERFORMAT8888);
    RwRaster* plain = RwRasterCreate(2, 2, 0, rwRASTERTYPETEXTURE);
    RwUInt8* palette = RwRasterLockPalette(palettised, rwRASTERLOCKWRITE);
    ASSERT_NE(palette, nullptr);
    // A write lock must record its mode in privateFlags, and a second lock is then refused until
    // the unlock.
    EXPECT_EQ(palettised->privateFlags & rwRASTERPALETTELOCKED, rwRASTERPALETTELOCKEDWRITE);
    EXPECT_EQ(RwRasterLockPalette(palettised, rwRASTERLOCKREAD), nullptr) << "already locked";
    // Clears the error left by the refused lock so it cannot be mistaken for the error checked
    // later.
    TakeError();
    palette[4] = 77;  // entry 1, red
    RwRasterUnlockPalette(palettised);
    EXPECT_EQ(palettised->privateFlags & rwRASTERPALETTELOCKED, 0);
    EXPECT_EQ(RwRasterLockPalette(palettised, rwRASTERLOCKREAD)[4], 77);
    EXPECT_EQ(palettised->privateFlags & rwRASTERPALETTELOCKED, rwRASTERPALETTELOCKEDREAD);
    RwRasterUnlockPalette(palettised);
    // A raster created without a palette format refuses palette locks and reports
    // E_RW_INVRASTERLOCKREQ.
    EXPECT_EQ(RwRasterLockPalette(plain, rwRASTERLOCKREAD), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERLOCKREQ);
    RwRasterDestroy(palettised);
    RwRasterDestroy(plain);
}

TEST_F(StandInTextures, FindRasterFormatFollowsThePolicy) {
    RwImage* wide = Image(6, 3, 32);
    RwImage* eight = Image(6, 3, 8);
    RwImage* four = Image(6, 3, 4);
    struct Row {
        const char* why;
        RwD3D9StandInFormatPolicy policy;
        RwImage* image;
        RwInt32 type;
        RwInt32 width, depth, format;
    };
    // The format codes are compared whole. Under the as-is policy a 4-bit image still yields depth
    // 8, and the other-size policy takes its width 16 from the settings below.
    const Row rows[] = {
        {"as-is, 32-bit", rwD3D9STANDINFORMATASIS, wide, 0x4, 6, 32, 0x0504},
        {"as-is, 8-bit", rwD3D9STANDINFORMATASIS, eight, 0x4, 6, 8, 0x2504},
        {"as-is, 4-bit", rwD3D9STANDINFORMATASIS, four, 0x4, 6, 8, 0x2504},
        {"mip bits asked for", rwD3D9STANDINFORMATASIS, wide, 0x9004, 6, 32, 0x9504},
        {"no mip bits for normal rasters", rwD3D9STANDINFORMATASIS, wide, 0x9000, 6, 32, 0x0500},
        {"another size", rwD3D9STANDINFORMATOTHERSIZE, eight, 0x8004, 16, 8, 0xA504},
        {"8-bit palette", rwD3D9STANDINFORMATPALETTE8, wide, 0x4, 6, 8, 0x2504},
        {"4-bit palette", rwD3D9STANDINFORMATPALETTE4, eight, 0x8004, 6, 4, 0xC504},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwD3D9StandInGetTextureSettings()->policy = row.policy;
        RwD3D9StandInGetTextureSettings()->otherWidth = 16;
        RwD3D9StandInGetTextureSettings()->otherHeight = 8;
        RwInt32 width = 0, height = 0, depth = 0, format = 0;
        // Height is read but not checked against the table.
        ASSERT_NE(RwImageFindRasterFormat(row.image, row.type, &width, &height, &depth, &format), nullptr);
        EXPECT_EQ(width, row.width);
        EXPECT_EQ(depth, row.depth);
        EXPECT_EQ(format, row.format);
        // Each found combination must be accepted by RwRasterCreate, so the finder never proposes
        // a raster that cannot be made.
        RwRaster* raster = RwRasterCreate(width, height, depth, format);
        EXPECT_NE(raster, nullptr) << "the stand-in creates what it finds";
        if (raster != nullptr) RwRasterDestroy(raster);
    }
    RwD3D9StandInGetTextureSettings()->policy = rwD3D9STANDINFORMATREFUSE;
    RwInt32 w, h, d, f;
    // Under the refuse policy no format is found, even for a plain 32-bit image.
    EXPECT_EQ(RwImageFindRasterFormat(wide, 4, &w, &h, &d, &f), nullptr);
    RwD3D9StandInResetTextureSettings();
    EXPECT_EQ(RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL4), nullptr) << "no 4-bit palettes otherwise";
    TakeError();
    TearDownImages();
}

TEST_F(StandInTextures, ImagesOfAnotherSizeAreResampledAndLockedLevelsWritten) {
    RwRaster* raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP);
    RwImage* small = Image(1, 1, 32);
    *reinterpret_cast<RwRGBA*>(small->cpPixels) = {9, 8, 7, 6};
    ASSERT_NE(RwRasterSetFromImage(raster, small), nullptr);
    // While level 1 is locked for writing, RwRasterSetFromImage writes into that level rather than
    // the base.
    ASSERT_NE(RwRasterLock(raster, 1, rwRASTERLOCKWRITE), nullptr);
    // The four-pixel row is relabelled as 2x2 with a stride of 8 bytes, two 32-bit pixels per row.
    // Pixel (1,1) therefore holds the fourth colour.
    RwImage* level1 = Colours({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}});
    level1->width = 2;
    level1->height = 2;
    level1->stride = 8;
    ASSERT_NE(RwRasterSetFromImage(raster, level1), nullptr);
    RwRasterUnlock(raster);
    // Reading back under a level-1 lock returns the 2x2 level written above.
    RwRasterLock(raster, 1, rwRASTERLOCKREAD);
    RwImage* back1 = Image(2, 2, 32);
    RwImageSetFromRaster(back1, raster);
    RwRasterUnlock(raster);
    EXPECT_TRUE(test::SameColour(test::PixelAt(back1, 1, 1), RwRGBA{4, 4, 4, 4}));
    RwImage* back0 = Image(4, 4, 32);
    // Without a lock the read comes from level 0, which must still hold the resampled colour after
    // level 1 was written.
    RwImageSetFromRaster(back0, raster);
    EXPECT_TRUE(test::SameColour(test::PixelAt(back0, 3, 3), RwRGBA{9, 8, 7, 6}));
    RwRasterDestroy(raster);
    TearDownImages();
}

}  // namespace
