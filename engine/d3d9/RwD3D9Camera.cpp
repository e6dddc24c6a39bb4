#include "engine/d3d9/RwD3D9Camera.h"

#include "engine/core/RwResources.h"

#include <windows.h>

#include <cstring>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwVector.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "engine/d3d9/RwD3D9ShaderTransform.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"

namespace {

RwCamera* s_currentCamera = nullptr;
D3DMATRIX s_view = {};
D3DMATRIX s_projection = {};

DWORD FloatBits(RwReal value) {
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The device window must have an area to draw into: a minimised or empty window draws nothing.
// A window of another size than the device's resets the device first.
bool WindowDrawable() {
    RwD3D9DeviceState* state = RwD3D9GetDeviceState();
    RECT client = {0, 0, 0, 0};
    if (!GetClientRect(state->window, &client) || client.right <= 0 || client.bottom <= 0) return false;
    if (IsIconic(state->window)) return false;
    const RwUInt32 width = static_cast<RwUInt32>(client.right);
    const RwUInt32 height = static_cast<RwUInt32>(client.bottom);
    if (width == state->current.width && height == state->current.height) return true;
    return RwD3D9DeviceResizeReset(width, height) != 0;
}

RwD3D9RasterExt* TopExtension(const RwCamera* camera) {
    return RwD3D9RasterExtGet(RwRasterGetTopRaster(camera->frameBuffer));
}

// Where a camera draws this step. A camera texture's surface is held with a reference until the
// step ends.
enum class TargetKind { kBackBuffer, kSwapChain, kTexture };
struct Target {
    TargetKind kind = TargetKind::kBackBuffer;
    IDirect3DSurface9* texture = nullptr;  // the camera texture's surface
    bool renderTarget = false;             // the device draws into that surface itself
    Target() = default;
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    ~Target() {
        if (texture != nullptr) texture->Release();
    }
};

// Set by a begin update whose camera texture the device cannot draw into: the picture goes to the
// back buffer and end update copies it across.
bool s_copyAtEnd = false;

// The depth a camera texture draws with: a z raster's own surface, the level-0 surface of a depth
// texture, or none.
void SetTextureDepth(RwRaster* zRaster) {
    if (zRaster == nullptr) {
        RwD3D9SetDepthStencilSurface(nullptr);
        return;
    }
    if ((zRaster->type & rwRASTERTYPEMASK) == rwRASTERTYPEZBUFFER) {
        RwD3D9SetDepthStencilSurface(
            static_cast<IDirect3DSurface9*>(RwD3D9RasterExtGet(RwRasterGetTopRaster(zRaster))->object));
        return;
    }
    IDirect3DSurface9* surface = RwD3D9RasterTextureSurface(zRaster);
    RwD3D9SetDepthStencilSurface(surface);
    if (surface != nullptr) surface->Release();  // the texture keeps it
}

void SetBackBufferTarget() {
    RwD3D9SetRenderTarget(0, RwD3D9GetBackBufferSurface());
    RwD3D9SetDepthStencilSurface(RwD3D9GetDepthStencilSurface());
}

// A camera in a second window follows that window: a new size gives it a new chain (and new
// rasters); a z raster of another size than its window is made again.
bool ChooseSwapChainTarget(RwCamera* camera) {
    RwD3D9RasterExt* ext = TopExtension(camera);
    RECT client = {0, 0, 0, 0};
    if (!GetClientRect(ext->window, &client) || client.right <= 0 || client.bottom <= 0) return false;
    const RwInt32 width = client.right;
    const RwInt32 height = client.bottom;
    RwRaster* top = RwRasterGetTopRaster(camera->frameBuffer);
    if (width != top->width || height != top->height) {
        if (camera->frameBuffer == top) {
            RwD3D9SwapChainCreate(camera, ext->window);
            ext = TopExtension(camera);
        }
    } else if (camera->zBuffer != nullptr && camera->zBuffer->parent == camera->zBuffer &&
               (camera->zBuffer->width != width || camera->zBuffer->height != height)) {
        RwRaster* old = camera->zBuffer;
        RwCameraSetZRaster(camera, RwRasterCreate(width, height, 0, rwRASTERTYPEZBUFFER));
        RwRasterDestroy(old);
    }
    RwD3D9SetRenderTarget(0, static_cast<IDirect3DSurface9*>(ext->object));
    RwD3D9SetDepthStencilSurface(
        camera->zBuffer != nullptr
            ? static_cast<IDirect3DSurface9*>(RwD3D9RasterExtGet(RwRasterGetTopRaster(camera->zBuffer))->object)
            : nullptr);
    return true;
}

// A camera shown in another window draws into its swap chain's back buffer; a camera texture into
// its own surface when the device can render to it, else into the back buffer (to be copied
// across); any other into the device's back buffer with the device's own depth-stencil surface.
bool ChooseTarget(RwCamera* camera, Target* target) {
    if (RwD3D9GetCurrentD3DDevice() == nullptr) return false;
    if (TopExtension(camera)->swapChain != nullptr) {
        target->kind = TargetKind::kSwapChain;
        return ChooseSwapChainTarget(camera);
    }
    if (!WindowDrawable()) return false;
    const RwRaster* top = RwRasterGetTopRaster(camera->frameBuffer);
    if ((top->type & rwRASTERTYPEMASK) == rwRASTERTYPECAMERATEXTURE) {
        target->texture = RwD3D9RasterTextureSurface(camera->frameBuffer);
    }
    D3DSURFACE_DESC desc = {};
    if (target->texture == nullptr || FAILED(target->texture->GetDesc(&desc))) {
        SetBackBufferTarget();
        return true;
    }
    target->kind = TargetKind::kTexture;
    target->renderTarget = (desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
    if (!target->renderTarget) {
        SetBackBufferTarget();
        return true;
    }
    RwD3D9SetRenderTarget(0, target->texture);
    SetTextureDepth(camera->zBuffer);
    return true;
}

// Copies the frame buffer's rectangle of the back buffer into the camera texture's surface.
void CopyBackBufferInto(const RwRaster* frameBuffer, IDirect3DSurface9* surface) {
    const RECT rect = {frameBuffer->offsetX, frameBuffer->offsetY, frameBuffer->offsetX + frameBuffer->width,
                       frameBuffer->offsetY + frameBuffer->height};
    const DWORD point = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT;
    const D3DTEXTUREFILTERTYPE filter =
        (RwD3D9GetCaps()->StretchRectFilterCaps & point) == point ? D3DTEXF_POINT : D3DTEXF_NONE;
    RwD3D9GetCurrentD3DDevice()->StretchRect(RwD3D9GetBackBufferSurface(), &rect, surface, &rect, filter);
}

void SetViewport(const RwRaster* frameBuffer) {
    D3DVIEWPORT9 viewport = {0, 0, 0, 0, 0.0f, 1.0f};
    if (frameBuffer != nullptr) {
        viewport.X = static_cast<DWORD>(frameBuffer->offsetX);
        viewport.Y = static_cast<DWORD>(frameBuffer->offsetY);
        viewport.Width = static_cast<DWORD>(frameBuffer->width);
        viewport.Height = static_cast<DWORD>(frameBuffer->height);
    } else {
        const RwD3D9VideoMode& mode = RwD3D9GetDeviceState()->current;
        viewport.Width = mode.width;
        viewport.Height = mode.height;
    }
    RwD3D9GetCurrentD3DDevice()->SetViewport(&viewport);
}

// The inverse of the camera's world matrix with every row's x negated: the engine's right-handed
// view into the device's left-handed one.
void BuildView(RwCamera* camera) {
    RwMatrix inverse;
    RwFrame* frame = RwCameraGetFrame(camera);
    if (frame != nullptr) {
        RwMatrixInvert(&inverse, RwFrameGetLTM(frame));
    } else {
        std::memset(&inverse, 0, sizeof(inverse));
        inverse.right.x = inverse.up.y = inverse.at.z = 1.0f;
    }
    const RwV3d* rows[4] = {&inverse.right, &inverse.up, &inverse.at, &inverse.pos};
    for (int r = 0; r < 4; ++r) {
        s_view.m[r][0] = -rows[r]->x;
        s_view.m[r][1] = rows[r]->y;
        s_view.m[r][2] = rows[r]->z;
        s_view.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
}

void BuildProjection(const RwCamera* camera) {
    std::memset(&s_projection, 0, sizeof(s_projection));
    const RwV2d& w = camera->recipViewWindow;
    const RwV2d& o = camera->viewOffset;
    s_projection.m[0][0] = w.x;
    s_projection.m[1][1] = w.y;
    s_projection.m[2][0] = o.x * w.x;
    s_projection.m[2][1] = o.y * w.y;
    s_projection.m[3][0] = -o.x * w.x;
    s_projection.m[3][1] = -o.y * w.y;
    const RwReal depth = camera->farPlane - camera->nearPlane;
    if (camera->projectionType == rwPARALLEL) {
        s_projection.m[2][2] = 1.0f / depth;
        s_projection.m[2][3] = 0.0f;
        s_projection.m[3][3] = 1.0f;
    } else {
        s_projection.m[2][2] = camera->farPlane / depth;
        s_projection.m[2][3] = 1.0f;
        s_projection.m[3][3] = 0.0f;
    }
    s_projection.m[3][2] = -s_projection.m[2][2] * camera->nearPlane;
}

RwReal Dot(const RwV3d& a, const RwV3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

RwCamera* RwD3D9GetCurrentCamera(void) { return s_currentCamera; }
const D3DMATRIX* RwD3D9GetViewMatrix(void) { return &s_view; }
const D3DMATRIX* RwD3D9GetProjectionMatrix(void) { return &s_projection; }

RwBool RwD3D9CameraBeginUpdate(void*, void* cameraIn, RwInt32) {
    RwX87FpuSinglePrecisionSet();
    RwCamera* camera = static_cast<RwCamera*>(cameraIn);
    if (camera->frameBuffer == nullptr) return FALSE;  // nothing to render into
    if (RwD3D9GetCacheBypass()) RwResourcesEmptyArena();  // every instance made again
    s_currentCamera = camera;
    BuildView(camera);
    RwD3D9SetTransform(D3DTS_VIEW, &s_view);
    BuildProjection(camera);
    RwD3D9SetTransform(D3DTS_PROJECTION, &s_projection);
    RwD3D9ViewProjectionDrop();
    Target target;
    if (!ChooseTarget(camera, &target)) return FALSE;
    s_copyAtEnd = target.kind == TargetKind::kTexture && !target.renderTarget;
    SetViewport(camera->frameBuffer);
    RwD3D9SetRenderState(D3DRS_FOGSTART, FloatBits(camera->fogPlane));
    RwD3D9SetRenderState(D3DRS_FOGEND, FloatBits(camera->farPlane));
    return RwD3D9DeviceReset();
}

RwBool RwD3D9CameraEndUpdate(void*, void*, RwInt32) {
    if (s_currentCamera != nullptr && s_copyAtEnd && s_currentCamera->frameBuffer != nullptr) {
        RwD3D9RasterExt* ext = TopExtension(s_currentCamera);
        IDirect3DSurface9* surface =
            ext->swapChain == nullptr ? RwD3D9RasterTextureSurface(s_currentCamera->frameBuffer) : nullptr;
        if (surface != nullptr) {
            CopyBackBufferInto(s_currentCamera->frameBuffer, surface);
            surface->Release();
        }
    }
    s_copyAtEnd = false;
    s_currentCamera = nullptr;
    return TRUE;
}

RwBool RwD3D9CameraClear(void* cameraIn, void* colourIn, RwInt32 flags) {
    RwCamera* camera = static_cast<RwCamera*>(cameraIn);
    const RwUInt8* rgba = static_cast<const RwUInt8*>(colourIn);
    D3DCOLOR colour = 0;
    if ((flags & rwCAMERACLEARIMAGE) && rgba != nullptr) colour = D3DCOLOR_ARGB(rgba[3], rgba[0], rgba[1], rgba[2]);
    if (camera->frameBuffer == nullptr) return FALSE;
    Target target;
    if (!ChooseTarget(camera, &target)) return FALSE;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    const RwRaster* frameBuffer = camera->frameBuffer;
    const DWORD given = static_cast<DWORD>(flags) & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    switch (target.kind) {
        case TargetKind::kSwapChain: {
            D3DVIEWPORT9 viewport = {0, 0, static_cast<DWORD>(frameBuffer->width),
                                     static_cast<DWORD>(frameBuffer->height), 0.0f, 1.0f};
            device->SetViewport(&viewport);
            device->Clear(0, nullptr, given, colour, 1.0f, 0);
            return TRUE;
        }
        case TargetKind::kTexture: {
            SetViewport(frameBuffer);
            // Without a z raster there is no depth to clear: asking for it would fail the clear.
            const DWORD clear =
                camera->zBuffer != nullptr ? given : given & ~static_cast<DWORD>(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
            device->Clear(0, nullptr, clear, colour, 1.0f, 0);
            if (!target.renderTarget) CopyBackBufferInto(frameBuffer, target.texture);
            return TRUE;
        }
        case TargetKind::kBackBuffer:
            break;
    }
    SetViewport(frameBuffer);
    const bool stencil = RwD3D9DeviceHasStencil() != 0;
    DWORD clear = 0;
    if (flags & rwCAMERACLEARIMAGE) clear |= D3DCLEAR_TARGET;
    // The stencil shares the depth surface: clearing z alone would leave stale stencil bits.
    if (flags & rwCAMERACLEARZ) clear |= D3DCLEAR_ZBUFFER | (stencil ? D3DCLEAR_STENCIL : 0);
    if ((flags & rwCAMERACLEARSTENCIL) && stencil) clear |= D3DCLEAR_STENCIL;
    device->Clear(0, nullptr, clear, colour, 1.0f, 0);
    return TRUE;
}

RwBool RwD3D9RasterShowRaster(void* rasterIn, void*, RwInt32 flags) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    if (RwD3D9SceneBegun()) {
        device->EndScene();
        RwD3D9SetSceneBegun(FALSE);
    }
    D3DPRESENT_PARAMETERS* present = RwD3D9GetPresentParameters();
    const bool wait = (flags & 1) != 0;
    const UINT wanted = wait ? D3DPRESENT_INTERVAL_ONE : static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE);
    if ((wait && present->PresentationInterval == static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE)) ||
        (!wait && present->PresentationInterval == D3DPRESENT_INTERVAL_ONE)) {
        // A failed Reset keeps the new interval: the next change of wish tries again.
        present->PresentationInterval = wanted;
        RwD3D9DeviceReleaseVideoMemory();
        if (SUCCEEDED(RwD3D9DeviceResetWithParameters())) RwD3D9DeviceRestore();
    }
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    IDirect3DSwapChain9* chain =
        raster != nullptr ? RwD3D9RasterExtGet(RwRasterGetTopRaster(raster))->swapChain : nullptr;
    HRESULT hr = chain != nullptr ? chain->Present(nullptr, nullptr, nullptr, nullptr, 0)
                                  : device->Present(nullptr, nullptr, nullptr, nullptr);
    if (hr == D3DERR_DEVICELOST && device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) {
        RwD3D9DeviceReleaseVideoMemory();
        hr = RwD3D9DeviceResetWithParameters();
        if (SUCCEEDED(hr)) RwD3D9DeviceRestore();
    }
    RwD3D9DynamicVertexBufferNextFrame();
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

RwBool RwD3D9CameraSphereInsideFrustum(const RwCamera* camera, const RwSphere* sphere) {
    for (const RwFrustumPlane& p : camera->frustumPlanes) {
        if (Dot(p.plane.normal, sphere->center) - p.plane.distance > -sphere->radius) return FALSE;
    }
    return TRUE;
}

// The corner furthest along each plane's normal decides: a selector of 1 (a normal component
// with its sign bit clear) takes the maximum, so a box straddling a plane is never inside.
RwBool RwD3D9CameraBBoxInsideFrustum(const RwCamera* camera, const RwBBox* box) {
    for (const RwFrustumPlane& p : camera->frustumPlanes) {
        const RwV3d corner = {p.closestX ? box->sup.x : box->inf.x, p.closestY ? box->sup.y : box->inf.y,
                              p.closestZ ? box->sup.z : box->inf.z};
        if (Dot(p.plane.normal, corner) > p.plane.distance) return FALSE;
    }
    return TRUE;
}
