// The toolkit's shapes and text as pixels on the GL back end over SDL's offscreen driver: a
// 256 x 192 parallel camera whose device rectangle is its raster, fills, strokes and glyphs drawn
// through immediate-mode 3D, read back before the camera's end update draws anything of its own.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/toolkit2d/Rt2d.h"
#include "engine/toolkit2d/Rt2d_p.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/ArgbPng.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ImageFiles.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr RwRGBA kRed = {255, 0, 0, 255};
constexpr RwRGBA kGreen = {0, 255, 0, 255};
constexpr RwRGBA kBlue = {0, 0, 255, 255};
constexpr RwRGBA kWhite = {255, 255, 255, 255};

// The engine starts on GL over the window, in a fresh folder with the image readers, so that
// fonts and their textures read as the game reads them.
class ToolkitGl : public test::ImageFileFixture {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend("gl");
        m_window = d3d9test::OpenWindow("sdl2", kWidth, kHeight);
        ASSERT_NE(m_window, nullptr);
        ImageFileFixture::SetUp();
        ASSERT_EQ(RwEngineInstance->engineStatus, rwENGINESTATUSSTARTED);
        camera_ = RwCameraCreate();
        frame_ = RwFrameCreate();
        raster_ = RwRasterCreate(kWidth, kHeight, 0, rwRASTERTYPECAMERA);
        zRaster_ = RwRasterCreate(kWidth, kHeight, 0, rwRASTERTYPEZBUFFER);
        ASSERT_TRUE(camera_ != nullptr && frame_ != nullptr && raster_ != nullptr && zRaster_ != nullptr);
        RwCameraSetProjection(camera_, rwPARALLEL);
        const RwV2d window = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera_, &window);
        RwCameraSetFrame(camera_, frame_);
        RwCameraSetRaster(camera_, raster_);
        RwCameraSetZRaster(camera_, zRaster_);
        ASSERT_TRUE(Rt2dToolkitOpen(camera_));
        ASSERT_TRUE(Rt2dDeviceSetRect(0.0f, 0.0f, static_cast<RwReal>(kWidth), static_cast<RwReal>(kHeight)));
        Rt2dSetTolerance(0.5f);
    }
    void TearDown() override {
        Rt2dToolkitClose();
        if (camera_ != nullptr) {
            RwCameraSetRaster(camera_, nullptr);
            RwCameraSetZRaster(camera_, nullptr);
            RwCameraSetFrame(camera_, nullptr);
            RwCameraDestroy(camera_);
        }
        if (frame_ != nullptr) RwFrameDestroy(frame_);
        if (zRaster_ != nullptr) RwRasterDestroy(zRaster_);
        if (raster_ != nullptr) RwRasterDestroy(raster_);
        ImageFileFixture::TearDown();
        plat::SelectD3d9Backend(nullptr);
        plat::ResetUserLayer();
    }

    // Clears to black, runs draw inside the camera's update and reads the target back, rows top
    // to bottom.
    template <typename Draw>
    bool Render(Draw draw, testsupport::ArgbPicture* picture) {
        const RwRGBA black = {0, 0, 0, 255};
        if (RwCameraClear(camera_, const_cast<RwRGBA*>(&black), rwCAMERACLEARIMAGE | rwCAMERACLEARZ) == nullptr ||
            RwCameraBeginUpdate(camera_) == nullptr) {
            return false;
        }
        draw();
        const bool read = plat::D3d9ReadBackBuffer(RwD3D9GetCurrentD3DDevice(), &picture->pixels, &picture->width,
                                                   &picture->height);
        RwCameraEndUpdate(camera_);
        RwCameraShowRaster(camera_, nullptr, 0);
        return read && picture->width == kWidth && picture->height == kHeight;
    }
    // The pixel at device (x, y): y up from the lower-left.
    static uint32_t At(const testsupport::ArgbPicture& picture, int x, int y) {
        return picture.At(x, kHeight - 1 - y) & 0xFFFFFFu;
    }
    static Rt2dPath* Rect(RwReal x, RwReal y, RwReal w, RwReal h) {
        Rt2dPath* path = Rt2dPathCreate();
        Rt2dPathRect(path, x, y, w, h);
        return path;
    }

    RwCamera* camera_ = nullptr;
    RwFrame* frame_ = nullptr;
    RwRaster* raster_ = nullptr;
    RwRaster* zRaster_ = nullptr;
};
using ShapesGl = ToolkitGl;
using TextGl = ToolkitGl;

