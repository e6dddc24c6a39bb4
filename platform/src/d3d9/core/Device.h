// The device and the Direct3D 9 object.
#pragma once

#include "d3d9/core/Core.h"
#include "d3d9/core/StateKey.h"

namespace plat::d3d9 {

// Only a pointer to it crosses this header, through Open.
struct D3dImpl;

// Implements IDirect3DDevice9 over DeviceCore, whose members the resource objects reach through
// their device pointer: the backend they call to upload, read back and present, and the lost
// markers that make a swap chain's Present fail. The private members below cache draw state and
// handle the device's own surfaces.
struct DeviceImpl final : IDirect3DDevice9, DeviceCore {
    // Starts at 1, so the interface pointer handed out at creation already counts as one
    // reference.
    ULONG publicCount = 1;
    bool  releasing = false;

    // Resolves the parameters, opens the back end and makes the device's own surfaces.
    HRESULT Open(D3dImpl* d3d, UINT adapter, HWND window, DWORD flags, const D3DPRESENT_PARAMETERS& parameters);
    void    TryDestroy();

    ULONG   AddRef() override;
    ULONG   Release() override;

    HRESULT TestCooperativeLevel() override;
    UINT    GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** chain) override;
    // In the Direct3D 9 interface, callers pass new present parameters here in the same form as at
    // creation.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    // In the Direct3D 9 interface, flags pick which of target, depth and stencil to clear, and
    // count with rects limits the area; a count of 0 clears the whole viewport.
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    // StretchRect, ColorFill, UpdateSurface and GetRenderTargetData work on back-end pixels. A
    // default-pool plain surface reads them back when it is locked without DISCARD
    // (SurfaceImpl::LockRect).
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                          const POINT* destPoint) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;

    // In the Direct3D 9 interface, levels of 0 asks for a full mip chain down to 1 x 1.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* shared) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) override;
    HRESULT SetCurrentTexturePalette(UINT palette) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount,
                                 UINT startIndex, UINT primitiveCount) override;
    // The UP draws take their vertices, and for the indexed form their indices, from caller memory
    // rather than from bound streams.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;

private:
    // The last draw's key, reused while nothing it depends on changed.
    StateKey                    lastKey_ = {};
    // With lastInputs_ and lastPositionT_, holds the values that lastKey_ was made under; all
    // three start at 0, null and false before any draw.
    uint64_t                    lastKeySerial_ = 0;
    const std::vector<Element>* lastInputs_ = nullptr;
    bool                        lastPositionT_ = false;

    // where names the calling entry point in failure messages, as with the Fail and Traced calls
    // in Objects.cpp.
    HRESULT ResolveParameters(const D3DPRESENT_PARAMETERS& given, D3DPRESENT_PARAMETERS* out, const char* where);
    // PlainDefaultSurface in Objects.cpp refuses the default-pool lock exception to any surface
    // marked ownedByDevice.
    HRESULT MakeOwnSurfaces();
    void    DropOwnSurfaces();
    void    RestoreDefaults();
    void    UnbindAll();
    void    Adopt(ObjectCore* object);
    // Takes the call by non-const reference, so it can change the call before drawing; where names
    // the entry point in messages.
    HRESULT Draw(DrawCall& call, const char* where);
    // Checks the call's streams over the vertex range firstVertex to lastVertex.
    HRESULT CheckStreams(const DrawCall& call, UINT firstVertex, UINT lastVertex, const char* where);
};

// An object of ours behind an IDirect3DDevice9 pointer, or null.
DeviceImpl* DeviceOf(IDirect3DDevice9* device);

}  // namespace plat::d3d9
