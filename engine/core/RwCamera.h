// Cameras: framed objects that render into a frame-buffer raster and a z-buffer raster. A
// camera keeps its projection (perspective or parallel, view window and offset, near and far
// planes, fog distance) and, rebuilt whenever its frame's hierarchy is synchronised, its view
// matrix (world to screen), the eight corners and six planes of its frustum and their box.
// Rendering is bracketed by the begin and end update functions; the frame buffer is shown
// through the raster's driver.
#pragma once

#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"
#include "engine/core/RwVector.h"

struct RwRaster;
struct RwStream;

constexpr RwUInt8 rwCAMERA = 4;  // object type of a camera
constexpr RwUInt32 rwID_CAMERA = 0x05;

enum RwCameraProjection : RwInt32 {
    rwNACAMERAPROJECTION = 0,
    rwPERSPECTIVE = 1,
    rwPARALLEL = 2,
};

enum RwCameraClearMode : RwInt32 {
    rwCAMERACLEARIMAGE = 0x1,
    rwCAMERACLEARZ = 0x2,
    rwCAMERACLEARSTENCIL = 0x4,
};

enum RwFrustumTestResult : RwInt32 {
    rwSPHEREOUTSIDE = 0,
    rwSPHEREBOUNDARY = 1,
    rwSPHEREINSIDE = 2,
};

struct RwPlane {
    RwV3d normal;
    RwReal distance;
};

// Normals point out of the frustum: p is inside a plane when normal·p − distance ≤ 0. Each
// selector is 1 when its normal component's sign bit is clear, 0 when it is set.
struct RwFrustumPlane {
    RwPlane plane;
    RwUInt8 closestX;
    RwUInt8 closestY;
    RwUInt8 closestZ;
    RwUInt8 pad;
};

struct RwSphere {
    RwV3d center;
    RwReal radius;
};

struct RwLine {
    RwV3d start;
    RwV3d end;
};

struct RwCamera;
typedef RwCamera* (*RwCameraBeginUpdateFunc)(RwCamera* camera);
typedef RwCamera* (*RwCameraEndUpdateFunc)(RwCamera* camera);

// Frustum planes: 0 far, 1 near, 2-5 the sides. Corners: 0 (+x, +y), 1 (−x, +y), 2 (−x, −y),
// 3 (+x, −y) of the view window on the near plane, 4-7 the same on the far plane.
enum : RwInt32 {
    rwFRUSTUMPLANEFAR = 0,
    rwFRUSTUMPLANENEAR = 1,
    rwFRUSTUMPLANES = 6,
    rwFRUSTUMCORNERS = 8,
};

struct RwCamera {
    RwObjectHasFrame object;  // the parent is the camera's frame; sync: RwCameraSync
    RwCameraProjection projectionType;
    RwCameraBeginUpdateFunc beginUpdate;
    RwCameraEndUpdateFunc endUpdate;
    RwMatrix viewMatrix;
    RwRaster* frameBuffer;
    RwRaster* zBuffer;
    RwV2d viewWindow;       // half extents at distance 1 (perspective) or in world units (parallel)
    RwV2d recipViewWindow;
    RwV2d viewOffset;
    RwReal nearPlane;
    RwReal farPlane;
    RwReal fogPlane;
    RwReal zScale;          // depth into the device's z range
    RwReal zShift;
    RwFrustumPlane frustumPlanes[rwFRUSTUMPLANES];
    RwBBox frustumBoundBox;
    RwV3d frustumCorners[rwFRUSTUMCORNERS];
    // the plug-in blocks follow
};

// The registry of the camera's extension blocks.
extern RwPluginRegistry cameraTKList;

// Perspective, window 1 × 1, offset 0, near 0.05, far 10, fog 5, no frame and no rasters.
RwCamera* RwCameraCreate(void);
RwBool RwCameraDestroy(RwCamera* camera);

