// The driver's frame, each beside its peer:
// - a frame's transforms (the view and projection as the frame before, 200 worlds of which 50
//   are distinct, each drawn four times running) through the driver's caches, against every
//   SetTransform sent straight to the recording device; the calls reaching the device are a
//   counter, and both leave the device with the same transforms;
// - clear, begin, end and show of a 1024 x 768 camera on GL (llvmpipe, SDL's offscreen driver),
//   against a bare Clear, BeginScene, EndScene and Present; both show the same picture but for
//   the engine's built-in logo in the corner.
// What each pair leaves is checked equal before anything is timed.
#include <benchmark/benchmark.h>

#include <d3d9.h>
#include <plat/D3d9Test.h>
#include <plat/Test.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "tests/support/StartedEngine.h"

namespace {

// ---- transforms

constexpr int kWorlds = 200;
constexpr int kDistinctWorlds = 50;

D3DMATRIX Translation(float x, float y, float z) {
    D3DMATRIX m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

struct Transforms {
    D3DMATRIX view = Translation(0.0f, -2.0f, 10.0f);
    D3DMATRIX projection = {};
    std::vector<D3DMATRIX> worlds;
    Transforms() {
        projection.m[0][0] = projection.m[1][1] = 1.0f;
        projection.m[2][2] = 10.0f / 9.95f;
        projection.m[2][3] = 1.0f;
        projection.m[3][2] = -0.05f * 10.0f / 9.95f;
        for (int i = 0; i < kWorlds; ++i) {
            const int k = i / (kWorlds / kDistinctWorlds);
            worlds.push_back(Translation(float(k), float(k % 7), float(k % 3)));
        }
    }
};

void CachedFrame(const Transforms& t) {
    RwD3D9SetTransform(D3DTS_VIEW, &t.view);
    RwD3D9SetTransform(D3DTS_PROJECTION, &t.projection);
    for (const D3DMATRIX& world : t.worlds) RwD3D9SetTransform(D3DTS_WORLD, &world);
}

void DirectFrame(IDirect3DDevice9* device, const Transforms& t) {
    device->SetTransform(D3DTS_VIEW, &t.view);
    device->SetTransform(D3DTS_PROJECTION, &t.projection);
    for (const D3DMATRIX& world : t.worlds) device->SetTransform(D3DTS_WORLD, &world);
}

// The three transforms the device holds.
std::vector<D3DMATRIX> DeviceTransforms(IDirect3DDevice9* device) {
    std::vector<D3DMATRIX> held(3);
    device->GetTransform(D3DTS_VIEW, &held[0]);
    device->GetTransform(D3DTS_PROJECTION, &held[1]);
    device->GetTransform(D3DTS_WORLD, &held[2]);
    return held;
}

bool SameTransforms(const std::vector<D3DMATRIX>& a, const std::vector<D3DMATRIX>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(D3DMATRIX)) == 0;
}

// Both ways from a device holding other transforms must leave the same ones.
bool TransformsAgree(IDirect3DDevice9* device, const Transforms& t) {
    const D3DMATRIX other = Translation(99.0f, 99.0f, 99.0f);
    for (D3DTRANSFORMSTATETYPE s : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD}) device->SetTransform(s, &other);
    DirectFrame(device, t);
    const std::vector<D3DMATRIX> direct = DeviceTransforms(device);
    for (D3DTRANSFORMSTATETYPE s : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD}) device->SetTransform(s, &other);
    RwD3D9ResetTransformCache();
    CachedFrame(t);
    return SameTransforms(direct, DeviceTransforms(device));
}

// The trace of the recording device grows with every call: it is emptied now and then, untimed.
constexpr int64_t kTraceEvery = 256;

template <bool kCached>
void FrameTransforms(benchmark::State& state) {
    test::StartedEngine engine;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (!engine.ok || device == nullptr) {
        state.SkipWithError("engine did not start");
        return;
    }
    const Transforms t;
    if (!TransformsAgree(device, t)) {
        state.SkipWithError("the caches leave other transforms than the device's own calls");
        return;
    }
    plat::D3d9ClearCalls();
    if (kCached) {
        CachedFrame(t);
    } else {
        DirectFrame(device, t);
    }
    state.counters["calls"] = double(plat::D3d9CallCount("SetTransform"));  // a steady frame's
    plat::D3d9ClearCalls();
    int64_t frames = 0;
    for (auto _ : state) {
        if (kCached) {
            CachedFrame(t);
        } else {
            DirectFrame(device, t);
        }
        if (++frames % kTraceEvery == 0) {
            state.PauseTiming();
            plat::D3d9ClearCalls();
            state.ResumeTiming();
        }
    }
    plat::D3d9ClearCalls();
}

void TransformsThroughTheCaches(benchmark::State& state) { FrameTransforms<true>(state); }
void TransformsStraightToTheDevice(benchmark::State& state) { FrameTransforms<false>(state); }

