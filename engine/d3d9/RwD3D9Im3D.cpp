/*
 * Submits the immediate-mode 3D batch through two pipeline nodes. The instance node only stores
 * the transform packet it is given. The submit node, which must run after it, draws that stored
 * batch with the render packet it receives. Submit sets fixed-function state, then picks one of
 * three paths: vertices converted into the shared dynamic vertex ring and drawn unindexed (indices
 * expanded when there are few), the same ring plus this module's dynamic index buffer, or the
 * batch's own arrays with the full declaration. The index buffer, its write offset and the three
 * declarations sit in one file-wide state, made by RwD3D9Im3DCreateResources and cleared by
 * RwD3D9Im3DReleaseResources.
 */
#include "engine/d3d9/RwD3D9Im3D.h"

#include <d3d9.h>

#include <cstring>

#include "engine/core/RwIm3D.h"
#include "engine/core/RwPipeline.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9Im2D.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"

namespace {

// Bytes per converted vertex: 16 for position (12) and colour (4), 24 with two texture floats
// added. Upload tells the two formats apart by this stride alone.
constexpr RwUInt32 kTexturedStride = 24;
constexpr RwUInt32 kPlainStride = 16;

// batch links the instance node to the submit node that runs after it, and it is cleared on
// release. The other fields are the device resources the submit path draws with.
struct Im3DState {
    const RwIm3DTransformPacket* batch;  // recorded by the instance node
    IDirect3DIndexBuffer9* indexBuffer;
    // indexOffset is the next free slot in the index ring. UploadIndices wraps it to 0, and Submit
    // advances it after a successful upload.
    RwUInt32 indexOffset;  // in indices
    IDirect3DVertexDeclaration9* full;
    IDirect3DVertexDeclaration9* textured;
    IDirect3DVertexDeclaration9* plain;
};
Im3DState s_im3D = {};

// Layout of the 36-byte RwIm3DVertex itself (position, normal, colour, texture coordinates). It is
// used only when drawing straight from the batch's arrays.
const D3DVERTEXELEMENT9 kFull[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};
// kTextured and kPlain match kTexturedStride and kPlainStride, with colour at byte 12 and texture
// coordinates at 16, as Upload writes them.
const D3DVERTEXELEMENT9 kTextured[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};
const D3DVERTEXELEMENT9 kPlain[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

// Converts count vertices (those the indices name, or the first count) into ring space and binds
// it as stream 0; the first vertex's index, or false when no space could be locked.
bool Upload(const RwIm3DTransformPacket* batch, const RwUInt16* map, RwUInt32 count, RwUInt32 stride,
            RwUInt32* base) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    void* data = nullptr;
    // The ring chooses the buffer and returns in base the first vertex's index, which the draw
    // call must use as its start or base vertex.
    if (!RwD3D9DynamicVertexBufferLock(stride, count, &buffer, &data, base)) return false;
    const RwIm3DVertex* in = static_cast<const RwIm3DVertex*>(batch->vertices);
    RwUInt8* out = static_cast<RwUInt8*>(data);
    for (RwUInt32 i = 0; i < count; ++i, out += stride) {
        // With a map, output vertex i is the one the i-th index names, so an indexed batch becomes
        // an unindexed list. For example, indices {2,0,1} write vertices 2, 0 and 1 in that order.
        const RwIm3DVertex& v = in[map != nullptr ? map[i] : i];
        const RwReal position[3] = {v.x, v.y, v.z};
        std::memcpy(out, position, sizeof(position));
        std::memcpy(out + 12, &v.colour, 4);
        // The normal is dropped in both formats. Texture coordinates are written only for the
        // 24-byte format.
        if (stride == kTexturedStride) {
            const RwReal uv[2] = {v.u, v.v};
            std::memcpy(out + 16, uv, sizeof(uv));
        }
    }
    if (!RwD3D9DynamicVertexBufferUnlock(buffer)) return false;
    // Stream 0 is bound and state flushed only after the copy is in place, so a failed lock or
    // unlock returns before touching the stream binding.
    RwD3D9SetStreamSource(0, buffer, 0, stride);
    RwD3D9RenderStateFlush();
    return true;
}

// The batch's own 36-byte arrays, straight to the device.
void DrawFromUserMemory(IDirect3DDevice9* device, const RwIm3DTransformPacket* batch, D3DPRIMITIVETYPE type,
                        const RwUInt16* indices, RwUInt32 primitives) {
    // The full declaration matches the 36-byte vertices the UP calls read directly. Stream 0 and,
    // for indexed draws, the index buffer are unbound in the cache first.
    RwD3D9SetVertexDeclaration(s_im3D.full);
    RwD3D9SetStreamSource(0, nullptr, 0, 0);
    RwD3D9RenderStateFlush();
    if (indices != nullptr) {
        RwD3D9SetIndices(nullptr);
        device->DrawIndexedPrimitiveUP(type, 0, batch->numVertices, primitives, indices, D3DFMT_INDEX16,
                                       batch->vertices, sizeof(RwIm3DVertex));
    } else {
        device->DrawPrimitiveUP(type, primitives, batch->vertices, sizeof(RwIm3DVertex));
    }
}

// Indices into the index buffer: the start index, or false when the lock failed.
bool UploadIndices(const RwUInt16* indices, RwUInt32 count, RwUInt32* start) {
    // Appends after the previous indices without touching those already written. When count does
    // not fit, the buffer is discarded and writing restarts at 0. For example, offset 65530 with
    // 10 indices gives 65540 > 65535, so the lock starts at byte 0 with DISCARD.
    DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    if (s_im3D.indexOffset + count > static_cast<RwUInt32>(rwD3D9IM3DINDICES)) {
        s_im3D.indexOffset = 0;
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    }
    void* data = nullptr;
    // The lock offset and size are in bytes, two per 16-bit index.
    if (FAILED(s_im3D.indexBuffer->Lock(s_im3D.indexOffset * 2, count * 2, &data, flags)) || data == nullptr) {
        return false;
    }
    std::memcpy(data, indices, count * 2);
    // The offset is left where it is: Submit advances it by count once this returns true.
    s_im3D.indexBuffer->Unlock();
    *start = s_im3D.indexOffset;
    return true;
}

// Only records the packet. Nothing is drawn until the submit node runs with the render packet.
RwBool InstanceNodeBody(RwPipelineNode*, const RwPipelineNodeParam* params) {
    s_im3D.batch = static_cast<const RwIm3DTransformPacket*>(params->dataParam);
    return TRUE;
}

void Submit(IDirect3DDevice9* device, const RwIm3DTransformPacket* batch, const RwIm3DRenderPacket* draw) {
    const bool textured = (batch->flags & rwIM3D_VERTEXUV) != 0;
    const RwUInt32 stride = textured ? kTexturedStride : kPlainStride;
    // Vertex alpha is on unless the batch flags say all its vertices are opaque.
    RwD3D9SetVertexAlpha((batch->flags & rwIM3D_ALLOPAQUE) == 0 ? TRUE : FALSE);
    RwD3D9SetTransformWorld(batch->matrix);
    RwD3D9SetRenderState(D3DRS_LIGHTING, FALSE);
    RwD3D9SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    // Device clipping stays on unless the batch flags say it needs none.
    RwD3D9SetRenderState(D3DRS_CLIPPING, (batch->flags & rwIM3D_NOCLIPPING) == 0 ? TRUE : FALSE);
    RwD3D9ImmediateStageSetup();
    RwD3D9SetVertexDeclaration(textured ? s_im3D.textured : s_im3D.plain);
    RwD3D9SetVertexShader(nullptr);
    RwD3D9SetPixelShader(nullptr);
    const RwUInt32 numVertices = batch->numVertices;
    // An empty batch keeps the state set above but draws nothing.
    if (numVertices == 0 || batch->vertices == nullptr) return;
    // Without a render packet the type is 0, for which RwD3D9PrimitiveCount gives 0 primitives.
    const RwInt32 primType = draw != nullptr ? draw->primType : 0;
    const D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(RwD3D9PrimitiveType(primType));
    const RwUInt16* indices = draw != nullptr && draw->numIndices > 0 ? draw->indices : nullptr;
    RwUInt32 base = 0;
    if (indices == nullptr) {
        const RwUInt32 primitives = RwD3D9PrimitiveCount(primType, static_cast<RwInt32>(numVertices));
        // Any failure in the ring path (lock, unlock or the draw itself) falls back to the batch's
        // own arrays, so the batch is still drawn.
        if (!Upload(batch, nullptr, numVertices, stride, &base) || FAILED(device->DrawPrimitive(type, base, primitives))) {
            DrawFromUserMemory(device, batch, type, nullptr, primitives);
        }
        return;
    }
    const RwUInt32 numIndices = static_cast<RwUInt32>(draw->numIndices);
    // The device reads the vertices the indices name: a batch naming one it does not hold draws nothing.
    for (RwUInt32 i = 0; i < numIndices; ++i) {
        if (indices[i] >= numVertices) return;
    }
    const RwUInt32 primitives = RwD3D9PrimitiveCount(primType, draw->numIndices);
    // Few indices are cheaper to expand than to index. For example, 6 indices over 8 vertices
    // upload 6 converted vertices and draw unindexed, while 9 indices, or more indices than
    // vertices, take the index-buffer path. A failed expansion skips that path and goes straight
    // to user memory.
    if (numIndices <= numVertices && numIndices <= static_cast<RwUInt32>(rwD3D9IM3DEXPANDMAX)) {
        if (Upload(batch, indices, numIndices, stride, &base) && SUCCEEDED(device->DrawPrimitive(type, base, primitives))) {
            return;
        }
    } else if (s_im3D.indexBuffer != nullptr && numIndices <= static_cast<RwUInt32>(rwD3D9IM3DINDICES)) {
        RwUInt32 start = 0;
        // All vertices go to the vertex ring and the indices to the index ring unchanged. base
        // then shifts the indices onto where the vertices landed.
        if (Upload(batch, nullptr, numVertices, stride, &base) && UploadIndices(indices, numIndices, &start)) {
            RwD3D9SetIndices(s_im3D.indexBuffer);
            // The offset is advanced once both uploads succeeded, even if the draw then fails, so
            // the next NOOVERWRITE append lands after these indices.
            s_im3D.indexOffset += numIndices;
            if (SUCCEEDED(device->DrawIndexedPrimitive(type, static_cast<INT>(base), 0, numVertices, start, primitives))) {
                return;
            }
        }
    }
    // Reached when the index buffer is missing, the batch has more than 65535 indices, or an
    // upload or draw failed.
    DrawFromUserMemory(device, batch, type, indices, primitives);
}

RwBool SubmitNodeBody(RwPipelineNode*, const RwPipelineNodeParam* params) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    // The instance node must have run first. With no device or no recorded batch, this node draws
    // nothing and still reports success.
    if (device != nullptr && s_im3D.batch != nullptr) {
        Submit(device, s_im3D.batch, static_cast<const RwIm3DRenderPacket*>(params->dataParam));
    }
    return TRUE;  // the device's own errors are not reported
}