// Each setter marks the camera's frame (when it has one), so that the next synchronisation
// rebuilds the frustum. A projection other than 1 or 2 is refused (null, 0x80000003).
RwCamera* RwCameraSetViewWindow(RwCamera* camera, const RwV2d* viewWindow);
RwCamera* RwCameraSetViewOffset(RwCamera* camera, const RwV2d* offset);
RwCamera* RwCameraSetNearClipPlane(RwCamera* camera, RwReal nearClip);
RwCamera* RwCameraSetFarClipPlane(RwCamera* camera, RwReal farClip);
RwCamera* RwCameraSetProjection(RwCamera* camera, RwCameraProjection projection);
inline RwCamera* RwCameraSetFogDistance(RwCamera* camera, RwReal fogDistance) {
    camera->fogPlane = fogDistance;
    return camera;
}
inline const RwV2d* RwCameraGetViewWindow(const RwCamera* camera) { return &camera->viewWindow; }
inline const RwV2d* RwCameraGetViewOffset(const RwCamera* camera) { return &camera->viewOffset; }
inline RwReal RwCameraGetNearClipPlane(const RwCamera* camera) { return camera->nearPlane; }
inline RwReal RwCameraGetFarClipPlane(const RwCamera* camera) { return camera->farPlane; }
inline RwReal RwCameraGetFogDistance(const RwCamera* camera) { return camera->fogPlane; }
inline RwCameraProjection RwCameraGetProjection(const RwCamera* camera) { return camera->projectionType; }
inline RwMatrix* RwCameraGetViewMatrix(RwCamera* camera) { return &camera->viewMatrix; }

inline RwCamera* RwCameraSetFrame(RwCamera* camera, RwFrame* frame) {
    RwObjectSetFrame(&camera->object, frame);
    return camera;
}
inline RwFrame* RwCameraGetFrame(const RwCamera* camera) { return RwObjectGetFrame(&camera->object); }
inline RwCamera* RwCameraSetRaster(RwCamera* camera, RwRaster* raster) {
    camera->frameBuffer = raster;
    return camera;
}
inline RwRaster* RwCameraGetRaster(const RwCamera* camera) { return camera->frameBuffer; }
inline RwCamera* RwCameraSetZRaster(RwCamera* camera, RwRaster* raster) {
    camera->zBuffer = raster;
    return camera;
}
inline RwRaster* RwCameraGetZRaster(const RwCamera* camera) { return camera->zBuffer; }

// Call the camera's own begin or end function.
RwCamera* RwCameraBeginUpdate(RwCamera* camera);
RwCamera* RwCameraEndUpdate(RwCamera* camera);
// The defaults: begin makes the camera current, synchronises the dirty frames and asks the
// driver to begin (a refusal leaves the current camera as it was); end asks the driver to end
// and forgets the current camera.
RwCamera* RwCameraBeginUpdateDefault(RwCamera* camera);
RwCamera* RwCameraEndUpdateDefault(RwCamera* camera);

// Clears through the driver (flags: rwCAMERACLEARIMAGE | rwCAMERACLEARZ | ...).
RwCamera* RwCameraClear(RwCamera* camera, const RwRGBA* colour, RwInt32 clearMode);
// Shows the frame buffer (RwRasterShowRaster); null without a frame buffer.
RwCamera* RwCameraShowRaster(RwCamera* camera, void* dev, RwUInt32 flags);

// The frame callback: rebuilds the view matrix, the frustum planes and corners and their box
// from the frame's world matrix.
RwObjectHasFrame* RwCameraSync(RwObjectHasFrame* object);

RwFrustumTestResult RwCameraFrustumTestSphere(const RwCamera* camera, const RwSphere* sphere);
// The ray through a pixel of the frame buffer, from the near plane to the far plane: pixel
// (0, 0) on corner 0's edge, (width, height) on corner 2's. Null (0x80000016) without a frame
// buffer, and (0x80000003) when the frame buffer has no area.
RwLine* RwCameraCalcPixelRay(const RwCamera* camera, RwLine* line, const RwV2d* pixel);

RwInt32 RwCameraRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwCameraRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                     RwPluginDataChunkWriteCallBack writeCB,
                                     RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RwCameraGetPluginOffset(RwUInt32 pluginID);

// The camera chunk (0x05): a 32-byte struct (view window, view offset, near, far, fog
// distance, projection), then the extension chunk. The reader starts inside the chunk its
// caller found; it refuses a struct shorter than 32 bytes and skips what lies beyond, and a
// camera whose extensions or projection cannot be read is destroyed.
RwCamera* RwCameraStreamRead(RwStream* stream);
RwUInt32 RwCameraStreamGetSize(const RwCamera* camera);  // the whole chunk, header included
const RwCamera* RwCameraStreamWrite(const RwCamera* camera, RwStream* stream);

// Engine module 0x405; its globals hold the camera free list.
enum : RwInt32 { rwCAMERAMODULEGLOBALSSIZE = static_cast<RwInt32>(sizeof(void*)) };
void* RwCameraModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwCameraModuleClose(void* instance, RwInt32 offset, RwInt32 size);
