/*
 * Creates, formats and destroys the driver's rasters, and keeps a list of the rasters whose device
 * objects must be dropped and remade around a device reset. Each raster carries a plugin
 * extension, registered by RwD3D9RasterExtensionAttach, that holds its device object, palette, D3D
 * format, alpha flag and lock state. RwD3D9RasterCreate first settles the pixel format in
 * ChooseCreateFormat, then builds the device object by raster type; default-pool objects, camera
 * rasters and palettised rasters are listed. Palettes draw 16-bit device numbers from a counter
 * and a stack of returned numbers. Attach must run before any extension access, because it fills
 * the format-info table and sets the extension offset.
 */
#include "engine/d3d9/RwD3D9Raster.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9RenderState.h"

// Indexed by a raster pixel-format code shifted right by 8, with entries of D3D format, bits per
// pixel and alpha flag. Row 0 is empty, so code 0 maps to format 0. Example: rwRASTERFORMAT8888 is
// code 0x500, which gives index 5, which gives A8R8G8B8 with 32 bits and alpha. The row order must
// stay in step with the codes that FillFormatInfo writes back.
const RwD3D9RasterFormatEntry RwD3D9RasterFormatTable[rwD3D9RASTERFORMATS] = {
    {0, 0, 0},
    {D3DFMT_A1R5G5B5, 16, 1},
    {D3DFMT_R5G6B5, 16, 0},
    {D3DFMT_A4R4G4B4, 16, 1},
    {D3DFMT_L8, 8, 0},
    {D3DFMT_A8R8G8B8, 32, 1},
    {D3DFMT_X8R8G8B8, 32, 0},
    {D3DFMT_D16, 16, 0},
    {D3DFMT_D24X8, 32, 0},
    {D3DFMT_D32, 32, 0},
    {D3DFMT_X1R5G5B5, 16, 0},
};

namespace {

// Memory hint used for list nodes and palettes.
constexpr RwUInt32 kHint = rwMEMHINTDUR_EVENT | rwID_DEVICEMODULE;
// Error code stored in the core error by RwD3D9RecordError.
constexpr RwUInt32 kDeviceFailure = 2;
// The returned-number stack grows by this many entries each time it fills.
constexpr RwInt32 kNumberStackGrowth = 512;

// Indexed directly by D3D format number, not by raster code. Formats absent from FillFormatInfo
// keep zeroed entries, so their alpha, depth and code all read 0.
RwD3D9FormatInfoEntry s_formatInfo[rwD3D9FORMATINFOS];
// Stays -1 until the plugin is registered. RwD3D9RasterExtGet adds it without checking, so no
// extension may be touched before attach.
RwInt32 s_extOffset = -1;
// Holds the text of the last RwD3D9RecordError call, cut to 127 characters plus the terminator.
char s_lastMessage[128];

// The video-memory list, newest first.
struct ListNode {
    // Listed raster. The node does not own it; ListRemove and RwD3D9RasterListClose free only the
    // node.
    RwRaster* raster;
    ListNode* next;
};
// Head of the list. ListAdd pushes onto the front, so the newest raster is visited first.
ListNode* s_list = nullptr;

// Device palette numbers: a counter, and a stack of numbers given back (last freed, first reused).
RwUInt32 s_nextPaletteNumber = 0;
// Returned palette numbers, popped from the end so the last freed is reused first.
RwUInt16* s_numberStack = nullptr;
// Number of returned palette numbers held in the stack.
RwInt32 s_numberStackSize = 0;
// Number of allocated slots in the stack. It grows only in RwD3D9PaletteGiveBack.
RwInt32 s_numberStackCapacity = 0;

// Rebuilds s_formatInfo from scratch. Each row gives a D3D format's alpha flag, bits per pixel and
// the raster pixel-format code that matches it. Code 0 means the format has no raster code, so
// CodeOf returns 0 for it. Several numbered formats share code 0x700 or 0x900, so CodeOf cannot
// tell them apart. Example: X1R5G5B5 maps to code 0xA00, which is RwD3D9RasterFormatTable row 10.
void FillFormatInfo() {
    std::memset(s_formatInfo, 0, sizeof(s_formatInfo));
    struct Row {
        RwUInt32 format;
        RwUInt8 alpha, depth;
        RwUInt16 code;
    };
    const Row rows[] = {
        {D3DFMT_R8G8B8, 0, 24, 0},       {D3DFMT_A8R8G8B8, 1, 32, 0x500}, {D3DFMT_X8R8G8B8, 0, 32, 0x600},
        {D3DFMT_R5G6B5, 0, 16, 0x200},   {D3DFMT_X1R5G5B5, 0, 16, 0xA00}, {D3DFMT_A1R5G5B5, 1, 16, 0x100},
        {D3DFMT_A4R4G4B4, 1, 16, 0x300}, {27, 0, 8, 0},                   {28, 1, 8, 0},
        {29, 1, 16, 0},                  {30, 0, 16, 0},                  {31, 1, 32, 0},
        {32, 1, 32, 0},                  {33, 0, 32, 0},                  {34, 0, 32, 0},
        {35, 1, 32, 0},                  {36, 1, 64, 0},                  {40, 1, 16, 0},
        {D3DFMT_P8, 0, 8, 0x2000},       {D3DFMT_L8, 0, 8, 0x400},        {51, 1, 16, 0},
        {52, 1, 8, 0},                   {60, 0, 16, 0},                  {61, 0, 16, 0},
        {62, 0, 32, 0},                  {63, 0, 32, 0},                  {64, 0, 32, 0},
        {67, 1, 32, 0},                  {70, 0, 16, 0x700},              {73, 0, 16, 0x700},
        {80, 0, 16, 0x700},              {71, 0, 32, 0x900},              {75, 0, 32, 0x900},
        {77, 0, 32, 0x900},              {79, 0, 32, 0x900},              {82, 0, 32, 0x900},
        {83, 0, 32, 0x900},              {81, 0, 16, 0},                  {110, 0, 64, 0},
        {111, 0, 16, 0},                 {112, 0, 32, 0},                 {114, 0, 32, 0},
        {113, 1, 64, 0},                 {115, 0, 64, 0},                 {116, 1, 128, 0},
        {117, 0, 16, 0},
    };
    // Every row's format number must be below rwD3D9FORMATINFOS, since it indexes the table
    // unchecked.
    for (const Row& row : rows) s_formatInfo[row.format] = {row.alpha, row.depth, row.code};
}

// Plugin constructor: object plus offset locates the extension. Only the swap chain and window are
// cleared here; RwD3D9RasterCreate sets every other field.
void* ExtConstructor(void* object, RwInt32 offset, RwInt32) {
    RwD3D9RasterExt* ext = reinterpret_cast<RwD3D9RasterExt*>(static_cast<RwUInt8*>(object) + offset);
    ext->swapChain = nullptr;
    ext->window = nullptr;
    return object;
}

// Plugin destructor: releases only a camera's extra swap chain. The device object and palette are
// given back earlier, in RwD3D9RasterDestroy.
void* ExtDestructor(void* object, RwInt32 offset, RwInt32) {
    RwD3D9RasterExt* ext = reinterpret_cast<RwD3D9RasterExt*>(static_cast<RwUInt8*>(object) + offset);
    if (ext->swapChain != nullptr) {
        ext->swapChain->Release();
        ext->swapChain = nullptr;
    }
    return object;
}

RwD3D9DeviceState* State() { return RwD3D9GetDeviceState(); }

// Gives the adapter format that format checks must name. A windowed device, or one with an unknown
// back buffer, uses the desktop mode. With no D3D object the zeroed mode yields format 0. Full
// screen, an A8R8G8B8 back buffer is reported as X8R8G8B8, the form an adapter display format
// takes.
D3DFORMAT DisplayFormat() {
    // The adapter format the device runs on: the desktop's when windowed.
    D3DPRESENT_PARAMETERS* present = RwD3D9GetPresentParameters();
    if (present->Windowed || present->BackBufferFormat == D3DFMT_UNKNOWN) {
        D3DDISPLAYMODE desktop = {};
        if (State()->d3d != nullptr) State()->d3d->GetAdapterDisplayMode(State()->adapter, &desktop);
        return desktop.Format;
    }
    return present->BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : present->BackBufferFormat;
}

HRESULT CheckFormat(DWORD usage, D3DRESOURCETYPE type, RwUInt32 format) {
    RwD3D9DeviceState* state = State();
    // With no D3D object every check fails, so each RwD3D9Check* returns FALSE.
    if (state->d3d == nullptr) return D3DERR_NOTAVAILABLE;
    return state->d3d->CheckDeviceFormat(state->adapter, state->deviceType, DisplayFormat(), usage, type,
                                         static_cast<D3DFORMAT>(format));
}

// False with no D3D object; otherwise whether the adapter accepts this depth format together with
// this render-target format.
bool DepthStencilMatch(D3DFORMAT target, D3DFORMAT depth) {
    RwD3D9DeviceState* state = State();
    return state->d3d != nullptr &&
           SUCCEEDED(state->d3d->CheckDepthStencilMatch(state->adapter, state->deviceType, DisplayFormat(), target,
                                                        depth));
}

// Whether the device can build mip chains itself; each auto-mipmap check requires it first.
bool CanAutoGenerate() { return (RwD3D9GetCaps()->Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) != 0; }
bool AlphaPalette() { return (RwD3D9GetCaps()->TextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE) != 0; }
// Bits per pixel of the current video mode from the device state; used for default formats and
// camera depths.
RwInt32 ModeDepth() { return State()->current.depth; }
// Only a 16-bit device z buffer counts as 16; any other depth counts as 32.
RwInt32 BackBufferBits() { return RwD3D9DeviceZBufferDepth() == 16 ? 16 : 32; }
D3DFORMAT BackBufferFormat() { return RwD3D9GetPresentParameters()->BackBufferFormat; }
// Raster code for a D3D format. Returns 0 for unknown or out-of-range formats, through
// RwD3D9GetFormatInfo's zeroed entry.
RwUInt32 CodeOf(RwUInt32 d3dFormat) { return RwD3D9GetFormatInfo(d3dFormat)->code; }

void SetError(RwUInt32 code) { RwErrorSetCommon(code); }

// Largest power of two not above value. Example: 300 gives 1, 2, 4 … 256; 300 is not at least 512,
// so the result is 256. Values below 2 give 1.
RwInt32 HighestBit(RwInt32 value) {
    RwInt32 bit = 1;
    while (value >= 2 * bit) bit *= 2;
    return bit;
}

// Count of bits up to and including the highest set bit. For a side of 256 that is 9, the level
// count of a full 256-to-1 chain. Zero gives 0.
RwInt32 SignificantBits(RwInt32 value) {
    RwInt32 bits = 0;
    for (; value > 0; value >>= 1) ++bits;
    return bits;
}

// Adds nothing if the raster is already listed, so callers may list freely. If the node cannot be
// allocated, it returns with the raster unlisted and reports nothing.
void ListAdd(RwRaster* raster) {
    if (RwD3D9RasterListHolds(raster)) return;
    ListNode* node = static_cast<ListNode*>(RwMalloc(sizeof(ListNode), kHint));
    if (node == nullptr) return;
    node->raster = raster;
    node->next = s_list;
    s_list = node;
}

// Walks the links by pointer-to-pointer, so the head and inner nodes are unlinked the same way. A
// raster that is not listed is ignored.
void ListRemove(const RwRaster* raster) {
    for (ListNode** link = &s_list; *link != nullptr; link = &(*link)->next) {
        if ((*link)->raster == raster) {
            ListNode* node = *link;
            *link = node->next;
            RwFree(node);
            return;
        }
    }
}

// True when the z raster is sharing the device's automatic depth-stencil surface. Callers then
// leave it unreleased, because CreateZBuffer never took a reference on it.
bool OwnsDeviceDepth(const RwD3D9RasterExt* ext) {
    return ext->object != nullptr && ext->object == RwD3D9GetDepthStencilSurface();
}

// Depth formats are checked as depth-stencil textures, all others as plain textures.
bool CheckedD3DFormat(RwUInt32 d3dFormat) {
    return RwD3D9IsDepthFormat(d3dFormat) ? RwD3D9CheckDepthTextureFormat(d3dFormat)
                                          : RwD3D9CheckTextureFormat(d3dFormat);
}

// The format of a z buffer by the back buffer's bits: the first the adapter takes as a depth
// surface that goes with the display format.
D3DFORMAT ChooseZFormat() {
    // The display format is read once for all candidates, since each check needs it.
    const D3DFORMAT display = DisplayFormat();
    auto usable = [&](D3DFORMAT f) {
        return SUCCEEDED(CheckFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f)) && DepthStencilMatch(display, f);
    };
    // A 16-bit z buffer prefers D15S1 and otherwise takes D16 unchecked.
    if (BackBufferBits() == 16) return usable(D3DFMT_D15S1) ? D3DFMT_D15S1 : D3DFMT_D16;
    // For 32 bits the candidates are tried in this order; if none fits, D24X8 is returned
    // unchecked.
    for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}) {
        if (usable(f)) return f;
    }
    return D3DFMT_D24X8;
}

