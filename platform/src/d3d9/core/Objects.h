// The API objects: each interface over its core record.
#pragma once

#include "d3d9/core/Core.h"

namespace plat::d3d9 {

// The surface object for both standalone surfaces and texture levels; its UseChanged ties a
// level's use to its texture.
struct SurfaceImpl final : IDirect3DSurface9, SurfaceCore {
    SurfaceImpl() : SurfaceCore(Kind::Surface) {}
    ULONG   AddRef() override { return AddRefPublic(); }
    ULONG   Release() override { return ReleasePublic("IDirect3DSurface9::Release"); }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    void    UseChanged(bool inUse) override;
};

// A 2D texture with one face of levels. AddRef and Release go to ObjectCore's counts, and its
// destructor deletes the level surfaces that SurfaceOf made.
struct TextureImpl final : IDirect3DTexture9, TextureCore {
    TextureImpl() : TextureCore(Kind::Texture) {}
    ~TextureImpl() override;
    ULONG   AddRef() override { return AddRefPublic(); }
    ULONG   Release() override { return ReleasePublic("IDirect3DTexture9::Release"); }
    DWORD   GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
};

// Same storage as TextureImpl, with level surfaces addressed by a face below 6 as well as a level.
struct CubeTextureImpl final : IDirect3DCubeTexture9, TextureCore {
    CubeTextureImpl() : TextureCore(Kind::CubeTexture) {}
    ~CubeTextureImpl() override;
    ULONG   AddRef() override { return AddRefPublic(); }
    ULONG   Release() override { return ReleasePublic("IDirect3DCubeTexture9::Release"); }
    DWORD   GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
};

// Vertex data lives in BufferCore's byte vector. Lock and Unlock share LockBuffer and UnlockBuffer
// with IndexBufferImpl.
struct VertexBufferImpl final : IDirect3DVertexBuffer9, BufferCore {
    VertexBufferImpl() : BufferCore(Kind::VertexBuffer) {}
    ULONG   AddRef() override { return AddRefPublic(); }
    ULONG   Release() override { return ReleasePublic("IDirect3DVertexBuffer9::Release"); }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
};

// Same as VertexBufferImpl apart from the names passed to tracing.
struct IndexBufferImpl final : IDirect3DIndexBuffer9, BufferCore {
    IndexBufferImpl() : BufferCore(Kind::IndexBuffer) {}
    ULONG   AddRef() override { return AddRefPublic(); }
    ULONG   Release() override { return ReleasePublic("IDirect3DIndexBuffer9::Release"); }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
};

// Adds only reference counting over DeclarationCore.
struct DeclarationImpl final : IDirect3DVertexDeclaration9, DeclarationCore {
    DeclarationImpl() : DeclarationCore(Kind::Declaration) {}
    ULONG AddRef() override { return AddRefPublic(); }
    ULONG Release() override { return ReleasePublic("IDirect3DVertexDeclaration9::Release"); }
};

// Adds only reference counting over ShaderCore.
struct ShaderImpl final : IDirect3DVertexShader9, ShaderCore {
    ShaderImpl() : ShaderCore(Kind::VertexShader) {}
    ULONG AddRef() override { return AddRefPublic(); }
    ULONG Release() override { return ReleasePublic("IDirect3DVertexShader9::Release"); }
};

// An additional swap chain whose pool is set to DEFAULT. Present hands its parameters and back
// buffer to the back end's presentChain, and the chain's destructor releases its hold on the back
// buffer.
struct SwapChainImpl final : IDirect3DSwapChain9, ResourceCore {
    SwapChainImpl() : ResourceCore(Kind::SwapChain) { pool = D3DPOOL_DEFAULT; }
    ~SwapChainImpl() override;
    // Passed to presentChain on each Present.
    D3DPRESENT_PARAMETERS parameters = {};
    SurfaceCore*          backBuffer = nullptr;  // owned by the chain
    ULONG   AddRef() override { return AddRefPublic(); }
    ULONG   Release() override { return ReleasePublic("IDirect3DSwapChain9::Release"); }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*, DWORD) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
};

// The implementation behind an interface pointer the caller hands in (null stays null).
SurfaceCore*     CoreOf(IDirect3DSurface9* surface);
// Uses dynamic_cast, so it yields a plain or cube texture core, or null for anything else.
TextureCore*     CoreOf(IDirect3DBaseTexture9* texture);
BufferCore*      CoreOf(IDirect3DVertexBuffer9* buffer);
BufferCore*      CoreOf(IDirect3DIndexBuffer9* buffer);
DeclarationCore* CoreOf(IDirect3DVertexDeclaration9* declaration);
ShaderCore*      CoreOf(IDirect3DVertexShader9* shader);
// The reverse of the surface CoreOf, mapping null to null.
IDirect3DSurface9* InterfaceOf(SurfaceCore* surface);

// Lays out a texture's levels (sizes, pitches, memory); false when too large.
bool SizeTexture(TextureCore& texture, UINT width, UINT height, UINT levels);
// Sizes one level and zero-fills its bytes; false when LevelSize refuses the format or size.
bool SizeLevel(Level& level, D3DFORMAT format, UINT width, UINT height);
// The surface object of one level, made on first use.
SurfaceImpl* SurfaceOf(TextureCore& texture, UINT face, UINT level);

// The shared lock rules of texture levels and surfaces.
HRESULT LockLevel(ResourceCore& resource, Level& level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags,
                  const char* where);
// Fails when the level is not locked and clears the lock flag otherwise; any upload is left to the
// caller.
HRESULT UnlockLevel(Level& level, const char* where);

// An object leaves its device (called from ObjectCore's destructor).
void ObjectGone(DeviceCore* device, ObjectCore* object);

}  // namespace plat::d3d9
