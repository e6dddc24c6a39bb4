// Geometry: the shared, counted shape of atomics. Vertex attributes (pre-lit colours, up to
// eight texture-coordinate sets), triangles with material indices, a material list, morph
// targets with positions, normals and a bounding sphere each, and the mesh header built from
// the triangles (or read with them).
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/core/RwObject.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"
#include "engine/core/RwVector.h"
#include "engine/world/RpMaterial.h"

struct RpMeshHeader;
struct RwResEntry;
struct RwStream;

constexpr RwUInt8 rpGEOMETRY = 8;  // object type
constexpr RwUInt32 rwID_GEOMETRY = 0x0F;
constexpr RwUInt32 rwID_GEOMETRYLIST = 0x1A;
constexpr RwUInt32 rwID_GEOMETRYMODULE = 0x503;  // its hooks are the driver's atomic node module

enum RpGeometryFlag : RwUInt32 {
    rpGEOMETRYTRISTRIP = 0x01,
    rpGEOMETRYPOSITIONS = 0x02,
    rpGEOMETRYTEXTURED = 0x04,
    rpGEOMETRYPRELIT = 0x08,
    rpGEOMETRYNORMALS = 0x10,
    rpGEOMETRYLIGHT = 0x20,
    rpGEOMETRYMODULATEMATERIALCOLOR = 0x40,
    rpGEOMETRYTEXTURED2 = 0x80,
    rpGEOMETRYNATIVE = 0x01000000,
};

enum RpGeometryLockMode : RwUInt16 {
    rpGEOMETRYLOCKPOLYGONS = 0x01,
    rpGEOMETRYLOCKALL = 0xFFF,
};

constexpr RwInt32 rwMAXTEXTURECOORDS = 8;
constexpr RwInt32 rpGEOMETRYMAXVERTICES = 65535;
constexpr RwUInt32 E_RP_GEOMETRYTOOMANYVERTICES = 6;  // recorded with the world library's id

struct RpTriangle {
    RwUInt16 vertIndex[3];
    RwUInt16 matIndex;  // 0xFFFF: none
};

struct RwTexCoords {
    RwReal u;
    RwReal v;
};

struct RpGeometry;

struct RpMorphTarget {
    RpGeometry* parentGeom;
    RwSphere boundingSphere;
    RwV3d* verts;
    RwV3d* normals;  // null without normals
};

struct RpGeometry {
    RwObject object;  // type 8
    RwUInt32 flags;
    RwUInt16 lockedSinceLastInst;
    RwInt16 refCount;
    RwInt32 numTriangles;
    RwInt32 numVertices;
    RwInt32 numMorphTargets;
    RwInt32 numTexCoordSets;
    RpMaterialList matList;
    RpTriangle* triangles;
    RwRGBA* preLitLum;
    RwTexCoords* texCoords[rwMAXTEXTURECOORDS];
    RpMeshHeader* mesh;
    RwResEntry* repEntry;
    RpMorphTarget* morphTarget;
    // the plug-in blocks follow
};

extern RwPluginRegistry geometryTKList;

RpGeometry* RpGeometryCreate(RwInt32 numVerts, RwInt32 numTriangles, RwUInt32 format);
RpGeometry* RpGeometryCreateEmpty(RwReal radius);
RwInt32 RpGeometryAddMorphTargets(RpGeometry* geometry, RwInt32 count);  // first new index or -1
inline RpGeometry* RpGeometryAddRef(RpGeometry* geometry) {
    ++geometry->refCount;
    return geometry;
}
RwBool RpGeometryDestroy(RpGeometry* geometry);  // drops one reference; the last frees
RpGeometry* RpGeometryLock(RpGeometry* geometry, RwUInt16 lockMode);
// Builds the mesh header when there is none; null when the build fails (a triangle naming no
// material of a non-empty list, for one).
RpGeometry* RpGeometryUnlock(RpGeometry* geometry);
RpGeometry* RpGeometryTriangleSetVertexIndices(RpGeometry* geometry, RpTriangle* triangle, RwUInt16 v0,
                                               RwUInt16 v1, RwUInt16 v2);
RpGeometry* RpGeometryTriangleSetMaterial(RpGeometry* geometry, RpTriangle* triangle, RpMaterial* material);
inline RpMorphTarget* RpGeometryGetMorphTarget(const RpGeometry* geometry, RwInt32 index) {
    return &geometry->morphTarget[index];
}
RpMorphTarget* RpMorphTargetCalcBoundingSphere(RpMorphTarget* morphTarget, RwSphere* sphere);

// The geometry chunk (0x0F), positioned after its header. Every count is checked against the
// bytes of the struct before anything is made; indices must name vertices; a native geometry
// carries no vertex or triangle data; a failed read frees all it made.
RpGeometry* RpGeometryStreamRead(RwStream* stream);

RwInt32 RpGeometryRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                 RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpGeometryRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                       RwPluginDataChunkWriteCallBack writeCB,
                                       RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpGeometryGetPluginOffset(RwUInt32 pluginID);

// The mesh chunk (0x50E) callbacks of geometries, registered by the world library.
RwStream* RpGeometryMeshRead(RwStream* stream, RwInt32 length, void* object, RwInt32 offset, RwInt32 size);
RwStream* RpGeometryMeshWrite(RwStream* stream, RwInt32 length, const void* object, RwInt32 offset, RwInt32 size);
RwInt32 RpGeometryMeshSize(const void* object, RwInt32 offset, RwInt32 size);