// Client area of the device window; false when GetClientRect fails, leaving the outputs untouched.
bool ClientSize(RwInt32* width, RwInt32* height) {
    RECT client = {0, 0, 0, 0};
    if (!GetClientRect(State()->window, &client)) return false;
    *width = client.right - client.left;
    *height = client.bottom - client.top;
    return true;
}

// A z raster exactly the size of the client area shares the device's own depth-stencil surface and
// its format. Otherwise it gets a new surface with the back buffer's multisample settings. The
// alpha flag is always cleared.
bool CreateZBuffer(RwRaster* raster, RwD3D9RasterExt* ext) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    const D3DFORMAT format = ChooseZFormat();
    ext->d3dFormat = static_cast<RwUInt32>(format);
    ext->alpha = 0;
    RwInt32 cw = 0, ch = 0;
    if (ClientSize(&cw, &ch) && raster->width == cw && raster->height == ch && RwD3D9GetDepthStencilSurface()) {
        ext->object = RwD3D9GetDepthStencilSurface();  // shared, not owned
        ext->d3dFormat = static_cast<RwUInt32>(RwD3D9GetPresentParameters()->AutoDepthStencilFormat);
        return true;
    }
    if (device == nullptr) {
        RwD3D9RecordError("RwD3D9RasterCreate", "Failed to create raster.");
        return false;
    }
    // Managed copies are evicted from video memory before a default-pool surface is made, leaving
    // room for it.
    device->EvictManagedResources();
    const D3DPRESENT_PARAMETERS* present = RwD3D9GetPresentParameters();
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = device->CreateDepthStencilSurface(static_cast<UINT>(raster->width), static_cast<UINT>(raster->height),
                                                   format, present->MultiSampleType, present->MultiSampleQuality, FALSE,
                                                   &surface, nullptr);
    if (FAILED(hr)) {
        RwD3D9RecordError("RwD3D9RasterCreate", hr == D3DERR_OUTOFVIDEOMEMORY
                                                     ? "Out of video memory. Failed to create raster."
                                                     : "Failed to create raster.");
        return false;
    }
    ext->object = surface;
    return true;
}

