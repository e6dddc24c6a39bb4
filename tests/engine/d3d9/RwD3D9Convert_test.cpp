/*
 * Tests the D3D9 conversion layer between RwImage and rasters: single pixels packed and read by
 * format code and by device format, whole images sent into rasters and read back, palettised
 * rasters that keep indices or quantise, refused conversions, and the format an image's alpha or
 * size leads to. Each test starts with the test controls reset and a running engine. Restart lets
 * a test start the engine again under the given D3d9Answers, so settings such as palettes or pow2
 * apply before any raster is made. Images built through Image or Colours are recorded and
 * destroyed by the fixture, while each test destroys its own rasters.
 */
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cstring>
#include <vector>

#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Convert.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "tests/support/D3d9Answers.h"
#include "tests/support/ImageFiles.h"

namespace {

using test::TakeError;

class D3d9Convert : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Resetting the controls before the start keeps answers installed by an earlier test from
        // shaping this engine; TearDown resets them again afterwards.
        plat::D3d9ResetTestControls();
        ASSERT_TRUE(StartEngine());
    }
    void TearDown() override {
        TearDownImages();
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    bool Restart(const test::D3d9Answers& answers) {
        // The recorded images go before ShutDown, while the engine that made them is still up, and
        // new answers are installed only once the engine is down.
        TearDownImages();
        ShutDown();
        test::UseD3d9Answers(answers);
        return StartEngine();
    }

public:
    RwImage* Image(RwInt32 width, RwInt32 height, RwInt32 depth) {
        RwImage* image = RwImageCreateWithPixels(width, height, depth);
        // Every image handed out is recorded so that TearDownImages can destroy it; tests never
        // destroy these themselves.
        m_images.push_back(image);
        return image;
    }
    RwImage* Colours(const std::vector<RwRGBA>& colours) {
        // Builds a 32-bit image one row high, one pixel per colour, so {a, b} gives a 2×1 image.
        RwImage* image = Image(static_cast<RwInt32>(colours.size()), 1, 32);
        for (size_t i = 0; i < colours.size(); ++i) reinterpret_cast<RwRGBA*>(image->cpPixels)[i] = colours[i];
        return image;
    }
    void TearDownImages() {
        for (RwImage* image : m_images) RwImageDestroy(image);
        m_images.clear();
    }
    std::vector<RwImage*> m_images;
};

RwUInt32 Pack(RwRGBA c, RwInt32 word) {
    // The output is preset to a value no case expects, so a call that reports success without
    // writing shows up as a wrong pixel.
    RwUInt32 pixel = 0xDEADBEEF;
    EXPECT_TRUE(RwD3D9PixelFromColour(&pixel, &c, word));
    return pixel;
}

RwRGBA Unpack(RwUInt32 p, RwInt32 word) {
    // Preset for the same reason: a read that leaves the colour untouched cannot pass.
    RwRGBA c = {1, 2, 3, 4};
    EXPECT_TRUE(RwD3D9ColourFromPixel(&c, &p, word));
    return c;
}

