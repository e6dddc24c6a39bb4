/*
 * Serves the engine's numbered device requests from one static device record and one shared state
 * block. RwD3D9DeviceSystem switches on the request code to open or close the Direct3D object,
 * pick an adapter, build and query the video-mode list, and report capabilities. All of this lives
 * in s_state, which other device files reach through RwD3D9GetDeviceState. Requests for modes,
 * sub-systems and start are refused until an open has set s_state.d3d. The mode list is built
 * lazily on the first mode request and rebuilt when the adapter changes.
 */
#include "engine/d3d9/RwD3D9Device.h"

#include <windows.h>

#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Camera.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9Im2D.h"
#include "engine/d3d9/RwD3D9Processor.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9Convert.h"
#include "engine/d3d9/RwD3D9NativeTexture.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "engine/d3d9/RwD3D9RasterLock.h"

namespace {

// The record the register request copies out byte for byte; its system slot points back at
// RwD3D9DeviceSystem, so the engine sends later requests here through the copy.
RwDevice s_record = {
    1.0f,
    RwD3D9DeviceSystem,
    0.0f,
    1.0f,
    RwD3D9EngineRenderStateSet,
    RwD3D9EngineRenderStateGet,
    RwD3D9Im2DRenderLine,
    RwD3D9Im2DRenderTriangle,
    RwD3D9Im2DRenderPrimitive,
    RwD3D9Im2DRenderIndexedPrimitive,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Zero-initialised: d3d, device and modes start null, so the first open passes its guard and
// EnsureModeList builds the list on first demand.
RwD3D9DeviceState s_state = {};

// The driver's own failures: the device refused, or no adapter answered.
constexpr RwUInt32 kDeviceFailure = 2;
// Memory hint passed to every RwRealloc of the mode list.
constexpr RwUInt32 kModeListHint = rwMEMHINTDUR_GLOBAL | rwID_DEVICEMODULE;
// The only formats counted and enumerated; their order is the order of full-screen entries in the
// list, so 16-bit modes come before 32-bit ones.
const D3DFORMAT kDisplayFormats[] = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10};

// A slot the driver does not serve: the engine reads 0 as "not supported".
RwBool StandardNothing(void*, void*, RwInt32) { return FALSE; }

// Posts a core error with code kDeviceFailure; Open uses it when Direct3DCreate9 returns null or
// no adapter reports HAL caps.
void RecordDeviceError() {
    RwError error = {rwID_CORE_ERRORS, kDeviceFailure};
    RwErrorSet(&error);
}

// Sums the adapter's mode counts over kDisplayFormats, e.g. 10 R5G6B5 + 12 X8R8G8B8 + 0
// A2R10G10B10 gives 22; s_state.d3d must be open.
RwInt32 CountAdapterModes(UINT adapter) {
    RwInt32 total = 0;
    for (D3DFORMAT format : kDisplayFormats) {
        total += static_cast<RwInt32>(s_state.d3d->GetAdapterModeCount(adapter, format));
    }
    return total;
}

// Decides whether the desktop mode keeps slot 0: for any other format list[0] is still written but
// count stays 0, so the first full-screen mode overwrites it.
bool ListedDesktopFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A2R10G10B10:
            return true;
        default:
            return false;
    }
}

// Copies the adapter's current display mode into s_state.current but leaves flags alone; an
// unlisted desktop format gets depth 0.
void TakeDesktopMode() {
    D3DDISPLAYMODE desktop = {};
    s_state.d3d->GetAdapterDisplayMode(s_state.adapter, &desktop);
    s_state.current.width = desktop.Width;
    s_state.current.height = desktop.Height;
    s_state.current.refreshRate = desktop.RefreshRate;
    s_state.current.format = static_cast<RwUInt32>(desktop.Format);
    s_state.current.depth = RwD3D9DisplayFormatDepth(desktop.Format);
}