// A camera texture's object; on a failure other than running out of memory it is made once more
// in the back buffer's format (without render-target usage: the camera copies into it at the end
// of its update).
bool CreateCameraTexture(RwRaster* raster, RwD3D9RasterExt* ext, bool restoring) {
    // When restoring, the D3D format and the size kept from the first creation are reused,
    // including any back-buffer fallback. Only a fresh creation reads the table and clamps the
    // size.
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    // raster->format holds the upper byte of the format word, so it is shifted back before
    // masking.
    const RwUInt32 code = (static_cast<RwUInt32>(raster->format) << 8) & rwRASTERFORMATPIXELFORMATMASK;
    if (!restoring) {
        ext->d3dFormat = RwD3D9RasterFormatTable[code >> 8].d3dFormat;
        ext->alpha = RwD3D9RasterFormatTable[code >> 8].alpha;
    }
    RwInt32 width = raster->width, height = raster->height;
    if (!restoring) {
        RwD3D9RasterClampSize(&width, &height, raster->format << 8 | raster->type);
        raster->width = width;
        raster->height = height;
    }
    if (device == nullptr) {
        RwD3D9RecordError("RwD3D9RasterCreate", "Failed to create raster.");
        return false;
    }
    device->EvictManagedResources();
    // The stored mip flag is likewise shifted down. Zero levels asks the device for a full chain.
    const UINT levels = (raster->format & (rwRASTERFORMATMIPMAP >> 8)) ? 0 : 1;
    // The low nibble of autoMipmap marks a device-generated chain.
    const DWORD usage = D3DUSAGE_RENDERTARGET | ((ext->autoMipmap & 0x0F) ? D3DUSAGE_AUTOGENMIPMAP : 0);
    // The low nibble of cubeFace marks a cube texture; a cube takes only the width as its edge.
    const bool cube = (ext->cubeFace & 0x0F) != 0;
    auto make = [&](DWORD use, D3DFORMAT format, void** out) -> HRESULT {
        if (cube) {
            return device->CreateCubeTexture(static_cast<UINT>(width), levels, use, format, D3DPOOL_DEFAULT,
                                             reinterpret_cast<IDirect3DCubeTexture9**>(out), nullptr);
        }
        return device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), levels, use, format,
                                     D3DPOOL_DEFAULT, reinterpret_cast<IDirect3DTexture9**>(out), nullptr);
    };
    void* object = nullptr;
    HRESULT hr = make(usage, static_cast<D3DFORMAT>(ext->d3dFormat), &object);
    // Running out of video memory ends creation at once, with no fallback attempt.
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        RwD3D9RecordError("RwD3D9RasterCreate", "Out of video memory. Failed to create raster.");
        return false;
    }
    if (FAILED(hr)) {
        // The fallback keeps only the auto-mipmap usage bit. The format byte keeps its flag nibble
        // but takes the back buffer's pixel code, and the depth becomes the mode's depth.
        const D3DFORMAT back = BackBufferFormat();
        hr = make(usage & D3DUSAGE_AUTOGENMIPMAP, back, &object);
        if (FAILED(hr)) {
            RwD3D9RecordError("RwD3D9RasterCreate", "Failed to create raster.");
            return false;
        }
        const RwD3D9FormatInfoEntry* info = RwD3D9GetFormatInfo(back);
        raster->format = static_cast<RwUInt8>((raster->format & 0xF0) | (info->code >> 8));
        raster->depth = ModeDepth();
        ext->d3dFormat = static_cast<RwUInt32>(back);
        ext->alpha = info->alpha;
    }
    ext->object = object;
    return true;
}

// Builds a managed plain or cube texture, or a default-pool depth texture, on the format
// ChooseCreateFormat left in raster->format.
bool CreateTexture(RwRaster* raster, RwD3D9RasterExt* ext) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    const RwUInt32 format = static_cast<RwUInt32>(raster->format) << 8;
    const RwUInt32 code = format & rwRASTERFORMATPIXELFORMATMASK;
    const bool palettised = (format & (rwRASTERFORMATPAL8 | rwRASTERFORMATPAL4)) != 0;
    // A palettised raster becomes P8 with a device palette number. Its pixel code still names the
    // entry layout, 888 or 8888, and the alpha flag comes from that code.
    if (palettised) {
        if (code != rwRASTERFORMAT888 && code != rwRASTERFORMAT8888) {
            RwD3D9RecordError("RwD3D9RasterCreate",
                              "Palletized texture can only be rwRASTERFORMAT888 or rwRASTERFORMAT8888.");
            return false;
        }
        ext->palette = RwD3D9PaletteTake();
        if (ext->palette == nullptr) return false;
        ext->d3dFormat = D3DFMT_P8;
    } else {
        ext->d3dFormat = RwD3D9RasterFormatTable[code >> 8].d3dFormat;
    }
    ext->alpha = RwD3D9RasterFormatTable[code >> 8].alpha;
    RwInt32 width = raster->width, height = raster->height;
    // The clamped size is written back, so the raster reports the size the device actually made.
    RwD3D9RasterClampSize(&width, &height, raster->format << 8 | raster->type);
    raster->width = width;
    raster->height = height;
    const UINT levels = (format & rwRASTERFORMATMIPMAP) ? 0 : 1;
    const DWORD usage = (ext->autoMipmap & 0x0F) ? D3DUSAGE_AUTOGENMIPMAP : 0;
    HRESULT hr = D3DERR_INVALIDCALL;
    // Palettised rasters are listed so a restore can resend their entries. Depth textures are
    // listed because they live in the default pool.
    bool listed = palettised;
    if (device != nullptr) {
        const D3DFORMAT d3dFormat = static_cast<D3DFORMAT>(ext->d3dFormat);
        if (ext->cubeFace & 0x0F) {
            IDirect3DCubeTexture9* cube = nullptr;
            hr = device->CreateCubeTexture(static_cast<UINT>(width), levels, usage, d3dFormat, D3DPOOL_MANAGED, &cube,
                                           nullptr);
            ext->object = cube;
        } else if (RwD3D9IsDepthFormat(ext->d3dFormat)) {
            IDirect3DTexture9* texture = nullptr;
            hr = device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, D3DUSAGE_DEPTHSTENCIL,
                                       d3dFormat, D3DPOOL_DEFAULT, &texture, nullptr);
            ext->object = texture;
            listed = true;
        } else {
            IDirect3DTexture9* texture = nullptr;
            hr = device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), levels, usage, d3dFormat,
                                       D3DPOOL_MANAGED, &texture, nullptr);
            ext->object = texture;
        }
    }
    // On failure the palette number taken above is returned before reporting.
    if (FAILED(hr)) {
        ext->object = nullptr;
        if (ext->palette != nullptr) {
            RwD3D9PaletteGiveBack(ext->palette);
            ext->palette = nullptr;
        }
        RwD3D9RecordError("RwD3D9RasterCreate", "Failed to create texture.");
        return false;
    }
    if (listed) ListAdd(raster);
    return true;
}

// A camera raster owns no device object here; it only describes the back buffer. The size check
// against the client area applies only when allocation is asked for.
bool CameraSetUp(RwRaster* raster, RwD3D9RasterExt* ext) {
    RwInt32 cw = 0, ch = 0;
    ClientSize(&cw, &ch);
    if ((raster->flags & rwRASTERDONTALLOCATE) == 0 && (raster->width > cw || raster->height > ch)) {
        RwD3D9RecordError("RwD3D9RasterCreate", "Camera raster is too big.");
        return false;
    }
    const D3DFORMAT back = BackBufferFormat();
    // Eight-bit and 10-bit-per-channel back buffers count as 32 bits, 16-bit ones as 16, and any
    // other format as 0.
    switch (back) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A2R10G10B10: raster->depth = 32; break;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: raster->depth = 16; break;
        default: raster->depth = 0; break;
    }
    raster->stride = 0;
    raster->pixels = nullptr;
    // All other flags are replaced: the raster never owns pixels. Listing it lets a restore fit it
    // to a new back buffer.
    raster->flags = rwRASTERDONTALLOCATE;
    raster->savedWidth = raster->width;
    raster->savedHeight = raster->height;
    ext->d3dFormat = static_cast<RwUInt32>(back);
    ext->alpha = RwD3D9GetFormatInfo(back)->alpha;
    ListAdd(raster);
    return true;
}

