/*
 * Caches Direct3D 9 device state so a set call reaches the device only when the value changes:
 * transforms, render targets, depth-stencil, vertex declaration or FVF, shaders, index buffer,
 * vertex streams and lights. Each setter compares against its cached value and skips the call on a
 * match unless bypass is on. The all-ones sentinel from Unknown marks a value as not known, so the
 * next set always goes through. The reset functions put the caches back to that state, and
 * RwD3D9RestoreLights resends the stored lights. A pool of vertex declarations, keyed by an exact
 * copy of their element lists, hands back the same object for equal lists and can recreate one
 * after its last release.
 */
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9Raster.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/RwMatrix.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Device.h"

namespace {

// All bits set: never a real object, so the next call reaches the device.
template <typename T>
T* Unknown() {
    return reinterpret_cast<T*>(~static_cast<uintptr_t>(0));
}
// Plays the same role as the Unknown pointers: no FVF a caller sends equals it, so the first
// SetFVF always reaches the device.
constexpr RwUInt32 kUnknownFvf = 0xFFFFFFFFu;

RwUInt32 s_fvf = kUnknownFvf;
IDirect3DVertexDeclaration9* s_declaration = Unknown<IDirect3DVertexDeclaration9>();
IDirect3DVertexShader9* s_vertexShader = Unknown<IDirect3DVertexShader9>();
IDirect3DPixelShader9* s_pixelShader = Unknown<IDirect3DPixelShader9>();
IDirect3DIndexBuffer9* s_indices = Unknown<IDirect3DIndexBuffer9>();
struct Stream {
    IDirect3DVertexBuffer9* buffer;
    RwUInt32 offset;
    RwUInt32 stride;
};
// Zero-initialised, so binding a null buffer at offset 0 and stride 0 is skipped until
// RwD3D9ResetStateCaches marks the streams unknown.
Stream s_streams[rwD3D9STREAMS] = {};

// A cached matrix is compared only while its known flag is set; both arrays start zeroed, so every
// transform starts unknown.
D3DMATRIX s_transforms[rwD3D9TRANSFORMSTATES];
bool s_transformKnown[rwD3D9TRANSFORMSTATES];
// Targets start null, so a first RwD3D9SetRenderTarget with a null surface is skipped as
// unchanged.
IDirect3DSurface9* s_targets[rwD3D9RENDERTARGETS];
IDirect3DSurface9* s_depthStencil = nullptr;
// True while the world transform was last set to identity; it lets the world setter skip without
// comparing a matrix.
bool s_worldIsIdentity = false;

// Last light parameters and enable flag sent for one light index; the array is indexed by light
// number.
struct LightRecord {
    D3DLIGHT9 light;
    RwUInt32 enabled;
};
LightRecord* s_lights = nullptr;
RwUInt32 s_numLights = 0;
constexpr RwUInt32 kLightHint = 0x1030411;

struct DeclarationEntry {
    IDirect3DVertexDeclaration9* declaration;  // null once released to 0
    RwUInt32 count;                            // elements with the end marker
    D3DVERTEXELEMENT9* elements;
};
DeclarationEntry* s_declarations = nullptr;
RwUInt32 s_numDeclarations = 0;
RwUInt32 s_declarationCapacity = 0;
constexpr RwUInt32 kDeclarationListHint = 0x1040411;
constexpr RwUInt32 kElementsHint = 0x40411;
// The declaration array grows by this many entries each time it fills.
constexpr RwUInt32 kDeclarationGrowth = 16;
constexpr BYTE kEndType = 17;  // D3DDECLTYPE_UNUSED ends a list
// An RwMatrix flag bit that makes the world setter send identity and ignore the matrix contents.
constexpr RwUInt32 kMatrixIdentityFlag = 0x20000;

const D3DMATRIX kIdentity = {{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                               0.0f, 1.0f}}};

