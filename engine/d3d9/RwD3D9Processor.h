// The driver's processor feature tests and its SSE transform sets. The features are read once
// when the device system opens; after the engine has started the fastest transform set and
// the floating-point modes are installed, and the modes are undone when the device stops.
#pragma once

#include "engine/core/RwTypes.h"

struct RwMatrix;
struct RwV3d;

RwBool RwD3D9CpuHasMMX(void);
RwBool RwD3D9CpuHasSSE(void);
RwBool RwD3D9CpuHasSSE2(void);
RwBool RwD3D9CpuHas3DNow(void);

// Device open: reads the four features (tests can change what the platform reports first).
void RwD3D9ProcessorTest(void);
// After the engine has started: x87 single precision (the word saved), flush-to-zero with SSE,
// the x87 matrix product, and the transforms: the second SSE set with SSE2 and no 3DNow!, the
// first with SSE otherwise, else the x87 set.
void RwD3D9ProcessorStart(void);
// Device stop: the saved x87 word back, flush-to-zero off.
void RwD3D9ProcessorStop(void);

// Both sets give the plain transforms' bits. Four items at a time are read whole (48 bytes),
// then written, so out may equal in; otherwise the arrays must not overlap. The matrix need
// not be 16-byte aligned and its flag word never enters a result. The first set writes x and y
// of a single item with one 64-bit store, the second writes each component on its own.
RwV3d* RwD3D9SSETransformPoint(RwV3d* out, const RwV3d* point, const RwMatrix* matrix);
RwV3d* RwD3D9SSETransformPoints(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix);
RwV3d* RwD3D9SSETransformVector(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix);
RwV3d* RwD3D9SSETransformVectors(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix);

RwV3d* RwD3D9SSE2TransformPoint(RwV3d* out, const RwV3d* point, const RwMatrix* matrix);
RwV3d* RwD3D9SSE2TransformPoints(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix);
RwV3d* RwD3D9SSE2TransformVector(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix);
RwV3d* RwD3D9SSE2TransformVectors(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix);