// Steps 1-2 of creation: the format by type; false with the error the device names.
bool ChooseCreateFormat(RwRaster* raster, RwD3D9RasterExt* ext, RwInt32 createWord, RwUInt32* formatOut) {
    // createWord packs the raster type in its low bits and the format bits above them; code is the
    // pixel-format field alone.
    const RwUInt8 type = static_cast<RwUInt8>(createWord & rwRASTERTYPEMASK);
    RwUInt32 format = static_cast<RwUInt32>(createWord) & rwRASTERFORMATMASK;
    const RwUInt32 code = format & rwRASTERFORMATPIXELFORMATMASK;
    const bool pal8 = (format & rwRASTERFORMATPAL8) != 0;
    // Auto mipmapping needs both the mipmap and auto-mipmap bits set.
    const bool autoMips = (format & (rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP)) ==
                          static_cast<RwUInt32>(rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP);
    switch (type) {
        case rwRASTERTYPENORMAL:
        case rwRASTERTYPETEXTURE: {
            if (format & rwRASTERFORMATPAL4) {  // the device has no 4-bit palettes
                SetError(E_RW_INVRASTERDEPTH);
                return false;
            }
            // No code given: the best the device takes is chosen. Example: with a 32-bit mode and
            // A8R8G8B8 usable, the result is 8888 with depth 32. Otherwise it is 4444 if usable,
            // else 1555, both at depth 16.
            if (code == 0) {
                if (!pal8) {
                    if (ModeDepth() > 16 && RwD3D9CheckTextureFormat(D3DFMT_A8R8G8B8)) {
                        format |= rwRASTERFORMAT8888;
                        raster->depth = 32;
                    } else {
                        format |= RwD3D9CheckTextureFormat(D3DFMT_A4R4G4B4) ? rwRASTERFORMAT4444 : rwRASTERFORMAT1555;
                        raster->depth = 16;
                    }
                } else {
                    // PAL8 without P8 support fails without setting a core error.
                    if (!RwD3D9CheckTextureFormat(D3DFMT_P8)) return false;
                    format |= AlphaPalette() ? rwRASTERFORMAT8888 : rwRASTERFORMAT888;
                    raster->depth = 8;
                }
            } else {
                // Codes index the 11-row table, so anything past it is refused before lookup.
                if (code >= static_cast<RwUInt32>(rwD3D9RASTERFORMATS) << 8) {
                    SetError(E_RW_INVRASTERDEPTH);
                    return false;
                }
                if (!pal8) {
                    if (!CheckedD3DFormat(RwD3D9RasterFormatTable[code >> 8].d3dFormat)) return false;
                    raster->depth = RwD3D9RasterFormatTable[code >> 8].depth;
                } else {
                    if (!RwD3D9CheckTextureFormat(D3DFMT_P8)) return false;
                    // Palette entries are 888 or 8888: anything else is refused here, before any
                    // texture is made (also for a raster that will get none).
                    if (code != rwRASTERFORMAT888 && code != rwRASTERFORMAT8888) {
                        RwD3D9RecordError("RwD3D9RasterCreate",
                                          "Palletized texture can only be rwRASTERFORMAT888 or rwRASTERFORMAT8888.");
                        return false;
                    }
                    // An 8888 palette needs alpha palette support and fails quietly without it.
                    if (code == rwRASTERFORMAT8888 && !AlphaPalette()) return false;
                    raster->depth = 8;
                }
            }
            // The auto-mipmap check uses the final pixel code, defaults included. Palettised
            // rasters never auto-generate.
            if (!pal8 && autoMips &&
                RwD3D9CheckAutoMipmapFormat(RwD3D9RasterFormatTable[(format & 0xF00) >> 8].d3dFormat)) {
                ext->autoMipmap = 1;
            }
            break;
        }
        // A z buffer's code must match the back buffer's bits. Example: rwRASTERFORMAT32 with a
        // 16-bit device z buffer is refused. No code gives the matching one.
        case rwRASTERTYPEZBUFFER: {
            const RwInt32 bits = BackBufferBits();
            if (code == 0) {
                format |= bits == 16 ? rwRASTERFORMAT16 : rwRASTERFORMAT32;
            } else if (!((code == rwRASTERFORMAT16 && bits == 16) || (code == rwRASTERFORMAT32 && bits == 32))) {
                SetError(E_RW_INVRASTERDEPTH);
                return false;
            }
            raster->depth = bits == 16 ? 16 : 32;
            break;
        }
        case rwRASTERTYPECAMERA: {
            // A camera takes the back buffer's code. A different code is refused, and no code is
            // filled in.
            const RwUInt32 backCode = CodeOf(BackBufferFormat());
            if (code != 0 && code != backCode) {
                SetError(E_RW_INVRASTERDEPTH);
                return false;
            }
            format = (format & ~static_cast<RwUInt32>(rwRASTERFORMATPIXELFORMATMASK)) | backCode;
            raster->depth = ModeDepth();
            break;
        }
        case rwRASTERTYPECAMERATEXTURE: {
            // Default for a camera texture: 565 in a 16-bit mode, else 888 if X8R8G8B8 can be a
            // render target with the auto depth format, else 565.
            if (code == 0) {
                if (ModeDepth() == 16) {
                    format |= rwRASTERFORMAT565;
                    raster->depth = 16;
                } else if (RwD3D9CheckRenderTargetFormat(D3DFMT_X8R8G8B8)) {
                    format |= rwRASTERFORMAT888;
                    raster->depth = 32;
                } else {
                    format |= rwRASTERFORMAT565;
                    raster->depth = 16;
                }
            } else {
                // An explicit code must be in the table and renderable, or creation fails.
                if (code >= static_cast<RwUInt32>(rwD3D9RASTERFORMATS) << 8 ||
                    !RwD3D9CheckRenderTargetFormat(RwD3D9RasterFormatTable[code >> 8].d3dFormat)) {
                    SetError(E_RW_INVRASTERDEPTH);
                    return false;
                }
                raster->depth = RwD3D9RasterFormatTable[code >> 8].depth;
            }
            if (autoMips &&
                RwD3D9CheckAutoMipmapRenderTargetFormat(RwD3D9RasterFormatTable[(format & 0xF00) >> 8].d3dFormat)) {
                ext->autoMipmap = 1;
            }
            break;
        }
        default:
            SetError(E_RW_INVRASTERDEPTH);
            return false;
    }
    *formatOut = format;
    return true;
}

// Releases the device object through its Release call and clears the pointer, so a second call
// does nothing.
void ReleaseObject(RwD3D9RasterExt* ext) {
    if (ext->object != nullptr) static_cast<IUnknownShaped*>(ext->object)->Release();
    ext->object = nullptr;
}

}  // namespace

// Never returns null: formats past the table get a shared zeroed entry, meaning no alpha, no depth
// and code 0.
const RwD3D9FormatInfoEntry* RwD3D9GetFormatInfo(RwUInt32 d3dFormat) {
    static const RwD3D9FormatInfoEntry kNone = {0, 0, 0};
    return d3dFormat < static_cast<RwUInt32>(rwD3D9FORMATINFOS) ? &s_formatInfo[d3dFormat] : &kNone;
}

// The table is filled before registration so it is ready as soon as rasters exist. Returns FALSE
// when registration gives a negative offset.
RwBool RwD3D9RasterExtensionAttach(void) {
    FillFormatInfo();
    s_extOffset = RwRasterRegisterPlugin(static_cast<RwInt32>(sizeof(RwD3D9RasterExt)), rwID_D3D9RASTEREXT,
                                         ExtConstructor, ExtDestructor, nullptr);
    return s_extOffset >= 0;
}

// Plain pointer arithmetic with no check that attach succeeded.
RwD3D9RasterExt* RwD3D9RasterExtGet(RwRaster* raster) {
    return reinterpret_cast<RwD3D9RasterExt*>(reinterpret_cast<RwUInt8*>(raster) + s_extOffset);
}

const RwD3D9RasterExt* RwD3D9RasterExtGetConst(const RwRaster* raster) {
    return reinterpret_cast<const RwD3D9RasterExt*>(reinterpret_cast<const RwUInt8*>(raster) + s_extOffset);
}

// Sets the core error first, then keeps a truncated copy of the message and prints it with its
// origin to stderr.
void RwD3D9RecordError(const char* where, const char* message) {
    RwError error = {rwID_CORE_ERRORS, kDeviceFailure};
    RwErrorSet(&error);
    std::snprintf(s_lastMessage, sizeof(s_lastMessage), "%s", message);
    std::fprintf(stderr, "FAILED: %s - %s\n", where, message);
}

const char* RwD3D9LastErrorMessage(void) { return s_lastMessage; }
// An empty string once cleared; RwD3D9LastErrorMessage then returns "".
void RwD3D9ClearLastErrorMessage(void) { s_lastMessage[0] = '\0'; }

// Checked against the current display format with no usage flags.
RwBool RwD3D9CheckTextureFormat(RwUInt32 d3dFormat) { return SUCCEEDED(CheckFormat(0, D3DRTYPE_TEXTURE, d3dFormat)); }

// A render target must also be compatible with the device's automatic depth-stencil format.
RwBool RwD3D9CheckRenderTargetFormat(RwUInt32 d3dFormat) {
    return SUCCEEDED(CheckFormat(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, d3dFormat)) &&
           DepthStencilMatch(static_cast<D3DFORMAT>(d3dFormat), RwD3D9GetPresentParameters()->AutoDepthStencilFormat);
}

