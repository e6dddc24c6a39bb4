/*
 * Implements the resource objects that a Direct3D 9 caller holds: textures, cube textures, their
 * per-level surfaces, standalone surfaces, buffers, declarations, shaders and additional swap
 * chains. Lifetime runs through ObjectCore: AddRefPublic and Bind raise counts, UseChanged fires
 * only when InUse flips, and MaybeFree deletes an object once nothing uses or owns it, after
 * telling its device through ObjectGone. SurfaceOf makes level surfaces lazily; they keep their
 * texture alive through its holds count, and the texture's destructor deletes them. Pixel and
 * buffer data live in CPU-side byte vectors: a lock hands out a pointer into them, and an unlock
 * that may have written pushes the locked range to the device's back end.
 */
#include "d3d9/core/Objects.h"

#include <algorithm>

#include "d3d9/core/Backend.h"

namespace plat::d3d9 {

// Values outside the listed kinds fall through to "object".
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Texture: return "texture";
        case Kind::CubeTexture: return "cube texture";
        case Kind::Surface: return "surface";
        case Kind::VertexBuffer: return "vertex buffer";
        case Kind::IndexBuffer: return "index buffer";
        case Kind::Declaration: return "vertex declaration";
        case Kind::VertexShader: return "vertex shader";
        case Kind::Device: return "device";
        case Kind::SwapChain: return "swap chain";
    }
    return "object";
}

// ---- counts

ObjectCore::ObjectCore(Kind k) : kind(k) {}

ObjectCore::~ObjectCore() = default;

// UseChanged(true) runs only on the step from unused to used, so a level surface adds one hold to
// its texture however many references it gets.
ULONG ObjectCore::AddRefPublic() {
    bool wasUsed = InUse();
    ++publicCount;
    if (!wasUsed) UseChanged(true);
    return publicCount;
}

// left is read before Settle because Settle may delete this object. A count already at 0 is
// logged, and nothing is freed.
ULONG ObjectCore::ReleasePublic(const char* where) {
    if (publicCount == 0) {
        // The caller's count is already spent: freeing again would free twice.
        Log(where, "released past 0");
        return 0;
    }
    ULONG left = --publicCount;
    Settle();  // may free this object
    return left;
}

// Runs after a count drops and returns at once while anything still uses the object.
void ObjectCore::Settle() {
    if (InUse()) return;
    // A child surface lets go of its texture, which may free the surface with it: nothing of
    // this object is touched afterwards.
    bool child = kind == Kind::Surface && static_cast<SurfaceCore*>(this)->container != nullptr;
    UseChanged(false);
    if (!child) MaybeFree();
}

// Binds count alongside public references and keep the object in use after the caller releases it.
// Only the first use triggers UseChanged(true).
void ObjectCore::Bind() {
    bool wasUsed = InUse();
    ++binds;
    if (!wasUsed) UseChanged(true);
}

// An Unbind at zero does nothing, so an extra Unbind cannot underflow binds or free the object
// early.
void ObjectCore::Unbind() {
    if (binds == 0) return;
    --binds;
    Settle();
}

void ObjectCore::UseChanged(bool) {}

// ownRefs keeps alive an object that the layer itself owns, such as a swap chain's back buffer,
// even when it has no public references or binds.
void ObjectCore::MaybeFree() {
    if (InUse() || ownRefs > 0) return;
    if (kind == Kind::Surface && static_cast<SurfaceCore*>(this)->container != nullptr) return;  // its texture frees it
    // The back end lets go while the whole object is still there.
    if (device != nullptr) ObjectGone(device, this);
    // delete runs the most derived destructor, so freeing a texture here also deletes its level
    // surfaces.
    delete this;
}

// ---- casts from the interfaces the caller hands in

SurfaceCore* CoreOf(IDirect3DSurface9* s) { return s != nullptr ? static_cast<SurfaceImpl*>(s) : nullptr; }
IDirect3DSurface9* InterfaceOf(SurfaceCore* s) { return s != nullptr ? static_cast<SurfaceImpl*>(s) : nullptr; }

