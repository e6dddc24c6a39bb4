/*
 * Builds and rebuilds the Direct3D 9 device from one kept set of presentation parameters.
 * RwD3D9DeviceStart fills them through RwD3D9ChooseDepthStencilFormat and creates the device. It
 * then resets the device caches before the raster, Im2D, render-state and vertex-buffer layers
 * open, and RwD3D9DeviceRelease undoes all of that. A device that needs a Reset, or whose window
 * was resized, goes through three steps: release of the default-pool objects, a Reset with the
 * same parameters, and a restore that binds the device's new surfaces again and rebuilds each
 * layer. Every path that changes the device also resets the shared back-buffer and depth-stencil
 * pointers and the scene-begun flag.
 */
#include "engine/d3d9/RwD3D9DeviceReset.h"

#include <windows.h>

#include <cstring>

#include "engine/core/RwCamera.h"
#include "engine/core/RwError.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwFreeList.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9Im2D.h"
#include "engine/d3d9/RwD3D9Im3D.h"
#include "engine/d3d9/RwD3D9Processor.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"

namespace {

// Filled by RwD3D9ChooseDepthStencilFormat and RwD3D9DeviceStart; CreateDevice and each Reset read
// it, and RwD3D9SwapChainCreate copies it for an extra chain.
D3DPRESENT_PARAMETERS s_present = {};
IDirect3DSurface9* s_backBuffer = nullptr;   // no reference of its own
IDirect3DSurface9* s_depthStencil = nullptr; // no reference of its own
// Whether the chosen depth format has stencil bits, and the bit family of the back-buffer format,
// lowered from 32 to 16 when no 32-bit depth format is accepted.
RwBool s_stencil = FALSE;
RwInt32 s_zBufferDepth = 0;
// RwD3D9DeviceReset begins a scene only while this is false, so it is cleared wherever the device
// is released or fails its test.
RwBool s_sceneBegun = FALSE;
// Called at the end of every RwD3D9DeviceRestore, even when a rebuild step failed; null means
// none.
RwD3D9DeviceRestoreCallBack s_restoreCallback = nullptr;

// An adapter with these vendor and device ids has stream-offset support removed from its caps in
// RwD3D9DeviceStart.
constexpr DWORD kAtiStreamOffsetVendor = 0x1002;
constexpr DWORD kAtiStreamOffsetDevice = 0x5157;

RwInt32 BitFamily(D3DFORMAT format) { return RwD3D9DisplayFormatDepth(format); }

// A depth format is usable only when the adapter offers it as a depth-stencil surface and it also
// matches the back-buffer format under the adapter format.
bool DepthAccepted(IDirect3D9* d3d, UINT adapter, D3DFORMAT adapterFormat, D3DFORMAT backBuffer, D3DFORMAT depth) {
    // Only exactly 0 counts: a success code with a remark is not an acceptance.
    return d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                  depth) == D3D_OK &&
           d3d->CheckDepthStencilMatch(adapter, D3DDEVTYPE_HAL, adapterFormat, backBuffer, depth) == D3D_OK;
}

// The device's own surfaces are kept without a reference: the device holds them.
void KeepDeviceSurfaces(IDirect3DDevice9* device) {
    s_backBuffer = nullptr;
    s_depthStencil = nullptr;
    // Both pointers are cleared first, so a pointer from an earlier device is never kept; the
    // reference each get adds is given back at once.
    if (SUCCEEDED(device->GetRenderTarget(0, &s_backBuffer)) && s_backBuffer != nullptr) s_backBuffer->Release();
    if (SUCCEEDED(device->GetDepthStencilSurface(&s_depthStencil)) && s_depthStencil != nullptr) {
        s_depthStencil->Release();
    }
}

