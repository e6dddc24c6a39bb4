// Creating and releasing the Direct3D 9 device: the one set of presentation parameters the
// driver keeps, the back-buffer and depth-stencil formats, the vertex-processing mode, and the
// start and stop requests of the device system.
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"

struct RwD3D9VideoMode;

// The parameters of CreateDevice and of every Reset.
D3DPRESENT_PARAMETERS* RwD3D9GetPresentParameters(void);

// Fills the presentation parameters for a mode: windowed or full screen, the back-buffer format
// (A8R8G8B8 in place of an X8R8G8B8 display when the adapter takes it) and the first depth format
// of the back buffer's bit family that the adapter accepts.
void RwD3D9ChooseDepthStencilFormat(const RwD3D9VideoMode* mode, RwUInt32 flags, D3DFORMAT desktopFormat);

// The chosen depth-stencil format carries stencil bits; the back buffer's bit family (32 or 16).
RwBool RwD3D9DeviceHasStencil(void);
RwInt32 RwD3D9DeviceZBufferDepth(void);

// The device's own back-buffer and depth-stencil surfaces, held without a reference.
IDirect3DSurface9* RwD3D9GetBackBufferSurface(void);
IDirect3DSurface9* RwD3D9GetDepthStencilSurface(void);

// Request 2: creates the device on the window given at open. Request 3: releases it.
RwBool RwD3D9DeviceStart(void);
RwBool RwD3D9DeviceRelease(void);

// The release half of a reset: caches forgotten, everything unbound, the device's own surfaces
// bound again, and the default-pool objects of the layers given back. Returns 1.
RwBool RwD3D9DeviceReleaseVideoMemory(void);
// After a successful Reset: the surfaces kept again and the layers' objects rebuilt, each step
// only after the one before succeeded; the restore callback runs whatever the outcome.
RwBool RwD3D9DeviceRestore(void);
// The lost-device test: a device waiting for its Reset is released, reset and restored; then
// the scene is begun when none is. Returns the scene-begun flag.
RwBool RwD3D9DeviceReset(void);
// The Reset with the kept parameters: an invalid call in windowed mode retries once with the
// desktop format.
HRESULT RwD3D9DeviceResetWithParameters(void);

typedef void (*RwD3D9DeviceRestoreCallBack)(void);
void RwD3D9SetDeviceRestoreCallback(RwD3D9DeviceRestoreCallBack callback);
RwD3D9DeviceRestoreCallBack RwD3D9GetDeviceRestoreCallback(void);

// Set by the first begin update of a frame, cleared by show raster and by a failed device test.
RwBool RwD3D9SceneBegun(void);
void RwD3D9SetSceneBegun(RwBool begun);

// The device window's client area differs from the current mode: reset to the client's size, or,
// when the device cannot take it, back to the mode's size with the window fitted to it again.
// 0 when the frame cannot go on.
RwBool RwD3D9DeviceResizeReset(RwUInt32 clientWidth, RwUInt32 clientHeight);

struct RwCamera;
// Gives the camera a frame-buffer raster that presents into another window, and a z raster of its
// size; only a windowed device and a window other than its own. The chain is made first: when it
// is refused the camera keeps the rasters it had. 1 on success.
RwBool RwD3D9SwapChainCreate(RwCamera* camera, HWND window);
