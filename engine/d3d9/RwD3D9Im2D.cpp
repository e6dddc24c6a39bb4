/*
 * Draws immediate-mode 2D primitives from 28-byte pretransformed vertices. Each draw copies its
 * vertices, moved by the target raster's offset, into either a dynamic vertex buffer of the
 * module's own or the shared dynamic ring. It then sets the declaration, fixed-function stage 0,
 * stream 0 and the flushed render states before drawing. An indexed draw with more indices than
 * vertices also copies its indices into the module's dynamic index buffer. RwD3D9Im2DOpen must run
 * before any draw and again after each device Reset; RwD3D9Im2DClose gives everything back.
 */
#include "engine/d3d9/RwD3D9Im2D.h"

#include <d3d9.h>

#include <cstring>

#include "engine/core/RwCamera.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Camera.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"

static_assert(sizeof(RwIm2DVertex) == rwD3D9IM2DVERTEXSIZE, "the declaration reads 28-byte vertices");

namespace {

// 256 KB of vertices for the own buffer, made only when the device reports more than 8 MB of free
// texture memory.
constexpr RwUInt32 kOwnBufferBytes = 0x40000;
constexpr UINT kEnoughTextureMemory = 0x800000;

// vertexOffset and indexOffset mark the next free slot in the module's buffers; draws append there
// with no-overwrite locks and wrap to 0 with a discard.
struct Im2DState {
    // Set only when Open made the own vertex buffer; it also decides whether vertexBuffer is
    // released at close.
    RwBool ownBuffer;
    IDirect3DVertexBuffer9* vertexBuffer;  // the own buffer, or the ring's of the last lock
    RwUInt32 vertexOffset;                 // in vertices
    IDirect3DIndexBuffer9* indexBuffer;
    RwUInt32 indexOffset;                  // in indices
    IDirect3DVertexDeclaration9* declaration;
};
Im2DState s_im2D = {};

// Position with rhw at byte 0, colour at 16 and one UV pair at 20, which is the 28-byte stride the
// assertion checks.
const D3DVERTEXELEMENT9 kElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// The raster drawn into: the frame buffer of the camera being updated, else (for the primitive
// draws) the top of the raster context stack. Its sub-raster offset moves every vertex.
void TargetOffset(bool contextToo, RwReal* dx, RwReal* dy) {
    // Line and triangle draws pass contextToo false and use only the camera's frame buffer; with
    // no camera and no context, the offset is 0.
    const RwCamera* camera = RwD3D9GetCurrentCamera();
    const RwRaster* raster = camera != nullptr ? camera->frameBuffer : nullptr;
    if (raster == nullptr && contextToo) raster = RwRasterGetCurrentContext();
    *dx = raster != nullptr ? static_cast<RwReal>(raster->offsetX) : 0.0f;
    *dy = raster != nullptr ? static_cast<RwReal>(raster->offsetY) : 0.0f;
}

// Space for n vertices: the buffer locked, the pointer to fill and the first vertex's index; null
// when the lock failed.
IDirect3DVertexBuffer9* LockVertices(RwUInt32 n, void** data, RwUInt32* first) {
    *data = nullptr;
    // The own buffer holds 9362 vertices; a larger draw would be locked past its end, so it
    // takes the ring like every draw on a device without the own buffer.
    if (s_im2D.ownBuffer && n <= static_cast<RwUInt32>(rwD3D9IM2DOWNBUFFERVERTICES)) {
        // Appending with no-overwrite leaves untouched the vertices that earlier draws still read.
        // Example: offset 9000 and n 500 pass 9362, so the lock restarts at 0 with a discard,
        // returns first 0 and leaves the offset at 500.
        DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
        if (s_im2D.vertexOffset + n > static_cast<RwUInt32>(rwD3D9IM2DOWNBUFFERVERTICES)) {
            s_im2D.vertexOffset = 0;
            flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
        }
        IDirect3DVertexBuffer9* own = s_im2D.vertexBuffer;
        if (FAILED(own->Lock(s_im2D.vertexOffset * rwD3D9IM2DVERTEXSIZE, n * rwD3D9IM2DVERTEXSIZE, data, flags)) ||
            *data == nullptr) {
            *data = nullptr;
            return nullptr;
        }
        *first = s_im2D.vertexOffset;
        s_im2D.vertexOffset += n;
        return own;
    }
    // Only a module without its own buffer records the ring's buffer and next vertex, so the own
    // buffer's pointer is never overwritten.
    IDirect3DVertexBuffer9* ring = nullptr;
    if (!RwD3D9DynamicVertexBufferLock(rwD3D9IM2DVERTEXSIZE, n, &ring, data, first)) return nullptr;
    if (!s_im2D.ownBuffer) {
        s_im2D.vertexBuffer = ring;
        s_im2D.vertexOffset = *first + n;
    }
    return ring;
}

// Locks, copies (the vertices named by map or named, else the first n, moved by the target's
// offset), unlocks. The buffer and the first index of the copy; null when the lock failed.
IDirect3DVertexBuffer9* Upload(const RwIm2DVertex* vertices, const RwUInt16* map, const RwInt32* named, RwUInt32 n,
                               bool contextToo, RwUInt32* first) {
    RwReal dx = 0.0f, dy = 0.0f;
    TargetOffset(contextToo, &dx, &dy);
    void* data = nullptr;
    IDirect3DVertexBuffer9* buffer = LockVertices(n, &data, first);
    if (buffer == nullptr) return nullptr;
    RwIm2DVertex* out = static_cast<RwIm2DVertex*>(data);
    // A straight copy when nothing is remapped or moved; otherwise each output vertex takes its
    // source from map, then named, else its own position, and is shifted. Example: map {0,1,2,1}
    // copies vertices 0, 1, 2 and 1 into four consecutive slots.
    if (map == nullptr && named == nullptr && dx == 0.0f && dy == 0.0f) {
        std::memcpy(out, vertices, n * sizeof(RwIm2DVertex));
    } else {
        for (RwUInt32 i = 0; i < n; ++i) {
            const RwInt32 at = map != nullptr ? map[i] : named != nullptr ? named[i] : static_cast<RwInt32>(i);
            out[i] = vertices[at];
            out[i].x += dx;
            out[i].y += dy;
        }
    }
    buffer->Unlock();
    return buffer;
}

// Positions are already transformed, so clipping and lighting are off and no shaders are bound;
// stream 0 starts at offset 0 with the 28-byte stride, since the draw call passes the first
// vertex.
void SetupStates(IDirect3DVertexBuffer9* buffer) {
    RwD3D9SetVertexDeclaration(s_im2D.declaration);
    RwD3D9SetVertexShader(nullptr);
    RwD3D9SetPixelShader(nullptr);
    RwD3D9SetRenderState(D3DRS_CLIPPING, FALSE);
    RwD3D9SetRenderState(D3DRS_LIGHTING, FALSE);
    RwD3D9ImmediateStageSetup();
    RwD3D9SetStreamSource(0, buffer, 0, rwD3D9IM2DVERTEXSIZE);
    RwD3D9RenderStateFlush();
}

// Copies n vertices and draws them as one primitive of the type.
RwBool DrawCopied(RwInt32 primType, const RwIm2DVertex* vertices, const RwUInt16* map, const RwInt32* named,
                  RwUInt32 n, bool contextToo) {
    // With no device, nothing is uploaded and 0 is returned.
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    RwUInt32 first = 0;
    IDirect3DVertexBuffer9* buffer = device != nullptr ? Upload(vertices, map, named, n, contextToo, &first) : nullptr;
    if (buffer == nullptr) return FALSE;
    SetupStates(buffer);
    // Example: a triangle strip (code 4) of 6 vertices draws 4 triangles, starting from the first
    // copied vertex.
    const HRESULT hr = device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(RwD3D9PrimitiveType(primType)), first,
                                             RwD3D9PrimitiveCount(primType, static_cast<RwInt32>(n)));
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

// Each index must name one of numVertices vertices; the indices are unsigned, so only the upper
// bound is tested.
bool IndicesBelow(const RwUInt16* indices, RwInt32 count, RwInt32 numVertices) {
    for (RwInt32 i = 0; i < count; ++i) {
        if (indices[i] >= numVertices) return false;
    }
    return true;
}

}  // namespace