TextureCore* CoreOf(IDirect3DBaseTexture9* t) {
    if (t == nullptr) return nullptr;
    // Both texture kinds derive from IDirect3DBaseTexture9; their level count tells them apart
    // without a cast that could land in the wrong class.
    if (auto* plain = dynamic_cast<TextureImpl*>(t)) return plain;
    return dynamic_cast<CubeTextureImpl*>(t);
}
BufferCore* CoreOf(IDirect3DVertexBuffer9* b) { return b != nullptr ? static_cast<VertexBufferImpl*>(b) : nullptr; }
BufferCore* CoreOf(IDirect3DIndexBuffer9* b) { return b != nullptr ? static_cast<IndexBufferImpl*>(b) : nullptr; }
DeclarationCore* CoreOf(IDirect3DVertexDeclaration9* d) {
    return d != nullptr ? static_cast<DeclarationImpl*>(d) : nullptr;
}
ShaderCore* CoreOf(IDirect3DVertexShader9* s) { return s != nullptr ? static_cast<ShaderImpl*>(s) : nullptr; }

// ---- levels

bool SizeLevel(Level& level, D3DFORMAT format, UINT width, UINT height) {
    UINT pitch = 0, rows = 0;
    if (!LevelSize(format, width, height, &pitch, &rows)) return false;
    level.width = width;
    level.height = height;
    level.pitch = pitch;
    level.rows = rows;
    level.bytes.assign(size_t(pitch) * rows, 0);
    return true;
}