// The caches are indexed by what callers pass: past the arrays would write beyond them.
bool Refused(const char* where, RwUInt32 index) {
    // Returns false, which the RwBool callers pass back as FALSE.
    std::fprintf(stderr, "FAILED: %s - index %u past the cache\n", where, index);
    return false;
}

// The value is stored even if the device refuses it, but marked known only on success, so a failed
// set is retried next time. Without a device nothing is cached.
RwBool SendTransform(RwUInt32 state, const D3DMATRIX& value) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    const HRESULT hr = device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), &value);
    s_transforms[state] = value;
    s_transformKnown[state] = SUCCEEDED(hr);
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

}  // namespace

namespace {
RwBool s_bypass = FALSE;  // RwD3D9SetCacheBypass
}  // namespace

RwBool RwD3D9SetTransform(RwUInt32 state, const D3DMATRIX* matrix) {
    if (state >= static_cast<RwUInt32>(rwD3D9TRANSFORMSTATES)) return Refused("RwD3D9SetTransform", state);
    // A null matrix means identity.
    const D3DMATRIX& value = matrix != nullptr ? *matrix : kIdentity;
    // The world flag follows every SetTransform on the world slot, even when the compare below
    // skips the device call.
    if (state == static_cast<RwUInt32>(D3DTS_WORLD)) s_worldIsIdentity = matrix == nullptr;
    // Matrices are compared byte for byte, so 0.0 and -0.0 count as different and cause an extra
    // device call rather than a skipped one.
    if (!s_bypass && s_transformKnown[state] && std::memcmp(&s_transforms[state], &value, sizeof(D3DMATRIX)) == 0) {
        return TRUE;
    }
    return SendTransform(state, value);
}

// Identity (null or flagged) is skipped only while the world is already identity. Any other matrix
// is laid out row by row as right, up, at, pos, with a 0,0,0,1 last column; e.g. pos (1,2,3)
// becomes the row 1,2,3,1.
RwBool RwD3D9SetTransformWorld(const RwMatrix* matrix) {
    const RwUInt32 world = static_cast<RwUInt32>(D3DTS_WORLD);
    if (matrix == nullptr || (matrix->flags & kMatrixIdentityFlag)) {
        if (s_worldIsIdentity && !s_bypass) return TRUE;
        s_worldIsIdentity = true;
        return SendTransform(world, kIdentity);
    }
    const D3DMATRIX value = {{{matrix->right.x, matrix->right.y, matrix->right.z, 0.0f, matrix->up.x, matrix->up.y,
                               matrix->up.z, 0.0f, matrix->at.x, matrix->at.y, matrix->at.z, 0.0f, matrix->pos.x,
                               matrix->pos.y, matrix->pos.z, 1.0f}}};
    // After an identity world every real matrix is sent, because the byte compare only runs when
    // the world is not identity.
    if (!s_bypass && !s_worldIsIdentity && s_transformKnown[world] &&
        std::memcmp(&s_transforms[world], &value, sizeof(D3DMATRIX)) == 0) {
        return TRUE;
    }
    s_worldIsIdentity = false;
    return SendTransform(world, value);
}

RwBool RwD3D9SetRenderTarget(RwUInt32 index, IDirect3DSurface9* surface) {
    if (index >= static_cast<RwUInt32>(rwD3D9RENDERTARGETS)) return Refused("RwD3D9SetRenderTarget", index);
    // Unchanged surfaces are skipped before the device check; the cache is updated before the call
    // whatever its result.
    if (s_targets[index] == surface) return TRUE;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    s_targets[index] = surface;
    return SUCCEEDED(device->SetRenderTarget(index, surface)) ? TRUE : FALSE;
}

