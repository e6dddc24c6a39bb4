// Images into textures and back, and a camera raster read back, on the GL back end over SDL's
// offscreen driver: what the driver writes is what the device keeps.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "engine/d3d9/RwD3D9RasterLock.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/EngineFixture.h"

namespace {

class ConvertGl : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        m_window = d3d9test::OpenGlWindow(1024, 768);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(StartEngine());
    }
    void TearDown() override {
        RwD3D9SetRasterContext(nullptr, nullptr, 0);
        EngineFixture::TearDown();
        d3d9test::CloseGlWindow();
    }
};

TEST_F(ConvertGl, ImagesGoIntoTexturesAndComeBackAsTheTablesSay) {
    RwImage* image = RwImageCreateWithPixels(64, 64, 32);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 64; ++y) {
        RwRGBA* row = reinterpret_cast<RwRGBA*>(image->cpPixels + y * image->stride);
        for (int x = 0; x < 64; ++x) {
            row[x] = {static_cast<RwUInt8>(x * 4), static_cast<RwUInt8>(y * 4), static_cast<RwUInt8>(x ^ y),
                      static_cast<RwUInt8>((x + y) * 2)};
        }
    }
    struct Row {
        const char* why;
        RwInt32 format;
    };
    for (const Row& row : {Row{"8888: unchanged", rwRASTERFORMAT8888}, Row{"565", rwRASTERFORMAT565}}) {
        SCOPED_TRACE(row.why);
        RwRaster* raster = RwRasterCreate(64, 64, 0, rwRASTERTYPETEXTURE | row.format);
        ASSERT_NE(raster, nullptr);
        ASSERT_NE(RwRasterSetFromImage(raster, image), nullptr);
        RwImage* back = RwImageCreateWithPixels(64, 64, 32);
        ASSERT_NE(RwImageSetFromRaster(back, raster), nullptr);
        int wrong = 0;
        for (int y = 0; y < 64; ++y) {
            const RwRGBA* in = reinterpret_cast<const RwRGBA*>(image->cpPixels + y * image->stride);
            const RwRGBA* out = reinterpret_cast<const RwRGBA*>(back->cpPixels + y * back->stride);
            for (int x = 0; x < 64; ++x) {
                RwRGBA want = in[x];
                if (row.format == rwRASTERFORMAT565) {
                    want = {static_cast<RwUInt8>(want.red & 0xF8), static_cast<RwUInt8>(want.green & 0xFC),
                            static_cast<RwUInt8>(want.blue & 0xF8), 255};
                }
                if (std::memcmp(&want, &out[x], 4) != 0) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        RwImageDestroy(back);
        RwRasterDestroy(raster);
    }
    RwImageDestroy(image);
}

// Depth-8 images stay palettised on GL, those drawing with translucent entries too: the raster
// keeps the indices and the palette, and reads back as the image.
TEST_F(ConvertGl, DepthEightImagesBecomePalettisedTextures) {
    RwImage* image = RwImageCreateWithPixels(32, 16, 8);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) image->cpPixels[y * image->stride + x] = static_cast<RwUInt8>((x * 7 + y * 3) & 255);
    }
    struct Row {
        const char* why;
        RwUInt8 alphaOfFirstEntries;
        RwInt32 pixelFormat;
    };
    for (const Row& row : {Row{"opaque", 255, rwRASTERFORMAT888}, Row{"translucent entries", 90, rwRASTERFORMAT8888}}) {
        SCOPED_TRACE(row.why);
        for (int i = 0; i < 256; ++i) {
            image->palette[i] = {static_cast<RwUInt8>(i), static_cast<RwUInt8>(255 - i), static_cast<RwUInt8>(i * 3),
                                 i < 16 ? row.alphaOfFirstEntries : static_cast<RwUInt8>(255)};
        }
        RwInt32 width = 0, height = 0, depth = 0, format = 0;
        ASSERT_NE(RwImageFindRasterFormat(image, rwRASTERTYPETEXTURE, &width, &height, &depth, &format), nullptr);
        EXPECT_EQ(format & (rwRASTERFORMATPAL8 | rwRASTERFORMATPIXELFORMATMASK), rwRASTERFORMATPAL8 | row.pixelFormat);
        RwRaster* raster = RwRasterCreate(width, height, depth, rwRASTERTYPETEXTURE | format);
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(RwD3D9RasterExtGet(raster)->d3dFormat, static_cast<RwUInt32>(D3DFMT_P8));
        ASSERT_NE(RwRasterSetFromImage(raster, image), nullptr);
        RwImage* back = RwImageCreateWithPixels(32, 16, 32);
        ASSERT_NE(RwImageSetFromRaster(back, raster), nullptr);
        int wrong = 0;
        for (int y = 0; y < 16; ++y) {
            const RwRGBA* out = reinterpret_cast<const RwRGBA*>(back->cpPixels + y * back->stride);
            for (int x = 0; x < 32; ++x) {
                if (std::memcmp(&image->palette[image->cpPixels[y * image->stride + x]], &out[x], 4) != 0) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        RwImageDestroy(back);
        RwRasterDestroy(raster);
    }
    RwImageDestroy(image);
}

TEST_F(ConvertGl, AClearedCameraRasterReadsBackTopDown) {
    RwRaster* camera = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA);
    ASSERT_NE(camera, nullptr);
    RwD3D9SetRasterContext(nullptr, camera, 0);
    ASSERT_TRUE(RwD3D9RasterClear(nullptr, nullptr, static_cast<RwInt32>(0xFF336699u)));
    const RwRect band = {0, 0, 1024, 8};
    ASSERT_TRUE(RwD3D9RasterClearRect(nullptr, const_cast<RwRect*>(&band), static_cast<RwInt32>(0xFF102030u)));
    RwUInt8* pixels = RwRasterLock(camera, 0, rwRASTERLOCKREAD);
    ASSERT_NE(pixels, nullptr);
    int wrong = 0;
    for (int y = 0; y < 768; ++y) {
        const uint32_t want = y < 8 ? 0xFF102030u : 0xFF336699u;
        for (int x = 0; x < 1024; ++x) {
            uint32_t p;
            std::memcpy(&p, pixels + static_cast<size_t>(y) * camera->stride + 4 * x, 4);
            if (p != want) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "the first rows are the top of the picture";
    RwRasterUnlock(camera);
    RwRasterDestroy(camera);
}

}  // namespace