BENCHMARK(TransformsThroughTheCaches)->Unit(benchmark::kMicrosecond);
BENCHMARK(TransformsStraightToTheDevice)->Unit(benchmark::kMicrosecond);

// ---- a frame on GL

constexpr int kWidth = 1024, kHeight = 768;
constexpr D3DCOLOR kColour = 0xFF336699u;

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The engine started on the GL device over an offscreen SDL window, with one camera.
struct GlEngine {
    HWND window = nullptr;
    RwCamera* camera = nullptr;
    RwFrame* frame = nullptr;
    RwRaster* raster = nullptr;
    bool ok = false;

    GlEngine() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        plat::SelectD3d9Backend("gl");
        plat::SelectUserBackend("sdl2");
        plat::ResetUserLayer();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = PlainProc;
        windowClass.lpszClassName = "FrameBench";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "FrameBench", "frame", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                 nullptr, nullptr);
        RwEngineOpenParams params = {&window};
        ok = window != nullptr && RwEngineInit(nullptr, 0, 0) && RwEngineOpen(&params) && RwEngineStart();
        if (!ok) return;
        camera = RwCameraCreate();
        frame = RwFrameCreate();
        raster = RwRasterCreate(kWidth, kHeight, 0, rwRASTERTYPECAMERA);
        ok = camera != nullptr && frame != nullptr && raster != nullptr;
        if (!ok) return;
        RwCameraSetFrame(camera, frame);
        RwCameraSetRaster(camera, raster);
    }
    ~GlEngine() {
        if (camera != nullptr) {
            RwCameraSetRaster(camera, nullptr);
            RwCameraSetFrame(camera, nullptr);
            RwCameraDestroy(camera);
        }
        if (frame != nullptr) RwFrameDestroy(frame);
        if (raster != nullptr) RwRasterDestroy(raster);
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        plat::ResetUserLayer();
        plat::SelectD3d9Backend(nullptr);
    }
    GlEngine(const GlEngine&) = delete;
    GlEngine& operator=(const GlEngine&) = delete;

    bool EngineFrame() {
        const RwRGBA colour = {0x33, 0x66, 0x99, 0xFF};
        if (RwCameraClear(camera, &colour, rwCAMERACLEARIMAGE | rwCAMERACLEARZ) == nullptr) return false;
        if (RwCameraBeginUpdate(camera) == nullptr) return false;
        RwCameraEndUpdate(camera);
        return RwCameraShowRaster(camera, nullptr, 0) != nullptr;
    }
    bool BareFrame() {
        IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
        return device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kColour, 1.0f, 0) ==
                   D3D_OK &&
               device->BeginScene() == D3D_OK && device->EndScene() == D3D_OK &&
               device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK;
    }
    std::vector<uint32_t> Picture(bool engineFrame) {
        plat::D3d9GlCaptureWindow(true);
        // Another colour first, so a frame that draws nothing cannot pass.
        RwD3D9GetCurrentD3DDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        const bool drawn = engineFrame ? EngineFrame() : BareFrame();
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!drawn || !plat::D3d9GlWindowPicture(&pixels, &width, &height)) pixels.clear();
        plat::D3d9GlCaptureWindow(false);
        return pixels;
    }
};

template <bool kEngine>
void GlFrame(benchmark::State& state) {
    GlEngine engine;
    if (!engine.ok) {
        state.SkipWithError("engine did not start on GL");
        return;
    }
    std::vector<uint32_t> engineSees = engine.Picture(true);
    std::vector<uint32_t> bareSees = engine.Picture(false);
    // The camera's end update draws the built-in logo (102 x 51 at (16, 693)) over the lower left
    // corner, which the bare frame has no part in.
    const bool whole = engineSees.size() == static_cast<size_t>(kWidth * kHeight) && bareSees.size() == engineSees.size();
    for (int y = 693; whole && y < 744; ++y) {
        std::fill_n(engineSees.begin() + y * kWidth + 16, 102, 0u);
        std::fill_n(bareSees.begin() + y * kWidth + 16, 102, 0u);
    }
    if (!whole || engineSees != bareSees || (engineSees[0] & 0xFFFFFFu) != (kColour & 0xFFFFFFu)) {
        state.SkipWithError("the engine's frame and the bare frame show different pictures");
        return;
    }
    for (auto _ : state) {
        const bool shown = kEngine ? engine.EngineFrame() : engine.BareFrame();
        if (!shown) {
            state.SkipWithError("a frame failed");
            break;
        }
    }
}

void ClearBeginEndShowOnGl(benchmark::State& state) { GlFrame<true>(state); }
void BareDeviceFrameOnGl(benchmark::State& state) { GlFrame<false>(state); }

BENCHMARK(ClearBeginEndShowOnGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BareDeviceFrameOnGl)->Unit(benchmark::kMillisecond);

}  // namespace
