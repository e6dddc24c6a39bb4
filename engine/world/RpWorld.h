// The world: a bounding box split into leaf sectors by a tree of axis-aligned planes. Clumps,
// lights and cameras are added to it; atomics and local lights are tied to every sector their
// bounds overlap when their frames are synchronised, and cameras keep the sectors inside their
// frustum. The world library attaches the engine modules of every world object kind.
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/core/RwObject.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"
#include "engine/core/RwVector.h"
#include "engine/world/RpMaterial.h"

struct RpAtomic;
struct RpClump;
struct RpLight;
struct RpMeshHeader;
struct RpTriangle;
struct RwPipeline;
struct RwResEntry;
struct RwStream;
struct RwTexCoords;

constexpr RwUInt8 rpWORLD = 7;  // object type
constexpr RwUInt32 rwID_WORLD = 0x0B;
constexpr RwUInt32 rwID_WORLDPLUGIN = 0x509;      // the world library's extensions and errors
constexpr RwUInt32 rwID_RIGHTTORENDER = 0x1F;
constexpr RwUInt32 rwID_NATIVEDATAPLUGIN = 0x510;
constexpr RwUInt32 rwID_WORLDMODULE = 0x507;
constexpr RwUInt32 rwID_WORLDSECTORMODULE = 0x50A;

// Error codes recorded with the world library's id.
constexpr RwUInt32 E_RP_WORLDOBJECTNOTINWORLD = 4;
constexpr RwUInt32 E_RP_WORLDOBJECTINWORLD = 5;

enum RpWorldRenderOrder : RwInt32 {
    rpWORLDRENDERNARENDERORDER = 0,
    rpWORLDRENDERFRONT2BACK = 1,
    rpWORLDRENDERBACK2FRONT = 2,
};

struct RpWorldSector;
typedef RpWorldSector* (*RpWorldSectorCallBackRender)(RpWorldSector* sector);
typedef RpWorldSector* (*RpWorldSectorCallBack)(RpWorldSector* sector, void* data);

// A node of the sector tree: a plane, or a sector when type is negative.
struct RpSector {
    RwInt32 type;
};

struct RpPlaneSector {
    RwInt32 type;  // byte offset of the axis in a vector: 0 x, 4 y, 8 z
    RwReal value;
    RpSector* leftSubTree;
    RpSector* rightSubTree;
    RwReal leftValue;   // the left side holds coordinates up to it
    RwReal rightValue;  // the right side holds coordinates from it
};

// The coordinate of v on a plane sector's axis.
inline RwReal RpPlaneSectorAxis(const RwV3d& v, RwInt32 type) {
    switch (type) {
        case 0: return v.x;
        case 4: return v.y;
        default: return v.z;
    }
}

struct RpPolygon {
    RwUInt16 vertIndex[3];
    RwUInt16 matIndex;
};

struct RpWorldSector {
    RwInt32 type;  // -1
    RpPolygon* polygons;
    RwV3d* vertices;
    RwV3d* normals;
    RwTexCoords* texCoords[8];
    RwRGBA* preLitLum;
    RwResEntry* repEntry;
    RwLLLink collAtomicsInWorldSector;  // atomic ties
    RwLLLink lightsInWorldSector;       // light ties
    RwBBox boundingBox;
    RwBBox tightBoundingBox;
    RpMeshHeader* mesh;
    RwPipeline* pipeline;
    RwUInt16 matListWindowBase;
    RwUInt16 numVertices;
    RwUInt16 numPolygons;
    // the plug-in blocks follow
};

struct RpWorld {
    RwObject object;  // type 7; private flags bit 0: sectors live in the world's own block
    RwUInt32 flags;
    RpWorldRenderOrder renderOrder;
    RpMaterialList matList;
    RpSector* rootSector;
    RwInt32 numTexCoordSets;
    RwInt32 numClumpsInWorld;
    RwLLLink* currentClumpLink;  // the clump cursor of walks that may remove clumps
    RwLLLink clumpList;
    RwLLLink lightList;        // local lights
    RwLLLink directionalLightList;  // global lights
    RwV3d worldOrigin;
    RwBBox boundingBox;
    RpWorldSectorCallBackRender renderCallBack;
    RwPipeline* pipeline;
    // the plug-in blocks follow
};

// A tie of an atomic (or light) to a sector, linked in the sector's list and the object's.
struct RpTie {
    RwLLLink lWorldSector;
    RpAtomic* apAtom;
    RwLLLink lAtomic;
    RpWorldSector* worldSector;
};
struct RpLightTie {
    RwLLLink lWorldSector;
    RpLight* light;
    RwLLLink lLight;
    RpWorldSector* sect;
};

