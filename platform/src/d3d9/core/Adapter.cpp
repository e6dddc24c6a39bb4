/*
 * Implements the IDirect3D9 object. It chooses a back end (recording or GL), reports adapters,
 * display modes, caps and format support, and creates devices. With the recording back end and a
 * non-empty TestAdapters list, each query goes to the matching test adapter's data and optional
 * check hooks. Otherwise there is one adapter whose only mode is the desktop mode in X8R8G8B8,
 * judged by built-in format rules. The object is deleted only when both its public reference count
 * and its count of live devices reach zero. Every entry point reports its result through Traced,
 * and failures also go through Fail.
 */
#include "d3d9/core/Adapter.h"

#include <plat/Test.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3d9/core/Backend.h"
#include "d3d9/core/Device.h"
#include "user/Core.h"

namespace plat::d3d9 {

namespace {

// Set by SelectD3d9Backend; it takes precedence over WOOLRUN_D3D9. Only the pointer is stored, so
// the caller's string must outlive every later ChooseBackend call.
const char* g_selected = nullptr;

// Order: explicit selection, then the environment, then headless → recording and otherwise GL.
// Names are compared exactly, so "GL" or any unknown name falls through to that default.
const Backend* ChooseBackend() {
    const char* name = g_selected != nullptr ? g_selected : std::getenv("WOOLRUN_D3D9");
    if (name != nullptr && std::strcmp(name, "record") == 0) return &g_d3d9Record;
    if (name != nullptr && std::strcmp(name, "gl") == 0) return &g_d3d9Gl;
    return plat::IsHeadless() ? &g_d3d9Record : &g_d3d9Gl;
}

// Only these 16-bit and 32-bit RGB layouts may be colour render targets; any other format,
// X8R8G8B8 aside, is refused by the callers below.
bool IsRenderTargetFormat(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Returns false for a handle the window core does not know; negative client sizes are clamped to
// 0.
bool WindowClientSize(HWND window, UINT* width, UINT* height) {
    WindowCore* w = plat::FindWindow(window);
    if (w == nullptr) return false;
    *width = UINT(w->clientWidth > 0 ? w->clientWidth : 0);
    *height = UINT(w->clientHeight > 0 ? w->clientHeight : 0);
    return true;
}

// The struct is zeroed first, so every field not assigned here reports 0 (no support, or a zero
// limit).
D3DCAPS9 DefaultCaps() {
    D3DCAPS9 c;
    std::memset(&c, 0, sizeof(c));
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP | D3DCAPS2_DYNAMICTEXTURES;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | DWORD(D3DPRESENT_INTERVAL_IMMEDIATE);
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    c.RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_COLORPERSPECTIVE;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x1FFF;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP |
                    D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    c.TextureFilterCaps = c.CubeTextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                                    D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                                                    D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                           D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -32768.0f;
    c.GuardBandRight = c.GuardBandBottom = 32768.0f;
    c.StencilCaps = 0xFF;
    c.FVFCaps = 8 | D3DFVFCAPS_DONOTSTRIPELEMENTS;
    c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD |
                      D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_SUBTRACT;
    c.MaxTextureBlendStages = c.MaxSimultaneousTextures = 8;
    c.VertexProcessingCaps = D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                             D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = 8;
    c.MaxPointSize = 1.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(2, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(2, 0);
    c.PixelShader1xMaxValue = 8.0f;
    c.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET;
    c.NumberOfAdaptersInGroup = 1;
    c.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N | D3DDTCAPS_USHORT2N |
                  D3DDTCAPS_USHORT4N;
    c.NumSimultaneousRTs = 1;
    c.StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                              D3DPTFILTERCAPS_MAGFLINEAR;
    c.VS20Caps = {0, 0, 12, 1};
    c.PS20Caps = {0, 0, 12, 0, 64};
    c.MaxVShaderInstructionsExecuted = 65535;
    return c;
}

// GL always serves P8; the recording back end serves it only when its options enable palettes.
bool ServesPalettes(const Backend* backend) {
    return backend == &g_d3d9Gl || (backend == &g_d3d9Record && RecordOptions().palettes);
}

bool ServesSwapChains(const Backend* backend) {
    return backend == &g_d3d9Gl || (backend == &g_d3d9Record && RecordOptions().additionalSwapChains);
}

// DEC3N vertex data is offered only by the recording back end, and only when its option enables
// it.
bool ServesDec3n(const Backend* backend) { return backend == &g_d3d9Record && RecordOptions().dec3n; }

// A test adapter's caps are used as given, apart from the DEC3N bit; ALPHAPALETTE is added only
// for GL without a test adapter.
D3DCAPS9 DeviceCaps(const Backend* backend, const D3d9TestAdapter* adapter) {
    D3DCAPS9 caps = adapter != nullptr ? adapter->caps : EffectiveCaps();
    // GL expands the indices through the whole entry, alpha included.
    if (adapter == nullptr && backend == &g_d3d9Gl) caps.TextureCaps |= D3DPTEXTURECAPS_ALPHAPALETTE;
    if (ServesDec3n(backend)) caps.DeclTypes |= D3DDTCAPS_DEC3N;
    return caps;
}

// Checks run in a fixed order. sRGB writes are refused. Only textures, cube textures and surfaces
// are judged. Depth-stencil usage is decided on its own, and cube depth is refused.
// D3DOK_NOAUTOGEN is a success code that only tells the caller mipmaps will not be generated.
// Example: P8 on GL passes as a texture but fails as a surface, since record is false.
HRESULT OwnFormatCheck(const Backend* backend, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
    bool record = backend == &g_d3d9Record;
    // No back end converts what a draw writes to sRGB (D3DRS_SRGBWRITEENABLE is only kept).
    if (usage & D3DUSAGE_QUERY_SRGBWRITE) return D3DERR_NOTAVAILABLE;
    if (type != D3DRTYPE_TEXTURE && type != D3DRTYPE_CUBETEXTURE && type != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        return IsServedDepthFormat(format) && type != D3DRTYPE_CUBETEXTURE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    if (usage & D3DUSAGE_RENDERTARGET) {
        if (!IsRenderTargetFormat(format)) return D3DERR_NOTAVAILABLE;
    } else if (!IsTextureFormat(format)) {
        // GL keeps indices only where a draw reads them through a palette: in textures.
        bool p8 = format == D3DFMT_P8 && ServesPalettes(backend) && (record || type != D3DRTYPE_SURFACE);
        bool dxt = IsDxt(format) && record && RecordOptions().dxt;
        if (!p8 && !dxt) return D3DERR_NOTAVAILABLE;
        // Indexed and DXT data never get generated mipmaps, whatever the caps say.
        if (usage & D3DUSAGE_AUTOGENMIPMAP) return D3DOK_NOAUTOGEN;
    }
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && !(EffectiveCaps().Caps2 & D3DCAPS2_CANAUTOGENMIPMAP)) return D3DOK_NOAUTOGEN;
    return D3D_OK;
}

// ---- the Direct3D 9 object

const D3d9TestAdapter* D3dImpl::Adapter(UINT adapter) const {
    // A test adapter is returned only for the recording back end with test adapters; an index past
    // the list also gives null. Null otherwise means the single built-in adapter.
    if (backend == &g_d3d9Record && !adapters.empty()) return adapter < adapters.size() ? &adapters[adapter] : nullptr;
    return nullptr;
}

// Only public references are counted here; devices are counted separately in devices.
ULONG D3dImpl::AddRef() { return ++publicCount; }

// A release at zero is logged and ignored. The count is copied into left before TryDestroy,
// because TryDestroy may delete this.
ULONG D3dImpl::Release() {
    if (publicCount == 0) {
        Log("IDirect3D9::Release", "released past 0");
        return 0;
    }
    ULONG left = --publicCount;
    Traced("IDirect3D9::Release", D3D_OK);
    TryDestroy();
    return left;
}

// Balances the ++devices in CreateDevice; a device may keep the object alive after its last public
// release.
void D3dImpl::DeviceGone() {
    --devices;
    TryDestroy();
}

// Deletes this once both counts are zero; callers must not touch members after it returns.
void D3dImpl::TryDestroy() {
    if (publicCount == 0 && devices == 0) delete this;
}

UINT D3dImpl::AdapterCount() const { return backend == &g_d3d9Record && !adapters.empty() ? UINT(adapters.size()) : 1; }

// The count is traced as if it were an HRESULT.
UINT D3dImpl::GetAdapterCount() {
    UINT n = AdapterCount();
    Traced("IDirect3D9::GetAdapterCount", HRESULT(n));
    return n;
}

// Zeroing first leaves VendorId and DeviceId at 0 when there is no test adapter. snprintf
// truncates each name to its field.
HRESULT D3dImpl::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) {
    const char* where = "IDirect3D9::GetAdapterIdentifier";
    if (id == nullptr || adapter >= AdapterCount()) return Traced(where, Fail(where, "no such adapter"), adapter);
    std::memset(id, 0, sizeof(*id));
    const D3d9TestAdapter* a = Adapter(adapter);
    std::snprintf(id->Driver, sizeof(id->Driver), "%s", backend->name);
    std::snprintf(id->Description, sizeof(id->Description), "%s",
                  a != nullptr ? a->description.c_str()
                               : (backend == &g_d3d9Gl ? "OpenGL 3.3 device" : "recording device"));
    std::snprintf(id->DeviceName, sizeof(id->DeviceName), "%s", "display0");
    if (a != nullptr) {
        id->VendorId = a->vendorId;
        id->DeviceId = a->deviceId;
    }
    return Traced(where, D3D_OK, adapter, unsigned(flags));
}

// With a test adapter the loop does not stop early, so the last list with this format gives the
// count. Without one, only X8R8G8B8 reports one mode.
UINT D3dImpl::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    UINT n = 0;
    if (const D3d9TestAdapter* a = Adapter(adapter)) {
        for (const D3d9ModeList& l : a->modes) {
            if (l.format == format) n = UINT(l.modes.size());
        }
    } else if (adapter < GetAdapterCount() && format == D3DFMT_X8R8G8B8) {
        n = 1;  // the desktop mode
    }
    Traced("IDirect3D9::GetAdapterModeCount", HRESULT(n), adapter, unsigned(format));
    return n;
}

// With a test adapter, the first list of this format that holds index mode answers. Without one,
// only mode 0 of X8R8G8B8 exists, and it is the desktop mode.
HRESULT D3dImpl::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    const char* where = "IDirect3D9::EnumAdapterModes";
    auto done = [&](HRESULT hr) { return Traced(where, hr, adapter, unsigned(format), mode); };
    if (out == nullptr) return done(Fail(where, "no record"));
    if (const D3d9TestAdapter* a = Adapter(adapter)) {
        for (const D3d9ModeList& l : a->modes) {
            if (l.format == format && mode < l.modes.size()) {
                *out = l.modes[mode];
                return done(D3D_OK);
            }
        }
        return done(Fail(where, "no such mode"));
    }
    if (adapter >= AdapterCount() || format != D3DFMT_X8R8G8B8 || mode != 0) return done(Fail(where, "no such mode"));
    return done(GetAdapterDisplayMode(adapter, out));
}

// A test adapter's desktop is copied; otherwise the back end fills in the current desktop mode.
HRESULT D3dImpl::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    const char* where = "IDirect3D9::GetAdapterDisplayMode";
    if (mode == nullptr || adapter >= AdapterCount()) return Traced(where, Fail(where, "no such adapter"), adapter);
    const D3d9TestAdapter* a = Adapter(adapter);
    if (a != nullptr) {
        *mode = a->desktop;
    } else {
        backend->desktopMode(mode);
    }
    return Traced(where, D3D_OK, adapter);
}