RwBool RwD3D9CheckDepthTextureFormat(RwUInt32 d3dFormat) {
    return SUCCEEDED(CheckFormat(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, d3dFormat)) &&
           DepthStencilMatch(DisplayFormat(), static_cast<D3DFORMAT>(d3dFormat));
}

// Compares against D3D_OK exactly, since a check can also return the success code meaning the
// format is usable but mips are not generated, which SUCCEEDED would accept.
RwBool RwD3D9CheckAutoMipmapFormat(RwUInt32 d3dFormat) {
    return CanAutoGenerate() && CheckFormat(D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, d3dFormat) == D3D_OK;
}

RwBool RwD3D9CheckAutoMipmapRenderTargetFormat(RwUInt32 d3dFormat) {
    return CanAutoGenerate() &&
           CheckFormat(D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, d3dFormat) == D3D_OK;
}

RwBool RwD3D9CheckAutoMipmapCubeFormat(RwUInt32 d3dFormat) {
    return CanAutoGenerate() && CheckFormat(D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_CUBETEXTURE, d3dFormat) == D3D_OK;
}

// Format numbers 70 to 80 inclusive are taken as depth formats. CreateTexture and the restore path
// put such textures in the default pool.
RwBool RwD3D9IsDepthFormat(RwUInt32 d3dFormat) { return d3dFormat >= 70 && d3dFormat <= 80; }

// The value must lie between DXT1 and DXT5, and its low 24 bits must also match a fixed pattern.
RwBool RwD3D9IsDxtFormat(RwUInt32 d3dFormat) {
    return d3dFormat >= static_cast<RwUInt32>(D3DFMT_DXT1) && d3dFormat <= static_cast<RwUInt32>(D3DFMT_DXT5) &&
           (d3dFormat & 0xFFFFFF) == 0x545844;
}

// Returns the format word the device can really make for a request, degrading step by step,
// without creating anything. Example: a texture asking for 8888 on a device without A8R8G8B8 gets
// 4444, or 1555 if A4R4G4B4 is also refused.
RwInt32 RwD3D9RasterChooseFormat(RwInt32 createWord) {
    const RwInt32 type = createWord & rwRASTERTYPEMASK;
    RwInt32 format = createWord & rwRASTERFORMATMASK;
    RwInt32 code = format & rwRASTERFORMATPIXELFORMATMASK;
    auto alphaFormat = [] {
        if (RwD3D9CheckTextureFormat(D3DFMT_A8R8G8B8)) return rwRASTERFORMAT8888;
        return RwD3D9CheckTextureFormat(D3DFMT_A4R4G4B4) ? rwRASTERFORMAT4444 : rwRASTERFORMAT1555;
    };
    auto sixteenAlpha = [] {
        return RwD3D9CheckTextureFormat(D3DFMT_A4R4G4B4) ? rwRASTERFORMAT4444 : rwRASTERFORMAT1555;
    };
    const RwInt32 flags = format & ~rwRASTERFORMATPIXELFORMATMASK;
    switch (type) {
        case rwRASTERTYPENORMAL:
        case rwRASTERTYPETEXTURE: {
            if (code == 0) {
                if (format & rwRASTERFORMATPAL8) {
                    if (RwD3D9CheckTextureFormat(D3DFMT_P8)) {
                        return flags | (AlphaPalette() ? rwRASTERFORMAT8888 : rwRASTERFORMAT888);
                    }
                }
                // No code and no usable palette: the palette flags are dropped and the best alpha
                // format is chosen.
                return (flags & ~(rwRASTERFORMATPAL8 | rwRASTERFORMATPAL4)) | alphaFormat();
            }
            RwInt32 f = flags;
            // The device has no 4-bit palettes, so PAL4 is widened to PAL8.
            if (f & rwRASTERFORMATPAL4) f = (f & ~rwRASTERFORMATPAL4) | rwRASTERFORMATPAL8;
            if (!(f & rwRASTERFORMATPAL8)) {
                switch (code) {
                    case rwRASTERFORMAT8888:
                        return f | (RwD3D9CheckTextureFormat(D3DFMT_A8R8G8B8) ? rwRASTERFORMAT8888 : sixteenAlpha());
                    case rwRASTERFORMAT888:
                        return f | (RwD3D9CheckTextureFormat(D3DFMT_X8R8G8B8) ? rwRASTERFORMAT888 : rwRASTERFORMAT565);
                    case rwRASTERFORMAT4444:
                        return f | (RwD3D9CheckTextureFormat(D3DFMT_A4R4G4B4) ? rwRASTERFORMAT4444 : rwRASTERFORMAT1555);
                    case rwRASTERFORMATLUM8:
                        if (RwD3D9CheckTextureFormat(D3DFMT_L8)) return f | rwRASTERFORMATLUM8;
                        return f | (RwD3D9CheckTextureFormat(D3DFMT_X8R8G8B8) ? rwRASTERFORMAT888 : rwRASTERFORMAT565);
                    // Any other code in an unpalettised request is returned as asked.
                    default: return f | code;
                }
            }
            // The palette is kept when P8 works and, for 8888 entries, alpha palettes work too.
            if (RwD3D9CheckTextureFormat(D3DFMT_P8) && (code != rwRASTERFORMAT8888 || AlphaPalette())) {
                return f | code;
            }
            // Otherwise the palette is dropped. 888 falls to X8R8G8B8 or 565; alpha codes fall to
            // a 16-bit alpha format in a mode of 16 bits or less.
            f &= ~rwRASTERFORMATPAL8;
            if (code == rwRASTERFORMAT888) {
                return f | (ModeDepth() > 16 && RwD3D9CheckTextureFormat(D3DFMT_X8R8G8B8) ? rwRASTERFORMAT888
                                                                                           : rwRASTERFORMAT565);
            }
            if (ModeDepth() <= 16) return f | sixteenAlpha();
            return f | alphaFormat();
        }
        case rwRASTERTYPEZBUFFER:
            // An explicit z code is an error here, and the request is handed back unchanged.
            if (code != 0) {
                SetError(E_RW_INVRASTERDEPTH);
                return format;
            }
            return flags | (BackBufferBits() == 16 ? rwRASTERFORMAT16 : rwRASTERFORMAT32);
        case rwRASTERTYPECAMERA:
            if (code != 0) {
                SetError(E_RW_INVRASTERDEPTH);
                return format;
            }
            return flags | static_cast<RwInt32>(CodeOf(BackBufferFormat()));
        case rwRASTERTYPECAMERATEXTURE: {
            const bool bits16 = BackBufferBits() == 16;
            auto renderable = [](RwInt32 c) {
                return RwD3D9CheckRenderTargetFormat(RwD3D9RasterFormatTable[c >> 8].d3dFormat) != 0;
            };
            if (code == 0) {
                if (bits16) return flags | rwRASTERFORMAT565;
                return flags | (renderable(rwRASTERFORMAT888) ? rwRASTERFORMAT888 : rwRASTERFORMAT565);
            }
            // Codes past the table count as 0 bits, so neither width adjustment below applies to
            // them.
            const RwInt32 codeBits = code < (rwD3D9RASTERFORMATS << 8) ? RwD3D9RasterFormatTable[code >> 8].depth : 0;
            // A 16-bit back buffer narrows 32-bit codes: 8888 becomes 4444 and 888 becomes 565.
            // Each 16-bit alpha code then falls back in turn if it cannot be rendered to.
            if (bits16) {
                if (codeBits == 32) {
                    if (code == rwRASTERFORMAT8888) code = rwRASTERFORMAT4444;
                    else if (code == rwRASTERFORMAT888) code = rwRASTERFORMAT565;
                    else return rwRASTERFORMAT565;
                }
                if (code == rwRASTERFORMAT4444 && !renderable(code)) code = rwRASTERFORMAT1555;
                if (code == rwRASTERFORMAT1555 && !renderable(code)) code = rwRASTERFORMAT565;
                return flags | code;
            }
            // A 32-bit back buffer widens 16-bit codes: 4444 or 1555 become 8888, 565 becomes 888.
            // 8888 falls to 888 if not renderable.
            if (codeBits == 16) {
                if (code == rwRASTERFORMAT4444 || code == rwRASTERFORMAT1555) code = rwRASTERFORMAT8888;
                else if (code == rwRASTERFORMAT565) code = rwRASTERFORMAT888;
                else return rwRASTERFORMAT888;
            }
            if (code == rwRASTERFORMAT8888 && !renderable(code)) code = rwRASTERFORMAT888;
            return flags | code;
        }
        default:
            SetError(E_RW_INVRASTERDEPTH);
            return format;
    }
}

