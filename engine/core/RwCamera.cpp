/*
 * Manages camera objects. Cameras come from a free list with default settings, and setters store
 * parameters and queue the camera's frame for an update. When the frame is synced, RwCameraSync
 * rebuilds the view matrix, eight frustum corners, six planes and their bounding box from the
 * frame's world matrix. Depth mapping is recomputed at once by the clip and projection setters,
 * while geometry waits for that sync. Begin and end update go through per-camera function
 * pointers, whose defaults set the engine's current camera and call the driver. RwCameraModuleOpen
 * must run before any camera is created, since it records the globals offset and creates the free
 * list.
 */
#include "engine/core/RwCamera.h"

#include <bit>
#include <cmath>

#include "engine/core/RwBuiltInLogo.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"

// Plug-in registry for cameras, starting at the bare RwCamera size. The free list is created with
// its sizeOfStruct when the module opens.
RwPluginRegistry cameraTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RwCamera)));

namespace {

// This module's slice of the engine instance, found through s_cameraOffset.
struct CameraGlobals {
    RwFreeList* cameraFreeList;
};
static_assert(sizeof(CameraGlobals) == rwCAMERAMODULEGLOBALSSIZE, "the size the engine registers");

constexpr RwUInt32 kListHint = rwMEMHINTDUR_GLOBAL | rwID_CAMERAMODULE;
constexpr RwUInt32 kCameraHint = rwMEMHINTDUR_EVENT | rwID_CAMERAMODULE;
constexpr RwInt32 kCamerasPerBlock = 4;
constexpr RwUInt32 kStructBytes = 32;
// Eight 32-bit words: view window x and y, offset x and y, near, far and fog as raw float bits,
// then the projection.
constexpr RwUInt32 kStructWords = kStructBytes / 4;

// Set by RwCameraModuleOpen; Globals() gives a valid address only after that.
RwInt32 s_cameraOffset = -1;

CameraGlobals* Globals() {
    return reinterpret_cast<CameraGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_cameraOffset);
}