// Texture stages 0-7, the indices, streams 0-3, both shaders and the declaration set to null, so
// the device holds none of those objects while they are released or the device is reset.
void UnbindAll(IDirect3DDevice9* device) {
    for (DWORD stage = 0; stage < 8; ++stage) device->SetTexture(stage, nullptr);
    device->SetIndices(nullptr);
    for (UINT stream = 0; stream < 4; ++stream) device->SetStreamSource(stream, nullptr, 0, 0);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetVertexShader(nullptr);
}

}  // namespace

D3DPRESENT_PARAMETERS* RwD3D9GetPresentParameters(void) { return &s_present; }

RwBool RwD3D9DeviceHasStencil(void) { return s_stencil; }
RwInt32 RwD3D9DeviceZBufferDepth(void) { return s_zBufferDepth; }
IDirect3DSurface9* RwD3D9GetBackBufferSurface(void) { return s_backBuffer; }
IDirect3DSurface9* RwD3D9GetDepthStencilSurface(void) { return s_depthStencil; }

// Fields not set here keep what s_present held; RwD3D9DeviceStart clears it before calling.
void RwD3D9ChooseDepthStencilFormat(const RwD3D9VideoMode* mode, RwUInt32 flags, D3DFORMAT desktopFormat) {
    RwD3D9DeviceState* state = RwD3D9GetDeviceState();
    D3DFORMAT adapterFormat;
    // Exclusive mode takes its size, refresh rate and format from the mode and flips; a windowed
    // device copies to the window, uses the desktop format and has no refresh rate.
    if (flags & rwVIDEOMODEEXCLUSIVE) {
        s_present.Windowed = FALSE;
        s_present.BackBufferWidth = mode->width;
        s_present.BackBufferHeight = mode->height;
        s_present.FullScreen_RefreshRateInHz = mode->refreshRate;
        s_present.SwapEffect = D3DSWAPEFFECT_FLIP;
        adapterFormat = static_cast<D3DFORMAT>(mode->format);
    } else {
        s_present.Windowed = TRUE;
        s_present.FullScreen_RefreshRateInHz = 0;
        s_present.SwapEffect = D3DSWAPEFFECT_COPY;
        // 0 follows the window's client area; a window of no width would give a device of none.
        RECT rect = {0, 0, 0, 0};
        GetWindowRect(state->window, &rect);
        // Example: a window 800 wide gives 0, so the device takes the client width; a window 0
        // wide gives 1.
        s_present.BackBufferWidth = rect.right - rect.left == 0 ? 1 : 0;
        s_present.BackBufferHeight = rect.bottom - rect.top == 0 ? 1 : 0;
        adapterFormat = desktopFormat;
    }
    s_present.BackBufferCount = 1;
    s_present.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    s_present.EnableAutoDepthStencil = TRUE;
    s_present.BackBufferFormat = adapterFormat;
    // An X8R8G8B8 display gets an A8R8G8B8 back buffer when the adapter accepts that pair in the
    // same windowed mode, so the frame buffer has alpha bits.
    if (adapterFormat == D3DFMT_X8R8G8B8 &&
        SUCCEEDED(state->d3d->CheckDeviceType(state->adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8,
                                              s_present.Windowed))) {
        s_present.BackBufferFormat = D3DFMT_A8R8G8B8;
    }
    s_zBufferDepth = BitFamily(s_present.BackBufferFormat);
    s_stencil = FALSE;
    // Example: an A8R8G8B8 back buffer in the 32 family tries D24S8, D24X4S4, D32 and D24X8 in
    // that order and keeps the first accepted, with the stencil flag of that candidate; when none
    // is accepted, the family drops to 16 and the 16-bit path below runs.
    if (s_zBufferDepth == 32) {
        struct Candidate {
            D3DFORMAT format;
            RwBool stencil;
        };
        const Candidate candidates[] = {
            {D3DFMT_D24S8, TRUE}, {D3DFMT_D24X4S4, TRUE}, {D3DFMT_D32, FALSE}, {D3DFMT_D24X8, FALSE}};
        bool chosen = false;
        for (const Candidate& c : candidates) {
            if (DepthAccepted(state->d3d, state->adapter, adapterFormat, s_present.BackBufferFormat, c.format)) {
                s_present.AutoDepthStencilFormat = c.format;
                s_stencil = c.stencil;
                chosen = true;
                break;
            }
        }
        if (!chosen) s_zBufferDepth = 16;
    }
    // D15S1 with stencil when accepted, otherwise D16 set without a check; a family other than 32
    // or 16 leaves the depth format as s_present held it.
    if (s_zBufferDepth == 16) {
        if (DepthAccepted(state->d3d, state->adapter, adapterFormat, s_present.BackBufferFormat, D3DFMT_D15S1)) {
            s_present.AutoDepthStencilFormat = D3DFMT_D15S1;
            s_stencil = TRUE;
        } else {
            s_present.AutoDepthStencilFormat = D3DFMT_D16;
        }
    }
    s_present.MultiSampleType = D3DMULTISAMPLE_NONE;
    s_present.MultiSampleQuality = 0;
}

