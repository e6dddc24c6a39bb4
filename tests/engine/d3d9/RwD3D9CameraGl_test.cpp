// The driver's frame on the GL back end over SDL's offscreen driver: what a clear, begin, end and
// show put in the window.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/EngineFixture.h"

namespace {

// SetUp opens a 1024 × 768 GL window, starts the engine and makes a camera with a frame and a 1024
// × 768 camera raster, then turns on window capture so Show can read pictures back. TearDown
// undoes this in reverse: capture off, camera detached and destroyed, rasters freed, engine shut
// down, window closed last.
class CameraGl : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        m_window = d3d9test::OpenGlWindow(1024, 768);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(StartEngine());
        camera_ = RwCameraCreate();
        frame_ = RwFrameCreate();
        ASSERT_NE(camera_, nullptr);
        ASSERT_NE(frame_, nullptr);
        RwCameraSetFrame(camera_, frame_);
        raster_ = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA);
        ASSERT_NE(raster_, nullptr);
        plat::D3d9GlCaptureWindow(true);
    }
    void TearDown() override {
        plat::D3d9GlCaptureWindow(false);
        if (camera_ != nullptr) {
            RwCameraSetRaster(camera_, nullptr);
            RwCameraSetFrame(camera_, nullptr);
            RwCameraDestroy(camera_);
        }
        // The sub-raster is destroyed before raster_, the raster it was carved from.
        if (sub_ != nullptr) RwRasterDestroy(sub_);
        if (frame_ != nullptr) RwFrameDestroy(frame_);
        if (raster_ != nullptr) RwRasterDestroy(raster_);
        EngineFixture::TearDown();
        d3d9test::CloseGlWindow();
    }

    // Clears the camera's raster, runs a frame and reads what the window shows.
    bool Show(RwRaster* target, RwRGBA colour, std::vector<uint32_t>* pixels) {
        // Each step that returns null makes Show fail at once. It succeeds only if the captured
        // picture is read back at the full 1024 × 768.
        RwCameraSetRaster(camera_, target);
        if (RwCameraClear(camera_, &colour, rwCAMERACLEARIMAGE | rwCAMERACLEARZ) == nullptr) return false;
        if (RwCameraBeginUpdate(camera_) == nullptr) return false;
        RwCameraEndUpdate(camera_);
        if (RwCameraShowRaster(camera_, nullptr, 0) == nullptr) return false;
        int width = 0, height = 0;
        return plat::D3d9GlWindowPicture(pixels, &width, &height) && width == 1024 && height == 768;
    }

    // The fields start null so TearDown skips whatever a test never made. sub_ is set only by the
    // sub-raster test.
    RwCamera* camera_ = nullptr;
    RwFrame* frame_ = nullptr;
    RwRaster* raster_ = nullptr;
    RwRaster* sub_ = nullptr;
};

TEST_F(CameraGl, AClearedFrameShowsItsColourEverywhere) {
    std::vector<uint32_t> pixels;
    // The colour is red 0x33, green 0x66, blue 0x99. Pixels are compared on their low 24 bits as
    // 0x336699, which drops the alpha byte.
    ASSERT_TRUE(Show(raster_, {0x33, 0x66, 0x99, 0xFF}, &pixels));
    // Everywhere but where the end update drew the built-in logo (102 x 51 at (16, 693)).
    size_t wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Pixels are row-major, so index 1025 is (1, 1).
        const size_t x = i % 1024, y = i / 1024;
        // The logo spans x 16 to 117 (16 + 102 = 118) and y 693 to 743 (693 + 51 = 744).
        const bool logo = x >= 16 && x < 118 && y >= 693 && y < 744;
        wrong += !logo && (pixels[i] & 0xFFFFFFu) != 0x336699u ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u) << "of " << pixels.size();
}

// After a lost device's Reset the camera draws the same picture as before it, the built-in logo
// in its corner included.
TEST_F(CameraGl, AFrameAfterAResetShowsAsTheOneBefore) {
    const RwRGBA colour = {0x33, 0x66, 0x99, 0xFF};
    std::vector<uint32_t> before, between, after;
    ASSERT_TRUE(Show(raster_, colour, &before));
    // The device is reported lost. Up to three red frames are then tried until one shows; their
    // picture is discarded.
    plat::D3d9InjectLost(0);
    for (int i = 0; i < 3 && !Show(raster_, {0xFF, 0, 0, 0xFF}, &between); ++i) {
    }
    ASSERT_TRUE(Show(raster_, colour, &after));
    ASSERT_EQ(after.size(), before.size());
    size_t different = 0;
    // Compared on the low 24 bits only, so alpha differences are ignored.
    for (size_t i = 0; i < before.size(); ++i) different += (before[i] & 0xFFFFFFu) != (after[i] & 0xFFFFFFu) ? 1 : 0;
    EXPECT_EQ(different, 0u) << "of " << before.size();
}