// Looks up the top raster's extension. A non-zero low nibble of cubeFace selects the cube texture
// path with the face in the high nibble, e.g. 0x31 gives face 3. The returned level-0 surface
// carries a reference the caller must release.
IDirect3DSurface9* RwD3D9RasterTextureSurface(RwRaster* raster) {
    const RwD3D9RasterExt* ext = RwD3D9RasterExtGet(RwRasterGetTopRaster(raster));
    if (ext->object == nullptr) return nullptr;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr;
    if (ext->cubeFace & 0x0F) {
        hr = static_cast<IDirect3DCubeTexture9*>(ext->object)
                 ->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(ext->cubeFace >> 4), 0, &surface);
    } else {
        hr = static_cast<IDirect3DTexture9*>(ext->object)->GetSurfaceLevel(0, &surface);
    }
    return SUCCEEDED(hr) ? surface : nullptr;
}

RwBool RwD3D9SetRenderTargetRaster(RwUInt32 index, RwRaster* raster) {
    IDirect3DSurface9* surface = raster != nullptr ? RwD3D9RasterTextureSurface(raster) : nullptr;
    const RwBool set = RwD3D9SetRenderTarget(index, surface);
    // The cache holds the raw pointer after this release, so it stays valid only while the texture
    // keeps the surface.
    if (surface != nullptr) surface->Release();  // the texture keeps it
    return set;
}

// Same skip-then-cache pattern as render targets; the device result is not checked.
void RwD3D9SetDepthStencilSurface(IDirect3DSurface9* surface) {
    if (s_depthStencil == surface) return;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return;
    s_depthStencil = surface;
    device->SetDepthStencilSurface(surface);
}

// Every transform becomes unknown except world, recorded as known identity. An identity world
// through RwD3D9SetTransform is then skipped, but RwD3D9SetTransformWorld still sends it because
// s_worldIsIdentity is false.
void RwD3D9ResetTransformCache(void) {
    for (bool& known : s_transformKnown) known = false;
    s_worldIsIdentity = false;
    s_transforms[D3DTS_WORLD] = kIdentity;
    s_transformKnown[D3DTS_WORLD] = true;
}

// While bypass is on, every setter calls the device even for equal values, and the caches are
// still updated.
void RwD3D9SetCacheBypass(RwBool on) { s_bypass = on ? TRUE : FALSE; }
RwBool RwD3D9GetCacheBypass(void) { return s_bypass; }

// Marks every cached binding unknown, so the next set of each one, null included, reaches the
// device.
void RwD3D9ResetStateCaches(void) {
    s_fvf = kUnknownFvf;
    s_declaration = Unknown<IDirect3DVertexDeclaration9>();
    s_vertexShader = Unknown<IDirect3DVertexShader9>();
    s_pixelShader = Unknown<IDirect3DPixelShader9>();
    s_indices = Unknown<IDirect3DIndexBuffer9>();
    for (Stream& stream : s_streams) stream = {Unknown<IDirect3DVertexBuffer9>(), 0, 0};
}

void RwD3D9SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if ((declaration == s_declaration && !s_bypass) || device == nullptr) return;
    // A refused declaration is recorded as unknown, so the same pointer is tried again next time.
    s_declaration = SUCCEEDED(device->SetVertexDeclaration(declaration)) ? declaration
                                                                          : Unknown<IDirect3DVertexDeclaration9>();
    s_fvf = kUnknownFvf;  // the device forgets the FVF when a declaration is set
}

// Setting an FVF replaces the device's declaration, so the declaration cache becomes unknown; the
// device result is not checked.
void RwD3D9SetFVF(RwUInt32 fvf) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if ((fvf == s_fvf && !s_bypass) || device == nullptr) return;
    s_fvf = fvf;
    s_declaration = Unknown<IDirect3DVertexDeclaration9>();
    device->SetFVF(fvf);
}

// Same pattern as declarations: a refused shader leaves the cache unknown.
void RwD3D9SetVertexShader(IDirect3DVertexShader9* shader) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if ((shader == s_vertexShader && !s_bypass) || device == nullptr) return;
    s_vertexShader = SUCCEEDED(device->SetVertexShader(shader)) ? shader : Unknown<IDirect3DVertexShader9>();
}