// The desktop mode first (windowed), then each full-screen size and format once, at its highest
// refresh rate. The count is taken again here, so the list is sized from what the adapter
// reports now and no entry is written past the allocation.
bool BuildModeList() {
    s_state.totalModes = CountAdapterModes(s_state.adapter);
    // One slot for the desktop entry plus one per enumerated mode, the most the loops below can
    // write before merging.
    const RwInt32 capacity = s_state.totalModes + 1;
    // RwRealloc reuses any earlier list; on failure s_state.modes still holds the old block and
    // numModes is left as it was.
    RwD3D9VideoModeEntry* list = static_cast<RwD3D9VideoModeEntry*>(
        RwRealloc(s_state.modes, sizeof(RwD3D9VideoModeEntry) * static_cast<size_t>(capacity), kModeListHint));
    if (list == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return false;
    }
    s_state.modes = list;
    RwInt32 count = 0;
    D3DDISPLAYMODE desktop = {};
    s_state.d3d->GetAdapterDisplayMode(s_state.adapter, &desktop);
    // The desktop entry carries flags 0, the windowed mode; it is also the index Open stores as
    // currentMode.
    list[0] = {desktop.Width, desktop.Height, desktop.RefreshRate, static_cast<RwUInt32>(desktop.Format), 0};
    if (ListedDesktopFormat(desktop.Format)) count = 1;
    for (D3DFORMAT format : kDisplayFormats) {
        const UINT modes = s_state.d3d->GetAdapterModeCount(s_state.adapter, format);
        // count < capacity stops the loop if the adapter reports more modes now than the count
        // taken above.
        for (UINT m = 0; m < modes && count < capacity; ++m) {
            D3DDISPLAYMODE mode = {};
            // A mode that fails to enumerate is skipped rather than ending the list.
            if (FAILED(s_state.d3d->EnumAdapterModes(s_state.adapter, format, m, &mode))) continue;
            RwD3D9VideoModeEntry entry = {mode.Width, mode.Height, mode.RefreshRate,
                                          static_cast<RwUInt32>(mode.Format), 1};
            bool merged = false;
            // The search starts at 1, so the desktop entry is never merged. Width, height and
            // format must all match; the higher refresh rate is kept, e.g. 800x600 X8R8G8B8 at 60
            // then 75 leaves one entry at 75.
            for (RwInt32 i = 1; i < count; ++i) {
                RwD3D9VideoModeEntry& other = list[i];
                if (other.width == entry.width && other.height == entry.height && other.format == entry.format) {
                    if (entry.refreshRate > other.refreshRate) other.refreshRate = entry.refreshRate;
                    merged = true;
                    break;
                }
            }
            if (!merged) list[count++] = entry;
        }
    }
    // Trims the block to the entries used; a zero count skips the realloc. If trimming fails, the
    // larger block stays in place and is still valid.
    if (count > 0 && count < capacity) {
        RwD3D9VideoModeEntry* shrunk = static_cast<RwD3D9VideoModeEntry*>(
            RwRealloc(list, sizeof(RwD3D9VideoModeEntry) * static_cast<size_t>(count), kModeListHint));
        if (shrunk != nullptr) s_state.modes = shrunk;
    }
    s_state.numModes = count;
    return true;
}

// A non-null list counts as built even when it holds no entries; only RwD3D9VideoModesFree makes
// the next call rebuild it.
bool EnsureModeList() { return s_state.modes != nullptr || BuildModeList(); }

RwBool Open(void* inOut) {
    // A second open would lose the first object: the engine opens once.
    RwEngineOpenParams* params = static_cast<RwEngineOpenParams*>(inOut);
    if (s_state.d3d != nullptr || params == nullptr) return FALSE;
    // displayID is read as a pointer to an HWND; a null displayID leaves the window null.
    s_state.window = params->displayID != nullptr ? *static_cast<HWND*>(params->displayID) : nullptr;
    s_state.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (s_state.d3d == nullptr) {
        RecordDeviceError();
        return FALSE;
    }
    s_state.adapter = 0;
    s_state.deviceType = D3DDEVTYPE_HAL;
    bool found = false;
    const UINT adapters = s_state.d3d->GetAdapterCount();
    // Takes the first adapter whose HAL caps query succeeds; its caps stay in s_state.caps for
    // RwD3D9GetCaps and the texture-size request.
    for (UINT a = 0; a < adapters && !found; ++a) {
        if (SUCCEEDED(s_state.d3d->GetDeviceCaps(a, D3DDEVTYPE_HAL, &s_state.caps))) {
            s_state.adapter = a;
            found = true;
        }
    }
    // Releasing and nulling d3d lets a later open try again, because the guard above checks d3d.
    if (!found) {
        s_state.d3d->Release();
        s_state.d3d = nullptr;
        RecordDeviceError();
        return FALSE;
    }
    // Only the count is taken here; the list itself waits for the first mode request.
    s_state.totalModes = CountAdapterModes(s_state.adapter);
    TakeDesktopMode();
    // Starts in the windowed desktop mode: flags 0 and entry 0.
    s_state.current.flags = 0;
    s_state.currentMode = 0;
    RwD3D9ProcessorTest();
    return TRUE;
}

