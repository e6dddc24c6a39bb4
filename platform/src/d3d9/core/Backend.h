// The seam between the core and a back end. The core validates every call and keeps every
// object's memory; a back end mirrors resources and draws, and fails honestly where it cannot.
#pragma once

#include "d3d9/core/Core.h"
#include "d3d9/core/StateKey.h"

namespace plat::d3d9 {

struct Backend {
    const char* name;       // "gl", "record"
    bool        onRequest;  // chosen only by name, never as a default
    // The desktop's mode: the one mode the adapter lists.
    void    (*desktopMode)(D3DDISPLAYMODE* mode);
    // Device life: open makes the native device for dev.parameters (sizes already resolved);
    // resize follows a Reset; close frees what open made.
    HRESULT (*open)(DeviceCore& dev);
    void    (*close)(DeviceCore& dev);
    HRESULT (*resize)(DeviceCore& dev);
    // Resources: made after the core has sized their memory; destroyed before the core frees it.
    HRESULT (*createResource)(DeviceCore& dev, ResourceCore& resource);
    void    (*destroyResource)(DeviceCore& dev, ResourceCore& resource);
    // The core's memory of a level (index = face * levels + level) or of a byte range of a
    // buffer changed; the back end mirrors it.
    void    (*uploadLevel)(DeviceCore& dev, TextureCore& texture, UINT index);
    void    (*uploadSurface)(DeviceCore& dev, SurfaceCore& surface);
    void    (*uploadBuffer)(DeviceCore& dev, BufferCore& buffer, UINT offset, UINT size, DWORD flags);
    void    (*generateMips)(DeviceCore& dev, TextureCore& texture);
    // Copies the pixels of a render target into the core's memory of its level.
    HRESULT (*readBack)(DeviceCore& dev, SurfaceCore& target);
    HRESULT (*clear)(DeviceCore& dev, DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                     DWORD stencil);
    HRESULT (*stretchRect)(DeviceCore& dev, SurfaceCore& source, const RECT& from, SurfaceCore& dest, const RECT& to,
                           D3DTEXTUREFILTERTYPE filter);
    HRESULT (*colourFill)(DeviceCore& dev, SurfaceCore& surface, const RECT& rect, D3DCOLOR colour);
    HRESULT (*draw)(DeviceCore& dev, const DrawCall& draw, const StateKey& key);
    HRESULT (*present)(DeviceCore& dev);
    // An additional swap chain's back buffer into the chain's window (chain.hDeviceWindow).
    HRESULT (*presentChain)(DeviceCore& dev, SurfaceCore& back, const D3DPRESENT_PARAMETERS& chain);
    HRESULT (*createShader)(DeviceCore& dev, ShaderCore& shader);
};
extern const Backend g_d3d9Gl, g_d3d9Record;

// CPU versions of the copies for surfaces held in the core's memory (the recording back end
// and SYSTEMMEM surfaces).
void CpuColourFill(SurfaceCore& surface, const RECT& rect, D3DCOLOR colour);
void CpuStretch(SurfaceCore& source, const RECT& from, SurfaceCore& dest, const RECT& to);

}  // namespace plat::d3d9