void RwD3D9SetPixelShader(IDirect3DPixelShader9* shader) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if ((shader == s_pixelShader && !s_bypass) || device == nullptr) return;
    s_pixelShader = SUCCEEDED(device->SetPixelShader(shader)) ? shader : Unknown<IDirect3DPixelShader9>();
}

// Cached before the call; the device result is not checked.
void RwD3D9SetIndices(IDirect3DIndexBuffer9* indices) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if ((indices == s_indices && !s_bypass) || device == nullptr) return;
    s_indices = indices;
    device->SetIndices(indices);
}

void RwD3D9SetStreamSource(RwUInt32 stream, IDirect3DVertexBuffer9* buffer, RwUInt32 offset, RwUInt32 stride) {
    // Out-of-range stream numbers are reported and dropped.
    if (stream >= static_cast<RwUInt32>(rwD3D9STREAMS)) {
        Refused("RwD3D9SetStreamSource", stream);
        return;
    }
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    Stream& cached = s_streams[stream];
    if (device == nullptr || (!s_bypass && cached.buffer == buffer && cached.offset == offset && cached.stride == stride)) {
        return;
    }
    // The cache is updated before the call; the device result is not checked.
    cached = {buffer, offset, stride};
    device->SetStreamSource(stream, buffer, offset, stride);
}

void RwD3D9SetStreams(const RwD3D9VertexStream* streams, RwBool useOffsets) {
    // Only the first two records are read. A null buffer unbinds the stream unless the cache
    // already shows null; after a reset the sentinel is not null, so the unbind goes through.
    // Offsets are forced to 0 unless useOffsets is set.
    for (RwUInt32 i = 0; i < 2; ++i) {
        const RwD3D9VertexStream& record = streams[i];
        if (record.vertexBuffer != nullptr) {
            RwD3D9SetStreamSource(i, record.vertexBuffer, useOffsets ? record.offset : 0, record.stride);
        } else if (s_streams[i].buffer != nullptr) {
            RwD3D9SetStreamSource(i, nullptr, 0, 0);
        }
    }
}

// Compares type and diffuse RGB (alpha not included), then only the fields that matter for that
// type. Fields not listed, such as specular, ambient and attenuation, are not compared, so two
// point lights differing only in Attenuation0 compare equal. An unknown type compares equal once
// type and diffuse match.
RwBool RwD3D9LightCompare(const D3DLIGHT9* a, const D3DLIGHT9* b) {
    auto same = [](const void* x, const void* y, size_t size) { return std::memcmp(x, y, size) == 0; };
    if (a->Type != b->Type || !same(&a->Diffuse, &b->Diffuse, 3 * sizeof(float))) return FALSE;
    switch (a->Type) {
        case D3DLIGHT_POINT:
            return same(&a->Position, &b->Position, sizeof(D3DVECTOR)) && same(&a->Range, &b->Range, sizeof(float));
        case D3DLIGHT_SPOT:
            return same(&a->Position, &b->Position, sizeof(D3DVECTOR)) &&
                   same(&a->Direction, &b->Direction, sizeof(D3DVECTOR)) && same(&a->Range, &b->Range, sizeof(float)) &&
                   same(&a->Theta, &b->Theta, sizeof(float)) && same(&a->Phi, &b->Phi, sizeof(float));
        case D3DLIGHT_DIRECTIONAL:
            return same(&a->Direction, &b->Direction, sizeof(D3DVECTOR));
        default:
            return TRUE;
    }
}

RwBool RwD3D9SetLight(RwUInt32 index, const D3DLIGHT9* light) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr || light == nullptr) return FALSE;
    // An index past the array grows it to index+1 with zeroed, disabled records, e.g. 2 lights and
    // index 5 gives 6 records with 2 to 4 zeroed; indices from 0xFFFF up are refused. A new index
    // is always sent, and an existing one only when RwD3D9LightCompare sees a change.
    if (index >= s_numLights) {
        if (index >= 0xFFFFu) return Refused("RwD3D9SetLight", index);
        const RwUInt32 count = index + 1;
        LightRecord* grown = static_cast<LightRecord*>(RwRealloc(s_lights, sizeof(LightRecord) * count, kLightHint));
        if (grown == nullptr) return FALSE;
        std::memset(grown + s_numLights, 0, sizeof(LightRecord) * (count - s_numLights));  // new ones disabled
        s_lights = grown;
        s_numLights = count;
    } else if (RwD3D9LightCompare(&s_lights[index].light, light)) {
        return TRUE;
    }
    s_lights[index].light = *light;
    return SUCCEEDED(device->SetLight(index, light)) ? TRUE : FALSE;
}