// Frees the mode list before releasing the Direct3D object; s_state.device and started are not
// touched here. With nothing open, it only clears the list and returns TRUE.
RwBool Close() {
    RwD3D9VideoModesFree();
    if (s_state.d3d != nullptr) s_state.d3d->Release();
    s_state.d3d = nullptr;
    return TRUE;
}

// Builds the list if needed, then accepts only indices in [0, numModes). Flags are masked to the
// exclusive bit, and depth and raster format come from the D3D format, so A2R10G10B10 reports 32
// and 8888.
RwBool ModeInfo(void* out, RwInt32 index) {
    if (!EnsureModeList() || index < 0 || index >= s_state.numModes) return FALSE;
    const RwD3D9VideoModeEntry& entry = s_state.modes[index];
    const D3DFORMAT format = static_cast<D3DFORMAT>(entry.format);
    RwVideoMode* mode = static_cast<RwVideoMode*>(out);
    mode->width = static_cast<RwInt32>(entry.width);
    mode->height = static_cast<RwInt32>(entry.height);
    mode->depth = RwD3D9DisplayFormatDepth(format);
    mode->flags = entry.flags & rwVIDEOMODEEXCLUSIVE;
    mode->refRate = static_cast<RwInt32>(entry.refreshRate);
    mode->format = RwD3D9DisplayFormatRasterFormat(format);
    return TRUE;
}

// Refused once started is set. It only records the chosen entry in s_state.current and
// currentMode; no device call happens here.
RwBool UseMode(RwInt32 index) {
    if (s_state.started || !EnsureModeList() || index < 0 || index >= s_state.numModes) return FALSE;
    const RwD3D9VideoModeEntry& entry = s_state.modes[index];
    s_state.current.width = entry.width;
    s_state.current.height = entry.height;
    s_state.current.refreshRate = entry.refreshRate;
    s_state.current.format = entry.format;
    s_state.current.flags = entry.flags;
    s_state.current.depth = RwD3D9DisplayFormatDepth(static_cast<D3DFORMAT>(entry.format));
    s_state.currentMode = index;
    return TRUE;
}

// Needs a started device. Only an exclusive (full-screen) mode hides or restores the window; in
// windowed mode it returns TRUE without a change.
RwBool Focus(RwInt32 gained) {
    if (s_state.device == nullptr) return FALSE;
    if (s_state.current.flags & rwVIDEOMODEEXCLUSIVE) ShowWindow(s_state.window, gained ? SW_RESTORE : SW_HIDE);
    return TRUE;
}

// The name is emptied first, so a negative index or failed query still returns TRUE with an empty
// name. The copy is cut to fit, keeping one byte for the terminator.
RwBool SubSystemInfo(void* out, RwInt32 adapter) {
    RwSubSystemInfo* info = static_cast<RwSubSystemInfo*>(out);
    info->name[0] = '\0';
    D3DADAPTER_IDENTIFIER9 identifier;
    if (adapter >= 0 &&
        SUCCEEDED(s_state.d3d->GetAdapterIdentifier(static_cast<UINT>(adapter), 0, &identifier))) {
        const size_t room = sizeof(info->name) - 1;
        const size_t length = strnlen(identifier.Description, room);
        std::memcpy(info->name, identifier.Description, length);
        info->name[length] = '\0';
    }
    return TRUE;
}

// An index the adapter does not have would leave every later call on a missing adapter.
RwBool UseSubSystem(RwInt32 adapter) {
    if (adapter < 0 || static_cast<UINT>(adapter) >= s_state.d3d->GetAdapterCount()) return FALSE;
    s_state.adapter = static_cast<UINT>(adapter);
    // The desktop mode is taken again and the list rebuilt for the new adapter; FALSE here means
    // the rebuild could not allocate.
    TakeDesktopMode();
    return BuildModeList() ? TRUE : FALSE;
}

}  // namespace

// Each accessor returns a pointer into the single static state; callers share it and may write
// through it.
RwD3D9DeviceState* RwD3D9GetDeviceState(void) { return &s_state; }