RwBool RwD3D9DeviceStart(void) {
    RwD3D9DeviceState* state = RwD3D9GetDeviceState();
    D3DDISPLAYMODE desktop = {};
    state->d3d->GetAdapterDisplayMode(state->adapter, &desktop);
    // Cleared before the fill so no field of an earlier device or mode survives; the window and
    // flags are set after it because the fill does not touch them.
    std::memset(&s_present, 0, sizeof(s_present));
    RwD3D9ChooseDepthStencilFormat(&state->current, state->current.flags, desktop.Format);
    s_present.hDeviceWindow = state->window;
    s_present.Flags = 0;

    // The caps are read before creation: the vertex-processing flags below depend on them, and the
    // stream-offset bit is cleared before any pipeline reads it.
    state->d3d->GetDeviceCaps(state->adapter, state->deviceType, &state->caps);
    D3DADAPTER_IDENTIFIER9 identifier;
    // This adapter reports stream offsets it cannot use: the pipelines must never bind at an offset.
    if (SUCCEEDED(state->d3d->GetAdapterIdentifier(state->adapter, 0, &identifier)) &&
        identifier.VendorId == kAtiStreamOffsetVendor && identifier.DeviceId == kAtiStreamOffsetDevice) {
        state->caps.DevCaps2 &= ~static_cast<DWORD>(D3DDEVCAPS2_STREAMOFFSET);
    }
    // Software vertex processing unless the device transforms and lights in hardware; then
    // hardware, plus a pure device when that is offered too.
    DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (state->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        behaviour = (state->caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
                        ? D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE
                        : D3DCREATE_HARDWARE_VERTEXPROCESSING;
    }
    // The device writes the back-buffer size it resolved from the window into the parameters:
    // the camera rasters are rebuilt from that size after every Reset.
    IDirect3DDevice9* device = nullptr;
    // A failed create leaves state->device untouched, marks the device not started and records the
    // error.
    if (FAILED(state->d3d->CreateDevice(state->adapter, state->deviceType, state->window, behaviour, &s_present,
                                        &device))) {
        state->started = FALSE;
        RwError error = {rwID_CORE_ERRORS, 2};
        RwErrorSet(&error);
        return FALSE;
    }
    state->device = device;
    // The current mode takes the client size, the size a windowed back buffer of width and height
    // 0 followed.
    if (state->window != nullptr) {
        RECT client = {0, 0, 0, 0};
        GetClientRect(state->window, &client);
        state->current.width = static_cast<RwUInt32>(client.right);
        state->current.height = static_cast<RwUInt32>(client.bottom);
    }
    // The surfaces are read before the target cache is reset, and every cache is reset before the
    // layers open and set states through the caches.
    KeepDeviceSurfaces(device);
    RwD3D9ResetTargetCache();
    RwD3D9ResetStateCaches();
    RwD3D9ResetTransformCache();
    RwD3D9EmptyLightCache();
    s_sceneBegun = FALSE;
    RwD3D9RasterListOpen();
    RwD3D9Im2DOpen();
    RwD3D9RenderStateSetDefaults();
    RwD3D9VertexBuffersOpen();
    state->started = TRUE;
    return TRUE;
}

// Marks the device not started, stops the layers and unbinds everything, so the declarations,
// rasters and buffers released next are no longer held by the device, then releases the device.
// The caches are reset again at the end so nothing cached refers to the released device.
RwBool RwD3D9DeviceRelease(void) {
    RwD3D9DeviceState* state = RwD3D9GetDeviceState();
    state->started = FALSE;
    RwD3D9VideoModesFree();
    RwD3D9ProcessorStop();
    RwD3D9ResetTransformCache();
    RwD3D9EmptyLightCache();
    if (state->device != nullptr) UnbindAll(state->device);
    RwD3D9EmptyDeclarationCache();
    RwD3D9RasterListClose();
    RwD3D9VertexBuffersClose();
    RwD3D9Im2DClose();
    if (state->device != nullptr) state->device->Release();
    state->device = nullptr;
    // The kept surfaces belonged to the device: they are only forgotten, never released here.
    s_backBuffer = nullptr;
    s_depthStencil = nullptr;
    s_sceneBegun = FALSE;
    RwD3D9ResetTargetCache();
    RwD3D9ResetTransformCache();
    return TRUE;
}

// Runs before every Reset, which needs the default-pool objects given back. The caches are reset
// first so the binds below reach the device: target 0 and the depth-stencil surface go back to the
// device's own, targets 1-3 to none.
RwBool RwD3D9DeviceReleaseVideoMemory(void) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    RwD3D9ResetStateCaches();
    RwD3D9ResetTransformCache();
    UnbindAll(device);
    RwD3D9SetRenderTarget(0, s_backBuffer);
    for (RwUInt32 i = 1; i < static_cast<RwUInt32>(rwD3D9RENDERTARGETS); ++i) RwD3D9SetRenderTarget(i, nullptr);
    RwD3D9SetDepthStencilSurface(s_depthStencil);
    // Each layer then gives back its default-pool objects; RwD3D9DeviceRestore rebuilds them in
    // its own order.
    RwD3D9Im2DClose();
    RwD3D9Im3DReleaseResources();
    RwD3D9DynamicVertexBufferRelease();
    RwD3D9ReleaseVideoMemoryRasters();
    RwFreeListPurgeAll();
    return TRUE;
}

