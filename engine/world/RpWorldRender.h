// What the world draws and finds visible through a camera: the camera's visible-sector list
// (rebuilt when its frame is synchronised), rendering the sectors and their atomics once per
// camera update, and the walk over the clumps in the frustum.
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/core/RwTypes.h"

struct RpAtomic;
struct RpWorld;
struct RpWorldSector;

typedef RpWorldSector* (*RpWorldSectorCallBack)(RpWorldSector* sector, void* data);

RpWorld* RpWorldRender(RpWorld* world);  // for the engine's current camera
RwCamera* RpWorldForAllSectorsInCameraFrustum(RwCamera* camera, RpWorldSectorCallBack callback, void* data);
RpWorldSector* RpWorldSectorRenderWithAtomics(RpWorldSector* sector);
RpWorldSector* RpWorldSectorRender(RpWorldSector* sector);
RpWorldSector* RpWorldSectorDefaultRenderCallBack(RpWorldSector* sector);
RpAtomic* RpAtomicDefaultRenderCallBack(RpAtomic* atomic);
// Calls each visible clump's callback once (clump, data); stops when one returns null.
RwCamera* RpWorldForAllClumpsInCameraFrustum(RwCamera* camera, void* data);

// Rebuilds the camera's visible-sector list from its frustum box and planes (camera sync).
RwCamera* RpWorldCameraBuildVisibleSectors(RwCamera* camera);
