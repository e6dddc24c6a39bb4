// The driver's device life replayed on the API: the adapter walk, the depth choice, creation,
// frames, a loss with its release -> Reset -> rebuild -> re-send, more frames and the stop. The
// same sequence runs on every back end.
#pragma once

#include <gtest/gtest.h>

#include <d3d9.h>
#include <plat/D3d9Test.h>

#include <cstring>

#include "tests/platform/d3d9/D3d9Fixture.h"

namespace d3d9test {

struct QuadVertex {
    float    x, y, z;
    D3DCOLOR colour;
};

// What the driver keeps in the default pool and builds again after a Reset.
struct DefaultPoolObjects {
    IDirect3DVertexBuffer9* dynamic = nullptr;
    IDirect3DTexture9*      target = nullptr;

    bool Make(IDirect3DDevice9* dev) {
        if (dev->CreateVertexBuffer(4 * sizeof(QuadVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                    D3DPOOL_DEFAULT, &dynamic, nullptr) != D3D_OK) {
            return false;
        }
        return dev->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                  nullptr) == D3D_OK;
    }
    void Release() {
        if (dynamic != nullptr) dynamic->Release();
        if (target != nullptr) target->Release();
        dynamic = nullptr;
        target = nullptr;
    }
};

inline void SendStates(IDirect3DDevice9* dev) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

inline HRESULT Frame(IDirect3DDevice9* dev, DefaultPoolObjects& objects) {
    if (dev->BeginScene() != D3D_OK) return E_FAIL;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 64), 1.0f, 0);
    void* data = nullptr;
    if (objects.dynamic->Lock(0, 0, &data, D3DLOCK_DISCARD) == D3D_OK) {
        const QuadVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 0xFFFF0000u}, {-0.5f, 0.5f, 0.5f, 0xFFFF0000u},
                                    {0.5f, -0.5f, 0.5f, 0xFFFF0000u}, {0.5f, 0.5f, 0.5f, 0xFFFF0000u}};
        std::memcpy(data, quad, sizeof(quad));
        objects.dynamic->Unlock();
    }
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->SetStreamSource(0, objects.dynamic, 0, sizeof(QuadVertex));
    HRESULT drawn = dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    dev->EndScene();
    HRESULT shown = dev->Present(nullptr, nullptr, nullptr, nullptr);
    return FAILED(drawn) ? drawn : shown;
}

// Runs the whole sequence on the current back end and window.
inline void ReplayDeviceLife(HWND window) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);

    // Adapter walk: each adapter with caps, identifier and its modes.
    UINT adapters = d3d->GetAdapterCount();
    ASSERT_GE(adapters, 1u);
    for (UINT a = 0; a < adapters; ++a) {
        D3DCAPS9 caps;
        ASSERT_EQ(d3d->GetDeviceCaps(a, D3DDEVTYPE_HAL, &caps), D3D_OK);
        D3DADAPTER_IDENTIFIER9 id;
        ASSERT_EQ(d3d->GetAdapterIdentifier(a, 0, &id), D3D_OK);
        UINT modes = d3d->GetAdapterModeCount(a, D3DFMT_X8R8G8B8);
        ASSERT_GE(modes, 1u);
        D3DDISPLAYMODE mode;
        for (UINT m = 0; m < modes; ++m) ASSERT_EQ(d3d->EnumAdapterModes(a, D3DFMT_X8R8G8B8, m, &mode), D3D_OK);
    }
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE), D3D_OK);

    // The depth choice: the first 32-bit candidate that passes both checks.
    D3DFORMAT chosen = D3DFMT_UNKNOWN;
    for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D24X8}) {
        if (d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f) == 0 &&
            d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, f) == 0) {
            chosen = f;
            break;
        }
    }
    EXPECT_EQ(chosen, D3DFMT_D24S8);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24X4S4), D3D_OK);

    D3DPRESENT_PARAMETERS params = WindowedParameters(window);
    params.AutoDepthStencilFormat = chosen;
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x40, &params, &dev), D3D_OK);

    // The device's own surfaces are kept without a reference.
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(dev->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(backBuffer->Release(), 0u);
    EXPECT_EQ(depth->Release(), 0u);

    DefaultPoolObjects objects;
    ASSERT_TRUE(objects.Make(dev));
    SendStates(dev);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Frame(dev, objects), D3D_OK);

    // A loss: the device answers lost, then not-reset; the driver releases, resets, rebuilds.
    plat::D3d9InjectLost(2);
    EXPECT_EQ(Frame(dev, objects), D3DERR_DEVICELOST);  // draws succeed, Present reports the loss
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(dev->Reset(&params), D3DERR_INVALIDCALL);  // default-pool objects still alive
    objects.Release();
    ASSERT_EQ(dev->Reset(&params), D3D_OK);
    ASSERT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    ASSERT_TRUE(objects.Make(dev));
    SendStates(dev);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Frame(dev, objects), D3D_OK);

    // Stop, with one object left alive by mistake: the release names it.
    objects.dynamic->Release();
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_TRUE(plat::D3d9LogHolds("alive: texture"));
    objects.target->Release();
    EXPECT_EQ(plat::D3d9LiveObjects(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace d3d9test