TEST_F(CameraGl, ASubRasterCameraClearsOnlyItsRectangle) {
    std::vector<uint32_t> pixels;
    // The whole raster is cleared black first, so pixels outside the sub-raster's rectangle read
    // 0.
    ASSERT_TRUE(Show(raster_, {0, 0, 0, 0xFF}, &pixels));
    // A zero-sized raster that allocates nothing takes its pixels from the parent given to
    // RwRasterSubRaster.
    sub_ = RwRasterCreate(0, 0, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    ASSERT_NE(sub_, nullptr);
    // The rect is x, y, width, height, so it covers x 64 to 191 and y 32 to 95. The checks probe
    // two inside corners and the pixel just outside each.
    RwRect rect = {64, 32, 128, 64};
    ASSERT_NE(RwRasterSubRaster(sub_, raster_, &rect), nullptr);
    ASSERT_TRUE(Show(sub_, {0xFF, 0, 0, 0xFF}, &pixels));
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(64, 32), 0xFF0000u);
    EXPECT_EQ(at(191, 95), 0xFF0000u);
    EXPECT_EQ(at(63, 32), 0u);
    EXPECT_EQ(at(192, 95), 0u);
}

// A camera given a swap chain draws into the chain's back buffer and shows it in the second
// window; the device's own window keeps what it showed.
TEST_F(CameraGl, ACameraWithASwapChainShowsIntoASecondWindow) {
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(Show(raster_, {0, 0, 0xFF, 0xFF}, &pixels));
    // AdjustWindowRect enlarges the rect so the second window's client area is 320 × 240.
    RECT rect{0, 0, 320, 240};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND second = CreateWindowExA(0, "D3d9Test", "second", WS_OVERLAPPEDWINDOW, 0, 0, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(RwD3D9SwapChainCreate(camera_, second));
    // Clearing raster_ also stops TearDown from destroying it.
    raster_ = nullptr;  // the chain's rasters took its place
    RwRaster* frameBuffer = camera_->frameBuffer;
    RwRaster* zBuffer = camera_->zBuffer;
    ASSERT_NE(frameBuffer, nullptr);
    EXPECT_EQ(frameBuffer->width, 320);
    EXPECT_EQ(frameBuffer->height, 240);

    // An unchanged picture count after the show means nothing was presented into the device's
    // window.
    const size_t shownBefore = plat::D3d9GlWindowPictures();
    const RwRGBA colour = {0x33, 0x66, 0x99, 0xFF};
    ASSERT_NE(RwCameraClear(camera_, const_cast<RwRGBA*>(&colour), rwCAMERACLEARIMAGE | rwCAMERACLEARZ), nullptr);
    ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
    RwCameraEndUpdate(camera_);
    ASSERT_NE(RwCameraShowRaster(camera_, nullptr, 0), nullptr);
    EXPECT_EQ(plat::D3d9GlWindowPictures(), shownBefore) << "nothing presented into the device's window";

    IDirect3DSwapChain9* chain = RwD3D9RasterExtGet(frameBuffer)->swapChain;
    ASSERT_NE(chain, nullptr);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    // A default-pool back buffer cannot be locked, so its contents are copied into a system-memory
    // surface of the same size and format, and that surface is locked.
    ASSERT_EQ(RwD3D9GetCurrentD3DDevice()->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                        D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(RwD3D9GetCurrentD3DDevice()->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Everywhere but the bottom-left corner, where the end update may draw the built-in logo.
    size_t wrong = 0;
    for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are stepped by Pitch, which may be wider than Width × 4 bytes.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch));
        for (UINT x = 0; x < desc.Width; ++x) {
            // With a height of 240, the corner is x below 128 and y from 160 up.
            const bool logo = x < 128 && y + 80 >= desc.Height;
            wrong += !logo && (row[x] & 0xFFFFFFu) != 0x336699u ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << desc.Width * desc.Height;
    // The surface is unlocked before release, and the surfaces are released in the reverse order
    // of acquisition.
    copy->UnlockRect();
    copy->Release();
    back->Release();

    // The chain's rasters belong to the test now: they are detached from the camera, then
    // destroyed, then the window is closed.
    RwCameraSetRaster(camera_, nullptr);
    RwCameraSetZRaster(camera_, nullptr);
    RwRasterDestroy(frameBuffer);
    if (zBuffer != nullptr) RwRasterDestroy(zBuffer);
    DestroyWindow(second);
}

}  // namespace