TEST_F(D3d9Convert, PackingAndReadingByFormatCode) {
    const RwRGBA c = {0x12, 0x34, 0x56, 0xFF};
    // This local struct hides the Pack function, hence the calls to ::Pack below.
    struct Pack {
        RwInt32 word;
        RwUInt32 pixel;
    };
    // For {0x12,0x34,0x56}: 565 packs 0x12>>3=2, 0x34>>2=0x0D, 0x56>>3=0x0A as
    // (2<<11)|(0x0D<<5)|0x0A = 0x11AA; 1555 uses 5 bits each plus the alpha bit, giving
    // 0x8000|0x800|0xC0|0x0A = 0x88CA, and 555 is the same without that bit. Format code 0 packs
    // like 888.
    for (const Pack& p : {Pack{rwRASTERFORMAT565, 0x11AA}, Pack{rwRASTERFORMAT1555, 0x88CA},
                          Pack{rwRASTERFORMAT4444, 0xF135}, Pack{rwRASTERFORMAT555, 0x08CA},
                          Pack{rwRASTERFORMAT888, 0xFF123456u}, Pack{rwRASTERFORMATLUM8, 0x2D},
                          Pack{0, 0xFF123456u}}) {
        SCOPED_TRACE(p.word);
        EXPECT_EQ(::Pack(c, p.word), p.pixel);
    }
    EXPECT_EQ(::Pack({0x12, 0x34, 0x56, 0x80}, rwRASTERFORMAT8888), 0x80123456u);
    // Alpha enters the luminance: the expected values fit luminance times alpha/255, so opaque
    // 0x123456 gives 0x2D but white at alpha 128 gives 128, not 255.
    EXPECT_EQ(::Pack({255, 255, 255, 128}, rwRASTERFORMATLUM8), 128u);
    RwUInt32 pixel = 7;
    // A known code that has no single-pixel packing is refused with an error rather than writing
    // anything.
    EXPECT_FALSE(RwD3D9PixelFromColour(&pixel, const_cast<RwRGBA*>(&c), rwRASTERFORMAT16));
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERDEPTH);

    struct Read {
        RwUInt32 pixel;
        RwInt32 word;
        RwRGBA colour;
    };
    // Channels read back as their bits shifted up, with no low-bit replication: 565 0x11AA gives
    // 0x10, 0x34, 0x50. For 4444 an alpha nibble of F reads as 255, while E reads as 0xE0.
    const Read reads[] = {
        {0x11AA, rwRASTERFORMAT565, {0x10, 0x34, 0x50, 255}}, {0x88CA, rwRASTERFORMAT1555, {0x10, 0x30, 0x50, 255}},
        {0x08CA, rwRASTERFORMAT1555, {0x10, 0x30, 0x50, 0}},  {0xF123, rwRASTERFORMAT4444, {0x10, 0x20, 0x30, 255}},
        {0xE123, rwRASTERFORMAT4444, {0x10, 0x20, 0x30, 0xE0}}, {0x2D, rwRASTERFORMATLUM8, {0x2D, 0x2D, 0x2D, 255}},
        {0x80123456u, rwRASTERFORMAT8888, {0x12, 0x34, 0x56, 0x80}}, {0x80123456u, rwRASTERFORMAT888, {0x12, 0x34, 0x56, 255}},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.pixel);
        EXPECT_TRUE(test::SameColour(Unpack(r.pixel, r.word), r.colour));
    }
    // With the palette flag set the pixel is an index, so its 32-bit value is copied into the
    // colour unchanged.
    const RwRGBA raw = Unpack(0x80123456u, rwRASTERFORMATPAL8 | rwRASTERFORMAT565);
    RwUInt32 back = 0;
    std::memcpy(&back, &raw, 4);
    EXPECT_EQ(back, 0x80123456u) << "palettised: the value unchanged";
    RwRGBA colour;
    RwUInt32 p = 1;
    // Format code 0 is refused for reading even though packing accepts it.
    EXPECT_FALSE(RwD3D9ColourFromPixel(&colour, &p, 0));
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERDEPTH);
}