TEST_F(ShapesGl, AFillLightsExactlyItsRectangle) {
    Rt2dPath* path = Rect(16, 16, 64, 32);
    Rt2dBrush* brush = Rt2dBrushCreate();
    Rt2dBrushSetColours(brush, &kRed, &kRed, &kRed, &kRed);
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(Render([&] { Rt2dPathDrawFill(path, brush); }, &picture));
    size_t wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 16 && x <= 79 && y >= 16 && y <= 47;
            wrong += At(picture, x, y) != (inside ? 0xFF0000u : 0u) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0u) << "columns 16-79, device rows 16-47, red, nothing else";
    Rt2dBrushFree(brush);
    Rt2dPathFree(path);
}

TEST_F(ShapesGl, GradientFillAndStrokeMatchTheirGoldenPicture) {
    Rt2dPath* fill = Rect(16, 16, 96, 64);
    Rt2dPath* outline = Rect(144, 48, 80, 96);
    Rt2dBrush* gradient = Rt2dBrushCreate();
    Rt2dBrush* pen = Rt2dBrushCreate();
    Rt2dBrushSetColours(gradient, &kRed, &kGreen, &kBlue, &kWhite);
    Rt2dBrushSetColours(pen, &kWhite, &kWhite, &kWhite, &kWhite);
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(Render(
        [&] {
            Rt2dPathDrawFill(fill, gradient);
            Rt2dPathDrawStroke(outline, pen);
        },
        &picture));
    // Corner colours: c0 lower-left, c1 lower-right, c2 upper-right, c3 upper-left. A corner
    // pixel's centre lies half a pixel inside the rectangle, so it shows the colour the strip's
    // triangle (lower-left, upper-left, lower-right, or upper-left, lower-right, upper-right)
    // gives there, which is within 2 of that, per channel.
    const RwRGBA c0 = kRed, c1 = kGreen, c2 = kBlue, c3 = kWhite;
    const auto expected = [&](int x, int y) {
        const float s = (x + 0.5f - 16) / 96.0f, t = (y + 0.5f - 16) / 64.0f;
        uint32_t out = 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
            const auto channel = [k](const RwRGBA& c) { return float(k == 0 ? c.red : k == 1 ? c.green : c.blue); };
            const float v = s + t <= 1.0f
                                ? channel(c0) + s * (channel(c1) - channel(c0)) + t * (channel(c3) - channel(c0))
                                : channel(c2) + (1 - s) * (channel(c3) - channel(c2)) + (1 - t) * (channel(c1) - channel(c2));
            out |= uint32_t(std::lround(v)) << (16 - 8 * k);
        }
        return out;
    };
    struct Corner {
        int x, y;
        uint32_t colour;
    };
    const Corner corners[] = {{16, 16, 0xFF0000u}, {111, 16, 0x00FF00u}, {111, 79, 0x0000FFu}, {16, 79, 0xFFFFFFu}};
    for (const Corner& c : corners) {
        const uint32_t pixel = At(picture, c.x, c.y) | 0xFF000000u;
        EXPECT_LE(testsupport::ChannelDistance(pixel, expected(c.x, c.y)), 2) << c.x << ", " << c.y;
        EXPECT_LE(testsupport::ChannelDistance(pixel, c.colour | 0xFF000000u), 4) << "near its corner's colour";
    }
    // A stroke of half-width 0.5 is one pixel wide: each row through the outline's sides lights
    // two pixels, each column through its top and bottom two.
    for (int y : {60, 96, 130}) {
        int lit = 0;
        for (int x = 128; x < kWidth; ++x) lit += At(picture, x, y) != 0 ? 1 : 0;
        EXPECT_EQ(lit, 2) << "row " << y;
    }
    for (int x : {150, 184, 220}) {
        int lit = 0;
        for (int y = 0; y < kHeight; ++y) lit += At(picture, x, y) != 0 ? 1 : 0;
        EXPECT_EQ(lit, 2) << "column " << x;
    }
    for (uint32_t& p : picture.pixels) p |= 0xFF000000u;
    EXPECT_TRUE(testsupport::MatchesGolden(
        picture, std::string(WOOLRUN_SOURCE_DIR) + "/tests/engine/toolkit2d/golden/shapes.png",
        std::string(WOOLRUN_OUTPUT_DIR) + "/toolkit2d/ShapesGl.GradientFillAndStrokeMatchTheirGoldenPicture", 2));
    Rt2dBrushFree(pen);
    Rt2dBrushFree(gradient);
    Rt2dPathFree(outline);
    Rt2dPathFree(fill);
}