// A test adapter's hook, when set, decides alone. Otherwise only HAL over an X8R8G8B8 display
// passes, and D3DFMT_UNKNOWN as back buffer is accepted only for windowed use. Example: UNKNOWN in
// full screen goes to IsBackBufferFormat.
HRESULT D3dImpl::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer,
                                 BOOL windowed) {
    const char* where = "IDirect3D9::CheckDeviceType";
    auto done = [&](HRESULT hr) { return Traced(where, hr, adapter, unsigned(type), unsigned(display), unsigned(backBuffer), windowed); };
    if (adapter >= AdapterCount()) return done(D3DERR_INVALIDCALL);
    if (const D3d9TestAdapter* a = Adapter(adapter); a != nullptr && a->checkDeviceType) {
        return done(a->checkDeviceType(type, display, backBuffer, windowed));
    }
    if (type != D3DDEVTYPE_HAL || display != D3DFMT_X8R8G8B8) return done(D3DERR_NOTAVAILABLE);
    if (backBuffer == D3DFMT_UNKNOWN && windowed) return done(D3D_OK);
    return done(IsBackBufferFormat(backBuffer) ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT D3dImpl::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, DWORD usage,
                                   D3DRESOURCETYPE resourceType, D3DFORMAT format) {
    const char* where = "IDirect3D9::CheckDeviceFormat";
    auto done = [&](HRESULT hr) {
        return Traced(where, hr, adapter, unsigned(type), unsigned(display), unsigned(usage), unsigned(resourceType),
                      unsigned(format));
    };
    if (adapter >= AdapterCount()) return done(D3DERR_INVALIDCALL);
    // The hook is not given the device type; it receives display, usage, resource type and format.
    if (const D3d9TestAdapter* a = Adapter(adapter); a != nullptr && a->checkDeviceFormat) {
        return done(a->checkDeviceFormat(display, usage, resourceType, format));
    }
    if (type != D3DDEVTYPE_HAL || display != D3DFMT_X8R8G8B8) return done(D3DERR_NOTAVAILABLE);
    return done(OwnFormatCheck(backend, usage, resourceType, format));
}

HRESULT D3dImpl::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT target,
                                        D3DFORMAT depth) {
    const char* where = "IDirect3D9::CheckDepthStencilMatch";
    auto done = [&](HRESULT hr) { return Traced(where, hr, adapter, unsigned(type), unsigned(display), unsigned(target), unsigned(depth)); };
    if (adapter >= AdapterCount()) return done(D3DERR_INVALIDCALL);
    // As above, the hook overrides the HAL and display checks.
    if (const D3d9TestAdapter* a = Adapter(adapter); a != nullptr && a->checkDepthStencilMatch) {
        return done(a->checkDepthStencilMatch(display, target, depth));
    }
    if (type != D3DDEVTYPE_HAL || display != D3DFMT_X8R8G8B8) return done(D3DERR_NOTAVAILABLE);
    // Any served colour target goes with any served depth format: both are separate GL attachments.
    bool ok = (IsRenderTargetFormat(target) || target == D3DFMT_X8R8G8B8) && IsServedDepthFormat(depth);
    return done(ok ? D3D_OK : D3DERR_NOTAVAILABLE);
}

