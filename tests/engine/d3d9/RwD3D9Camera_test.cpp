// A frame on the recording device: clear, begin, end and show as the device sees them, the view
// and projection, a window that cannot be drawn into, the lost-device and vsync resets, and the
// frustum tests.
#include <gtest/gtest.h>

#include <algorithm>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Camera.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "tests/support/EngineFixture.h"

namespace {

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) names.push_back(call.name.substr(call.name.rfind(':') + 1));
    return names;
}

std::string LastArgs(const char* name) {
    std::string args;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == name) args = call.args;
    }
    return args;
}

// The render-state restore ran after the last Reset: the ambient colour went out again.
bool RenderStatesRestored() {
    bool afterReset = false, restored = false;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == "IDirect3DDevice9::Reset") {
            afterReset = true;
            restored = false;
        } else if (afterReset && call.name == "IDirect3DDevice9::SetRenderState" && call.args == "139, 4294967295") {
            restored = true;
        }
    }
    return restored;
}

class Frame : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
        ASSERT_TRUE(StartEngine());
        MakeCamera();
    }
    void MakeCamera() {
        camera_ = RwCameraCreate();
        frame_ = RwFrameCreate();
        ASSERT_NE(camera_, nullptr);
        ASSERT_NE(frame_, nullptr);
        RwCameraSetFrame(camera_, frame_);
        raster_ = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA);
        ASSERT_NE(raster_, nullptr);
        RwCameraSetRaster(camera_, raster_);
        plat::D3d9ClearCalls();
    }
    void DestroyCamera() {
        if (camera_ != nullptr) {
            RwCameraSetRaster(camera_, nullptr);
            RwCameraSetFrame(camera_, nullptr);
            RwCameraDestroy(camera_);
        }
        if (frame_ != nullptr) RwFrameDestroy(frame_);
        if (raster_ != nullptr) RwRasterDestroy(raster_);
        camera_ = nullptr;
        frame_ = nullptr;
        raster_ = nullptr;
    }
    // The engine again on the given adapter (null: the default), in the given video mode.
    void Restart(const plat::D3d9TestAdapter* adapter, RwInt32 mode) {
        DestroyCamera();
        ShutDown();
        if (adapter != nullptr) plat::D3d9SetTestAdapters({*adapter});
        ASSERT_TRUE(InitEngine() && OpenEngine());
        ASSERT_TRUE(RwEngineSetVideoMode(mode));
        ASSERT_TRUE(RwEngineStart());
        MakeCamera();
    }
    void TearDown() override {
        DestroyCamera();
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }

    bool Clear(RwInt32 flags = rwCAMERACLEARIMAGE | rwCAMERACLEARZ) {
        const RwRGBA colour = {0x33, 0x66, 0x99, 0xFF};
        return RwCameraClear(camera_, &colour, flags) != nullptr;
    }
    bool RunFrame(RwInt32 showFlags = 0) {
        const bool begun = RwCameraBeginUpdate(camera_) != nullptr;
        if (begun) RwCameraEndUpdate(camera_);
        return RwCameraShowRaster(camera_, nullptr, showFlags) != nullptr && begun;
    }

    RwCamera* camera_ = nullptr;
    RwFrame* frame_ = nullptr;
    RwRaster* raster_ = nullptr;
};

