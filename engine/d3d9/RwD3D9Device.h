// The driver's device system: the device record the engine copies at open, the system handler
// that answers the engine's numbered requests, the choice of adapter, the merged list of video
// modes and the driver's copy of the adapter's capabilities. Starting and stopping the device
// itself (requests 2 and 3) live in RwD3D9DeviceReset.
#pragma once

#include <d3d9.h>

#include "engine/core/RwEngine.h"
#include "engine/core/RwTypes.h"

// The driver's copy of the capability record, read by the engine's plug-ins and the game.
typedef D3DCAPS9 RwD3D9Caps;

// One entry of the video-mode list; flags bit 0: full screen (clear: the windowed desktop mode).
struct RwD3D9VideoModeEntry {
    RwUInt32 width;
    RwUInt32 height;
    RwUInt32 refreshRate;
    RwUInt32 format;  // D3DFORMAT
    RwUInt32 flags;
};

// The mode the device starts in.
struct RwD3D9VideoMode {
    RwUInt32 width;
    RwUInt32 height;
    RwUInt32 refreshRate;
    RwUInt32 format;  // D3DFORMAT
    RwInt32 depth;    // bits per pixel of the format
    RwUInt32 flags;   // bit 0: full screen
};

// The driver's state, one instance for the program; the device files share it.
struct RwD3D9DeviceState {
    IDirect3D9* d3d;          // null while closed
    IDirect3DDevice9* device; // null while not started
    HWND window;              // given at open
    UINT adapter;             // the current sub-system
    D3DDEVTYPE deviceType;    // always the hardware device
    RwBool started;
    D3DCAPS9 caps;
    RwInt32 totalModes;       // adapter modes over the display formats, counted at open and at request 16
    RwD3D9VideoModeEntry* modes;
    RwInt32 numModes;
    RwInt32 currentMode;
    RwD3D9VideoMode current;
};
RwD3D9DeviceState* RwD3D9GetDeviceState(void);

// The driver's step in engine initialisation: the raster extension is registered.
RwBool RwD3D9PluginAttach(void);
RwDevice* RwD3D9GetDeviceRecord(void);
RwBool RwD3D9DeviceSystem(RwInt32 request, void* out, void* inOut, RwInt32 integer);
// Request 11: every slot below count first answers 0, then the driver's own slots are filled.
RwBool RwD3D9GetStandardFunctions(RwStandardFunc* table, void* ignored, RwInt32 count);
RwD3D9Caps* RwD3D9GetCaps(void);
IDirect3DDevice9* RwD3D9GetCurrentD3DDevice(void);

// Bits per pixel of a display format (32, 16 or 0) and the engine raster format it maps to.
RwInt32 RwD3D9DisplayFormatDepth(D3DFORMAT format);
RwInt32 RwD3D9DisplayFormatRasterFormat(D3DFORMAT format);

// Frees the video-mode list (count 0); stop and close call it.
void RwD3D9VideoModesFree(void);