// Levels are laid out face by face, and each level halves width and height but never goes below 1.
// For example, 8 x 2 with 4 levels gives 8 x 2, 4 x 1, 2 x 1 and 1 x 1. On failure it returns at
// once, leaving the levels partly sized and the surfaces unassigned.
bool SizeTexture(TextureCore& t, UINT width, UINT height, UINT levels) {
    t.levels.resize(size_t(t.faces) * levels);
    for (UINT f = 0; f < t.faces; ++f) {
        UINT w = width, h = height;
        for (UINT l = 0; l < levels; ++l) {
            if (!SizeLevel(t.At(f, l), t.format, w, h)) return false;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    // One null surface slot per level of each face, which SurfaceOf fills on demand.
    t.surfaces.assign(t.levels.size(), nullptr);
    return true;
}

// The slot index is face * levelCount + level, the same index that Uploaded passes to uploadLevel.
SurfaceImpl* SurfaceOf(TextureCore& t, UINT face, UINT level) {
    SurfaceImpl*& s = t.surfaces[face * t.levelCount + level];
    if (s == nullptr) {
        s = new SurfaceImpl();
        // Starts with no public references, so it becomes used only when GetSurfaceLevel or
        // GetCubeMapSurface adds one or when it is bound.
        s->publicCount = 0;
        s->container = &t;
        s->face = face;
        s->level = level;
        s->pool = t.pool;
        s->usage = t.usage;
        s->format = t.format;
        s->device = nullptr;  // not a device object of its own: its texture is
    }
    return s;
}

// Each step into use adds one hold to the texture and each step out removes one, then lets the
// texture's MaybeFree decide whether the texture can go.
void SurfaceImpl::UseChanged(bool inUse) {
    // A surface in use (obtained or bound) keeps its texture alive.
    if (container == nullptr) return;
    if (inUse) {
        ++container->holds;
    } else {
        --container->holds;
        container->MaybeFree();
    }
}

// Level surfaces have no device of their own and are deleted here along with the texture.
TextureImpl::~TextureImpl() {
    for (SurfaceImpl* s : surfaces) delete s;
}

CubeTextureImpl::~CubeTextureImpl() {
    for (SurfaceImpl* s : surfaces) delete s;
}

// Multisampling is always reported as none and the type as a surface, including for a level of a
// cube texture.
static void Describe(ResourceCore& r, Level& l, D3DSURFACE_DESC* d) {
    d->Format = r.format;
    d->Type = D3DRTYPE_SURFACE;
    d->Usage = r.usage;
    d->Pool = r.pool;
    d->MultiSampleType = D3DMULTISAMPLE_NONE;
    d->MultiSampleQuality = 0;
    d->Width = l.width;
    d->Height = l.height;
}

// An offscreen plain surface of the default pool: lockable, though not dynamic.
static bool PlainDefaultSurface(ResourceCore& r) {
    // Render targets, depth surfaces, texture levels and surfaces the device owns are excluded.
    return r.kind == Kind::Surface && r.pool == D3DPOOL_DEFAULT && static_cast<SurfaceCore&>(r).container == nullptr &&
           !(r.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && !r.ownedByDevice;
}

// Checks run in order, and the first failure returns without locking. A8R8G8B8 with pitch 400 and
// a rectangle at left 10, top 2 gives an offset of 2 * 400 + 10 * 4 = 840 bytes. For DXT the
// corner must be a multiple of 4, and it is counted in blocks.
HRESULT LockLevel(ResourceCore& r, Level& l, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags, const char* where) {
    if (out == nullptr) return Fail(where, "no locked-rectangle record");
    if (l.locked) return Fail(where, "already locked");
    if (r.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return Fail(where, "render targets and depth surfaces are not lockable");
    if (r.pool == D3DPOOL_DEFAULT && !(r.usage & D3DUSAGE_DYNAMIC) && !PlainDefaultSurface(r)) {
        return Fail(where, "default-pool data is not lockable without DYNAMIC");
    }
    if ((flags & D3DLOCK_DISCARD) && !(r.usage & D3DUSAGE_DYNAMIC)) return Fail(where, "DISCARD without DYNAMIC");
    if (flags & D3DLOCK_NOOVERWRITE) return Fail(where, "NOOVERWRITE on a texture");
    // A null rect locks the whole level; a given one must be non-empty and lie inside it.
    RECT whole = {0, 0, LONG(l.width), LONG(l.height)};
    RECT at = rect != nullptr ? *rect : whole;
    if (at.left < 0 || at.top < 0 || at.left >= at.right || at.top >= at.bottom || at.right > whole.right ||
        at.bottom > whole.bottom) {
        return Fail(where, "rectangle outside the surface");
    }
    const FormatInfo* info = FindFormat(r.format);
    size_t offset;
    if (info->block) {
        if ((at.left | at.top) & 3) return Fail(where, "rectangle not on a 4 x 4 block");
        offset = size_t(at.top / 4) * l.pitch + size_t(at.left / 4) * info->bytesPerPixel;
    } else {
        offset = size_t(at.top) * l.pitch + size_t(at.left) * info->bytesPerPixel;
    }
    // lockFlags and lockRect are kept for the unlock, which uploads only when READONLY was not
    // set.
    l.locked = true;
    l.lockFlags = flags;
    l.lockRect = at;
    out->Pitch = INT(l.pitch);
    out->pBits = l.bytes.data() + offset;
    return D3D_OK;
}

HRESULT UnlockLevel(Level& l, const char* where) {
    if (!l.locked) return Fail(where, "not locked");
    l.locked = false;
    return D3D_OK;
}

// ---- surfaces

HRESULT SurfaceImpl::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) return Traced("IDirect3DSurface9::GetDesc", Fail("IDirect3DSurface9::GetDesc", "no record"));
    Describe(*this, Pixels(), desc);
    return Traced("IDirect3DSurface9::GetDesc", D3D_OK, this);
}

HRESULT SurfaceImpl::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    const char* where = "IDirect3DSurface9::LockRect";
    HRESULT hr = LockLevel(*this, Pixels(), locked, rect, flags, where);
    // DISCARD skips the read-back because the caller will overwrite the pixels.
    if (hr == D3D_OK && PlainDefaultSurface(*this) && device != nullptr && !(flags & D3DLOCK_DISCARD)) {
        // Fills and copies wrote its pixels on the back end: the lock hands out what they left.
        hr = device->backend->readBack(*device, *this);
        // A failed read-back undoes the lock so the surface can be locked again.
        if (hr != D3D_OK) UnlockLevel(Pixels(), where);
    }
    return Traced(where, hr, this, rect, flags);
}

// Declared ahead because both unlock paths call it.
static void Uploaded(SurfaceCore& s);

HRESULT SurfaceImpl::UnlockRect() {
    // The flags are read before unlocking. Unlocking a surface that was not locked fails and
    // uploads nothing.
    DWORD flags = Pixels().lockFlags;
    HRESULT hr = UnlockLevel(Pixels(), "IDirect3DSurface9::UnlockRect");
    if (hr == D3D_OK && !(flags & D3DLOCK_READONLY)) Uploaded(*this);
    return Traced("IDirect3DSurface9::UnlockRect", hr, this);
}

// A level surface uploads through its texture, and a texture with no device skips the upload.
// Writing level 0 of an AUTOGENMIPMAP texture regenerates the other levels on the back end.
static void Uploaded(SurfaceCore& s) {
    if (s.container != nullptr) {
        TextureCore& t = *s.container;
        if (t.device == nullptr) return;
        t.device->backend->uploadLevel(*t.device, t, s.face * t.levelCount + s.level);
        if ((t.usage & D3DUSAGE_AUTOGENMIPMAP) && s.level == 0) t.device->backend->generateMips(*t.device, t);
    } else if (s.device != nullptr) {
        s.device->backend->uploadSurface(*s.device, s);
    }
}

// ---- textures

// A texture that generates its mipmaps shows one level, as in Direct3D 9.
static DWORD VisibleLevels(const TextureCore& t) { return (t.usage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : t.levelCount; }

// GetLevelDesc, GetSurfaceLevel, LockRect and UnlockRect all reject levels at or beyond this
// count.
DWORD TextureImpl::GetLevelCount() { return VisibleLevels(*this); }

HRESULT TextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    const char* where = "IDirect3DTexture9::GetLevelDesc";
    if (level >= VisibleLevels(*this) || desc == nullptr) return Traced(where, Fail(where, "no such level"), this, level);
    Describe(*this, At(0, level), desc);
    return Traced(where, D3D_OK, this, level);
}

HRESULT TextureImpl::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    const char* where = "IDirect3DTexture9::GetSurfaceLevel";
    if (surface == nullptr || level >= VisibleLevels(*this)) return Traced(where, Fail(where, "no such level"), this, level);
    SurfaceImpl* s = SurfaceOf(*this, 0, level);
    // The added reference puts the surface in use, which through SurfaceImpl::UseChanged adds a
    // hold on this texture.
    s->AddRefPublic();
    *surface = s;
    return Traced(where, D3D_OK, this, level);
}