// Engine primitive codes 1-5 map to the D3D types; any other code gives 0.
RwUInt32 RwD3D9PrimitiveType(RwInt32 primType) {
    switch (primType) {
        case 1: return D3DPT_LINELIST;
        case 2: return D3DPT_LINESTRIP;
        case 3: return D3DPT_TRIANGLELIST;
        case 4: return D3DPT_TRIANGLESTRIP;
        case 5: return D3DPT_TRIANGLEFAN;
        default: return 0;
    }
}

// Example: 7 vertices as a triangle list give 2 triangles, and the seventh vertex is unused; a
// line strip of 1 vertex gives 0, clamped up from -1.
RwUInt32 RwD3D9PrimitiveCount(RwInt32 primType, RwInt32 count) {
    RwInt32 primitives = 0;
    switch (primType) {
        case 1: primitives = count / 2; break;
        case 2: primitives = count - 1; break;
        case 3: primitives = count / 3; break;
        case 4:
        case 5: primitives = count - 2; break;
        default: break;
    }
    return primitives > 0 ? static_cast<RwUInt32>(primitives) : 0;
}

// With a texture on stage 0, colour and alpha are the texture times the vertex colour; without
// one, both take the vertex colour alone. ALPHAARG2 is the diffuse in both cases.
void RwD3D9ImmediateStageSetup(void) {
    if (RwD3D9GetStageRaster(0) != nullptr) {
        RwD3D9SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        RwD3D9SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        RwD3D9SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RwD3D9SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        RwD3D9SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    } else {
        RwD3D9SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        RwD3D9SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RwD3D9SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    }
    RwD3D9SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

RwBool RwD3D9Im2DOpen(void) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    // Cleared first so a failed open never keeps the own-buffer flag of an earlier device.
    s_im2D.ownBuffer = FALSE;
    if (device == nullptr) return FALSE;
    // Only a device that transforms in software keeps vertices in system memory by default: a
    // buffer of the module's own in video memory is then worth its 256 KB.
    if ((RwD3D9GetCaps()->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0 &&
        device->GetAvailableTextureMem() > kEnoughTextureMemory &&
        SUCCEEDED(device->CreateVertexBuffer(kOwnBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_DONOTCLIP | D3DUSAGE_WRITEONLY,
                                             0, D3DPOOL_DEFAULT, &s_im2D.vertexBuffer, nullptr))) {
        s_im2D.ownBuffer = TRUE;
        s_im2D.vertexOffset = 0;
    }
    s_im2D.indexOffset = 0;
    // A failed index buffer undoes the open through Close and reports 0; a failed declaration only
    // leaves it null, and the open still succeeds.
    if (FAILED(device->CreateIndexBuffer(rwD3D9IM2DINDICES * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_DONOTCLIP | D3DUSAGE_WRITEONLY,
                                         D3DFMT_INDEX16, D3DPOOL_DEFAULT, &s_im2D.indexBuffer, nullptr))) {
        s_im2D.indexBuffer = nullptr;
        RwD3D9Im2DClose();
        return FALSE;
    }
    if (!RwD3D9CreateVertexDeclaration(kElements, &s_im2D.declaration)) s_im2D.declaration = nullptr;
    return TRUE;
}

void RwD3D9Im2DClose(void) {
    // The declaration gives its reference back to the shared cache; the vertex buffer is released
    // only when it is the module's own, since the ring's buffer is not.
    if (s_im2D.declaration != nullptr) RwD3D9DeleteVertexDeclaration(s_im2D.declaration);
    if (s_im2D.ownBuffer && s_im2D.vertexBuffer != nullptr) s_im2D.vertexBuffer->Release();
    if (s_im2D.indexBuffer != nullptr) s_im2D.indexBuffer->Release();
    // Everything is zeroed, so a second close does nothing and the next open starts fresh.
    s_im2D = Im2DState{};
}

RwBool RwD3D9Im2DHasOwnBuffer(void) { return s_im2D.ownBuffer; }

// Both named indices must lie in the list; the two vertices are copied and drawn as a one-line
// list.
RwBool RwD3D9Im2DRenderLine(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2) {
    const RwInt32 named[2] = {vert1, vert2};
    for (RwInt32 v : named) {
        if (vertices == nullptr || v < 0 || v >= numVertices) return FALSE;
    }
    return DrawCopied(1, static_cast<const RwIm2DVertex*>(vertices), nullptr, named, 2, false);
}

RwBool RwD3D9Im2DRenderTriangle(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2, RwInt32 vert3) {
    const RwInt32 named[3] = {vert1, vert2, vert3};
    for (RwInt32 v : named) {
        if (vertices == nullptr || v < 0 || v >= numVertices) return FALSE;
    }
    return DrawCopied(3, static_cast<const RwIm2DVertex*>(vertices), nullptr, named, 3, false);
}

// contextToo is true for the primitive draws, so with no camera the current raster context's
// offset applies.
RwBool RwD3D9Im2DRenderPrimitive(RwInt32 primType, void* vertices, RwInt32 numVertices) {
    if (vertices == nullptr || numVertices <= 0) return FALSE;
    return DrawCopied(primType, static_cast<const RwIm2DVertex*>(vertices), nullptr, nullptr,
                      static_cast<RwUInt32>(numVertices), true);
}

RwBool RwD3D9Im2DRenderIndexedPrimitive(RwInt32 primType, void* verticesIn, RwInt32 numVertices, RwUInt16* indices,
                                        RwInt32 numIndices) {
    const RwIm2DVertex* vertices = static_cast<const RwIm2DVertex*>(verticesIn);
    // The device would read the vertices the indices name: none may lie outside the list.
    if (vertices == nullptr || indices == nullptr || numVertices <= 0 || numIndices <= 0 ||
        !IndicesBelow(indices, numIndices, numVertices)) {
        return FALSE;
    }
    // With no more indices than vertices, the indexed draw becomes a plain one: the indices map
    // the vertices into a copied list of numIndices vertices.
    if (numIndices <= numVertices) {
        return DrawCopied(primType, vertices, indices, nullptr, static_cast<RwUInt32>(numIndices), true);
    }
    // Otherwise all vertices are uploaded once and the indices go to the module's index buffer,
    // appended or restarted with a discard, as for the own vertex buffer.
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    const RwUInt32 v = static_cast<RwUInt32>(numVertices);
    const RwUInt32 n = static_cast<RwUInt32>(numIndices);
    RwUInt32 first = 0;
    IDirect3DVertexBuffer9* buffer = device != nullptr ? Upload(vertices, nullptr, nullptr, v, true, &first) : nullptr;
    if (buffer == nullptr) return FALSE;
    // A list longer than the index buffer, or no index buffer at all, cannot be drawn.
    if (s_im2D.indexBuffer == nullptr || n > static_cast<RwUInt32>(rwD3D9IM2DINDICES)) return FALSE;
    DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    if (s_im2D.indexOffset + n > static_cast<RwUInt32>(rwD3D9IM2DINDICES)) {
        s_im2D.indexOffset = 0;
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    }
    void* data = nullptr;
    if (FAILED(s_im2D.indexBuffer->Lock(s_im2D.indexOffset * 2, n * 2, &data, flags)) || data == nullptr) return FALSE;
    std::memcpy(data, indices, n * 2);
    s_im2D.indexBuffer->Unlock();
    SetupStates(buffer);
    RwD3D9SetIndices(s_im2D.indexBuffer);
    // The base vertex index is the first uploaded vertex, so index 0 names the copy's first
    // vertex; the indices read start at indexOffset.
    const HRESULT hr = device->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(RwD3D9PrimitiveType(primType)),
                                                    static_cast<INT>(first), 0, v, s_im2D.indexOffset,
                                                    RwD3D9PrimitiveCount(primType, numIndices));
    // The offset advances after the draw, whatever its result.
    s_im2D.indexOffset += n;
    return SUCCEEDED(hr) ? TRUE : FALSE;
}