// The world blocks of cameras, atomics, clumps and lights.
struct RpWorldCameraExt {
    RpWorldSector** frustumSectors;
    RwInt32 space;
    RwInt32 position;
    RpWorld* world;
    RwCameraBeginUpdateFunc oldBeginUpdate;
    RwCameraEndUpdateFunc oldEndUpdate;
    RwObjectHasFrameSyncFunction oldSync;
};
struct RpWorldAtomicExt {
    RpWorld* world;
    RwObjectHasFrameSyncFunction oldSync;
};
struct RpWorldClumpExt {
    RpWorld* world;
    RwUInt32 visibilityStamp;
};
struct RpWorldLightExt {
    RpWorld* world;
    RwObjectHasFrameSyncFunction oldSync;
};

RpWorldCameraExt* RpWorldCameraGetExt(const RwCamera* camera);
RpWorldAtomicExt* RpWorldAtomicGetExt(const RpAtomic* atomic);
RpWorldClumpExt* RpWorldClumpGetExt(const RpClump* clump);
RpWorldLightExt* RpWorldLightGetExt(const RpLight* light);

inline RpTie* RpTieFromSectorLink(RwLLLink* link) {
    return reinterpret_cast<RpTie*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RpTie, lWorldSector));
}
inline RpTie* RpTieFromAtomicLink(RwLLLink* link) {
    return reinterpret_cast<RpTie*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RpTie, lAtomic));
}
inline RpLightTie* RpLightTieFromSectorLink(RwLLLink* link) {
    return reinterpret_cast<RpLightTie*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RpLightTie, lWorldSector));
}
inline RpLightTie* RpLightTieFromLightLink(RwLLLink* link) {
    return reinterpret_cast<RpLightTie*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RpLightTie, lLight));
}

extern RwPluginRegistry worldTKList;
extern RwPluginRegistry sectorTKList;

// At engine initialisation, before the engine is opened.
RwBool RpWorldPluginAttach(void);

RpWorld* RpWorldCreate(RwBBox* boundingBox);  // box: sup, then inf
RwBool RpWorldDestroy(RpWorld* world);
// A clump already in a world is refused (null, error 5).
RpWorld* RpWorldAddClump(RpWorld* world, RpClump* clump);
RpWorld* RpWorldRemoveClump(RpWorld* world, RpClump* clump);  // null, error 4: in no world
RpWorld* RpWorldAddLight(RpWorld* world, RpLight* light);
RpWorld* RpWorldRemoveLight(RpWorld* world, RpLight* light);
RpWorld* RpWorldAddCamera(RpWorld* world, RwCamera* camera);
RpWorld* RpWorldRemoveCamera(RpWorld* world, RwCamera* camera);
RpWorld* RpClumpGetWorld(const RpClump* clump);
RpWorld* RpAtomicGetWorld(const RpAtomic* atomic);
RpWorld* RpLightGetWorld(const RpLight* light);
RpWorld* RwCameraGetWorld(const RwCamera* camera);
RpWorld* RpWorldSectorGetWorld(const RpWorldSector* sector);
inline RwInt32 RpWorldGetNumClumps(const RpWorld* world) { return world->numClumpsInWorld; }
// Builds the mesh header of every sector that has none.
RpWorld* RpWorldSectorsBuildMeshes(RpWorld* world);

RwInt32 RpWorldRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpWorldRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB, RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpWorldSectorRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                    RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpWorldSectorRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                          RwPluginDataChunkWriteCallBack writeCB,
                                          RwPluginDataChunkGetSizeCallBack getSizeCB);

// The library's helpers for the readers of its objects.
void RpWorldErrorSet(RwUInt32 code);  // {0x509, code}
// Finds the struct chunk and reads its body into out: size bytes, zero-filled when the body is
// shorter. A longer body or a short read records 0x8000001A and fails.
RwBool RpWorldStructRead(RwStream* stream, void* out, RwUInt32 size);
// Reads an object's extension chunks; when they held a right-to-render sub-chunk (0x1F), the
// plug-in it names gets its rights callback with the extra word.
RwBool RpWorldReadExtensions(const RwPluginRegistry* reg, RwStream* stream, void* object);
// Frees every tie of an atomic or light.
void RpWorldAtomicFreeTies(RpAtomic* atomic);
void RpWorldLightFreeTies(RpLight* light);
// Ties an atomic or local light to the sectors its box overlaps (after freeing its old ties).
RwBool RpWorldTieAtomic(RpWorld* world, RpAtomic* atomic);
RwBool RpWorldTieLight(RpWorld* world, RpLight* light);

// The world library's engine block: the tie free lists and the clump visibility counter.
RwUInt32 RpWorldNextClumpVisibilityStamp(void);
RwUInt32 RpWorldGetClumpVisibilityCounter(void);