TEST_F(D3d9Convert, EveryDeviceFormatRowReadsAndWrites) {
    struct Row {
        RwUInt32 format;
        RwUInt32 pixel;
        RwRGBA read;
    };
    const Row reads[] = {
        {21, 0x80123456u, {0x12, 0x34, 0x56, 0x80}}, {22, 0x80123456u, {0x12, 0x34, 0x56, 255}},
        {23, 0x11AA, {0x10, 0x34, 0x50, 255}},       {24, 0x08CA, {0x10, 0x30, 0x50, 255}},
        {25, 0x08CA, {0x10, 0x30, 0x50, 0}},         {26, 0xE123, {0x10, 0x20, 0x30, 0xE0}},
        {27, 0xB6, {0xA0, 0xA0, 0x80, 255}},         {28, 0x7F, {255, 255, 255, 0x7F}},
        {29, 0x40B6, {0xA0, 0xA0, 0x80, 0x40}},      {30, 0xF123, {0x10, 0x20, 0x30, 255}},
        {32, 0x80563412u, {0x12, 0x34, 0x56, 0x80}}, {63, 0x80563412u, {0x12, 0x34, 0x56, 0x80}},
        {33, 0x80563412u, {0x12, 0x34, 0x56, 255}},  {62, 0x80563412u, {0x12, 0x34, 0x56, 255}},
        {50, 0x2D, {0x2D, 0x2D, 0x2D, 255}},         {51, 0x802D, {0x2D, 0x2D, 0x2D, 0x80}},
        {52, 0xE5, {0x50, 0x50, 0x50, 0xE0}},        {52, 0xF5, {0x50, 0x50, 0x50, 255}},
        {60, 0x3412, {0x12, 0x34, 0, 255}},          {117, 0x3412, {0x12, 0x34, 0, 255}},
        {61, 0x3412, {0x90, 0x00, 0x34, 255}},       {81, 0x2D00, {0x2D, 0x2D, 0x2D, 255}},
    };
    // Each entry pairs a device format code with a raw pixel; the reader obtained for that code
    // must turn it into the listed colour.
    for (const Row& r : reads) {
        SCOPED_TRACE(r.format);
        RwD3D9PixelReader reader = RwD3D9GetPixelReader(r.format);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(test::SameColour(reader(r.pixel), r.read));
    }
    const RwRGBA c = {0x12, 0x34, 0x56, 0x80};
    struct Write {
        RwUInt32 format;
        RwUInt32 pixel;
    };
    // Every writer gets the same colour, alpha 0x80, so each alpha-bearing format shows how it
    // stores half alpha; the luminance code 50 gives 0x16, which fits 0x2D×128/255 = 22.
    const Write writes[] = {
        {21, 0x80123456u}, {22, 0xFF123456u}, {23, 0x11AA},     {24, 0x08CA},        {25, 0x88CA},
        {26, 0x8135},      {29, 0x8005},      {30, 0xF135},     {32, 0x80563412u},   {63, 0x80563412u},
        {33, 0xFF563412u}, {62, 0xFF563412u}, {50, 0x16},       {51, 0x802D},        {60, 0x3412},
        {117, 0x3412},     {61, 0x54C2},      {81, 0x16 * 255},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.format);
        RwD3D9PixelWriter writer = RwD3D9GetPixelWriter(w.format);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer(c), w.pixel);
    }
    // Codes with no writer yield nullptr rather than a function that writes nothing.
    for (RwUInt32 none : {20u, 31u, 34u, 35u, 36u, 114u, 200u}) {
        EXPECT_EQ(RwD3D9GetPixelWriter(none), nullptr) << none;
    }
    EXPECT_EQ(RwD3D9GetPixelReader(20), nullptr);
}

TEST_F(D3d9Convert, ColoursGoThroughEveryFormatCode) {
    // The three inputs are chosen to test rounding and alpha: one opaque colour, white at half
    // alpha, and a colour with low-order bits set at alpha 0x10.
    const std::vector<RwRGBA> in = {{0x12, 0x34, 0x56, 0xFF}, {0xFF, 0xFF, 0xFF, 0x80}, {0x81, 0x0F, 0xF0, 0x10}};
    struct Row { const char* why; RwInt32 format; RwInt32 depth; std::vector<RwRGBA> out; };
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
        // Depth 0 lets the format choose the depth, which the row's expected depth checks: 32, 16
        // or 8.
        RwRaster* raster = RwRasterCreate(3, 1, 0, rwRASTERTYPETEXTURE | row.format);
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(raster->depth, row.depth);
        ASSERT_NE(RwRasterSetFromImage(raster, source), nullptr);
        RwImage* back = Image(3, 1, 32);
        ASSERT_NE(RwImageSetFromRaster(back, raster), nullptr);
        for (int x = 0; x < 3; ++x) {
            EXPECT_TRUE(test::SameColour(test::PixelAt(back, x, 0), row.out[static_cast<size_t>(x)])) << x;
        }
        RwRasterDestroy(raster);
    }
}

