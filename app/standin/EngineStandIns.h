// What the game calls in the engine (core, world and plug-ins, the driver's caps, the 2D
// toolkit and the file-system layer), declared with the engine's own names until its headers
// arrive. The bodies in EngineStandIns.cpp keep the promises callers rely on: objects come back
// non-null and empty, steps succeed, and files are really read and written.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/core/RtFSManager.h"
#include "engine/core/RwCamera.h"  // vectors, boxes, matrices, frames and cameras are the engine's own
#include "engine/d3d9/RwD3D9StandIn.h"

// --- core types
struct RwRGBAReal {
    float red, green, blue, alpha;
};

struct RwRaster;
struct RwTexture;
struct RpWorld;
struct RpLight;
typedef RwRaster RtCharset;

enum RpLightType : int32_t {
    rpLIGHTDIRECTIONAL = 1,
    rpLIGHTAMBIENT = 2,
    rpLIGHTPOINT = 0x80,
};

enum : uint32_t {
    rpLIGHTLIGHTATOMICS = 0x01,
    rpLIGHTLIGHTWORLD = 0x02,
};

// --- worlds and lights
RpWorld* RpWorldCreate(RwBBox* boundingBox);
int32_t  RpWorldDestroy(RpWorld* world);
RpWorld* RpWorldAddLight(RpWorld* world, RpLight* light);
RpWorld* RpWorldRemoveLight(RpWorld* world, RpLight* light);
RpWorld* RpWorldRender(RpWorld* world);
RwCamera* RpWorldForAllClumpsInCameraFrustum(RwCamera* camera, void* data);

RpLight* RpLightCreate(int32_t type);
int32_t  RpLightDestroy(RpLight* light);
RpLight* RpLightSetFlags(RpLight* light, uint32_t flags);
RpLight* RpLightSetColor(RpLight* light, const RwRGBAReal* colour);
RpLight* RpLightSetFrame(RpLight* light, RwFrame* frame);
RwFrame* RpLightGetFrame(const RpLight* light);

// --- raster character set
RtCharset* RtCharsetCreate(const RwRGBA* foreground, const RwRGBA* background);
int32_t    RtCharsetDestroy(RtCharset* charset);

// --- 2D toolkit
RwCamera* Rt2dDeviceBindCamera(RwCamera* camera);
int32_t   Rt2dMatrixStackPush(void);
int32_t   Rt2dMatrixStackPop(void);

// --- engine plug-ins, attached at engine start before the engine is opened
int32_t RpWorldPluginAttach(void);
int32_t RpSkinPluginAttach(void);
int32_t RtAnimPluginAttach(void);
int32_t RpHAnimPluginAttach(void);
int32_t RpDMorphPluginAttach(void);
int32_t RpPTankPluginAttach(void);
int32_t RpPrtStdPluginAttach(void);
int32_t RpRandomPluginAttach(void);
int32_t RpCollisionPluginAttach(void);
int32_t RpUserDataPluginAttach(void);

