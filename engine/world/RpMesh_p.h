// What the mesh module shares with its strip builder, engine only.
#pragma once

#include "engine/core/RwFreeList.h"
#include "engine/world/RpMesh.h"

// The builders' sort: opaque before transparent, then raster, pipeline, texture and material
// index; one material's triangles compare equal.
bool RpMeshTriangleBefore(const RpBuildMeshTriangle* a, const RpBuildMeshTriangle* b);
// The next serial number of the engine's mesh module.
RwUInt16 RpMeshNextSerial(void);
// The strip-node free list slot in the mesh module's block, set while a strip build runs.
RwFreeList** RpMeshStripNodeList(void);

struct RpMeshStripOptions {
    RwBool trials;           // three trial passes choose each strip's start rotation
    RwBool preserveWinding;  // joins keep every triangle's winding
    RwBool linearEdgeSearch; // the plain newest-first search for a shared edge (the reference)
};
// The strip build: flags 1, one strip per material group. The builder is left to the caller.
RpMeshHeader* RpMeshStripBuild(RpMeshBuilder* builder, const RpMeshStripOptions* options);