TEST_F(D3d9Convert, PalettisedRastersKeepIndicesOrQuantise) {
    test::D3d9Answers answers;
    // Palettised rasters are created only after a restart with these answers, so the PAL8 rasters
    // below exist at all.
    answers.palettes = true;
    answers.alphaPalette = true;
    ASSERT_TRUE(Restart(answers));
    RwImage* four = Image(3, 2, 4);
    RwImage* eight = Image(3, 2, 8);
    for (int i = 0; i < 16; ++i) four->palette[i] = {static_cast<RwUInt8>(i * 16), 0, 0, 255};
    for (int i = 0; i < 256; ++i) eight->palette[i] = {0, static_cast<RwUInt8>(i), 0, 255};
    const RwUInt8 indices[6] = {1, 15, 0, 7, 3, 2};
    // The 4- and 8-bit images share the same indices but different palettes: red ramps in one,
    // green in the other.
    for (int i = 0; i < 6; ++i) four->cpPixels[(i / 3) * four->stride + i % 3] = eight->cpPixels[(i / 3) * eight->stride + i % 3] = indices[i];
    RwImage* wide = Image(3, 2, 32);
    // wide holds the 4-bit image's colours as 32-bit pixels, so the raster must quantise it into a
    // palette of its own.
    RwImageConvertPixels(wide, four);
    struct Row { const char* why; RwImage* in; bool sameIndices; };
    const Row rows[] = {
        {"4-bit image", four, true},
        {"8-bit image", eight, true},
        {"32-bit image: quantised", wide, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwRaster* raster = RwRasterCreate(3, 2, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8 | rwRASTERFORMAT8888);
        ASSERT_NE(raster, nullptr);
        ASSERT_NE(RwRasterSetFromImage(raster, row.in), nullptr);
        RwImage* indexed = Image(3, 2, 8);
        // Reading into an 8-bit image yields indices and a palette; reading into a 32-bit image
        // yields colours, and both must match the source colours.
        ASSERT_NE(RwImageSetFromRaster(indexed, raster), nullptr);
        RwImage* colours = Image(3, 2, 32);
        ASSERT_NE(RwImageSetFromRaster(colours, raster), nullptr);
        for (int i = 0; i < 6; ++i) {
            const int x = i % 3, y = i / 3;
            EXPECT_TRUE(test::SameColour(test::PixelAt(colours, x, y), test::PixelAt(row.in, x, y))) << i;
            EXPECT_TRUE(test::SameColour(test::PixelAt(indexed, x, y), test::PixelAt(row.in, x, y))) << i;
            if (row.sameIndices) {
                // Indices are checked only where the source was itself indexed; for quantised
                // input the raster may number its entries freely.
                EXPECT_EQ(indexed->cpPixels[y * indexed->stride + x], indices[i]);
            }
        }
        RwRasterDestroy(raster);
    }
}

// The quantiser leaves the entries it does not need at zero, alpha too: the raster drops its alpha
// unless a pixel maps to an entry that is not opaque.
TEST_F(D3d9Convert, AQuantisedRasterKeepsAlphaOnlyWhenAPixelUsesIt) {
    test::D3d9Answers answers;
    answers.palettes = true;
    answers.alphaPalette = true;
    ASSERT_TRUE(Restart(answers));
    struct Row {
        const char* why;
        RwImage* image;
        RwUInt8 alpha;
        RwUInt32 code;
    };
    const Row rows[] = {
        {"two opaque colours", Colours({{255, 0, 0, 255}, {0, 0, 255, 255}}), 0, rwRASTERFORMAT888},
        {"one translucent pixel", Colours({{255, 0, 0, 255}, {0, 0, 255, 128}}), 1, rwRASTERFORMAT8888},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwRaster* raster = RwRasterCreate(2, 1, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8 | rwRASTERFORMAT8888);
        ASSERT_NE(raster, nullptr);
        ASSERT_NE(RwRasterSetFromImage(raster, row.image), nullptr);
        // raster->format keeps the format bits shifted down by 8; shifting back lets them be
        // masked with the rwRASTERFORMAT constants.
        const RwUInt32 word = static_cast<RwUInt32>(raster->format) << 8;
        EXPECT_EQ(RwD3D9RasterExtGet(raster)->alpha, row.alpha);
        EXPECT_EQ(word & rwRASTERFORMATPIXELFORMATMASK, row.code);
        EXPECT_NE(word & rwRASTERFORMATPAL8, 0u) << "the palette flag stays";
        RwRasterDestroy(raster);
    }
}

TEST_F(D3d9Convert, RefusedConversionsSayNoAndUnlock) {
    RwRaster* raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    ASSERT_NE(raster, nullptr);
    struct Row {
        const char* why;
        RwImage* image;
        const char* message;
        RwUInt32 error;
    };
    // An error of 2 comes with a message naming the unsupported conversion; a size mismatch
    // reports E_RW_INVIMAGESIZE and leaves the message empty.
    const Row rows[] = {
        {"a 4-bit image", Image(4, 4, 4), "Conversion from rasters to 4bit images is not supported", 2},
        {"an 8-bit image from 8888", Image(4, 4, 8),
         "Conversion from non palettised rasters to 8bit images is not supported", 2},
        {"an image of another size", Image(3, 4, 32), "", E_RW_INVIMAGESIZE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Clearing first makes sure the message compared below comes from this call alone.
        RwD3D9ClearLastErrorMessage();
        EXPECT_FALSE(RwD3D9RasterToImage(row.image, raster, 0));
        EXPECT_EQ(TakeError().errorCode, row.error);
        EXPECT_STREQ(RwD3D9LastErrorMessage(), row.message);
        // A null pixel pointer and clear private flags show the raster was unlocked again after
        // the refusal.
        EXPECT_EQ(raster->pixels, nullptr) << "unlocked again";
        EXPECT_EQ(raster->privateFlags, 0);
    }
    RwRasterDestroy(raster);

    // Device formats without a reader or writer are refused, not left unwritten.
    RwRaster* twoChannel = RwD3D9RasterCreateWithD3DFormat(4, 4, D3DFMT_X8R8G8B8, rwRASTERTYPETEXTURE);
    ASSERT_NE(twoChannel, nullptr);
    RwD3D9RasterExtGet(twoChannel)->d3dFormat = 34;  // G16R16: no reader, no writer
    // Format 0 keeps the conversion off the rwRASTERFORMAT path, so only the device format
    // decides, and that format has no reader or writer.
    twoChannel->format = 0;
    RwImage* wide = Image(4, 4, 32);
    EXPECT_FALSE(RwD3D9RasterToImage(wide, twoChannel, 0));
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERDEPTH);
    EXPECT_FALSE(RwD3D9ImageToRaster(twoChannel, wide, 0));
    EXPECT_EQ(TakeError().errorCode, E_RW_INVRASTERDEPTH);
    EXPECT_EQ(twoChannel->pixels, nullptr);
    // The device format is put back before the destroy, so the raster is torn down under the
    // format it was created with.
    RwD3D9RasterExtGet(twoChannel)->d3dFormat = D3DFMT_X8R8G8B8;
    RwRasterDestroy(twoChannel);
}

TEST_F(D3d9Convert, A2R10G10B10PixelsReadByTheirOwnRule) {
    // The raw words are written while the raster is X8R8G8B8, then the device format is relabelled
    // so RasterToImage reads the same bytes under A2R10G10B10 rules.
    RwRaster* raster = RwD3D9RasterCreateWithD3DFormat(2, 1, D3DFMT_X8R8G8B8, rwRASTERTYPETEXTURE);
    ASSERT_NE(raster, nullptr);
    RwUInt8* pixels = RwRasterLock(raster, 0, rwRASTERLOCKWRITE);
    // Alpha sits in the top 2 bits and red, green and blue in 10-bit fields at bits 20, 10 and 0.
    const RwUInt32 p[2] = {0xC0000000u | 0x3FFu << 20 | 0x155u << 10 | 0x0AAu, 0x40000000u | 0x1u << 22};
    std::memcpy(pixels, p, sizeof(p));
    RwRasterUnlock(raster);
    RwD3D9RasterExtGet(raster)->d3dFormat = D3DFMT_A2R10G10B10;
    RwImage* image = Image(2, 1, 32);
    ASSERT_TRUE(RwD3D9RasterToImage(image, raster, 0));
    for (int x = 0; x < 2; ++x) {
        // Each 10-bit channel keeps its top 8 bits and the 2-bit alpha is scaled by 85: the first
        // pixel reads as 0xFF, 0x155>>2=0x55, 0xAA>>2=0x2A, alpha 3×85=255, and the second as red
        // 1, alpha 85.
        const RwRGBA want = {static_cast<RwUInt8>(p[x] >> 22), static_cast<RwUInt8>(p[x] >> 12),
                             static_cast<RwUInt8>(p[x] >> 2), static_cast<RwUInt8>((p[x] >> 30) * 85)};
        EXPECT_TRUE(test::SameColour(test::PixelAt(image, x, 0), want)) << x;
    }
    RwD3D9RasterExtGet(raster)->d3dFormat = D3DFMT_X8R8G8B8;
    RwRasterDestroy(raster);
}

TEST_F(D3d9Convert, TheImagesAlphaChoosesTheFormat) {
    auto alphas = [this](std::vector<RwUInt8> values) {
        std::vector<RwRGBA> colours;
        for (RwUInt8 a : values) colours.push_back({1, 2, 3, a});
        return Colours(colours);
    };
    RwImage* cutOut = alphas({0, 255, 255});
    RwImage* blended = alphas({255, 128});
    RwImage* opaque = alphas({255, 255});
    RwImage* eight = Image(2, 1, 8);
    for (int i = 0; i < 256; ++i) eight->palette[i] = {0, 0, 0, 255};
    eight->palette[7].alpha = 10;
    eight->cpPixels[0] = 1;
    eight->cpPixels[1] = 2;
    RwImage* four = Image(2, 1, 4);
    for (int i = 0; i < 16; ++i) four->palette[i] = {0, 0, 0, static_cast<RwUInt8>(i == 3 ? 0 : 255)};
    four->cpPixels[0] = 3;
    four->cpPixels[1] = 0;
    // Any alpha below 255 in a 32-bit image leads to 8888, whether the pixel is fully clear or
    // half clear; only all-opaque images get 888.
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(cutOut), rwRASTERFORMAT8888);
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(blended), rwRASTERFORMAT8888);
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(opaque), rwRASTERFORMAT888);
    // For palettised images only entries that pixels use count: entries 1 and 2 are opaque, so
    // entry 7's alpha of 10 does not matter until a pixel points at it.
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(eight), 0x2600) << "the translucent entry is never used";
    eight->cpPixels[1] = 7;
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(eight), 0x2500);
    // The 4-bit image starts on entry 3, whose alpha is 0; moving the pixel to opaque entry 1
    // changes the result.
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(four), 0x4500);
    four->cpPixels[0] = 1;
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(four), 0x4600);

    // The device state is changed in place; the fixture starts a fresh engine for every test.
    RwD3D9GetDeviceState()->current.depth = 16;  // a 16-bit video mode
    auto colours = [this](std::vector<RwUInt8> values) {
        std::vector<RwRGBA> c;
        for (RwUInt8 a : values) c.push_back({1, 2, 3, a});
        return Colours(c);
    };
    // In a 16-bit mode the choice is 1555 for alpha of only 0 and 255, 4444 for any partial alpha
    // and 565 for opaque.
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(colours({0, 255})), rwRASTERFORMAT1555);
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(colours({128})), rwRASTERFORMAT4444);
    EXPECT_EQ(RwD3D9ImageChooseRasterFormat(colours({255})), rwRASTERFORMAT565);
}