// Caps come from DeviceCaps; AdapterOrdinal is then set to the queried index.
HRESULT D3dImpl::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    const char* where = "IDirect3D9::GetDeviceCaps";
    if (caps == nullptr || adapter >= AdapterCount()) return Traced(where, Fail(where, "no such adapter"), adapter);
    if (type != D3DDEVTYPE_HAL) return Traced(where, D3DERR_NOTAVAILABLE, adapter, unsigned(type));
    *caps = DeviceCaps(backend, Adapter(adapter));
    caps->AdapterOrdinal = adapter;
    return Traced(where, D3D_OK, adapter, unsigned(type));
}

// *device is cleared before any later check, so every failure past the pointer check leaves null.
// Example: SOFTWARE|HARDWARE gives processing & (processing - 1) != 0 and fails. A device whose
// Open fails is deleted here and is never counted. On success, devices is raised before
// RegisterDevice, and the caller's parameters receive what the device settled on.
HRESULT D3dImpl::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                              D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    const char* where = "IDirect3D9::CreateDevice";
    auto done = [&](HRESULT hr) { return Traced(where, hr, adapter, unsigned(type), unsigned(behaviour)); };
    if (device == nullptr || parameters == nullptr) return done(Fail(where, "no parameters or pointer to fill"));
    *device = nullptr;
    if (adapter >= AdapterCount() || type != D3DDEVTYPE_HAL) return done(Fail(where, "no such adapter or device type"));
    DWORD processing = behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                    D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing == 0 || (processing & (processing - 1)) != 0) return done(Fail(where, "exactly one vertex-processing flag"));
    if (behaviour & D3DCREATE_PUREDEVICE) return done(Fail(where, "no pure device is offered"));
    if (HRESULT injected = InjectedCreateFailure(Kind::Device); injected != D3D_OK) {
        return done(Fail(where, "injected failure", injected));
    }
    auto* dev = new DeviceImpl();
    HRESULT hr = dev->Open(this, adapter, focus, behaviour, *parameters);
    if (hr != D3D_OK) {
        delete dev;
        return done(hr);
    }
    ++devices;
    RegisterDevice(dev, true);
    *parameters = dev->parameters;
    *device = dev;
    return done(D3D_OK);
}

}  // namespace plat::d3d9

namespace plat {

// Stores the pointer only; see g_selected.
void SelectD3d9Backend(const char* name) { d3d9::g_selected = name; }

// Reports the back end a new Direct3DCreate9 would choose now, which may differ from that of an
// existing object.
const char* D3d9BackendName() { return d3d9::ChooseBackend()->name; }

D3DCAPS9 D3d9DefaultCaps() { return d3d9::DefaultCaps(); }

}  // namespace plat

// Only the exact SDK version is served. The back end is fixed per object at creation, and the
// recording layer is told whether it is the active one.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    using namespace plat::d3d9;
    if (sdkVersion != D3D_SDK_VERSION) {
        Log("Direct3DCreate9", "SDK version not served");
        return nullptr;
    }
    auto* d3d = new D3dImpl();
    d3d->backend = ChooseBackend();
    SetRecordingBackendActive(d3d->backend == &g_d3d9Record);
    d3d->adapters = TestAdapters();
    Traced("Direct3DCreate9", D3D_OK, sdkVersion);
    return d3d;
}