RwBool RwD3D9DeviceRestore(void) {
    // The Reset made new back-buffer and depth-stencil surfaces, so the pointers are read again
    // before they are bound.
    KeepDeviceSurfaces(RwD3D9GetCurrentD3DDevice());
    // The device holds its new surfaces bound: the caches must say so.
    RwD3D9ResetTargetCache();
    RwD3D9SetRenderTarget(0, s_backBuffer);
    RwD3D9SetDepthStencilSurface(s_depthStencil);
    // The && chain stops at the first failing step; for example, a failed raster restore leaves
    // the dynamic vertex buffers, render states, lights, Im2D and Im3D resources all unbuilt.
    const bool restored = RwD3D9RestoreVideoMemoryRasters() && RwD3D9DynamicVertexBufferRestore() &&
                          RwD3D9RenderStateRestore() && RwD3D9RestoreLights() && RwD3D9Im2DOpen() &&
                          RwD3D9Im3DCreateResources();
    if (s_restoreCallback != nullptr) s_restoreCallback();
    return restored ? TRUE : FALSE;
}

HRESULT RwD3D9DeviceResetWithParameters(void) {
    RwD3D9DeviceState* state = RwD3D9GetDeviceState();
    HRESULT hr = state->device->Reset(&s_present);
    if (hr == D3DERR_INVALIDCALL && s_present.Windowed) {
        // The desktop may have changed format under a windowed device: follow it once.
        D3DDISPLAYMODE desktop = {};
        state->d3d->GetAdapterDisplayMode(state->adapter, &desktop);
        // The current mode and the back-buffer format take the desktop's format, so the retried
        // Reset and the mode queries agree with it.
        state->current.format = static_cast<RwUInt32>(desktop.Format);
        state->current.depth = RwD3D9DisplayFormatDepth(desktop.Format);
        s_present.BackBufferFormat = desktop.Format;
        hr = state->device->Reset(&s_present);
    }
    return hr;
}

