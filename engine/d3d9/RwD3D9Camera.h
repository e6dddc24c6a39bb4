// A frame on the device: camera clear, begin update (view, projection, viewport, fog, the scene),
// end update, and show raster (end of scene and present), the standard functions of slots 21, 1,
// 10 and 20; and the frustum tests with which pipelines switch clipping off.
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"

struct RwCamera;
struct RwSphere;
struct RwBBox;

// Non-zero when the camera may draw: the window has an area and the scene is begun.
RwBool RwD3D9CameraBeginUpdate(void* unused, void* camera, RwInt32 unusedInt);
// Forgets the current camera; 1.
RwBool RwD3D9CameraEndUpdate(void* unused, void* camera, RwInt32 unusedInt);
// colour: red, green, blue, alpha bytes; flags: 1 colour, 2 z, 4 stencil. 0 when the window has
// no area or is minimised.
RwBool RwD3D9CameraClear(void* camera, void* colour, RwInt32 flags);
// flags bit 0: wait for the vertical retrace. 1 when the present (or the reset after a lost
// device) succeeded.
RwBool RwD3D9RasterShowRaster(void* raster, void* unused, RwInt32 flags);

// The camera between begin and end update, or null.
RwCamera* RwD3D9GetCurrentCamera(void);
// The matrices the last begin update sent, row-major as the device takes them.
const D3DMATRIX* RwD3D9GetViewMatrix(void);
const D3DMATRIX* RwD3D9GetProjectionMatrix(void);

// 1 when the whole sphere or box lies inside the six planes of the camera's frustum.
RwBool RwD3D9CameraSphereInsideFrustum(const RwCamera* camera, const RwSphere* sphere);
RwBool RwD3D9CameraBBoxInsideFrustum(const RwCamera* camera, const RwBBox* box);