// Caps limits of 0 are treated as no limit. Rounding goes down to a power of two. Example: 300x200
// on a POW2 device gives 256x128; a square-only device then gives 128x128.
void RwD3D9RasterClampSize(RwInt32* width, RwInt32* height, RwInt32 formatAndType) {
    const D3DCAPS9* caps = RwD3D9GetCaps();
    if (caps->MaxTextureWidth != 0 && *width > static_cast<RwInt32>(caps->MaxTextureWidth)) {
        *width = static_cast<RwInt32>(caps->MaxTextureWidth);
    }
    if (caps->MaxTextureHeight != 0 && *height > static_cast<RwInt32>(caps->MaxTextureHeight)) {
        *height = static_cast<RwInt32>(caps->MaxTextureHeight);
    }
    const bool pow2 = (caps->TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    const bool conditional = (caps->TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
    const bool mipmapped = (formatAndType & rwRASTERFORMATMIPMAP) != 0;
    const bool normal = (formatAndType & rwRASTERTYPEMASK) == rwRASTERTYPENORMAL;
    // Conditional non-power-of-two support covers only unmipmapped, non-normal textures. Normal or
    // unmipmapped rasters round only when POW2 is set without it; mipmapped textures round
    // whenever POW2 is set.
    const bool round = (normal || !mipmapped) ? (pow2 && !conditional) : pow2;
    if (round) {
        if (*width > 0) *width = HighestBit(*width);
        if (*height > 0) *height = HighestBit(*height);
    }
    if (caps->TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
        const RwInt32 side = *width < *height ? *width : *height;
        *width = *height = side;
    }
}

// Fills type, flags, format byte and depth from RwD3D9RasterChooseFormat without creating
// anything; always TRUE. Palettised formats report depth 8.
RwBool RwD3D9RasterSetFormat(RwRaster* raster, RwInt32 createWord) {
    const RwInt32 format = RwD3D9RasterChooseFormat(createWord);
    raster->type = static_cast<RwUInt8>(createWord & rwRASTERTYPEMASK);
    raster->flags = static_cast<RwUInt8>(createWord & rwRASTERFLAGSMASK);
    raster->format = static_cast<RwUInt8>(format >> 8);
    const RwInt32 code = (format & rwRASTERFORMATPIXELFORMATMASK) >> 8;
    raster->depth = (format & (rwRASTERFORMATPAL8 | rwRASTERFORMATPAL4)) ? 8
                    : code < rwD3D9RASTERFORMATS                      ? RwD3D9RasterFormatTable[code].depth
                                                                      : 0;
    return TRUE;
}

RwBool RwD3D9RasterCreate(void*, void* rasterIn, RwInt32 createWord) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    // Every extension field but the window and swap chain is reset here, because the plugin
    // constructor clears only those two.
    raster->type = static_cast<RwUInt8>(createWord & rwRASTERTYPEMASK);
    raster->flags = static_cast<RwUInt8>(createWord & rwRASTERFLAGSMASK);
    raster->pixels = nullptr;
    raster->palette = nullptr;
    ext->object = nullptr;
    ext->palette = nullptr;
    ext->lockedSurface = nullptr;
    ext->lockedRect = {0, nullptr};
    ext->d3dFormat = 0;
    ext->alpha = 0;
    ext->cubeFace = 0;
    ext->autoMipmap = 0;
    ext->lockedLevel = 0xFF;
    RwUInt32 format = 0;
    if (!ChooseCreateFormat(raster, ext, createWord, &format)) return FALSE;
    raster->format = static_cast<RwUInt8>(format >> 8);
    // A zero-sized raster gets no device object and defaults to depth 16. A camera is still listed
    // so a restore can size it.
    if (raster->width == 0 || raster->height == 0) {
        raster->flags = rwRASTERDONTALLOCATE;
        raster->stride = 0;
        if (raster->depth == 0) raster->depth = 16;
        if (raster->type == rwRASTERTYPECAMERA) ListAdd(raster);
        return TRUE;
    }
    const bool allocate = (raster->flags & rwRASTERDONTALLOCATE) == 0;
    switch (raster->type) {
        case rwRASTERTYPENORMAL:
        // With DONTALLOCATE a texture succeeds with no object.
        case rwRASTERTYPETEXTURE: return !allocate || CreateTexture(raster, ext);
        case rwRASTERTYPEZBUFFER:
            if (!allocate) return TRUE;
            if (!CreateZBuffer(raster, ext)) return FALSE;
            ListAdd(raster);
            return TRUE;
        // A camera is set up whether or not allocation was asked for.
        case rwRASTERTYPECAMERA: return CameraSetUp(raster, ext);
        case rwRASTERTYPECAMERATEXTURE:
            if (!allocate) return TRUE;
            // Camera textures are render targets, so palettes are refused before any object is
            // made.
            if (format & (rwRASTERFORMATPAL8 | rwRASTERFORMATPAL4)) {
                RwD3D9RecordError("RwD3D9RasterCreate", "rwRASTERTYPECAMERATEXTURE can not be palletized.");
                return FALSE;
            }
            if (!CreateCameraTexture(raster, ext, false)) return FALSE;
            ListAdd(raster);
            return TRUE;
        default: return FALSE;
    }
}

// Unbinds the raster from every texture stage, ends any open lock, and gives back the palette. It
// then releases the device object according to type. Sub-rasters are only unlisted.
RwBool RwD3D9RasterDestroy(void*, void* rasterIn, RwInt32) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    // A stage still bound to the raster would keep a texture the device is about to lose.
    for (RwUInt32 stage = 0; stage < rwD3D9TEXTURESTAGES; ++stage) {
        if (RwD3D9GetStageRaster(stage) == raster) RwD3D9SetTexture(nullptr, stage);
    }
    if (ext->lockedSurface != nullptr) {
        // Destroyed while locked: the lock's surface goes with it.
        ext->lockedSurface->UnlockRect();
        ext->lockedSurface->Release();
        ext->lockedSurface = nullptr;
    }
    // A sub-raster shares its parent's object and palette, so only its list entry goes.
    if (raster->parent != raster) {
        ListRemove(raster);
        return TRUE;
    }
    const bool allocated = (raster->flags & rwRASTERDONTALLOCATE) == 0;
    // A palette goes back whatever the type: a raster made on an explicit P8 format may carry any
    // type its stream gave it.
    if (ext->palette != nullptr) {
        RwD3D9PaletteGiveBack(ext->palette);
        ext->palette = nullptr;
    }
    switch (raster->type) {
        case rwRASTERTYPENORMAL:
        case rwRASTERTYPETEXTURE:
            // Rasters made on an explicit format are listed though they started unallocated.
            ListRemove(raster);
            // Objects from RwD3D9RasterCreateWithD3DFormat are released too, since it clears
            // DONTALLOCATE after making one.
            if (allocated || ext->object != nullptr) ReleaseObject(ext);
            return TRUE;
        case rwRASTERTYPEZBUFFER:
            ListRemove(raster);
            // A shared device depth surface is only detached, never released.
            if (OwnsDeviceDepth(ext)) {
                ext->object = nullptr;  // the device's own: not ours to release
            } else {
                ReleaseObject(ext);
            }
            return TRUE;
        // A camera owns no object; its extra swap chain is released by the plugin destructor.
        case rwRASTERTYPECAMERA:
            ListRemove(raster);
            return TRUE;
        case rwRASTERTYPECAMERATEXTURE:
            ListRemove(raster);
            ReleaseObject(ext);
            return TRUE;
        default:
            SetError(E_RW_INVRASTERDEPTH);
            return FALSE;
    }
}

// Stores the pointer only; no reference counting or format check.
RwBool RwD3D9TextureSetRaster(void* texture, void* raster, RwInt32) {
    static_cast<RwTexture*>(texture)->raster = static_cast<RwRaster*>(raster);
    return TRUE;
}