// An index never set returns TRUE without a call. Any non-zero enable counts as 1, and the compare
// happens before the device check, so an unchanged flag succeeds even with no device.
RwBool RwD3D9EnableLight(RwUInt32 index, RwBool enable) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (index >= s_numLights) return TRUE;  // never set: nothing the device could light with
    const RwUInt32 flag = enable ? 1u : 0u;
    if (s_lights[index].enabled == flag) return TRUE;
    if (device == nullptr) return FALSE;
    s_lights[index].enabled = flag;
    return SUCCEEDED(device->LightEnable(index, flag)) ? TRUE : FALSE;
}

// Reads the cached copy, not the device; an index never set returns FALSE and leaves out
// untouched.
RwBool RwD3D9GetLight(RwUInt32 index, D3DLIGHT9* out) {
    if (index >= s_numLights) return FALSE;
    *out = s_lights[index].light;
    return TRUE;
}

RwBool RwD3D9GetLightEnable(RwUInt32 index) { return index < s_numLights && s_lights[index].enabled ? TRUE : FALSE; }

// Sends every cached light and its enable flag to the current device. FALSE comes only from a
// failed enable on the last light.
RwBool RwD3D9RestoreLights(void) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    for (RwUInt32 i = 0; i < s_numLights; ++i) {
        device->SetLight(i, &s_lights[i].light);
        const bool enabled = SUCCEEDED(device->LightEnable(i, s_lights[i].enabled));
        if (!enabled && i + 1 == s_numLights) return FALSE;
    }
    return TRUE;
}

// After this the next RwD3D9SetLight grows the array again from zero.
void RwD3D9EmptyLightCache(void) {
    RwFree(s_lights);
    s_lights = nullptr;
    s_numLights = 0;
}

RwBool RwD3D9CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    *out = nullptr;
    if (device == nullptr || elements == nullptr) return FALSE;
    // The count includes the end marker, e.g. position, normal, end gives 3. A list with no marker
    // within MAXD3DDECLLENGTH+1 elements is refused.
    RwUInt32 count = 1;
    while (elements[count - 1].Type != kEndType) {
        if (++count > MAXD3DDECLLENGTH + 1) return FALSE;  // no end marker within a list's length
    }
    const size_t bytes = sizeof(D3DVERTEXELEMENT9) * count;
    for (RwUInt32 i = 0; i < s_numDeclarations; ++i) {
        DeclarationEntry& entry = s_declarations[i];
        // A match needs the same count and identical bytes. A live entry is handed out again with
        // one more reference; a released one is recreated from its stored copy.
        if (entry.count != count || std::memcmp(entry.elements, elements, bytes) != 0) continue;
        if (entry.declaration != nullptr) {
            entry.declaration->AddRef();
        } else if (FAILED(device->CreateVertexDeclaration(entry.elements, &entry.declaration))) {
            entry.declaration = nullptr;
            return FALSE;
        }
        *out = entry.declaration;
        return TRUE;
    }
    // The array grows before the element copy and device object are made; if either then fails,
    // the extra capacity stays, unused.
    if (s_numDeclarations == s_declarationCapacity) {
        const RwUInt32 capacity = s_declarationCapacity + kDeclarationGrowth;
        DeclarationEntry* grown = static_cast<DeclarationEntry*>(
            RwRealloc(s_declarations, sizeof(DeclarationEntry) * capacity, kDeclarationListHint));
        if (grown == nullptr) return FALSE;
        s_declarations = grown;
        s_declarationCapacity = capacity;
    }
    // The copy is kept only when the device creates the declaration; otherwise it is freed and
    // nothing is added.
    D3DVERTEXELEMENT9* copy = static_cast<D3DVERTEXELEMENT9*>(RwMalloc(bytes, kElementsHint));
    if (copy == nullptr) return FALSE;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(elements, &declaration))) {
        RwFree(copy);
        return FALSE;
    }
    std::memcpy(copy, elements, bytes);
    s_declarations[s_numDeclarations++] = {declaration, count, copy};
    *out = declaration;
    return TRUE;
}