RwBool RwD3D9PluginAttach(void) { return RwD3D9RasterExtensionAttach(); }

RwDevice* RwD3D9GetDeviceRecord(void) { return &s_record; }

RwD3D9Caps* RwD3D9GetCaps(void) { return &s_state.caps; }

IDirect3DDevice9* RwD3D9GetCurrentD3DDevice(void) { return s_state.device; }

// Example: X1R5G5B5 gives 16, A2R10G10B10 gives 32, and any unlisted format gives 0.
RwInt32 RwD3D9DisplayFormatDepth(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A2R10G10B10:
            return 32;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            return 16;
        default:
            return 0;
    }
}

// A8R8G8B8 and A2R10G10B10 both map to 8888; unlisted formats give 0.
RwInt32 RwD3D9DisplayFormatRasterFormat(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8: return rwRASTERFORMAT8888;
        case D3DFMT_X8R8G8B8: return rwRASTERFORMAT888;
        case D3DFMT_R5G6B5: return rwRASTERFORMAT565;
        case D3DFMT_X1R5G5B5: return rwRASTERFORMAT555;
        case D3DFMT_A1R5G5B5: return rwRASTERFORMAT1555;
        case D3DFMT_A2R10G10B10: return rwRASTERFORMAT8888;
        default: return 0;
    }
}

// Resetting the count and pointer makes EnsureModeList rebuild on the next mode request.
void RwD3D9VideoModesFree(void) {
    RwFree(s_state.modes);
    s_state.modes = nullptr;
    s_state.numModes = 0;
}

// Slot ids at or above count are skipped, so a short table gets only its low slots; e.g. with
// count 5, slots 0 to 4 get StandardNothing and any driver slot below 5 replaces it. The second
// argument is unused.
RwBool RwD3D9GetStandardFunctions(RwStandardFunc* table, void*, RwInt32 count) {
    struct Slot {
        RwInt32 slot;
        RwStandardFunc function;
    };
    const Slot slots[] = {
        {rwSTANDARDCAMERABEGINUPDATE, RwD3D9CameraBeginUpdate},
        {rwSTANDARDRASTERCREATE, RwD3D9RasterCreate},
        {rwSTANDARDRASTERDESTROY, RwD3D9RasterDestroy},
        {rwSTANDARDIMAGEGETRASTER, RwD3D9RasterToImage},
        {rwSTANDARDRASTERSETIMAGE, RwD3D9ImageToRaster},
        {rwSTANDARDTEXTURESETRASTER, RwD3D9TextureSetRaster},
        {rwSTANDARDIMAGEFINDRASTERFORMAT, RwD3D9ImageFindRasterFormat},
        {rwSTANDARDCAMERAENDUPDATE, RwD3D9CameraEndUpdate},
        {rwSTANDARDRASTERSUBRASTER, RwD3D9RasterSubRaster},
        {rwSTANDARDRASTERLOCK, RwD3D9RasterLock},
        {rwSTANDARDRASTERUNLOCK, RwD3D9RasterUnlock},
        {rwSTANDARDRASTERSHOWRASTER, RwD3D9RasterShowRaster},
        {rwSTANDARDCAMERACLEAR, RwD3D9CameraClear},
        {rwSTANDARDRASTERLOCKPALETTE, RwD3D9RasterLockPalette},
        {rwSTANDARDRASTERUNLOCKPALETTE, RwD3D9RasterUnlockPalette},
        {rwSTANDARDRASTERGETMIPLEVELS, RwD3D9RasterGetMipLevels},
        {rwSTANDARDRGBTOPIXEL, RwD3D9PixelFromColour},
        {rwSTANDARDPIXELTORGB, RwD3D9ColourFromPixel},
        {rwSTANDARDSETRASTERCONTEXT, RwD3D9SetRasterContext},
        {rwSTANDARDRASTERCLEARRECT, RwD3D9RasterClearRect},
        {rwSTANDARDRASTERCLEAR, RwD3D9RasterClear},
        {rwSTANDARDRASTERRENDER, RwD3D9RasterRender},
        {rwSTANDARDRASTERRENDERSCALED, RwD3D9RasterRenderScaled},
        {rwSTANDARDRASTERRENDERFAST, RwD3D9RasterRenderFast},
        {rwSTANDARDNATIVETEXTUREGETSIZE, RwD3D9NativeTextureGetSize},
        {rwSTANDARDNATIVETEXTUREREAD, RwD3D9NativeTextureRead},
        {rwSTANDARDNATIVETEXTUREWRITE, RwD3D9NativeTextureWrite},
    };
    for (RwInt32 slot = 0; slot < count; ++slot) table[slot] = StandardNothing;
    for (const Slot& entry : slots) {
        if (entry.slot < count) table[entry.slot] = entry.function;
    }
    return TRUE;
}

