// What the device holds, remembered by the driver so that a call that would change nothing never
// reaches it: the current declaration, shaders, index buffer and streams, transforms, lights,
// render targets and the depth-stencil surface; and the declarations shared by identical element
// lists. A cached value of all bits set is unknown: the next call always reaches the device. An
// index past its array is refused with a log line.
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"

struct RwMatrix;

enum : RwInt32 {
    rwD3D9TRANSFORMSTATES = 260,  // view 2, projection 3, textures 16-23, world 256-259
    rwD3D9RENDERTARGETS = 4,
    rwD3D9STREAMS = 4,
};

// One stream as the pipelines describe it.
struct RwD3D9VertexStream {
    IDirect3DVertexBuffer9* vertexBuffer;
    RwUInt32 offset;       // bytes into the buffer
    RwUInt32 stride;
    RwUInt16 geometryFlags;  // components held: 0x02 positions, 0x04 normals, 0x08 colours, 0x10 << n UV set n
    RwUInt8 managed;         // a range of a shared static buffer; else a private dynamic buffer
    RwUInt8 foreign;         // not owned by the record: never released with it
};

// For tests and benchmarks only: while on, every set of the driver's caches (device objects,
// streams, render, texture-stage and sampler states, stage textures) reaches the device as if
// nothing were cached, and each camera begin drops every instanced resource entry, so that a
// frame is measured against the same frame built from nothing.
void RwD3D9SetCacheBypass(RwBool on);
RwBool RwD3D9GetCacheBypass(void);

void RwD3D9SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);  // the FVF becomes unknown
void RwD3D9SetFVF(RwUInt32 fvf);                                            // the declaration becomes unknown
void RwD3D9SetVertexShader(IDirect3DVertexShader9* shader);
void RwD3D9SetPixelShader(IDirect3DPixelShader9* shader);
void RwD3D9SetIndices(IDirect3DIndexBuffer9* indices);
void RwD3D9SetStreamSource(RwUInt32 stream, IDirect3DVertexBuffer9* buffer, RwUInt32 offset, RwUInt32 stride);
// Streams 0 and 1 from two records; offsets only when useOffsets is set. A record without a
// buffer unbinds its stream.
void RwD3D9SetStreams(const RwD3D9VertexStream* streams, RwBool useOffsets);

// An engine matrix as the world transform (null or an identity-flagged matrix: the identity).
RwBool RwD3D9SetTransformWorld(const RwMatrix* matrix);

// Lights by index, compared whole; enabling an index never set is a success with no call.
RwBool RwD3D9SetLight(RwUInt32 index, const D3DLIGHT9* light);
RwBool RwD3D9EnableLight(RwUInt32 index, RwBool enable);
// Equal when what lights a vertex is equal: type, diffuse RGB and, by type, position, range,
// direction and the cone. Specular, ambient, attenuation and falloff are not compared.
RwBool RwD3D9LightCompare(const D3DLIGHT9* a, const D3DLIGHT9* b);
// What the device was last given for an index (0 when never set), and whether it is enabled.
RwBool RwD3D9GetLight(RwUInt32 index, D3DLIGHT9* out);
RwBool RwD3D9GetLightEnable(RwUInt32 index);
// Every cached light sent again (after a reset); 0 when the last light's enable failed.
RwBool RwD3D9RestoreLights(void);
void RwD3D9EmptyLightCache(void);

// One declaration per element list: a second create of the same list adds a reference, each
// delete gives one back; a list released to 0 is made again from its copy on the next create.
RwBool RwD3D9CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out);
void RwD3D9DeleteVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
// The element list a declaration was made from, end marker included (at most capacity elements):
// the number copied, 0 for a declaration the cache does not know.
RwUInt32 RwD3D9GetVertexDeclarationElements(IDirect3DVertexDeclaration9* declaration, D3DVERTEXELEMENT9* out,
                                            RwUInt32 capacity);
// At stop: every declaration released to 0, the copies and the list freed.
void RwD3D9EmptyDeclarationCache(void);

RwBool RwD3D9IndexBufferCreate(RwUInt32 numIndices, IDirect3DIndexBuffer9** out);  // managed, 16-bit
RwBool RwD3D9CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out);
RwUInt32 RwD3D9ReleaseObject(IUnknownShaped* object);

// The five current objects unknown; streams 0 to 3 unknown with offset and stride 0.
void RwD3D9ResetStateCaches(void);

// Null sets the identity. 1 when the slot already held the matrix bit for bit, else whether the
// device took it.
RwBool RwD3D9SetTransform(RwUInt32 state, const D3DMATRIX* matrix);
// 1 when unchanged, else whether the device took it.
RwBool RwD3D9SetRenderTarget(RwUInt32 index, IDirect3DSurface9* surface);
void RwD3D9SetDepthStencilSurface(IDirect3DSurface9* surface);
struct RwRaster;
// Level 0 of the texture of a raster (its top-level raster's), or the cube face its extension
// names; with a reference. Null when the raster has no texture.
IDirect3DSurface9* RwD3D9RasterTextureSurface(RwRaster* raster);
// That surface as render target index (null raster: none), as RwD3D9SetRenderTarget.
RwBool RwD3D9SetRenderTargetRaster(RwUInt32 index, RwRaster* raster);

// Every transform slot unknown but the world's, which holds the identity the device starts
// with; the world-is-identity flag cleared. At start and before every reset.
void RwD3D9ResetTransformCache(void);
// Render targets 0 to 3 and the depth-stencil surface forgotten (none).
void RwD3D9ResetTargetCache(void);