// Texture-type rasters report the level count of their top raster's device object. Without an
// object the count is the significant bits of the larger side, for example 9 for 256x64. Every
// other type reports 1.
RwBool RwD3D9RasterGetMipLevels(void* countOut, void* rasterIn, RwInt32) {
    RwRaster* raster = static_cast<RwRaster*>(rasterIn);
    RwInt32 count = 1;
    const RwUInt8 type = raster->type & rwRASTERTYPEMASK;
    if (type == rwRASTERTYPENORMAL || type == rwRASTERTYPETEXTURE || type == rwRASTERTYPECAMERATEXTURE) {
        RwRaster* top = RwRasterGetTopRaster(raster);
        RwD3D9RasterExt* ext = RwD3D9RasterExtGet(top);
        if (ext->object != nullptr) {
            count = static_cast<RwInt32>(static_cast<IDirect3DBaseTexture9*>(ext->object)->GetLevelCount());
        } else {
            // While pixels are set, the saved size is used rather than the current width and
            // height.
            const RwInt32 width = top->pixels != nullptr ? top->savedWidth : top->width;
            const RwInt32 height = top->pixels != nullptr ? top->savedHeight : top->height;
            count = SignificantBits(width > height ? width : height);
        }
    }
    *static_cast<RwInt32*>(countOut) = count;
    return TRUE;
}

// Makes the raster through the core path with DONTALLOCATE, so no object is built there, then
// builds one on the given D3D format. Returns null with the raster destroyed on any failure.
RwRaster* RwD3D9RasterCreateWithD3DFormat(RwInt32 width, RwInt32 height, RwUInt32 d3dFormat, RwInt32 createWord) {
    const RwInt32 type = createWord & rwRASTERTYPEMASK;
    // Normal and z rasters take no mip flags.
    if (type == rwRASTERTYPENORMAL || type == rwRASTERTYPEZBUFFER) {
        createWord &= ~(rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP);
    }
    RwRaster* raster = RwRasterCreate(width, height, 0, createWord | rwRASTERDONTALLOCATE);
    if (raster == nullptr) return nullptr;
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(raster);
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    const bool mipmapped = (createWord & rwRASTERFORMATMIPMAP) != 0;
    if (mipmapped && (createWord & rwRASTERFORMATAUTOMIPMAP) && CanAutoGenerate() &&
        CheckFormat(D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, d3dFormat) == D3D_OK) {
        ext->autoMipmap = 1;
    }
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    bool ok;
    // Camera textures become default-pool render targets and depth formats default-pool depth
    // textures. Anything else is a managed texture with no usage flags.
    if (type == rwRASTERTYPECAMERATEXTURE) {
        ok = RwD3D9CheckRenderTargetFormat(d3dFormat);
        usage = D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
    } else if (RwD3D9IsDepthFormat(d3dFormat)) {
        ok = RwD3D9CheckDepthTextureFormat(d3dFormat);
        usage = D3DUSAGE_DEPTHSTENCIL;
        pool = D3DPOOL_DEFAULT;
    } else {
        ok = RwD3D9CheckTextureFormat(d3dFormat);
    }
    IDirect3DTexture9* texture = nullptr;
    if (ok && device != nullptr) {
        ok = SUCCEEDED(device->CreateTexture(static_cast<UINT>(raster->width), static_cast<UINT>(raster->height),
                                             mipmapped ? 0 : 1, usage | ((ext->autoMipmap & 0x0F) ? D3DUSAGE_AUTOGENMIPMAP : 0),
                                             static_cast<D3DFORMAT>(d3dFormat), pool, &texture, nullptr));
    } else {
        ok = false;
    }
    if (!ok) {
        RwRasterDestroy(raster);
        return nullptr;
    }
    ext->object = texture;
    // Only default-pool objects need remaking after a reset, so only they are listed here.
    if (pool == D3DPOOL_DEFAULT) ListAdd(raster);
    // Clearing DONTALLOCATE lets RwD3D9RasterDestroy release the object.
    raster->flags &= static_cast<RwUInt8>(~rwRASTERDONTALLOCATE);
    // Keeps the flag nibble and drops the pixel code, which is rebuilt below from the D3D format.
    raster->format &= 0xF0;
    ext->d3dFormat = d3dFormat;
    // DXT formats have no table entry. They are marked with bit 0x10 of autoMipmap, given depth 16
    // and code 565 for DXT1 or 4444 otherwise, with alpha except DXT1.
    if (RwD3D9IsDxtFormat(d3dFormat)) {
        ext->autoMipmap |= 0x10;
        raster->depth = 16;
        const bool dxt1 = d3dFormat == static_cast<RwUInt32>(D3DFMT_DXT1);
        ext->alpha = dxt1 ? 0 : 1;
        raster->format |= static_cast<RwUInt8>((dxt1 ? rwRASTERFORMAT565 : rwRASTERFORMAT4444) >> 8);
    } else if (d3dFormat < static_cast<RwUInt32>(rwD3D9FORMATINFOS)) {
        const RwD3D9FormatInfoEntry* info = RwD3D9GetFormatInfo(d3dFormat);
        ext->alpha = info->alpha;
        raster->depth = info->depth;
        raster->format |= static_cast<RwUInt8>((info->code & rwRASTERFORMATPIXELFORMATMASK) >> 8);
        // P8 also gets the palette flag and a device palette number, and is listed so its entries
        // are resent after a reset.
        if (d3dFormat == static_cast<RwUInt32>(D3DFMT_P8)) {
            raster->format |= static_cast<RwUInt8>(rwRASTERFORMATPAL8 >> 8);
            ext->palette = RwD3D9PaletteTake();
            if (ext->palette == nullptr) {
                RwRasterDestroy(raster);
                return nullptr;
            }
            ListAdd(raster);
        }
    }
    return raster;
}

// FALSE for a null texture or raster; otherwise the raster's stored alpha flag.
RwBool RwD3D9TextureHasAlpha(const RwTexture* texture) {
    if (texture == nullptr || texture->raster == nullptr) return FALSE;
    return RwD3D9RasterExtGetConst(texture->raster)->alpha;
}

// Face or level surface of a top raster. The face is kept in the high nibble of cubeFace. Null
// with no object or a failed call; otherwise the surface carries a reference the caller must
// release.
IDirect3DSurface9* RwD3D9RasterLevelSurface(RwRaster* top, RwUInt32 level) {
    RwD3D9RasterExt* ext = RwD3D9RasterExtGet(top);
    IDirect3DSurface9* surface = nullptr;
    if (ext->object == nullptr) return nullptr;
    if (ext->cubeFace & 0x0F) {
        static_cast<IDirect3DCubeTexture9*>(ext->object)
            ->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(ext->cubeFace >> 4), level, &surface);
    } else {
        static_cast<IDirect3DTexture9*>(ext->object)->GetSurfaceLevel(level, &surface);
    }
    return surface;
}

