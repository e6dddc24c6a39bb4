// Stand-in, replaced by the engine's 2D toolkit and plug-ins.
// What the game calls in the engine and the engine does not have yet (the 2D toolkit's camera
// binding and matrix stack, the plug-ins' attach functions), declared with the engine's own names;
// the bodies in EngineStandIns.cpp succeed. The engine's built headers (core, world, the driver's
// record) are included here too, so the game's includes stay put until the last of these goes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/core/RtCharset.h"  // the character set and colours are the engine's own
#include "engine/core/RtFSManager.h"
#include "engine/core/RwCamera.h"  // vectors, boxes, matrices, frames and cameras are the engine's own
#include "engine/core/RwImage.h"
#include "engine/d3d9/RwD3D9StandIn.h"

// --- worlds, lights and animation: the engine's own
#include "engine/world/RpDMorph.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RtAnim.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"

// --- 2D toolkit
RwCamera* Rt2dDeviceBindCamera(RwCamera* camera);
int32_t   Rt2dMatrixStackPush(void);
int32_t   Rt2dMatrixStackPop(void);

// --- engine plug-ins, attached at engine start before the engine is opened
int32_t RpPTankPluginAttach(void);
int32_t RpPrtStdPluginAttach(void);
int32_t RpRandomPluginAttach(void);
int32_t RpCollisionPluginAttach(void);
int32_t RpUserDataPluginAttach(void);

// --- collision queries, as the collision plug-in answers them (the editor's picking). Lines only:
// the world query reports once each atomic with flag bit 0 whose world sphere the segment meets
// (distance: the parameter of the centre's projection); the atomic query tests each triangle of
// morph target 0 in the atomic's local space, front faces only (distance: t / det, a fraction of
// the segment), and finds nothing when the frame's matrix has no inverse. Callbacks return null
// to stop the query.
enum RpIntersectType : RwInt32 {
    rpINTERSECTNONE = 0,
    rpINTERSECTLINE = 1,
    rpINTERSECTPOINT = 2,
    rpINTERSECTSPHERE = 3,
    rpINTERSECTBOX = 4,
    rpINTERSECTATOMIC = 5,
};
union RpIntersectData {
    RwLine line;
    RwV3d point;
    RwSphere sphere;
    RwBBox box;
    RpAtomic* atomic;
};
struct RpIntersection {
    RpIntersectData t;
    RpIntersectType type;
};
struct RpCollisionTriangle {
    RwV3d normal;   // unit length
    RwV3d point;    // the first vertex
    RwInt32 index;  // in the geometry's triangles
    RwV3d* vertices[3];
};
typedef RpCollisionTriangle* (*RpIntersectionCallBackGeometryTriangle)(RpIntersection* intersection,
                                                                        RpCollisionTriangle* triangle,
                                                                        RwReal distance, void* data);
typedef RpAtomic* (*RpIntersectionCallBackAtomic)(RpIntersection* intersection, RpWorldSector* sector,
                                                  RpAtomic* atomic, RwReal distance, void* data);
RpWorld* RpCollisionWorldForAllIntersections(RpWorld* world, RpIntersection* intersection,
                                             RpIntersectionCallBackAtomic callback, void* data);
RpAtomic* RpCollisionAtomicForAllTriangles(RpAtomic* atomic, RpIntersection* intersection,
                                           RpIntersectionCallBackGeometryTriangle callback, void* data);

