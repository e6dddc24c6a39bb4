// The recording back end: no pixels beyond the core's own memory. Every call is already in the
// core's trace; here resources simply live in that memory, so locks, fills and copies are real.
#include "d3d9/core/Backend.h"

namespace plat::d3d9 {

namespace {

void    DesktopMode(D3DDISPLAYMODE* mode) { *mode = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8}; }
HRESULT Open(DeviceCore&) { return D3D_OK; }
void    Close(DeviceCore&) {}
HRESULT Resize(DeviceCore&) { return D3D_OK; }
HRESULT CreateResource(DeviceCore&, ResourceCore&) { return D3D_OK; }
void    DestroyResource(DeviceCore&, ResourceCore&) {}
void    UploadLevel(DeviceCore&, TextureCore&, UINT) {}
void    UploadSurface(DeviceCore&, SurfaceCore&) {}
void    UploadBuffer(DeviceCore&, BufferCore&, UINT, UINT, DWORD) {}
void    GenerateMips(DeviceCore&, TextureCore&) {}
HRESULT ReadBack(DeviceCore&, SurfaceCore&) { return D3D_OK; }

HRESULT Clear(DeviceCore& dev, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float, DWORD) {
    if ((flags & D3DCLEAR_TARGET) && dev.state.renderTarget != nullptr) {
        for (DWORD i = 0; i < count; ++i) {
            CpuColourFill(*dev.state.renderTarget, RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}, colour);
        }
    }
    return D3D_OK;
}

HRESULT StretchRect(DeviceCore&, SurfaceCore& source, const RECT& from, SurfaceCore& dest, const RECT& to,
                    D3DTEXTUREFILTERTYPE) {
    CpuStretch(source, from, dest, to);
    return D3D_OK;
}

HRESULT ColourFill(DeviceCore&, SurfaceCore& surface, const RECT& rect, D3DCOLOR colour) {
    CpuColourFill(surface, rect, colour);
    return D3D_OK;
}

HRESULT Draw(DeviceCore&, const DrawCall&, const StateKey&) { return D3D_OK; }
HRESULT Present(DeviceCore&) { return D3D_OK; }
HRESULT CreateShader(DeviceCore&, ShaderCore&) { return D3D_OK; }

}  // namespace

const Backend g_d3d9Record = {
    "record", true, DesktopMode, Open, Close, Resize, CreateResource, DestroyResource, UploadLevel, UploadSurface, UploadBuffer,
    GenerateMips, ReadBack, Clear, StretchRect, ColourFill, Draw, Present, CreateShader,
};

}  // namespace plat::d3d9