HRESULT TextureImpl::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    const char* where = "IDirect3DTexture9::LockRect";
    if (level >= VisibleLevels(*this)) return Traced(where, Fail(where, "no such level"), this, level);
    return Traced(where, LockLevel(*this, At(0, level), locked, rect, flags, where), this, level, rect, flags);
}

HRESULT TextureImpl::UnlockRect(UINT level) {
    const char* where = "IDirect3DTexture9::UnlockRect";
    if (level >= VisibleLevels(*this)) return Traced(where, Fail(where, "no such level"), this, level);
    DWORD flags = At(0, level).lockFlags;
    HRESULT hr = UnlockLevel(At(0, level), where);
    // SurfaceOf may create the level's surface object here just so that Uploaded can find the face
    // and level.
    if (hr == D3D_OK && !(flags & D3DLOCK_READONLY)) Uploaded(*SurfaceOf(*this, 0, level));
    return Traced(where, hr, this, level);
}

DWORD CubeTextureImpl::GetLevelCount() { return VisibleLevels(*this); }

HRESULT CubeTextureImpl::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    const char* where = "IDirect3DCubeTexture9::GetLevelDesc";
    if (level >= VisibleLevels(*this) || desc == nullptr) return Traced(where, Fail(where, "no such level"), this, level);
    // SizeTexture gives every face the same sizes, so face 0 describes the level.
    Describe(*this, At(0, level), desc);
    return Traced(where, D3D_OK, this, level);
}

HRESULT CubeTextureImpl::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
    const char* where = "IDirect3DCubeTexture9::GetCubeMapSurface";
    // The face is compared as unsigned, so any value outside 0 to 5 is refused.
    if (surface == nullptr || UINT(face) >= 6 || level >= VisibleLevels(*this)) {
        return Traced(where, Fail(where, "no such face or level"), this, unsigned(face), level);
    }
    SurfaceImpl* s = SurfaceOf(*this, UINT(face), level);
    s->AddRefPublic();
    *surface = s;
    return Traced(where, D3D_OK, this, unsigned(face), level);
}

// ---- buffers

