// Immediate-mode 3D: draws caller-held vertex arrays without building geometry. A batch is
// opened with a vertex array and a matrix (transform), drawn from with indexed primitives any
// number of times, and closed (end). Opening runs the transform pipeline and each draw the
// render pipeline of its primitive type; the default pipelines hold one driver node each.
#pragma once

#include "engine/core/RwTypes.h"

struct RwMatrix;
struct RwPipeline;

// Errors of the immediate mode (recorded with the core's plug-in id).
constexpr RwUInt32 E_RW_IM3DNOTACTIVE = 35;        // a draw without an open batch
constexpr RwUInt32 E_RW_IM3DINVALIDPRIMTYPE = 37;
constexpr RwUInt32 E_RW_IM3DTOOMANYVERTICES = 50;

constexpr RwInt32 rwPRIMTYPELINELIST = 1;
constexpr RwInt32 rwPRIMTYPEPOLYLINE = 2;
constexpr RwInt32 rwPRIMTYPETRILIST = 3;
constexpr RwInt32 rwPRIMTYPETRISTRIP = 4;
constexpr RwInt32 rwPRIMTYPETRIFAN = 5;
constexpr RwInt32 rwPRIMTYPEPOINTLIST = 6;  // pipeline slots only: no default pipeline
constexpr RwInt32 rwIM3DNUMPRIMTYPES = 6;

// The batch keeps its vertex count in 16 bits.
constexpr RwInt32 rwIM3DMAXVERTICES = 65535;

// Batch flags as the driver reads them; the batch always carries XYZ and RGBA.
constexpr RwUInt32 rwIM3D_VERTEXUV = 0x01;     // texture coordinates are used
constexpr RwUInt32 rwIM3D_ALLOPAQUE = 0x02;    // vertex alpha off
constexpr RwUInt32 rwIM3D_NOCLIPPING = 0x04;
constexpr RwUInt32 rwIM3D_VERTEXXYZ = 0x08;
constexpr RwUInt32 rwIM3D_VERTEXRGBA = 0x10;

struct RwIm3DVertex {
    RwReal x, y, z;
    RwReal nx, ny, nz;
    RwUInt32 colour;  // A << 24 | R << 16 | G << 8 | B
    RwReal u, v;
};
static_assert(sizeof(RwIm3DVertex) == 36, "immediate-mode vertices are 36 bytes");

// The open batch: what the transform pipeline runs on.
struct RwIm3DTransformPacket {
    RwUInt16 numVertices;
    void* vertices;  // null while no batch is open
    RwUInt32 stride;
    RwUInt32 flags;
    RwMatrix* matrix;
};

// One draw: what a render pipeline runs on.
struct RwIm3DRenderPacket {
    RwPipeline* pipeline;
    RwInt32 primType;
    RwUInt16* indices;
    RwInt32 numIndices;
};

constexpr RwInt32 rwIM3DMODULEGLOBALSSIZE = static_cast<RwInt32>(
    (2 * (rwIM3DNUMPRIMTYPES + 1) + 1) * sizeof(void*) + sizeof(RwIm3DTransformPacket) + sizeof(RwIm3DRenderPacket));

void* RwIm3DModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwIm3DModuleClose(void* instance, RwInt32 offset, RwInt32 size);

// Opens a batch of at most rwIM3DMAXVERTICES vertices; returns the vertices, null on failure.
void* RwIm3DTransform(void* vertices, RwInt32 numVertices, RwMatrix* matrix, RwUInt32 flags);
// Draws from the open batch with 16-bit indices below its vertex count.
RwBool RwIm3DRenderIndexedPrimitive(RwInt32 primType, RwUInt16* indices, RwInt32 numIndices);
// Closes the batch; 0 when none is open.
RwBool RwIm3DEnd(void);

// Set (null: the default) and return the current transform pipeline.
RwPipeline* RwIm3DTransformPipelineAccess(RwPipeline* pipeline);
// Set (null: the type's default) and return the current render pipeline of a primitive type.
RwPipeline* RwIm3DRenderPipelineAccess(RwPipeline* pipeline, RwInt32 primType);
