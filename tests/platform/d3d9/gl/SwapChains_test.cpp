// Additional swap chains on GL: a back buffer of the chain's own, presented into its own window.
#include "tests/platform/d3d9/gl/GlFixture.h"

namespace {

class D3d9SwapChainsGl : public d3d9test::D3d9Gl {
protected:
    // A second window of the fixture's class, of the given client size.
    static HWND SecondWindow(int width, int height) {
        // AdjustWindowRect grows the rectangle by the frame of a WS_OVERLAPPEDWINDOW, so the
        // window made below has a client area of exactly width x height, here 40 x 24, which the
        // chain's zero-sized back buffer then takes on.
        RECT rect{0, 0, width, height};
        AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
        return CreateWindowExA(0, "D3d9Test", "second", WS_OVERLAPPEDWINDOW, 0, 0, rect.right - rect.left,
                               rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    }

    // The pixels of a render target, read through system memory.
    std::vector<uint32_t> ReadTarget(IDirect3DSurface9* target) {
        // The target is copied with GetRenderTargetData into a system-memory surface of the same
        // size and format, and that copy is locked; if the copy surface can't be made the result
        // is empty, and the callers' size assertions fail.
        D3DSURFACE_DESC desc{};
        EXPECT_EQ(target->GetDesc(&desc), D3D_OK);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(dev_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        std::vector<uint32_t> pixels;
        if (copy == nullptr) return pixels;
        EXPECT_EQ(dev_->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are found by Pitch, which may exceed Width x 4, and each is read as 32-bit
            // pixels, so only 32-bit formats read correctly.
            const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch));
            pixels.insert(pixels.end(), row, row + desc.Width);
        }
        copy->UnlockRect();
        copy->Release();
        return pixels;
    }
};

TEST_F(D3d9SwapChainsGl, AChainDrawsAndPresentsIntoItsOwnWindow) {
    HWND second = SecondWindow(40, 24);
    ASSERT_NE(second, nullptr);
    D3DPRESENT_PARAMETERS p = params_;
    p.BackBufferWidth = p.BackBufferHeight = 0;  // the window's client size
    p.hDeviceWindow = second;
    p.EnableAutoDepthStencil = FALSE;
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(dev_->CreateAdditionalSwapChain(&p, &chain), D3D_OK);
    IDirect3DSurface9* chainBack = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &chainBack), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(chainBack->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 40u);
    EXPECT_EQ(desc.Height, 24u);

    IDirect3DSurface9* deviceBack = nullptr;
    // GetRenderTarget adds a reference, dropped at the end; the surface is kept so it can be bound
    // again after drawing into the chain.
    ASSERT_EQ(dev_->GetRenderTarget(0, &deviceBack), D3D_OK);
    // The device's own back buffer is cleared blue first, so the checks below can tell whether the
    // chain's clears reached it.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, chainBack), D3D_OK);
    ASSERT_EQ(dev_->SetDepthStencilSurface(nullptr), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    // Right and bottom are exclusive: columns 30 to 39 and rows 16 to 23, the bottom-right 10 x 8
    // corner of the 40 x 24 buffer.
    const D3DRECT corner = {30, 16, 40, 24};
    ASSERT_EQ(dev_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, deviceBack), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    const std::vector<uint32_t> shown = ReadTarget(chainBack);
    ASSERT_EQ(shown.size(), 40u * 24u);
    EXPECT_EQ(shown[0], 0xFF00FF00u);
    // The index is row x 40 + column; pixel (29, 15) sits just above and left of the red corner,
    // and (30, 16) is its first pixel.
    EXPECT_EQ(shown[15 * 40 + 29], 0xFF00FF00u);
    EXPECT_EQ(shown[16 * 40 + 30], 0xFFFF0000u) << "rows run top-down";
    EXPECT_EQ(shown[23 * 40 + 39], 0xFFFF0000u);
    const std::vector<uint32_t> own = ReadTarget(deviceBack);
    ASSERT_EQ(own.size(), 64u * 64u);
    EXPECT_EQ(own[0], 0xFF0000FFu) << "the device's back buffer is its own";
    EXPECT_EQ(own[63 * 64 + 63], 0xFF0000FFu);

    // A chain whose window has gone has nowhere to present: a failure, not a pretence.
    DestroyWindow(second);
    EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
    deviceBack->Release();
    chainBack->Release();
    // Both surface references are dropped first, so a count of zero shows the test held the
    // chain's only reference.
    EXPECT_EQ(chain->Release(), 0u);
}

}  // namespace