RwBool RwD3D9DeviceSystem(RwInt32 request, void* out, void* inOut, RwInt32 integer) {
    // Mode, sub-system and start requests need the Direct3D object; open, close, register and the
    // rest pass this check.
    const bool needsOpen = (request >= rwDEVICESYSTEMGETNUMMODES && request <= rwDEVICESYSTEMUSEMODE) ||
                           (request >= rwDEVICESYSTEMGETNUMSUBSYSTEMS && request <= rwDEVICESYSTEMSETSUBSYSTEM) ||
                           request == rwDEVICESYSTEMSTART;
    if (needsOpen && s_state.d3d == nullptr) return FALSE;
    switch (request) {
        case rwDEVICESYSTEMOPEN:
            return Open(inOut);
        case rwDEVICESYSTEMCLOSE:
            return Close();
        case rwDEVICESYSTEMSTART:
            return RwD3D9DeviceStart();
        case rwDEVICESYSTEMSTOP:
            return RwD3D9DeviceRelease();
        case rwDEVICESYSTEMREGISTER:
            // Register copies the whole record into out; the engine keeps that copy.
            std::memcpy(out, &s_record, sizeof(RwDevice));
            return TRUE;
        case rwDEVICESYSTEMGETNUMMODES:
            // The list is built on first use, so this count may differ from totalModes after
            // merging.
            if (!EnsureModeList()) return FALSE;
            *static_cast<RwInt32*>(out) = s_state.numModes;
            return TRUE;
        case rwDEVICESYSTEMGETMODEINFO:
            return ModeInfo(out, integer);
        case rwDEVICESYSTEMUSEMODE:
            return UseMode(integer);
        case rwDEVICESYSTEMFOCUS:
            return Focus(integer);
        case rwDEVICESYSTEMGETMODE:
            *static_cast<RwInt32*>(out) = s_state.currentMode;
            return TRUE;
        case rwDEVICESYSTEMSTANDARDS:
            return RwD3D9GetStandardFunctions(static_cast<RwStandardFunc*>(out), inOut, integer);
        // Texture memory can only be read from a started device.
        case rwDEVICESYSTEMGETTEXMEMSIZE:
            if (s_state.device == nullptr) return FALSE;
            *static_cast<RwUInt32*>(out) = s_state.device->GetAvailableTextureMem();
            return TRUE;
        case rwDEVICESYSTEMGETNUMSUBSYSTEMS:
            *static_cast<RwInt32*>(out) = static_cast<RwInt32>(s_state.d3d->GetAdapterCount());
            return TRUE;
        case rwDEVICESYSTEMGETSUBSYSTEMINFO:
            return SubSystemInfo(out, integer);
        case rwDEVICESYSTEMGETCURRENTSUBSYSTEM:
            *static_cast<RwInt32*>(out) = static_cast<RwInt32>(s_state.adapter);
            return TRUE;
        case rwDEVICESYSTEMSETSUBSYSTEM:
            return UseSubSystem(integer);
        case rwDEVICESYSTEMFINALIZESTART:
            RwD3D9ProcessorStart();  // the modules are open: their transform slots can be replaced
            return TRUE;
        // Reports the larger caps dimension, e.g. 4096 wide by 2048 high gives 4096; caps are zero
        // until an open fills them.
        case rwDEVICESYSTEMGETMAXTEXTURESIZE: {
            const DWORD side = s_state.caps.MaxTextureWidth > s_state.caps.MaxTextureHeight
                                   ? s_state.caps.MaxTextureWidth
                                   : s_state.caps.MaxTextureHeight;
            *static_cast<RwInt32*>(out) = static_cast<RwInt32>(side);
            return TRUE;
        }
        case rwDEVICESYSTEMQUERY:
            *static_cast<RwUInt16*>(out) = 2;
            return TRUE;
        default:
            return FALSE;  // 9, 18, 20, 21 and above 22: not handled
    }
}