// Entries start zeroed. A returned number is reused first; otherwise the counter hands out numbers
// 0 to 0xFFFF, 65536 in all. Past that, creation fails.
RwD3D9Palette* RwD3D9PaletteTake(void) {
    RwD3D9Palette* palette = static_cast<RwD3D9Palette*>(RwMalloc(sizeof(RwD3D9Palette), kHint));
    if (palette == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(palette->entries, 0, sizeof(palette->entries));
    if (s_numberStackSize > 0) {
        palette->number = s_numberStack[--s_numberStackSize];
    } else if (s_nextPaletteNumber <= 0xFFFF) {
        // Numbers given back are kept as 16 bits: the device's palettes stay within them.
        palette->number = s_nextPaletteNumber++;
    } else {
        RwFree(palette);
        RwD3D9RecordError("RwD3D9PaletteTake", "No device palette left.");
        return nullptr;
    }
    return palette;
}

// Null is ignored. When the stack is full it grows by kNumberStackGrowth. If growth fails the
// number is not kept, so it is never handed out again; the palette memory is freed in every case.
void RwD3D9PaletteGiveBack(RwD3D9Palette* palette) {
    if (palette == nullptr) return;
    if (s_numberStackSize == s_numberStackCapacity) {
        const RwInt32 capacity = s_numberStackCapacity + kNumberStackGrowth;
        RwUInt16* grown = static_cast<RwUInt16*>(
            RwRealloc(s_numberStack, sizeof(RwUInt16) * static_cast<size_t>(capacity), rwMEMHINTDUR_GLOBAL | rwID_DEVICEMODULE));
        if (grown != nullptr) {
            s_numberStack = grown;
            s_numberStackCapacity = capacity;
        }
    }
    if (s_numberStackSize < s_numberStackCapacity) s_numberStack[s_numberStackSize++] = static_cast<RwUInt16>(palette->number);
    RwFree(palette);
}

// Sets the head only; nodes left from an earlier open are not freed.
void RwD3D9RasterListOpen(void) { s_list = nullptr; }

// Frees the nodes but not the rasters. It also frees the number stack and restarts the counter, so
// palette numbers begin again at 0.
void RwD3D9RasterListClose(void) {
    while (s_list != nullptr) {
        ListNode* next = s_list->next;
        RwFree(s_list);
        s_list = next;
    }
    RwFree(s_numberStack);
    s_numberStack = nullptr;
    s_numberStackSize = s_numberStackCapacity = 0;
    s_nextPaletteNumber = 0;
}

RwBool RwD3D9RasterListHolds(const RwRaster* raster) {
    for (const ListNode* node = s_list; node != nullptr; node = node->next) {
        if (node->raster == raster) return TRUE;
    }
    return FALSE;
}

namespace {

// Each listed raster that is its own parent (listed sub-rasters share their parent's object).
template <typename Visit>
void ForEachListedTop(Visit visit) {
    // Sub-rasters are skipped, since they share their parent's object.
    for (ListNode* node = s_list; node != nullptr; node = node->next) {
        if (node->raster->parent == node->raster) visit(node->raster, RwD3D9RasterExtGet(node->raster));
    }
}

}  // namespace

// Drops default-pool objects ahead of a device reset: unpalettised depth textures, z surfaces not
// shared with the device, camera swap chains and camera textures. Managed textures and palettised
// rasters are left alone.
void RwD3D9ReleaseVideoMemoryRasters(void) {
    ForEachListedTop([](RwRaster* raster, RwD3D9RasterExt* ext) {
        switch (raster->type) {
            case rwRASTERTYPENORMAL:
            case rwRASTERTYPETEXTURE:
                if (ext->palette == nullptr && RwD3D9IsDepthFormat(ext->d3dFormat)) ReleaseObject(ext);
                break;
            case rwRASTERTYPEZBUFFER:
                if (!OwnsDeviceDepth(ext)) ReleaseObject(ext);
                break;
            case rwRASTERTYPECAMERA:
                if (ext->swapChain != nullptr) {
                    ext->swapChain->Release();
                    ext->swapChain = nullptr;
                    // The object was the chain's back buffer, held without its own reference, so
                    // it is only cleared.
                    ext->object = nullptr;  // the chain's back buffer went with it
                }
                break;
            case rwRASTERTYPECAMERATEXTURE: ReleaseObject(ext); break;
            default: break;
        }
    });
}

// Remakes what the release dropped, after a reset. Every listed raster is visited even after a
// failure; ok keeps whether all of them succeeded.
RwBool RwD3D9RestoreVideoMemoryRasters(void) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    bool ok = true;
    ForEachListedTop([device, &ok](RwRaster* raster, RwD3D9RasterExt* ext) {
        switch (raster->type) {
            case rwRASTERTYPENORMAL:
            case rwRASTERTYPETEXTURE:
                if (ext->palette != nullptr) {
                    // Palette entries are resent to the device under the raster's palette number.
                    ok = SUCCEEDED(device->SetPaletteEntries(ext->palette->number, ext->palette->entries)) && ok;
                } else if (ext->object == nullptr && RwD3D9IsDepthFormat(ext->d3dFormat)) {
                    IDirect3DTexture9* texture = nullptr;
                    const bool made = SUCCEEDED(device->CreateTexture(
                        static_cast<UINT>(raster->width), static_cast<UINT>(raster->height), 1, D3DUSAGE_DEPTHSTENCIL,
                        static_cast<D3DFORMAT>(ext->d3dFormat), D3DPOOL_DEFAULT, &texture, nullptr));
                    ext->object = texture;
                    ok = made && ok;
                }
                break;
            case rwRASTERTYPEZBUFFER:
                // A released z buffer is remade with the current choice of format, at least 1x1.
                if (ext->object == nullptr) {
                    const D3DFORMAT format = ChooseZFormat();
                    IDirect3DSurface9* surface = nullptr;
                    const D3DPRESENT_PARAMETERS* present = RwD3D9GetPresentParameters();
                    const bool made = SUCCEEDED(device->CreateDepthStencilSurface(
                        static_cast<UINT>(raster->width > 0 ? raster->width : 1),
                        static_cast<UINT>(raster->height > 0 ? raster->height : 1), format, present->MultiSampleType,
                        present->MultiSampleQuality, FALSE, &surface, nullptr));
                    ext->object = surface;
                    ext->d3dFormat = static_cast<RwUInt32>(format);
                    ok = made && ok;
                } else if (ext->object != RwD3D9GetDepthStencilSurface()) {
                    // The device's own surface before the Reset: the shared buffer follows the
                    // device's new one and the window's size.
                    RwInt32 cw = 0, ch = 0;
                    if (ClientSize(&cw, &ch)) {
                        raster->width = cw;
                        raster->height = ch;
                    }
                    ext->object = RwD3D9GetDepthStencilSurface();
                    ext->d3dFormat = static_cast<RwUInt32>(RwD3D9GetPresentParameters()->AutoDepthStencilFormat);
                }
                break;
            case rwRASTERTYPECAMERA: {
                // A camera on the device window is rescaled by the new back buffer against the
                // mode size. Example: width 640, back buffer 1024, mode 800 gives 640*1024/800 =
                // 819. Its format follows the back buffer.
                if (ext->window == nullptr) {
                    const D3DPRESENT_PARAMETERS* present = RwD3D9GetPresentParameters();
                    const RwUInt32 modeWidth = State()->current.width;
                    const RwUInt32 modeHeight = State()->current.height;
                    if (present->BackBufferWidth != static_cast<UINT>(raster->width) && modeWidth != 0) {
                        raster->width = static_cast<RwInt32>(static_cast<RwUInt32>(raster->width) *
                                                             present->BackBufferWidth / modeWidth);
                    }
                    if (present->BackBufferHeight != static_cast<UINT>(raster->height) && modeHeight != 0) {
                        raster->height = static_cast<RwInt32>(static_cast<RwUInt32>(raster->height) *
                                                              present->BackBufferHeight / modeHeight);
                    }
                    const D3DFORMAT back = present->BackBufferFormat;
                    const RwD3D9FormatInfoEntry* info = RwD3D9GetFormatInfo(back);
                    raster->depth = info->depth;
                    raster->format = static_cast<RwUInt8>((raster->format & 0xF0) | (info->code >> 8));
                    ext->d3dFormat = static_cast<RwUInt32>(back);
                    ext->alpha = info->alpha;
                } else if (ext->swapChain == nullptr) {
                    D3DPRESENT_PARAMETERS parameters = *RwD3D9GetPresentParameters();
                    RECT client = {0, 0, 0, 0};
                    GetClientRect(ext->window, &client);
                    parameters.BackBufferWidth = client.right - client.left == 0 ? 1 : 0;
                    parameters.BackBufferHeight = client.bottom - client.top == 0 ? 1 : 0;
                    parameters.hDeviceWindow = ext->window;
                    parameters.EnableAutoDepthStencil = FALSE;
                    IDirect3DSwapChain9* chain = nullptr;
                    if (SUCCEEDED(device->CreateAdditionalSwapChain(&parameters, &chain))) {
                        IDirect3DSurface9* surface = nullptr;
                        if (SUCCEEDED(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
                            // The chain keeps its own reference, so the object is held borrowed,
                            // as the release path expects.
                            surface->Release();  // the chain holds it
                            ext->object = surface;
                        }
                        ext->swapChain = chain;
                        ext->d3dFormat = static_cast<RwUInt32>(parameters.BackBufferFormat);
                    } else {
                        ok = false;
                    }
                }
                break;
            }
            case rwRASTERTYPECAMERATEXTURE:
                // Remade with restoring set, so the format and size from before the reset are
                // kept.
                if (ext->object == nullptr) ok = CreateCameraTexture(raster, ext, true) && ok;
                break;
            default: break;
        }
    });
    return ok ? TRUE : FALSE;
}
