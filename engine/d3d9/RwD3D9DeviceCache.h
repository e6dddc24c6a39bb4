// What the device holds, remembered by the driver so that a call that would change nothing never
// reaches it: transforms, render targets and the depth-stencil surface. An index past its array
// is refused with a log line.
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"

enum : RwInt32 {
    rwD3D9TRANSFORMSTATES = 260,  // view 2, projection 3, textures 16-23, world 256-259
    rwD3D9RENDERTARGETS = 4,
};

// Null sets the identity. 1 when the slot already held the matrix bit for bit, else whether the
// device took it.
RwBool RwD3D9SetTransform(RwUInt32 state, const D3DMATRIX* matrix);
// 1 when unchanged, else whether the device took it.
RwBool RwD3D9SetRenderTarget(RwUInt32 index, IDirect3DSurface9* surface);
void RwD3D9SetDepthStencilSurface(IDirect3DSurface9* surface);

// Every transform slot unknown, so the next set of each reaches the device; at start and before
// every reset.
void RwD3D9ResetTransformCache(void);
// Render targets 0 to 3 and the depth-stencil surface forgotten (none).
void RwD3D9ResetTargetCache(void);
