// The Direct3D 9 object: adapters, modes, format checks and device creation.
#pragma once

#include "d3d9/core/Core.h"

namespace plat::d3d9 {

struct D3dImpl final : IDirect3D9 {
    const Backend*               backend = nullptr;
    ULONG                        publicCount = 1;
    int                          devices = 0;  // devices made here and not yet freed
    std::vector<D3d9TestAdapter> adapters;

    ULONG   AddRef() override;
    ULONG   Release() override;
    UINT    GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT    GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

    UINT AdapterCount() const;
    void DeviceGone();
    void TryDestroy();
    const D3d9TestAdapter* Adapter(UINT adapter) const;
};

// The layer's own answer for a resource format (both back ends; the recording back end's test
// adapter may answer instead).
HRESULT OwnFormatCheck(const Backend* backend, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format);

// What a back end serves beyond the common caps: GL serves palettes (P8 textures, with the
// entries' flags as alpha) and additional swap chains; the recording back end serves each, and
// DEC3N vertex elements, only when a test asks for it.
bool ServesPalettes(const Backend* backend);
bool ServesSwapChains(const Backend* backend);
bool ServesDec3n(const Backend* backend);
// The caps a device on `backend` reports: the test adapter's when the recording back end has one
// (null otherwise), else the common ones with what the back end serves beyond them.
D3DCAPS9 DeviceCaps(const Backend* backend, const D3d9TestAdapter* adapter);

// The client size of a window, or false.
bool WindowClientSize(HWND window, UINT* width, UINT* height);

}  // namespace plat::d3d9
