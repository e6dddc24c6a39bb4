#include "engine/d3d9/RwD3D9DeviceCache.h"

#include <cstdio>
#include <cstring>

#include "engine/d3d9/RwD3D9Device.h"

namespace {

D3DMATRIX s_transforms[rwD3D9TRANSFORMSTATES];
bool s_transformKnown[rwD3D9TRANSFORMSTATES];
IDirect3DSurface9* s_targets[rwD3D9RENDERTARGETS];
IDirect3DSurface9* s_depthStencil = nullptr;

const D3DMATRIX kIdentity = {{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                               0.0f, 1.0f}}};

// The caches are indexed by what callers pass: past the arrays would write beyond them.
bool Refused(const char* where, RwUInt32 index) {
    std::fprintf(stderr, "FAILED: %s - index %u past the cache\n", where, index);
    return false;
}

}  // namespace

RwBool RwD3D9SetTransform(RwUInt32 state, const D3DMATRIX* matrix) {
    if (state >= static_cast<RwUInt32>(rwD3D9TRANSFORMSTATES)) return Refused("RwD3D9SetTransform", state);
    const D3DMATRIX& value = matrix != nullptr ? *matrix : kIdentity;
    if (s_transformKnown[state] && std::memcmp(&s_transforms[state], &value, sizeof(D3DMATRIX)) == 0) return TRUE;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    const HRESULT hr = device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &value);
    s_transforms[state] = value;
    s_transformKnown[state] = SUCCEEDED(hr);
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

RwBool RwD3D9SetRenderTarget(RwUInt32 index, IDirect3DSurface9* surface) {
    if (index >= static_cast<RwUInt32>(rwD3D9RENDERTARGETS)) return Refused("RwD3D9SetRenderTarget", index);
    if (s_targets[index] == surface) return TRUE;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    s_targets[index] = surface;
    return SUCCEEDED(device->SetRenderTarget(index, surface)) ? TRUE : FALSE;
}

void RwD3D9SetDepthStencilSurface(IDirect3DSurface9* surface) {
    if (s_depthStencil == surface) return;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return;
    s_depthStencil = surface;
    device->SetDepthStencilSurface(surface);
}

void RwD3D9ResetTransformCache(void) {
    for (bool& known : s_transformKnown) known = false;
}

void RwD3D9ResetTargetCache(void) {
    for (IDirect3DSurface9*& target : s_targets) target = nullptr;
    s_depthStencil = nullptr;
}