// "Woolrun" in the game's font at its native height: the reviewed picture within 2 per
// channel, and nothing lit outside the glyph quads.
TEST_F(TextGl, TheGamesFontAtItsNativeHeightMatchesItsGoldenPicture) {
    for (const char* file : {"BlueStone18.met", "bluestone18.png"}) {
        std::filesystem::create_directories(m_directory / "data/gui/font");
        std::filesystem::copy_file(std::filesystem::path(WOOLRUN_BUILD_FONT_DIR) / file,
                                   m_directory / "data/gui/font" / file);
    }
    ASSERT_NE(Rt2dFontSetSearchPath("data/gui/font/"), nullptr);
    Rt2dFont* font = Rt2dFontLoad("BlueStone18");
    ASSERT_NE(font, nullptr);
    const RwReal height = Rt2dFontGetNativeHeight(font);
    EXPECT_NEAR(height, 18.0f, 0.018f) << "one device unit a pixel";
    Rt2dBrush* brush = Rt2dBrushCreate();
    Rt2dBrushSetColours(brush, &kWhite, &kWhite, &kWhite, &kWhite);
    char text[] = "Woolrun";
    RwV2d pen = {40.0f, 90.0f};
    const RwReal left = pen.x;
    testsupport::ArgbPicture picture;
    ASSERT_TRUE(Render([&] { Rt2dFontRenderBitmapGlyphs(font, text, height, &pen, brush); }, &picture));
    const RwReal right = pen.x;
    const RwReal bottom = 90.0f - font->baseline * height;
    const RwReal top = bottom + height;
    EXPECT_NEAR(right - left, Rt2dFontMeasureString(font, text, height), 1e-3f);

    // Pixels whose centres lie outside every quad stay black; the glyphs light some inside.
    size_t outside = 0, lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const RwReal cx = x + 0.5f, cy = y + 0.5f;
            const bool inQuads = cx > left && cx < right && cy > bottom && cy < top;
            const uint32_t p = At(picture, x, y);
            if (!inQuads) outside += p != 0 ? 1 : 0;
            else lit += (p & 0xFF) > 128 ? 1 : 0;
        }
    }
    EXPECT_EQ(outside, 0u) << "lit outside x " << left << ".." << right << ", y " << bottom << ".." << top;
    EXPECT_GT(lit, 100u) << "the word is drawn";
    for (uint32_t& p : picture.pixels) p |= 0xFF000000u;
    EXPECT_TRUE(testsupport::MatchesGolden(
        picture, std::string(WOOLRUN_SOURCE_DIR) + "/tests/engine/toolkit2d/golden/text.png",
        std::string(WOOLRUN_OUTPUT_DIR) + "/toolkit2d/TextGl.TheGamesFontAtItsNativeHeightMatchesItsGoldenPicture", 2));
    Rt2dBrushFree(brush);
    Rt2dFontFree(font);
}

}  // namespace