RwBool RwD3D9DeviceReset(void) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    HRESULT hr = device->TestCooperativeLevel();
    // D3DERR_DEVICENOTRESET means a Reset can run now; any other failure, such as a device still
    // lost, falls through to return 0 with the scene flag cleared, and D3D_OK goes straight to the
    // scene begin.
    if (hr == D3DERR_DEVICENOTRESET) {
        RwD3D9DeviceReleaseVideoMemory();
        hr = RwD3D9DeviceResetWithParameters();
        // The restore's result is not checked: hr alone decides whether the frame goes on.
        if (SUCCEEDED(hr)) RwD3D9DeviceRestore();
    }
    if (FAILED(hr)) {
        s_sceneBegun = FALSE;
        return FALSE;
    }
    // A scene is begun at most once until the flag is cleared; a failed BeginScene returns 0, and
    // the next call tries again.
    if (!s_sceneBegun) s_sceneBegun = SUCCEEDED(device->BeginScene()) ? TRUE : FALSE;
    return s_sceneBegun;
}

void RwD3D9SetDeviceRestoreCallback(RwD3D9DeviceRestoreCallBack callback) { s_restoreCallback = callback; }
RwD3D9DeviceRestoreCallBack RwD3D9GetDeviceRestoreCallback(void) { return s_restoreCallback; }
RwBool RwD3D9SceneBegun(void) { return s_sceneBegun; }
void RwD3D9SetSceneBegun(RwBool begun) { s_sceneBegun = begun; }