RwV3d Add(const RwV3d& a, const RwV3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
RwV3d Sub(const RwV3d& a, const RwV3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RwV3d Scale(const RwV3d& v, RwReal s) { return {v.x * s, v.y * s, v.z * s}; }
RwReal Dot(const RwV3d& a, const RwV3d& b) { return RwV3dDotProduct(&a, &b); }
RwV3d Cross(const RwV3d& a, const RwV3d& b) {
    RwV3d out;
    RwV3dCrossProduct(&out, &a, &b);
    return out;
}
// The table's inverse square root: the planes share the engine's normalisation.
RwV3d Normalised(const RwV3d& v) { return Scale(v, RwFastInvSqrt(Dot(v, v))); }

// Depth maps into the device's z range, kept a ten-thousandth away from either end.
void UpdateZShiftScale(RwCamera* camera) {
    const RwReal zn = RwEngineInstance->dOpenDevice.zBufferNear;
    const RwReal zf = RwEngineInstance->dOpenDevice.zBufferFar;
    RwReal nearZ = camera->nearPlane;
    RwReal farZ = camera->farPlane;
    // Perspective depth is mapped in 1/z, so the ends are the reciprocals of the clip distances. A
    // parallel projection maps z itself.
    if (camera->projectionType != rwPARALLEL) {
        nearZ = 1.0f / nearZ;
        farZ = 1.0f / farZ;
    }
    const RwReal margin = (zf - zn) * 0.0001f;
    const RwReal lo = zn + margin;
    const RwReal hi = zf - margin;
    // Maps nearZ to lo and farZ to hi. Example: zn 0, zf 1, perspective near 1 and far 10 give
    // nearZ 1, farZ 0.1, lo 0.0001 and hi 0.9999. Then zScale = 0.9998/(0.1−1) ≈ −1.1109 and
    // zShift ≈ (1 + 1.1·1.1109)/2 ≈ 1.1110, so nearZ maps to 0.0001 and farZ to 0.9999.
    camera->zScale = (hi - lo) / (farZ - nearZ);
    camera->zShift = (hi + lo - (nearZ + farZ) * camera->zScale) * 0.5f;
}

// Each setter ends here. The camera's frame, if any, is queued for an update, so RwCameraSync
// rebuilds the derived geometry at the next sync.
RwCamera* Marked(RwCamera* camera) {
    if (RwFrame* frame = RwCameraGetFrame(camera)) {
        RwFrameUpdateObjects(frame);
    }
    return camera;
}

// The view matrix's x, y and z columns and translations, stored as rows of the engine's matrix.
void BuildViewMatrix(RwCamera* camera, const RwMatrix* ltm) {
    const RwV3d& r = ltm->right;
    const RwV3d& u = ltm->up;
    const RwV3d& a = ltm->at;
    const RwV3d& p = ltm->pos;
    const RwReal ox = camera->viewOffset.x, oy = camera->viewOffset.y;
    const bool perspective = camera->projectionType != rwPARALLEL;
    // In perspective, the centring and offset terms multiply the at axis, so they scale with depth
    // and survive the later divide by z. In parallel, only the offset does, and the 0.5 centre
    // enters through tx and ty.
    const RwReal sx = camera->recipViewWindow.x * -0.5f;
    const RwReal kx = perspective ? 0.5f - ox * sx : -(ox * sx);
    const RwV3d xColumn = Add(Scale(a, kx), Scale(r, sx));
    const RwReal tx = 0.5f - (Dot(p, xColumn) + kx);
    const RwReal sy = camera->recipViewWindow.y * -0.5f;
    const RwReal ky = perspective ? oy * sy + 0.5f : oy * sy;
    const RwV3d yColumn = Add(Scale(a, ky), Scale(u, sy));
    const RwReal ty = 0.5f - (Dot(p, yColumn) + ky);
    const RwV3d& zColumn = a;
    // The z column is the at axis itself, and tz puts the camera position at depth 0.
    const RwReal tz = -Dot(p, a);
    RwMatrix& view = camera->viewMatrix;
    view.right = {xColumn.x, yColumn.x, zColumn.x};
    view.up = {xColumn.y, yColumn.y, zColumn.y};
    view.at = {xColumn.z, yColumn.z, zColumn.z};
    view.pos = {tx, ty, tz};
    RwMatrixOptimize(&view, nullptr);
}

// Each closest flag is 1 for a non-negative normal component and 0 for a negative one. signbit
// counts −0.0 as negative.
void SetPlane(RwFrustumPlane* plane, const RwV3d& normal, RwReal distance) {
    plane->plane.normal = normal;
    plane->plane.distance = distance;
    plane->closestX = std::signbit(normal.x) ? 0 : 1;
    plane->closestY = std::signbit(normal.y) ? 0 : 1;
    plane->closestZ = std::signbit(normal.z) ? 0 : 1;
    plane->pad = 0;
}

// Planes 0 and 1 (far and near) and the two sides through corners 1 and 5.
void SharedPlanes(RwCamera* camera, const RwV3d& at) {
    const RwV3d* c = camera->frustumCorners;
    RwFrustumPlane* planes = camera->frustumPlanes;
    // Plane 0 faces along at through the far corners, and plane 1 faces back through the near
    // ones. A point between them has a signed distance of at most 0 to both, matching the sphere
    // test.
    SetPlane(&planes[0], at, Dot(at, c[4]));
    const RwV3d back = Scale(at, -1.0f);
    SetPlane(&planes[1], back, -Dot(at, c[0]));
    // Side normals are cross products of two edges meeting at corner 5. Edge order sets their
    // direction, which has to point outward for the sphere test.
    const RwV3d n2 = Normalised(Cross(Sub(c[1], c[5]), Sub(c[6], c[5])));
    SetPlane(&planes[2], n2, Dot(n2, c[1]));
    const RwV3d n3 = Normalised(Cross(Sub(c[4], c[5]), Sub(c[1], c[5])));
    SetPlane(&planes[3], n3, Dot(n3, c[1]));
}

void BuildPerspectiveFrustum(RwCamera* camera, const RwMatrix* ltm) {
    const RwV3d& r = ltm->right;
    const RwV3d& u = ltm->up;
    const RwV3d& a = ltm->at;
    const RwV3d& p = ltm->pos;
    const RwReal wx = camera->viewWindow.x, wy = camera->viewWindow.y;
    RwV3d q[4];
    // q holds the window corners at unit distance along at, in order (+x,+y), (−x,+y), (−x,−y),
    // (+x,−y). The parallel builder uses the same corner order.
    q[0] = Add(Add(a, Scale(r, wx)), Scale(u, wy));
    q[1] = Sub(q[0], Scale(r, 2.0f * wx));
    q[2] = Sub(q[1], Scale(u, 2.0f * wy));
    q[3] = Add(q[2], Scale(r, 2.0f * wx));
    // The apex is moved by the view offset, x with its sign reversed, and rays run from there. A
    // corner at depth z is therefore p + o(1−z) + q·z, so the window at distance 1 stays put.
    // Example: near 0.05 gives p + 0.95·o + 0.05·q.
    const RwV3d o = Add(Scale(r, -camera->viewOffset.x), Scale(u, camera->viewOffset.y));
    const RwV3d origin = Add(p, o);
    for (int i = 0; i < 4; ++i) {
        const RwV3d d = Sub(q[i], o);
        camera->frustumCorners[i] = Add(origin, Scale(d, camera->nearPlane));
        camera->frustumCorners[i + 4] = Add(origin, Scale(d, camera->farPlane));
    }
    SharedPlanes(camera, a);
    const RwV3d* c = camera->frustumCorners;
    const RwV3d n4 = Normalised(Cross(Sub(c[3], c[7]), Sub(c[4], c[7])));
    SetPlane(&camera->frustumPlanes[4], n4, Dot(n4, c[3]));
    const RwV3d n5 = Normalised(Cross(Sub(c[6], c[7]), Sub(c[3], c[7])));
    SetPlane(&camera->frustumPlanes[5], n5, Dot(n5, c[3]));
}

void BuildParallelFrustum(RwCamera* camera, const RwMatrix* ltm) {
    const RwReal wx = camera->viewWindow.x, wy = camera->viewWindow.y;
    const RwReal ox = camera->viewOffset.x, oy = camera->viewOffset.y;
    RwV3d local[rwFRUSTUMCORNERS];
    // Camera-space corners at both clip depths, shifted by the offset times 1 − z so the offset
    // vanishes at distance 1, as in perspective. They are then transformed by the world matrix.
    for (int i = 0; i < rwFRUSTUMCORNERS; ++i) {
        const int corner = i & 3;
        const RwReal z = i < 4 ? camera->nearPlane : camera->farPlane;
        const bool plusX = corner == 0 || corner == 3;
        const bool plusY = corner == 0 || corner == 1;
        local[i] = {(plusX ? wx : -wx) - ox * (1.0f - z), (plusY ? wy : -wy) + oy * (1.0f - z), z};
    }
    RwV3dTransformPoints(camera->frustumCorners, local, rwFRUSTUMCORNERS, ltm);
    SharedPlanes(camera, ltm->at);
    const RwV3d* c = camera->frustumCorners;
    RwFrustumPlane* planes = camera->frustumPlanes;
    // Parallel side planes come in opposite pairs. Planes 4 and 5 reverse the normals of 2 and 3
    // and pass through corner 3.
    const RwV3d n4 = Scale(planes[2].plane.normal, -1.0f);
    SetPlane(&planes[4], n4, Dot(n4, c[3]));
    const RwV3d n5 = Scale(planes[3].plane.normal, -1.0f);
    SetPlane(&planes[5], n5, Dot(n5, c[3]));
}

}  // namespace

// Corners, planes and bound box stay zero until the first RwCameraSync. Until then every plane has
// a zero normal and distance, so any sphere of positive radius tests as boundary. If a plug-in
// constructor fails, the block returns to the free list.
RwCamera* RwCameraCreate(void) {
    RwCamera* camera = static_cast<RwCamera*>(RwEngineFreeListAlloc(Globals()->cameraFreeList, kCameraHint));
    if (camera == nullptr) {
        return nullptr;
    }
    RwObjectInitialize(&camera->object.object, rwCAMERA, 0);
    RwLLLinkInitialize(&camera->object.lFrame);
    camera->object.sync = RwCameraSync;
    camera->projectionType = rwPERSPECTIVE;
    camera->beginUpdate = RwCameraBeginUpdateDefault;
    camera->endUpdate = RwCameraEndUpdateDefault;
    camera->viewMatrix = RwMatrix{};
    camera->frameBuffer = nullptr;
    camera->zBuffer = nullptr;
    camera->viewWindow = {1.0f, 1.0f};
    camera->recipViewWindow = {1.0f, 1.0f};
    camera->viewOffset = {0.0f, 0.0f};
    camera->nearPlane = 0.05f;
    camera->farPlane = 10.0f;
    camera->fogPlane = 5.0f;
    for (RwFrustumPlane& plane : camera->frustumPlanes) plane = RwFrustumPlane{};
    camera->frustumBoundBox = RwBBox{};
    for (RwV3d& corner : camera->frustumCorners) corner = RwV3d{};
    UpdateZShiftScale(camera);
    if (!RwPluginRegistryConstructObject(&cameraTKList, camera)) {
        RwEngineFreeListFree(Globals()->cameraFreeList, camera);
        return nullptr;
    }
    return camera;
}

// Plug-in data is torn down before the camera leaves its frame.
RwBool RwCameraDestroy(RwCamera* camera) {
    RwPluginRegistryDestructObject(&cameraTKList, camera);
    RwObjectUnlinkFrame(&camera->object);
    if (RwEngineInstance->curCamera == camera) {
        RwEngineInstance->curCamera = nullptr;  // nothing may render through freed memory
    }
    RwEngineFreeListFree(Globals()->cameraFreeList, camera);
    return TRUE;
}

// Also stores the reciprocals, which the view matrix uses. Depth mapping does not depend on the
// window, so only the frame is marked.
RwCamera* RwCameraSetViewWindow(RwCamera* camera, const RwV2d* viewWindow) {
    camera->viewWindow = *viewWindow;
    camera->recipViewWindow = {1.0f / viewWindow->x, 1.0f / viewWindow->y};
    return Marked(camera);
}

RwCamera* RwCameraSetViewOffset(RwCamera* camera, const RwV2d* offset) {
    camera->viewOffset = *offset;
    return Marked(camera);
}

// Both clip setters recompute depth mapping at once, because it depends on both distances and the
// projection.
RwCamera* RwCameraSetNearClipPlane(RwCamera* camera, RwReal nearClip) {
    camera->nearPlane = nearClip;
    UpdateZShiftScale(camera);
    return Marked(camera);
}

RwCamera* RwCameraSetFarClipPlane(RwCamera* camera, RwReal farClip) {
    camera->farPlane = farClip;
    UpdateZShiftScale(camera);
    return Marked(camera);
}

// An unknown projection leaves the camera unchanged and returns null with a bad-parameter error.
RwCamera* RwCameraSetProjection(RwCamera* camera, RwCameraProjection projection) {
    if (projection != rwPERSPECTIVE && projection != rwPARALLEL) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    camera->projectionType = projection;
    UpdateZShiftScale(camera);
    return Marked(camera);
}

RwCamera* RwCameraBeginUpdate(RwCamera* camera) { return camera->beginUpdate(camera); }

RwCamera* RwCameraEndUpdate(RwCamera* camera) { return camera->endUpdate(camera); }

// The dirty frame list is synced after this camera becomes current and before the driver call. If
// the driver refuses, the previous camera is restored, leaving the engine as it was.
RwCamera* RwCameraBeginUpdateDefault(RwCamera* camera) {
    void* previous = RwEngineInstance->curCamera;
    RwEngineInstance->curCamera = camera;
    RwFrameSyncDirtyList();
    if (!RwEngineInstance->stdFunc[rwSTANDARDCAMERABEGINUPDATE](nullptr, camera, 0)) {
        RwEngineInstance->curCamera = previous;
        return nullptr;
    }
    return camera;
}

// The logo is drawn while the camera is still current. curCamera is cleared only when the driver's
// end update succeeds.
RwCamera* RwCameraEndUpdateDefault(RwCamera* camera) {
    RwBuiltInLogoRender(camera);  // on top of everything rendered
    if (!RwEngineInstance->stdFunc[rwSTANDARDCAMERAENDUPDATE](nullptr, camera, 0)) {
        return nullptr;
    }
    RwEngineInstance->curCamera = nullptr;
    return camera;
}

RwCamera* RwCameraClear(RwCamera* camera, const RwRGBA* colour, RwInt32 clearMode) {
    if (!RwEngineInstance->stdFunc[rwSTANDARDCAMERACLEAR](camera, const_cast<RwRGBA*>(colour), clearMode)) {
        return nullptr;
    }
    return camera;
}

RwCamera* RwCameraShowRaster(RwCamera* camera, void* dev, RwUInt32 flags) {
    if (camera->frameBuffer == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    return RwRasterShowRaster(camera->frameBuffer, dev, flags) != nullptr ? camera : nullptr;
}

// Rebuilds the view matrix, then the corners and planes for the projection, then the axis-aligned
// box around all eight corners. A camera without a frame keeps its previous values.
RwObjectHasFrame* RwCameraSync(RwObjectHasFrame* object) {
    RwCamera* camera = reinterpret_cast<RwCamera*>(object);
    RwFrame* frame = RwCameraGetFrame(camera);
    if (frame == nullptr) {
        return object;
    }
    // Called from the walk, which has made this frame's world matrix current.
    const RwMatrix* ltm = &frame->ltm;
    BuildViewMatrix(camera, ltm);
    if (camera->projectionType == rwPARALLEL) {
        BuildParallelFrustum(camera, ltm);
    } else {
        BuildPerspectiveFrustum(camera, ltm);
    }
    RwBBoxCalculate(&camera->frustumBoundBox, camera->frustumCorners, rwFRUSTUMCORNERS);
    return object;
}

// Returns outside at the first plane the sphere lies wholly beyond, where the signed distance
// exceeds the radius. Otherwise it returns boundary if any plane cuts the sphere, else inside.
// Example: radius 1 with distances −3 and 0.5 is boundary, unless a later plane gives more than 1.
RwFrustumTestResult RwCameraFrustumTestSphere(const RwCamera* camera, const RwSphere* sphere) {
    RwFrustumTestResult result = rwSPHEREINSIDE;
    for (const RwFrustumPlane& plane : camera->frustumPlanes) {
        const RwReal d = Dot(plane.plane.normal, sphere->center) - plane.plane.distance;
        if (d > sphere->radius) {
            return rwSPHEREOUTSIDE;
        }
        if (d > -sphere->radius) {
            result = rwSPHEREBOUNDARY;
        }
    }
    return result;
}

RwLine* RwCameraCalcPixelRay(const RwCamera* camera, RwLine* line, const RwV2d* pixel) {
    const RwRaster* raster = camera->frameBuffer;
    if (raster == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    if (raster->width <= 0 || raster->height <= 0) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // u and v are the pixel's fractions across and down the frame buffer. Each end of the ray
    // interpolates its rectangle: near for the start, far for the end. Example: pixel (320,240) on
    // 640 x 480 gives u = v = 0.5, the centres of the near and far rectangles.
    const RwReal u = pixel->x / static_cast<RwReal>(raster->width);
    const RwReal v = pixel->y / static_cast<RwReal>(raster->height);
    const RwV3d* c = camera->frustumCorners;
    auto across = [&](int top0, int top1, int bottom0, int bottom1) {
        const RwV3d a = Add(c[top0], Scale(Sub(c[top1], c[top0]), u));
        const RwV3d b = Add(c[bottom0], Scale(Sub(c[bottom1], c[bottom0]), u));
        return Add(a, Scale(Sub(b, a), v));
    };
    line->start = across(0, 1, 3, 2);
    line->end = across(4, 5, 7, 6);
    return line;
}

RwInt32 RwCameraRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&cameraTKList, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwCameraRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                     RwPluginDataChunkWriteCallBack writeCB,
                                     RwPluginDataChunkGetSizeCallBack getSizeCB) {
    return RwPluginRegistrySetStreamCallbacks(&cameraTKList, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RwCameraGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&cameraTKList, pluginID); }

// The struct chunk is read before a camera exists, so a bad chunk allocates nothing. Extensions
// follow in the stream, and then the setters apply the stored values so derived state is
// recomputed. An unknown projection word destroys the camera.
RwCamera* RwCameraStreamRead(RwStream* stream) {
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) {
        return nullptr;
    }
    RwUInt32 words[kStructWords];
    if (RwStreamReadStructInt32(stream, length, reinterpret_cast<RwInt32*>(words), kStructBytes) == nullptr) {
        return nullptr;
    }
    RwCamera* camera = RwCameraCreate();
    if (camera == nullptr) {
        return nullptr;
    }
    if (!RwPluginRegistryReadExtensions(&cameraTKList, stream, camera)) {
        RwCameraDestroy(camera);
        return nullptr;
    }
    // Floats are stored as raw bit patterns, which bit_cast restores exactly.
    auto real = [&](int i) { return std::bit_cast<RwReal>(words[i]); };
    const RwV2d window = {real(0), real(1)};
    const RwV2d offset = {real(2), real(3)};
    RwCameraSetViewWindow(camera, &window);
    RwCameraSetViewOffset(camera, &offset);
    RwCameraSetNearClipPlane(camera, real(4));
    RwCameraSetFarClipPlane(camera, real(5));
    RwCameraSetFogDistance(camera, real(6));
    if (RwCameraSetProjection(camera, static_cast<RwCameraProjection>(words[7])) == nullptr) {
        RwCameraDestroy(camera);
        return nullptr;
    }
    return camera;
}

// Three chunk header sizes, the 32-byte struct and the extensions size. RwCameraStreamWrite gives
// the camera header this total less one header.
RwUInt32 RwCameraStreamGetSize(const RwCamera* camera) {
    return rwCHUNKHEADERSIZE + rwCHUNKHEADERSIZE + kStructBytes + rwCHUNKHEADERSIZE +
           static_cast<RwUInt32>(RwPluginRegistryGetExtensionsSize(&cameraTKList, camera));
}

const RwCamera* RwCameraStreamWrite(const RwCamera* camera, RwStream* stream) {
    const RwReal reals[7] = {camera->viewWindow.x, camera->viewWindow.y, camera->viewOffset.x, camera->viewOffset.y,
                             camera->nearPlane,    camera->farPlane,     camera->fogPlane};
    RwUInt32 words[kStructWords];
    for (int i = 0; i < 7; ++i) words[i] = std::bit_cast<RwUInt32>(reals[i]);
    words[7] = static_cast<RwUInt32>(camera->projectionType);
    // Stops at the first failed write with a write error; whatever was written before stays in the
    // stream.
    if (!RwStreamWriteChunkHeader(stream, rwID_CAMERA, RwCameraStreamGetSize(camera) - rwCHUNKHEADERSIZE,
                                  rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        !RwStreamWriteChunkHeader(stream, rwID_STRUCT, kStructBytes, rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        RwStreamWriteInt32(stream, reinterpret_cast<const RwInt32*>(words), kStructBytes) == nullptr ||
        !RwPluginRegistryWriteExtensions(&cameraTKList, stream, camera)) {
        RwErrorSetCommon(E_RW_WRITE);
        return nullptr;
    }
    return camera;
}

// The offset must be stored before Globals() is used. The free list holds registry-sized cameras,
// four per block.
void* RwCameraModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    s_cameraOffset = offset;
    Globals()->cameraFreeList = RwFreeListCreate(cameraTKList.sizeOfStruct, kCamerasPerBlock, 16, kListHint);
    if (Globals()->cameraFreeList == nullptr) {
        return nullptr;
    }
    return instance;
}

// Clears the list pointer after destroying the list, so Globals() holds no stale list.
void* RwCameraModuleClose(void* instance, RwInt32, RwInt32) {
    RwFreeListDestroy(Globals()->cameraFreeList);
    Globals()->cameraFreeList = nullptr;
    return instance;
}