static HRESULT LockBuffer(BufferCore& b, UINT offset, UINT size, void** data, DWORD flags, const char* where) {
    // Shared by vertex and index buffers. NOOVERWRITE needs DYNAMIC, and DISCARD on a buffer that
    // is not dynamic is stripped before it reaches the back end.
    if (data == nullptr) return Fail(where, "no pointer to fill");
    if (b.locked) return Fail(where, "already locked");
    if ((flags & D3DLOCK_NOOVERWRITE) && !(b.usage & D3DUSAGE_DYNAMIC)) return Fail(where, "NOOVERWRITE without DYNAMIC");
    // A buffer that is not dynamic has no store to trade for a fresh one: DISCARD is a plain lock.
    if (!(b.usage & D3DUSAGE_DYNAMIC)) flags &= ~DWORD(D3DLOCK_DISCARD);
    // A size of 0 locks from offset to the end. For a 100-byte buffer, offset 40 with size 0 gives
    // end 100 and lockSize 60; offset 120 gives end 120, which the next check refuses. The sum is
    // 64-bit, so a large offset plus size cannot wrap.
    uint64_t end = uint64_t(offset) + (size == 0 ? b.bytes.size() - std::min<uint64_t>(offset, b.bytes.size()) : size);
    if (offset > b.bytes.size() || end > b.bytes.size()) return Fail(where, "range outside the buffer");
    b.locked = true;
    b.lockFlags = flags;
    b.lockOffset = offset;
    b.lockSize = UINT(end - offset);
    // rangeCache is emptied on each successful lock, before the caller can write the bytes.
    b.rangeCache.clear();
    *data = b.bytes.data() + offset;
    return D3D_OK;
}

// Uploads only the locked range. Nothing is uploaded for READONLY locks, for buffers with no
// device or for an empty range. lockFlags still carries DISCARD or NOOVERWRITE through to the back
// end.
static HRESULT UnlockBuffer(BufferCore& b, const char* where) {
    if (!b.locked) return Fail(where, "not locked");
    b.locked = false;
    if (!(b.lockFlags & D3DLOCK_READONLY) && b.device != nullptr && b.lockSize > 0) {
        b.device->backend->uploadBuffer(*b.device, b, b.lockOffset, b.lockSize, b.lockFlags);
    }
    return D3D_OK;
}

HRESULT VertexBufferImpl::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    const char* where = "IDirect3DVertexBuffer9::Lock";
    return Traced(where, LockBuffer(*this, offset, size, data, flags, where), this, offset, size, flags);
}
HRESULT VertexBufferImpl::Unlock() {
    const char* where = "IDirect3DVertexBuffer9::Unlock";
    return Traced(where, UnlockBuffer(*this, where), this);
}
HRESULT IndexBufferImpl::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    const char* where = "IDirect3DIndexBuffer9::Lock";
    return Traced(where, LockBuffer(*this, offset, size, data, flags, where), this, offset, size, flags);
}
HRESULT IndexBufferImpl::Unlock() {
    const char* where = "IDirect3DIndexBuffer9::Unlock";
    return Traced(where, UnlockBuffer(*this, where), this);
}

// ---- additional swap chains

SwapChainImpl::~SwapChainImpl() {
    // Dropping the chain's own reference frees the back buffer unless a caller still uses it; in
    // that case it lasts until its last Release or Unbind settles it.
    if (backBuffer != nullptr) {
        backBuffer->ownRefs = 0;
        backBuffer->MaybeFree();
    }
}

HRESULT SwapChainImpl::Present(const RECT*, const RECT*, HWND, const RGNDATA*, DWORD) {
    const char* where = "IDirect3DSwapChain9::Present";
    if (device == nullptr) return Traced(where, Fail(where, "the device is gone"));
    // Either lost marker makes Present report a lost device without touching the back end.
    if (device->lostCalls > 0 || device->lost) return Traced(where, D3DERR_DEVICELOST);
    return Traced(where, device->backend->presentChain(*device, *backBuffer, parameters));
}

HRESULT SwapChainImpl::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    const char* where = "IDirect3DSwapChain9::GetBackBuffer";
    // Only back buffer 0 of type MONO exists, and the surface handed back carries a new public
    // reference.
    if (surface == nullptr || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) {
        return Traced(where, Fail(where, "one mono back buffer"), index, unsigned(type));
    }
    backBuffer->AddRefPublic();
    *surface = InterfaceOf(backBuffer);
    return Traced(where, D3D_OK, index, unsigned(type));
}

}  // namespace plat::d3d9