namespace {

// Puts the window back to the client size the device still has: a maximised window would at once
// ask for the size it could not have.
void FitWindow(HWND window, RwUInt32 width, RwUInt32 height) {
    // The maximised style is removed first so the window can take a size other than the maximised
    // one.
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (style & WS_MAXIMIZE) {
        style &= ~static_cast<LONG>(WS_MAXIMIZE);
        SetWindowLongA(window, GWL_STYLE, style);
    }
    RECT rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    // AdjustWindowRectEx turns the client rectangle into the window rectangle for this style,
    // extended style and menu; only the size is applied, not the position.
    AdjustWindowRectEx(&rect, static_cast<DWORD>(style), GetMenu(window) != nullptr ? TRUE : FALSE,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
}

}  // namespace

// Example: a windowed device at 640x480 whose client grows to 800x600 resets at 800x600 and
// records that size on success; when that Reset or its restore fails, it resets at 640x480 again
// and fits the window back to it.
RwBool RwD3D9DeviceResizeReset(RwUInt32 clientWidth, RwUInt32 clientHeight) {
    RwD3D9DeviceState* state = RwD3D9GetDeviceState();
    IDirect3DDevice9* device = state->device;
    // Video memory is released first because every path below attempts a Reset.
    RwD3D9DeviceReleaseVideoMemory();
    // A lost device or a full-screen one keeps its parameters, so the Reset below is tried at the
    // old size.
    if (SUCCEEDED(device->TestCooperativeLevel()) && s_present.Windowed) {
        s_present.BackBufferWidth = clientWidth;
        s_present.BackBufferHeight = clientHeight;
    }
    HRESULT hr = RwD3D9DeviceResetWithParameters();
    if (SUCCEEDED(hr)) {
        if (RwD3D9DeviceRestore()) {
            state->current.width = clientWidth;
            state->current.height = clientHeight;
            return TRUE;
        }
        // A failed restore may leave layers partly rebuilt; they are given back again so the
        // fallback Reset can run.
        RwD3D9DeviceReleaseVideoMemory();
    }
    // Full screen has no fallback size to return to.
    if (!s_present.Windowed) return FALSE;
    s_present.BackBufferWidth = state->current.width;
    s_present.BackBufferHeight = state->current.height;
    // Once this Reset succeeds, the frame goes on whatever the restore returns.
    if (FAILED(RwD3D9DeviceResetWithParameters())) return FALSE;
    FitWindow(state->window, state->current.width, state->current.height);
    RwD3D9DeviceRestore();
    return TRUE;
}

RwBool RwD3D9SwapChainCreate(RwCamera* camera, HWND window) {
    RwD3D9DeviceState* state = RwD3D9GetDeviceState();
    if (state->device == nullptr || !s_present.Windowed || window == state->window) return FALSE;
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    // The extra chain copies the device's parameters with its own window; a size of 0 follows that
    // window, and a window 0 wide or high gets 1.
    D3DPRESENT_PARAMETERS parameters = s_present;
    parameters.BackBufferWidth = rect.right - rect.left == 0 ? 1 : 0;
    parameters.BackBufferHeight = rect.bottom - rect.top == 0 ? 1 : 0;
    parameters.hDeviceWindow = window;
    // No depth surface comes with the chain; the camera gets a separate z raster below.
    parameters.EnableAutoDepthStencil = FALSE;
    // The chain first: a refused one must leave the camera its rasters, or the next begin would
    // read through none.
    IDirect3DSwapChain9* chain = nullptr;
    if (state->device->CreateAdditionalSwapChain(&parameters, &chain) != D3D_OK) return FALSE;
    IDirect3DSurface9* surface = nullptr;
    D3DSURFACE_DESC desc = {};
    if (FAILED(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)) || FAILED(surface->GetDesc(&desc))) {
        if (surface != nullptr) surface->Release();
        chain->Release();
        return FALSE;
    }
    surface->Release();  // the chain holds it
    RwRaster* frameBuffer = RwRasterCreate(static_cast<RwInt32>(desc.Width), static_cast<RwInt32>(desc.Height), 0,
                                           rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    // The z raster takes the frame buffer's size and is made only when the frame buffer was.
    RwRaster* zBuffer = frameBuffer != nullptr ? RwRasterCreate(frameBuffer->width, frameBuffer->height, 0,
                                                                rwRASTERTYPEZBUFFER)
                                               : nullptr;
    if (frameBuffer == nullptr) {
        chain->Release();
        return FALSE;
    }
    // The frame-buffer raster was created without memory; its extension takes the chain's back
    // buffer, that buffer's format and alpha, the chain and the window.
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(frameBuffer);
    ext->object = surface;
    ext->d3dFormat = static_cast<RwUInt32>(desc.Format);
    const RwD3D9FormatInfoEntry* info = RwD3D9GetFormatInfo(static_cast<RwUInt32>(desc.Format));
    ext->alpha = info->alpha;
    ext->swapChain = chain;
    ext->window = window;
    frameBuffer->depth = info->depth;
    frameBuffer->format = static_cast<RwUInt8>(info->code >> 8);
    RwRaster* oldFrame = camera->frameBuffer;
    RwRaster* oldZ = camera->zBuffer;
    // The new rasters are set before the old ones are destroyed, so the camera never points at a
    // destroyed raster.
    RwCameraSetRaster(camera, frameBuffer);
    RwCameraSetZRaster(camera, zBuffer);
    if (oldFrame != nullptr) RwRasterDestroy(oldFrame);
    if (oldZ != nullptr) RwRasterDestroy(oldZ);
    return TRUE;
}
