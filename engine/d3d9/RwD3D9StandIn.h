// Stand-in for the Direct3D 9 driver until the real one exists: the device record, the
// system handler with one windowed 1024 x 768 x 32 video mode, a standard-function table
// whose unbuilt slots fail, the raster extension and a capability record. The names are the
// driver's; this file pair is replaced as a whole.
#pragma once

#include "engine/core/RwEngine.h"
#include "engine/core/RwTypes.h"

#ifndef D3DDTCAPS_DEC3N
#define D3DDTCAPS_DEC3N 0x00000080u
#endif

// The fields of the device capability record the engine and game read, named as the
// Direct3D 9 structure names them; it becomes that structure when the device layer exists.
struct RwD3D9CapsStandIn {
    RwUInt32 DeclTypes;
    RwUInt32 MaxVertexShaderConst;
    RwReal MaxPointSize;
    RwUInt32 PrimitiveMiscCaps;
};
typedef RwD3D9CapsStandIn RwD3D9Caps;

enum : RwUInt32 { rwD3D9RASTEREXTENSIONSIZE = 36 };
enum : RwInt32 { rwD3D9RENDERSTATECOUNT = 256 };

RwDevice* RwD3D9GetDeviceRecord(void);
RwBool RwD3D9DeviceSystem(RwInt32 request, void* out, void* inOut, RwInt32 integer);
RwBool RwD3D9GetStandardFunctions(RwStandardFunc* table, RwInt32 count);
RwBool RwD3D9RasterExtensionAttach(void);
RwD3D9Caps* RwD3D9GetCaps(void);

RwBool RwD3D9EngineRenderStateSet(RwInt32 state, void* value);
RwBool RwD3D9EngineRenderStateGet(RwInt32 state, void* value);
RwBool RwD3D9Im2DRenderLine(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2);
RwBool RwD3D9Im2DRenderTriangle(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2, RwInt32 vert3);
RwBool RwD3D9Im2DRenderPrimitive(RwInt32 primType, void* vertices, RwInt32 numVertices);
RwBool RwD3D9Im2DRenderIndexedPrimitive(RwInt32 primType, void* vertices, RwInt32 numVertices, RwUInt16* indices,
                                        RwInt32 numIndices);