TEST_F(D3d9Convert, FindRasterFormatTakesTheImageAndTheCreateWord) {
    RwImage* wide = Image(6, 3, 32);
    std::memset(wide->cpPixels, 0xFF, static_cast<size_t>(wide->stride) * 3);
    struct Row {
        const char* why;
        RwInt32 word;
        RwInt32 width, depth, format;
    };
    // The mip bits 0x9000 carry into the result when the word asks for a texture (0x4) but are
    // dropped when the type bits are 0.
    const Row rows[] = {
        {"texture", 0x4, 6, 32, 0x0604},
        {"mip bits asked for", 0x9004, 6, 32, 0x9604},
        {"no mip bits for normal rasters", 0x9000, 6, 32, 0x0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwInt32 width = 0, height = 0, depth = 0, format = 0;
        ASSERT_NE(RwImageFindRasterFormat(wide, row.word, &width, &height, &depth, &format), nullptr);
        EXPECT_EQ(width, row.width);
        EXPECT_EQ(depth, row.depth);
        EXPECT_EQ(format, row.format);
    }
    test::D3d9Answers pow2;
    pow2.pow2 = true;
    ASSERT_TRUE(Restart(pow2));
    RwImage* odd = Image(6, 3, 32);
    RwInt32 width = 0, height = 0, depth = 0, format = 0;
    // With pow2 answered, sizes are rounded down to powers of two: width 6 becomes 4 and height 3
    // becomes 2.
    ASSERT_NE(RwImageFindRasterFormat(odd, 0x4, &width, &height, &depth, &format), nullptr);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
}

TEST_F(D3d9Convert, ImagesOfAnotherSizeAreResampledAndLockedLevelsWritten) {
    test::D3d9Answers answers;
    answers.autoMipmaps = false;
    // Automatic mipmaps are switched off so level 1 holds only what the test writes into it.
    ASSERT_TRUE(Restart(answers));
    RwRaster* raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP);
    RwImage* small = Image(1, 1, 32);
    *reinterpret_cast<RwRGBA*>(small->cpPixels) = {9, 8, 7, 6};
    // A 1×1 image on a 4×4 raster is resampled, so every pixel of level 0 takes its colour, pixel
    // (3,3) included.
    ASSERT_NE(RwRasterSetFromImage(raster, small), nullptr);
    // While level 1 is locked, RwRasterSetFromImage writes into that level, not level 0.
    ASSERT_NE(RwRasterLock(raster, 1, rwRASTERLOCKWRITE), nullptr);
    RwImage* level1 = Colours({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}});
    level1->width = 2;
    level1->height = 2;
    // Four pixels of one row are viewed as two rows of two: stride 8 is two RGBA pixels of 4
    // bytes.
    level1->stride = 8;
    ASSERT_NE(RwRasterSetFromImage(raster, level1), nullptr);
    RwRasterUnlock(raster);
    RwRasterLock(raster, 1, rwRASTERLOCKREAD);
    RwImage* back1 = Image(2, 2, 32);
    RwImageSetFromRaster(back1, raster);
    RwRasterUnlock(raster);
    EXPECT_TRUE(test::SameColour(test::PixelAt(back1, 1, 1), RwRGBA{4, 4, 4, 4}));
    RwImage* back0 = Image(4, 4, 32);
    // Read with no lock, the raster gives level 0, which must still hold the resampled colour
    // after the level-1 write.
    RwImageSetFromRaster(back0, raster);
    EXPECT_TRUE(test::SameColour(test::PixelAt(back0, 3, 3), RwRGBA{9, 8, 7, 6}));
    RwRasterDestroy(raster);
}

}  // namespace