// Both nodes have only a body; every other field is empty or zero.
RwNodeDefinition s_instanceNode = {"ImmInstance.csl", InstanceNodeBody, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 0, nullptr, 0, nullptr, 0, 0};
RwNodeDefinition s_submitNode = {"nodeD3D9SubmitNoLight.csl", SubmitNodeBody, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, 0, nullptr, 0, 0};

// The slot is cleared even when it was already empty, so release can run any number of times.
void ReleaseDeclaration(IDirect3DVertexDeclaration9** declaration) {
    if (*declaration != nullptr) RwD3D9DeleteVertexDeclaration(*declaration);
    *declaration = nullptr;
}

}  // namespace

RwNodeDefinition* RwIm3DInstanceNodeGet(void) { return &s_instanceNode; }

RwNodeDefinition* RwD3D9Im3DSubmitNodeGet(void) { return &s_submitNode; }

RwBool RwD3D9Im3DCreateResources(void) {
    // Releasing first means a second call, such as after a Reset, replaces the previous buffer and
    // declarations instead of leaving them behind.
    RwD3D9Im3DReleaseResources();
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    s_im3D.indexOffset = 0;
    // A device with hardware transform and lighting gets the index buffer in the default pool;
    // otherwise it goes to system memory.
    const D3DPOOL pool =
        (RwD3D9GetCaps()->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0 ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM;
    // 65535 indices at two bytes each make a 131070-byte buffer.
    if (FAILED(device->CreateIndexBuffer(rwD3D9IM3DINDICES * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         pool, &s_im3D.indexBuffer, nullptr))) {
        s_im3D.indexBuffer = nullptr;
        // Creation fails without the index buffer, and the declarations stay unset because they
        // were released above.
        return FALSE;
    }
    // A declaration the device refuses leaves its slot empty: those batches draw from user memory.
    if (!RwD3D9CreateVertexDeclaration(kFull, &s_im3D.full)) s_im3D.full = nullptr;
    if (!RwD3D9CreateVertexDeclaration(kTextured, &s_im3D.textured)) s_im3D.textured = nullptr;
    if (!RwD3D9CreateVertexDeclaration(kPlain, &s_im3D.plain)) s_im3D.plain = nullptr;
    return TRUE;
}

void RwD3D9Im3DReleaseResources(void) {
    if (s_im3D.indexBuffer != nullptr) {
        // The buffer is unbound first so the cached index binding never names a released buffer.
        RwD3D9SetIndices(nullptr);
        s_im3D.indexBuffer->Release();
    }
    s_im3D.indexBuffer = nullptr;
    ReleaseDeclaration(&s_im3D.full);
    ReleaseDeclaration(&s_im3D.textured);
    ReleaseDeclaration(&s_im3D.plain);
    // Forgets the recorded batch, so a submit before the next instance node draws nothing.
    s_im3D.batch = nullptr;
}
