// Immediate-mode 2D on the device: lists of screen-space vertices (28 bytes: x, y, z, rhw,
// colour, u, v) drawn straight into the current render target, through the four draw functions
// of the device record. Vertices go to the shared dynamic ring, or, on a device without hardware
// transform and lighting but with texture memory to spare, to a buffer of the module's own;
// indices to a dynamic index buffer. Both buffers live in the default pool: closed before every
// Reset and opened again after it.
#pragma once

#include "engine/core/RwTypes.h"

enum : RwInt32 {
    rwD3D9IM2DVERTEXSIZE = 28,
    rwD3D9IM2DOWNBUFFERVERTICES = 0x40000 / rwD3D9IM2DVERTEXSIZE,  // 9362
    rwD3D9IM2DINDICES = 10000,
};

// 0 only when the index buffer cannot be made.
RwBool RwD3D9Im2DOpen(void);
void RwD3D9Im2DClose(void);

// 1 when the device took the draw. A vertex index outside the list draws nothing and gives 0.
RwBool RwD3D9Im2DRenderLine(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2);
RwBool RwD3D9Im2DRenderTriangle(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2, RwInt32 vert3);
RwBool RwD3D9Im2DRenderPrimitive(RwInt32 primType, void* vertices, RwInt32 numVertices);
RwBool RwD3D9Im2DRenderIndexedPrimitive(RwInt32 primType, void* vertices, RwInt32 numVertices, RwUInt16* indices,
                                        RwInt32 numIndices);

// The engine's primitive types 1-5 as the device's, and the primitives n vertices or indices make
// (0 for any other type).
RwUInt32 RwD3D9PrimitiveType(RwInt32 primType);
RwUInt32 RwD3D9PrimitiveCount(RwInt32 primType, RwInt32 count);

// Stage 0 for untransformed colours: modulated with the texture when a raster is bound to stage 0,
// the vertex colour alone otherwise. Shared with immediate-mode 3D.
void RwD3D9ImmediateStageSetup(void);

// Whether the module's own vertex buffer exists (for tests).
RwBool RwD3D9Im2DHasOwnBuffer(void);
