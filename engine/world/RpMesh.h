// Mesh headers: the triangles of a geometry or world sector grouped into one index run per
// material, opaque materials first, as triangle lists or strips. Built from a mesh builder or
// read from the mesh chunk (0x50E) that models may carry.
#pragma once

#include "engine/core/RwTypes.h"

struct RpMaterial;
struct RpMaterialList;
struct RwStream;

constexpr RwUInt32 rwID_MESHMODULE = 0x502;
constexpr RwUInt32 rwID_BINMESHPLUGIN = 0x50E;

enum RpMeshHeaderFlags : RwUInt32 {
    rpMESHHEADERTRILIST = 0,
    rpMESHHEADERTRISTRIP = 1,
    rpMESHHEADERTRIFAN = 2,
    rpMESHHEADERLINELIST = 4,
    rpMESHHEADERPOLYLINE = 8,
    rpMESHHEADERPOINTLIST = 16,
};

struct RpMesh {
    RwUInt16* indices;
    RwUInt32 numIndices;
    RpMaterial* material;
};

// The meshes follow the header, then their indices, all in one allocation.
struct RpMeshHeader {
    RwUInt32 flags;
    RwUInt16 numMeshes;
    RwUInt16 serialNum;
    RwUInt32 totalIndicesInMesh;
    RwUInt32 firstMeshOffset;
};

inline RpMesh* RpMeshHeaderGetMeshes(RpMeshHeader* header) { return reinterpret_cast<RpMesh*>(header + 1); }

struct RpBuildMeshTriangle {
    RwUInt16 vertIndex[3];
    RpMaterial* material;
    RwUInt16 matIndex;
    RwUInt16 textureIndex;
    RwUInt16 rasterIndex;
    RwUInt16 pipelineIndex;
};

struct RpMeshBuilder {
    RwUInt32 capacity;
    RwUInt32 count;
    RpBuildMeshTriangle* triangles;
};

RpMeshBuilder* RpMeshBuilderCreate(RwUInt32 numTriangles);
RpMeshBuilder* RpMeshBuilderAddTriangle(RpMeshBuilder* builder, RpMaterial* material, RwUInt16 v0, RwUInt16 v1,
                                        RwUInt16 v2, RwUInt16 matIndex, RwUInt16 textureIndex,
                                        RwUInt16 rasterIndex, RwUInt16 pipelineIndex);
RwBool RpMeshBuilderDestroy(RpMeshBuilder* builder);

// Frees the builder on success only. No triangles give the shared empty header.
RpMeshHeader* RpMeshHeaderBuild(RpMeshBuilder* builder, RwBool strips);
RwBool RpMeshHeaderDestroy(RpMeshHeader* header);  // the shared empty header is never freed
RpMeshHeader* RpMeshGetEmptyHeader(void);

typedef RpMesh* (*RpMeshCallBack)(RpMesh* mesh, RpMeshHeader* header, void* data);
RpMeshHeader* RpMeshHeaderForAllMeshes(RpMeshHeader* header, RpMeshCallBack callback, void* data);

// How strips are built: replaceable; null restores the default, RpMeshHeaderBuildStrips.
typedef RpMeshHeader* (*RpMeshStripMethod)(RpMeshBuilder* builder, void* data);
void RpMeshSetTriStripMethod(RpMeshStripMethod method, void* data);
// One strip per material group (flags 1), grown greedily from the triangle with the fewest free
// neighbours and joined with degenerate triangles that keep every triangle's winding. A
// triangle with a repeated index is nobody's neighbour. The builder is left to the caller.
RpMeshHeader* RpMeshHeaderBuildStrips(RpMeshBuilder* builder, void* data);

// The mesh chunk of an object (a geometry or world; native ones store no indices). Reading
// checks the counts against the chunk's length before allocating, every index against
// numVertices (the vertex count of the geometry or sector) and every material index against the list; a failed read frees what it made.
RpMeshHeader* RpMeshStreamRead(RwStream* stream, RwInt32 binaryLength, const void* object,
                               const RpMaterialList* matList, RwInt32 numVertices);
const RpMeshHeader* RpMeshStreamWrite(const RpMeshHeader* header, const void* object, RwStream* stream,
                                      const RpMaterialList* matList);
RwInt32 RpMeshStreamGetSize(const RpMeshHeader* header, const void* object);

// The primitive type (1 line list .. 6 point list) of a header's flags, and back.
RwInt32 RpMeshHeaderGetPrimType(const RpMeshHeader* header);
RwUInt32 RpMeshPrimTypeToFlags(RwInt32 primType);

// Engine module 0x502.
enum : RwInt32 { rpMESHMODULEGLOBALSSIZE = 48 };
void* RpMeshModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RpMeshModuleClose(void* instance, RwInt32 offset, RwInt32 size);
