// Immediate-mode 2D: screen-space vertices drawn through the driver's functions in the device
// record (the logo overlay and the character set's batches use them).
#pragma once

#include "engine/core/RwIm3D.h"  // the primitive types
#include "engine/core/RwTypes.h"

// A screen-space vertex: pixel position, depth, the reciprocal of the camera's near clip
// distance, colour 0xAARRGGBB and texture coordinates.
struct RwIm2DVertex {
    RwReal x;
    RwReal y;
    RwReal z;
    RwReal recipZ;
    RwUInt32 emissiveColor;
    RwReal u;
    RwReal v;
};

// Through the open device record; 0 when the driver refuses.
RwBool RwIm2DRenderPrimitive(RwInt32 primType, RwIm2DVertex* vertices, RwInt32 numVertices);
RwBool RwRenderStateSet(RwInt32 state, void* value);
RwBool RwRenderStateGet(RwInt32 state, void* value);