// Drops one reference. When the count reaches 0 the entry's pointer is cleared, so a later request
// for the same elements recreates it. Declarations not in the pool are ignored.
void RwD3D9DeleteVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    if (declaration == nullptr) return;
    for (RwUInt32 i = 0; i < s_numDeclarations; ++i) {
        DeclarationEntry& entry = s_declarations[i];
        if (entry.declaration != declaration) continue;
        if (declaration->Release() == 0) entry.declaration = nullptr;  // the copy stays for reuse
        return;
    }
}

// Copies from the stored list and returns how many elements were copied, at most capacity; e.g.
// count 3 and capacity 2 copies 2 and leaves out the end marker. A null or unknown declaration
// gives 0.
RwUInt32 RwD3D9GetVertexDeclarationElements(IDirect3DVertexDeclaration9* declaration, D3DVERTEXELEMENT9* out,
                                            RwUInt32 capacity) {
    if (declaration == nullptr) return 0;
    for (RwUInt32 i = 0; i < s_numDeclarations; ++i) {
        const DeclarationEntry& entry = s_declarations[i];
        if (entry.declaration != declaration) continue;
        const RwUInt32 count = entry.count < capacity ? entry.count : capacity;
        std::memcpy(out, entry.elements, sizeof(D3DVERTEXELEMENT9) * count);
        return count;
    }
    return 0;
}

// Releases each live declaration until its count reaches 0, whoever else holds it, then frees
// every copy and the array.
void RwD3D9EmptyDeclarationCache(void) {
    for (RwUInt32 i = 0; i < s_numDeclarations; ++i) {
        DeclarationEntry& entry = s_declarations[i];
        if (entry.declaration != nullptr) {
            while (entry.declaration->Release() != 0) {
            }
        }
        RwFree(entry.elements);
    }
    RwFree(s_declarations);
    s_declarations = nullptr;
    s_numDeclarations = 0;
    s_declarationCapacity = 0;
}

RwBool RwD3D9IndexBufferCreate(RwUInt32 numIndices, IDirect3DIndexBuffer9** out) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    // Indices are 16-bit, two bytes each, so the limit keeps numIndices * 2 within 32 bits; e.g.
    // 300 indices ask for a 600-byte managed buffer.
    if (device == nullptr || numIndices > 0xFFFFFFFFu / 2) return FALSE;
    return SUCCEEDED(device->CreateIndexBuffer(numIndices * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                               out, nullptr))
               ? TRUE
               : FALSE;
}

RwBool RwD3D9CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr || FAILED(device->CreateVertexShader(function, out))) return FALSE;
    // After a new shader is created the cached shader is marked unknown, so the next
    // RwD3D9SetVertexShader reaches the device.
    s_vertexShader = Unknown<IDirect3DVertexShader9>();
    return TRUE;
}

// Returns the remaining reference count, or 0 for null.
RwUInt32 RwD3D9ReleaseObject(IUnknownShaped* object) { return object != nullptr ? object->Release() : 0; }

// Clears the target and depth-stencil caches to null: a real surface then reaches the device,
// while a null one is skipped as unchanged.
void RwD3D9ResetTargetCache(void) {
    for (IDirect3DSurface9*& target : s_targets) target = nullptr;
    s_depthStencil = nullptr;
}