TEST_F(Frame, ClearBeginAndShowReachTheDeviceInOrder) {
    ASSERT_TRUE(Clear());
    EXPECT_EQ(LastArgs("IDirect3DDevice9::SetViewport"), "0, 0, 1024, 768, 0, 1");
    EXPECT_EQ(LastArgs("IDirect3DDevice9::Clear"), "0, 7, " + std::to_string(0xFF336699u) + ", 1, 0");
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RunFrame());
    // The end draws the built-in logo through immediate-mode 2D; fog start and end wait for that
    // first draw.
    const std::vector<std::string> begin = {"SetTransform", "SetTransform", "SetViewport", "TestCooperativeLevel",
                                            "BeginScene"};
    const std::vector<std::string> end = {"EndScene", "Present"};
    const std::vector<std::string> names = Names();
    ASSERT_GT(names.size(), begin.size() + end.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5), begin);
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()), end);
    EXPECT_EQ(std::count(names.begin(), names.end(), "DrawPrimitive"), 1) << "the logo";
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    D3DMATRIX view, projection;
    ASSERT_EQ(device->GetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    const float diag[4] = {-1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(view.m[i][i], diag[i]) << i;
    EXPECT_EQ(projection.m[0][0], 1.0f);
    EXPECT_EQ(projection.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(projection.m[2][2], 10.0f / 9.95f);
    EXPECT_EQ(projection.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(projection.m[3][2], -0.05f * 10.0f / 9.95f);
    EXPECT_EQ(projection.m[3][3], 0.0f);
    // Fog start and end wait in the render-state cache's queue; the first draw's flush (the
    // logo's) sent them.
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } fog[] = {{D3DRS_FOGSTART, 0x40A00000u}, {D3DRS_FOGEND, 0x41200000u}};
    for (const auto& f : fog) {
        RwUInt32 cached = 0;
        ASSERT_TRUE(RwD3D9GetRenderState(f.state, &cached));
        EXPECT_EQ(cached, f.value);
    }
    for (const auto& f : fog) {
        DWORD onDevice = 0;
        device->GetRenderState(f.state, &onDevice);
        EXPECT_EQ(onDevice, f.value);
        EXPECT_FALSE(RwD3D9RenderStateQueued(f.state));
    }

    // The same frame again: the caches keep every transform and target away from the device.
    plat::D3d9ClearCalls();
    ASSERT_TRUE(Clear());
    ASSERT_TRUE(RunFrame());
    for (const char* name : {"SetTransform", "SetRenderTarget", "SetDepthStencilSurface"}) {
        EXPECT_EQ(plat::D3d9CallCount(name), 0u) << name;
    }
    // Two cameras in one frame open one scene.
    plat::D3d9ClearCalls();
    ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
    RwCameraEndUpdate(camera_);
    ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
    RwCameraEndUpdate(camera_);
    EXPECT_EQ(plat::D3d9CallCount("BeginScene"), 1u);
    ASSERT_NE(RwCameraShowRaster(camera_, nullptr, 0), nullptr);
}

TEST_F(Frame, ViewAndProjectionFollowTheCamera) {
    struct Case {
        const char* why;
        RwCameraProjection projection;
        RwV3d position;
        int row;
        float want[4];
        float depth22, w33;
    };
    const Case cases[] = {
        {"perspective at the origin", rwPERSPECTIVE, {0, 0, 0}, 0, {-1, 0, 0, 0}, 10.0f / 9.95f, 0.0f},
        {"parallel", rwPARALLEL, {0, 0, 0}, 2, {0, 0, 1, 0}, 1.0f / 9.95f, 1.0f},
        {"moved back ten", rwPERSPECTIVE, {0, 0, -10}, 3, {-0.0f, 0, 10, 1}, 10.0f / 9.95f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RwCameraSetProjection(camera_, c.projection);
        RwFrameTranslate(frame_, &c.position, rwCOMBINEREPLACE);
        ASSERT_TRUE(RunFrame());
        const D3DMATRIX& view = *RwD3D9GetViewMatrix();
        const D3DMATRIX& projection = *RwD3D9GetProjectionMatrix();
        for (int k = 0; k < 4; ++k) EXPECT_EQ(view.m[c.row][k], c.want[k]) << k;
        EXPECT_FLOAT_EQ(projection.m[2][2], c.depth22);
        EXPECT_EQ(projection.m[3][3], c.w33);
    }
}

TEST_F(Frame, AWindowWithoutAnAreaDrawsNothing) {
    struct Case {
        const char* why;
        int width, height;
        bool minimise;
    };
    const Case cases[] = {{"minimised", 1024, 768, true}, {"no height", 1024, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.minimise) ShowWindow(m_window, SW_MINIMIZE);
        SetWindowPos(m_window, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
        plat::D3d9ClearCalls();
        EXPECT_FALSE(Clear());
        EXPECT_EQ(RwCameraBeginUpdate(camera_), nullptr);
        for (const std::string& name : Names()) {
            EXPECT_TRUE(name == "SetTransform") << name << " reached the device";
        }
        ShowWindow(m_window, SW_RESTORE);
        SetWindowPos(m_window, nullptr, 0, 0, 1024, 768, SWP_NOMOVE | SWP_NOZORDER);
    }
}

TEST_F(Frame, ALostDeviceIsReleasedResetAndRestoredInOrder) {
    RwD3D9DeviceRestoreCallBack previous = RwD3D9GetDeviceRestoreCallback();
    static int s_callbacks;
    s_callbacks = 0;
    RwD3D9SetDeviceRestoreCallback([] { ++s_callbacks; });
    struct Case {
        const char* why;
        int lostCalls;      // calls answering lost before not-reset
        int resetFailures;
        HRESULT resetCode;
        bool failBuffers;  // the first vertex buffer made again after the Reset is refused
        bool begun;
        size_t resets;
        int callbacks;
        bool renderStates;  // restored after the Reset
    };
    const Case cases[] = {
        {"not reset: release, Reset, restore, callback", 0, 0, D3D_OK, false, true, 1, 1, true},
        {"still lost: no Reset, no scene", 1, 0, D3D_OK, false, false, 0, 0, false},
        {"windowed invalid call: one retry", 0, 1, D3DERR_INVALIDCALL, false, true, 2, 1, true},
        {"a failing Reset fails the frame", 0, 2, D3DERR_INVALIDCALL, false, false, 2, 0, false},
        {"a failing restore step skips the rest", 0, 0, D3D_OK, true, true, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        plat::D3d9InjectLost(c.lostCalls);
        if (c.resetFailures > 0) plat::D3d9InjectResetFailure(c.resetFailures, c.resetCode);
        if (c.failBuffers) plat::D3d9InjectCreateFailure(plat::D3d9Kind::VertexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
        plat::D3d9ClearCalls();
        s_callbacks = 0;
        EXPECT_EQ(RwCameraBeginUpdate(camera_) != nullptr, c.begun);
        RwCameraEndUpdate(camera_);
        EXPECT_EQ(plat::D3d9CallCount("Reset"), c.resets);
        EXPECT_EQ(s_callbacks, c.callbacks);
        EXPECT_EQ(RenderStatesRestored(), c.renderStates);
        RwCameraShowRaster(camera_, nullptr, 0);
        // Whatever happened, the next frames find the device again.
        for (int i = 0; i < 3 && !RunFrame(); ++i) {
        }
        ASSERT_TRUE(RunFrame());
    }
    RwD3D9SetDeviceRestoreCallback(previous);
}

// What the device sees of a reset: everything unbound, the Reset itself (which the device refuses
// while any default-pool object is held), the cached lights again, then the scene.
TEST_F(Frame, AResetUnbindsEverythingAndSendsTheCachedLightsAgain) {
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(RwD3D9SetLight(0, &light));
    ASSERT_TRUE(RwD3D9EnableLight(0, TRUE));
    // A free list with an empty block: the release purges it.
    RwFreeList* list = RwFreeListCreate(16, 4, 4, 0);
    ASSERT_NE(list, nullptr);
    RwFreeListFree(list, RwFreeListAlloc(list, 0));
    plat::D3d9InjectLost(0);
    plat::D3d9ClearCalls();
    ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
    RwCameraEndUpdate(camera_);
    EXPECT_EQ(RwFreeListPurge(list), 0) << "nothing left to purge";
    RwFreeListDestroy(list);

    const std::set<std::string> watched = {"SetTexture",      "SetIndices", "SetStreamSource", "SetPixelShader",
                                           "SetVertexDeclaration", "SetVertexShader", "Reset", "SetLight",
                                           "LightEnable",     "BeginScene"};
    std::vector<std::string> got;
    for (const std::string& name : Names()) {
        if (!watched.count(name)) continue;
        got.push_back(name);
        if (name == "BeginScene") break;  // the frame's own draws follow
    }
    std::vector<std::string> want(8, "SetTexture");
    want.push_back("SetIndices");
    want.insert(want.end(), 4, "SetStreamSource");
    // Immediate mode gives its index buffer back; after the Reset every stage is unbound again
    // as the render states are restored.
    for (const char* name : {"SetPixelShader", "SetVertexDeclaration", "SetVertexShader", "SetIndices", "Reset"}) {
        want.push_back(name);
    }
    want.insert(want.end(), 8, "SetTexture");
    for (const char* name : {"SetLight", "LightEnable", "BeginScene"}) want.push_back(name);
    EXPECT_EQ(got, want);
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == "IDirect3DDevice9::Reset") {
            EXPECT_EQ(call.result, D3D_OK);
        }
    }
    RwCameraShowRaster(camera_, nullptr, 0);

    // A default-pool texture held across the reset makes the device refuse it: the frame fails,
    // and goes on once the texture is given back.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(RwD3D9GetCurrentD3DDevice()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                         D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    plat::D3d9InjectLost(0);
    EXPECT_EQ(RwCameraBeginUpdate(camera_), nullptr);
    texture->Release();
    RwCameraShowRaster(camera_, nullptr, 0);
    EXPECT_TRUE(RunFrame());
}

// Full screen has no desktop format to fall back to: an invalid call fails the reset at once. Nor
// does it present into a second window.
TEST_F(Frame, FullScreenRetriesNoResetAndRefusesASwapChain) {
    Restart(nullptr, 1);
    ASSERT_FALSE(RwD3D9GetPresentParameters()->Windowed);
    plat::D3d9InjectLost(0);
    plat::D3d9InjectResetFailure(1, D3DERR_INVALIDCALL);
    plat::D3d9ClearCalls();
    EXPECT_EQ(RwCameraBeginUpdate(camera_), nullptr);
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 1u);
    RwCameraShowRaster(camera_, nullptr, 0);
    EXPECT_TRUE(RunFrame()) << "the next frame resets";

    HWND second = plat::OpenHeadlessWindow(320, 240);
    ASSERT_NE(second, nullptr);
    plat::D3d9RecordOptions options;
    options.additionalSwapChains = true;
    plat::D3d9SetRecordOptions(options);
    EXPECT_FALSE(RwD3D9SwapChainCreate(camera_, second));
    EXPECT_EQ(camera_->frameBuffer, raster_);
    EXPECT_EQ(plat::D3d9CallCount("CreateAdditionalSwapChain"), 0u);
    DestroyWindow(second);
}

// A depth format without stencil: clearing z clears z alone.
TEST_F(Frame, ClearingZWithoutAStencilClearsZAlone) {
    plat::D3d9TestAdapter adapter;
    adapter.caps = plat::D3d9DefaultCaps();
    adapter.checkDeviceFormat = [](D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT format) {
        return !(usage & D3DUSAGE_DEPTHSTENCIL) || format == D3DFMT_D24X8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    Restart(&adapter, 0);
    ASSERT_EQ(RwD3D9GetPresentParameters()->AutoDepthStencilFormat, D3DFMT_D24X8);
    ASSERT_TRUE(Clear(rwCAMERACLEARIMAGE | rwCAMERACLEARZ));
    EXPECT_EQ(LastArgs("IDirect3DDevice9::Clear"), "0, 3, " + std::to_string(0xFF336699u) + ", 1, 0");
    ASSERT_TRUE(Clear(rwCAMERACLEARSTENCIL));
    EXPECT_EQ(LastArgs("IDirect3DDevice9::Clear"), "0, 0, 0, 1, 0") << "no stencil to clear";
}

TEST_F(Frame, AResizedWindowResetsTheDeviceOrIsFittedBack) {
    // The device cannot take the new size: back to 1024 x 768, the window no longer maximised.
    SetWindowLongA(m_window, GWL_STYLE, GetWindowLongA(m_window, GWL_STYLE) | WS_MAXIMIZE);
    SetWindowPos(m_window, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    plat::D3d9InjectResetFailure(1, D3DERR_NOTAVAILABLE);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RunFrame());
    RECT client;
    GetClientRect(m_window, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    EXPECT_EQ(GetWindowLongA(m_window, GWL_STYLE) & WS_MAXIMIZE, 0);
    EXPECT_EQ(RwD3D9GetPresentParameters()->BackBufferWidth, 1024u);
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 2u) << "the client's size refused, the mode's taken";

    // A size it can take: the device and the mode follow the client.
    plat::D3d9ClearCalls();
    SetWindowPos(m_window, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(RunFrame());
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 1u);
    EXPECT_EQ(RwD3D9GetPresentParameters()->BackBufferWidth, 800u);
    EXPECT_EQ(RwD3D9GetDeviceState()->current.width, 800u);
    EXPECT_EQ(RwD3D9GetDeviceState()->current.height, 600u);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RunFrame());
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 0u) << "the same size again";

    // A restore that cannot open immediate-mode 2D again has failed: the new size is refused.
    plat::D3d9InjectCreateFailure(plat::D3d9Kind::IndexBuffer, 1, D3DERR_OUTOFVIDEOMEMORY);
    SetWindowPos(m_window, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RunFrame());
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 2u) << "the client's size, then the mode's again";
    EXPECT_EQ(RwD3D9GetDeviceState()->current.width, 800u);
    GetClientRect(m_window, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

// Every Reset keeps the size the device took from the window, so the camera raster rebuilt after
// it, and the viewport set from that raster, still cover the whole client area.
TEST_F(Frame, AResetKeepsTheCameraAtTheClientSize) {
    struct Case {
        const char* why;
        bool lose;
        RwInt32 showFlags;
    };
    const Case cases[] = {{"a lost device", true, 0},
                          {"a show that waits for the vertical retrace", false, 1},
                          {"a show that no longer waits", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.lose) plat::D3d9InjectLost(0);
        plat::D3d9ClearCalls();
        ASSERT_TRUE(RunFrame(c.showFlags));
        ASSERT_TRUE(RunFrame(c.showFlags));  // the retrace wish resets after the show: this frame follows it
        EXPECT_EQ(plat::D3d9CallCount("Reset"), 1u);
        EXPECT_EQ(raster_->width, 1024);
        EXPECT_EQ(raster_->height, 768);
        EXPECT_EQ(LastArgs("IDirect3DDevice9::SetViewport"), "0, 0, 1024, 768, 0, 1");
        EXPECT_EQ(RwD3D9GetPresentParameters()->BackBufferWidth, 1024u);
        EXPECT_EQ(RwD3D9GetPresentParameters()->BackBufferHeight, 768u);
    }
}

TEST_F(Frame, ASwapChainPresentsIntoASecondWindow) {
    HWND second = plat::OpenHeadlessWindow(320, 240);
    ASSERT_NE(second, nullptr);
    // Refused for the device's own window, and by a device that serves no extra chains: the camera
    // keeps the rasters it had, and draws on.
    EXPECT_FALSE(RwD3D9SwapChainCreate(camera_, m_window));
    EXPECT_FALSE(RwD3D9SwapChainCreate(camera_, second));
    EXPECT_EQ(camera_->frameBuffer, raster_);
    ASSERT_TRUE(RunFrame());

    plat::D3d9RecordOptions options;
    options.additionalSwapChains = true;
    plat::D3d9SetRecordOptions(options);
    ASSERT_TRUE(RwD3D9SwapChainCreate(camera_, second));
    raster_ = nullptr;  // the chain's rasters took its place
    RwRaster* frameBuffer = camera_->frameBuffer;
    RwRaster* zBuffer = camera_->zBuffer;
    ASSERT_NE(frameBuffer, nullptr);
    ASSERT_NE(zBuffer, nullptr);
    EXPECT_EQ(frameBuffer->width, 320);
    EXPECT_EQ(frameBuffer->height, 240);
    EXPECT_EQ(frameBuffer->type | frameBuffer->flags, 0x82);
    EXPECT_EQ(zBuffer->type, rwRASTERTYPEZBUFFER);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RunFrame());
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DSwapChain9::Present"), 1u);
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DDevice9::Present"), 0u);

    // The second window resized: the next begin gives the camera a chain and rasters of its size.
    SetWindowPos(second, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RunFrame());
    EXPECT_EQ(plat::D3d9CallCount("CreateAdditionalSwapChain"), 1u);
    frameBuffer = camera_->frameBuffer;
    zBuffer = camera_->zBuffer;
    ASSERT_NE(frameBuffer, nullptr);
    ASSERT_NE(zBuffer, nullptr);
    EXPECT_EQ(frameBuffer->width, 400);
    EXPECT_EQ(frameBuffer->height, 300);
    EXPECT_EQ(zBuffer->width, 400);
    EXPECT_EQ(LastArgs("IDirect3DDevice9::SetViewport"), "0, 0, 400, 300, 0, 1");
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DSwapChain9::Present"), 1u);

    // A z raster of another size than the window is made again at the window's size.
    RwRaster* smallZ = RwRasterCreate(16, 16, 0, rwRASTERTYPEZBUFFER);
    ASSERT_NE(smallZ, nullptr);
    RwCameraSetZRaster(camera_, smallZ);
    RwRasterDestroy(zBuffer);
    ASSERT_TRUE(Clear());
    zBuffer = camera_->zBuffer;
    ASSERT_NE(zBuffer, nullptr);
    EXPECT_EQ(zBuffer->width, 400);
    EXPECT_EQ(zBuffer->height, 300);
    EXPECT_EQ(LastArgs("IDirect3DDevice9::Clear"), "0, 3, " + std::to_string(0xFF336699u) + ", 1, 0")
        << "a chain's clear takes the flags as given";

    // Across a lost device: the chain goes before the Reset (the device refuses a Reset while
    // one lives) and a new one is made after it, so the camera goes on presenting.
    plat::D3d9InjectLost(0);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RunFrame());
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DDevice9::Reset"), 1u);
    EXPECT_EQ(plat::D3d9CallCount("CreateAdditionalSwapChain"), 1u);
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DSwapChain9::Present"), 1u);
    frameBuffer = camera_->frameBuffer;
    zBuffer = camera_->zBuffer;

    RwCameraSetRaster(camera_, nullptr);
    RwCameraSetZRaster(camera_, nullptr);
    RwRasterDestroy(frameBuffer);
    RwRasterDestroy(zBuffer);
    DestroyWindow(second);
}

// A camera texture whose extension holds a device texture of the given usage, at 256 x 128.
class CameraTexture {
public:
    CameraTexture(DWORD usage) {
        raster = RwRasterCreate(256, 128, 0, rwRASTERTYPECAMERATEXTURE);
        IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
        if (raster == nullptr ||
            FAILED(device->CreateTexture(256, 128, 1, usage, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr))) {
            return;
        }
        // The driver made the raster a texture of its own: this one of the usage asked takes its place.
        if (auto* made = static_cast<IDirect3DTexture9*>(RwD3D9RasterExtGet(raster)->object)) made->Release();
        RwD3D9RasterExtGet(raster)->object = texture;
        texture->GetSurfaceLevel(0, &surface);
    }
    ~CameraTexture() {
        if (surface != nullptr) surface->Release();
        if (texture != nullptr) texture->Release();
        if (raster != nullptr) {
            RwD3D9RasterExtGet(raster)->object = nullptr;
            RwRasterDestroy(raster);
        }
    }
    bool Made() const { return surface != nullptr; }

    RwRaster* raster = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
};

IDirect3DSurface9* RenderTarget0() {
    IDirect3DSurface9* surface = nullptr;
    RwD3D9GetCurrentD3DDevice()->GetRenderTarget(0, &surface);
    if (surface != nullptr) surface->Release();  // only compared
    return surface;
}

TEST_F(Frame, ACameraTextureIsDrawnIntoOrCopiedIntoAtEndUpdate) {
    {
        SCOPED_TRACE("a render-target texture: target 0 itself; no z raster, so colour alone is cleared");
        CameraTexture target(D3DUSAGE_RENDERTARGET);
        ASSERT_TRUE(target.Made());
        RwCameraSetRaster(camera_, target.raster);
        ASSERT_TRUE(Clear(rwCAMERACLEARIMAGE | rwCAMERACLEARZ));
        EXPECT_EQ(RenderTarget0(), target.surface);
        EXPECT_EQ(LastArgs("IDirect3DDevice9::Clear"), "0, 1, " + std::to_string(0xFF336699u) + ", 1, 0");
        EXPECT_EQ(LastArgs("IDirect3DDevice9::SetViewport"), "0, 0, 256, 128, 0, 1");
        ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
        EXPECT_EQ(RenderTarget0(), target.surface);
        // The same surface named through its raster: the cache knows it is bound.
        const size_t sets = plat::D3d9CallCount("SetRenderTarget");
        EXPECT_TRUE(RwD3D9SetRenderTargetRaster(0, target.raster));
        EXPECT_EQ(plat::D3d9CallCount("SetRenderTarget"), sets);
        RwCameraEndUpdate(camera_);
        EXPECT_EQ(plat::D3d9CallCount("StretchRect"), 0u);
        RwCameraShowRaster(camera_, nullptr, 0);
    }
    {
        SCOPED_TRACE("a plain default-pool texture: the back buffer, then a point-filtered copy");
        RwCameraSetRaster(camera_, raster_);
        ASSERT_TRUE(RunFrame());
        CameraTexture plain(0);
        ASSERT_TRUE(plain.Made());
        RwCameraSetRaster(camera_, plain.raster);
        plat::D3d9ClearCalls();
        ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
        EXPECT_EQ(RenderTarget0(), RwD3D9GetBackBufferSurface());
        EXPECT_EQ(plat::D3d9CallCount("StretchRect"), 0u) << "not before the picture is drawn";
        RwCameraEndUpdate(camera_);
        ASSERT_EQ(plat::D3d9CallCount("StretchRect"), 1u);
        const std::string args = LastArgs("IDirect3DDevice9::StretchRect");
        EXPECT_EQ(args.substr(args.rfind(", ") + 2), "1") << "point filtering: " << args;
        RwCameraEndUpdate(camera_);
        EXPECT_EQ(plat::D3d9CallCount("StretchRect"), 1u) << "copied once";
        RwCameraShowRaster(camera_, nullptr, 0);
    }
    RwCameraSetRaster(camera_, raster_);
    ASSERT_TRUE(RunFrame());
    EXPECT_EQ(RenderTarget0(), RwD3D9GetBackBufferSurface());
}

TEST_F(Frame, TheVerticalRetraceWishResetsOnlyWhenItChanges) {
    struct Step {
        RwInt32 flags;
        UINT interval;
        size_t resets;
    };
    const Step steps[] = {{1, D3DPRESENT_INTERVAL_ONE, 1},
                          {1, D3DPRESENT_INTERVAL_ONE, 0},
                          {0, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE), 1}};
    for (const Step& s : steps) {
        plat::D3d9ClearCalls();
        EXPECT_TRUE(RunFrame(s.flags));
        EXPECT_EQ(RwD3D9GetPresentParameters()->PresentationInterval, s.interval);
        EXPECT_EQ(plat::D3d9CallCount("Reset"), s.resets);
    }
    // A failed Reset keeps the new interval and presents all the same.
    plat::D3d9InjectResetFailure(1, D3DERR_NOTAVAILABLE);
    plat::D3d9ClearCalls();
    EXPECT_TRUE(RunFrame(1));
    EXPECT_EQ(RwD3D9GetPresentParameters()->PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
    EXPECT_EQ(plat::D3d9CallCount("Present"), 1u);
}

TEST_F(Frame, APresentLostThenNotResetResetsAtOnce) {
    ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
    RwCameraEndUpdate(camera_);
    plat::D3d9InjectLost(1);  // Present lost, then the test answers not-reset
    EXPECT_NE(RwCameraShowRaster(camera_, nullptr, 0), nullptr);
    EXPECT_EQ(plat::D3d9CallCount("Reset"), 1u);
    EXPECT_TRUE(RunFrame());

    // That Reset refused: the show reports it, and a later frame resets.
    ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);
    RwCameraEndUpdate(camera_);
    plat::D3d9InjectLost(1);
    plat::D3d9InjectResetFailure(1, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(RwCameraShowRaster(camera_, nullptr, 0), nullptr);
    for (int i = 0; i < 3 && !RunFrame(); ++i) {
    }
    EXPECT_TRUE(RunFrame());
}

// The engine's planes face outwards and their selectors are 1 for a clear sign bit.
TEST_F(Frame, FrustumTestsCountOnlyWhatLiesWhollyInside) {
    RwMatrix* m = RwFrameGetMatrix(frame_);
    RwMatrixSetIdentity(m);
    RwFrameUpdateObjects(frame_);
    ASSERT_NE(RwCameraBeginUpdate(camera_), nullptr);  // synchronises the frustum
    RwCameraEndUpdate(camera_);
    struct Sphere {
        const char* why;
        RwSphere sphere;
        RwBool inside;
    };
    const Sphere spheres[] = {
        {"inside", {{0, 0, 5}, 0.5f}, TRUE},
        {"touching the far plane", {{0, 0, 9.5f}, 0.5f}, TRUE},
        {"crossing the far plane", {{0, 0, 9.8f}, 0.5f}, FALSE},
        {"outside", {{0, 0, 20}, 1.0f}, FALSE},
    };
    for (const Sphere& c : spheres) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RwD3D9CameraSphereInsideFrustum(camera_, &c.sphere), c.inside);
    }
    struct Box {
        const char* why;
        RwBBox box;  // sup, then inf
        RwBool inside;
    };
    const Box boxes[] = {
        {"inside", {{0.5f, 0.5f, 6}, {-0.5f, -0.5f, 4}}, TRUE},
        {"outside", {{0.5f, 0.5f, 30}, {-0.5f, -0.5f, 20}}, FALSE},
        {"straddling the far plane", {{0.5f, 0.5f, 12}, {-0.5f, -0.5f, 8}}, FALSE},
        {"straddling a side", {{5, 0.5f, 6}, {-0.5f, -0.5f, 4}}, FALSE},  // the side is at x = z
    };
    for (const Box& c : boxes) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RwD3D9CameraBBoxInsideFrustum(camera_, &c.box), c.inside);
    }
}

}  // namespace
