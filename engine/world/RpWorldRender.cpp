/*
 * Builds each camera's list of the world sectors inside its frustum and renders or walks from that
 * list. RpWorldCameraBuildVisibleSectors descends the world's plane tree into only the sides the
 * frustum's bounding box reaches. It appends each leaf sector that passes the frustum-plane test
 * to the camera's world block. The sector, world and clump walks below read that stored list
 * without rebuilding it, so it reflects the camera as of its last build. Sectors render through
 * the world's callback and then their tied atomics, each atomic at most once per engine render
 * frame.
 */
#include "engine/world/RpWorldRender.h"

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwPipeline.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpWorld.h"

namespace {

enum : RwUInt32 { kSectorArrayHint = rwMEMHINTFLAG_RESIZABLE | rwMEMHINTDUR_EVENT | rwID_WORLDMODULE };

constexpr RwInt32 kMaxPending = 64;
constexpr RwInt32 kGrowBy = 50;

// For each frustum plane, the box corner picked by the plane's closest flags is tested; a positive
// signed distance on any plane marks the whole box outside.
bool SectorOutside(const RwCamera* camera, const RpWorldSector* sector) {
    const RwBBox& box = sector->boundingBox;
    for (const RwFrustumPlane& plane : camera->frustumPlanes) {
        const RwV3d corner = {plane.closestX == 0 ? box.sup.x : box.inf.x, plane.closestY == 0 ? box.sup.y : box.inf.y,
                              plane.closestZ == 0 ? box.sup.z : box.inf.z};
        if (RwV3dDotProduct(&plane.plane.normal, &corner) - plane.plane.distance > 0.0f) return true;
    }
    return false;
}

// When full, the array grows by 50 entries (space 50, position 50 gives space 100). On allocation
// failure it records out-of-memory and leaves the array, space and position unchanged.
bool Append(RpWorldCameraExt* ext, RpWorldSector* sector) {
    if (ext->position >= ext->space) {
        const size_t capacity = static_cast<size_t>(ext->space) + kGrowBy;
        void* grown = ext->frustumSectors != nullptr
                          ? RwRealloc(ext->frustumSectors, capacity * sizeof(RpWorldSector*), kSectorArrayHint)
                          : RwMalloc(capacity * sizeof(RpWorldSector*), kSectorArrayHint);
        if (grown == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return false;
        }
        ext->frustumSectors = static_cast<RpWorldSector**>(grown);
        ext->space = static_cast<RwInt32>(capacity);
    }
    ext->frustumSectors[ext->position++] = sector;
    return true;
}

// A null return from the clump's own callback stops the clump walk.
RpClump* ClumpCallBack(RpClump* clump, void* data) { return clump->callback(clump, data); }

}  // namespace

RwCamera* RpWorldCameraBuildVisibleSectors(RwCamera* camera) {
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    // The list is emptied first, so a camera in no world ends with no sectors.
    ext->position = 0;
    RpWorld* world = ext->world;
    if (world == nullptr) return camera;
    const RwBBox& frustum = camera->frustumBoundBox;
    const RwFrame* frame = RwCameraGetFrame(camera);
    const RwV3d eye = frame != nullptr ? RwFrameGetLTM(const_cast<RwFrame*>(frame))->pos : RwV3d{0.0f, 0.0f, 0.0f};
    // Subtrees waiting to be visited are kept on this fixed stack of 64 nodes rather than by
    // recursion.
    RpSector* pending[kMaxPending];
    RwInt32 top = 0;
    RpSector* node = world->rootSector;
    while (node != nullptr) {
        if (node->type < 0) {
            RpWorldSector* sector = reinterpret_cast<RpWorldSector*>(node);
            // A failed append ends the walk, keeping the sectors listed so far.
            if (!SectorOutside(camera, sector) && !Append(ext, sector)) break;
            node = top > 0 ? pending[--top] : nullptr;
            continue;
        }
        const RpPlaneSector* plane = reinterpret_cast<const RpPlaneSector*>(node);
        // A negative d1 means the frustum reaches the left side, and a negative d2 means it
        // reaches the right. For example, with leftValue 10, rightValue 8 and the frustum's x from
        // 5 to 20, d1 is -5 and d2 is -12, so both sides are visited.
        const RwReal d1 = RpPlaneSectorAxis(frustum.inf, plane->type) - plane->leftValue;
        const RwReal d2 = plane->rightValue - RpPlaneSectorAxis(frustum.sup, plane->type);
        if (d1 < 0.0f && d2 < 0.0f) {
            const bool cameraRight = RpPlaneSectorAxis(eye, plane->type) > plane->value;
            // Back to front: the far side first; otherwise the camera's side first.
            const bool rightFirst = world->renderOrder == rpWORLDRENDERBACK2FRONT ? !cameraRight : cameraRight;
            RpSector* first = rightFirst ? plane->rightSubTree : plane->leftSubTree;
            RpSector* second = rightFirst ? plane->leftSubTree : plane->rightSubTree;
            // With 64 subtrees already waiting, the second subtree is not pushed, and its sectors
            // are not listed.
            if (top < kMaxPending) pending[top++] = second;
            node = first;
        } else if (d1 < 0.0f) {
            node = plane->leftSubTree;
        } else {
            node = plane->rightSubTree;
        }
    }
    // The engine's render hint gets 1 for front-to-back order and 0 otherwise.
    RwStandardFunc hint = RwEngineInstance->stdFunc[rwSTANDARDHINTRENDERF2B];
    if (hint != nullptr) hint(nullptr, nullptr, world->renderOrder == rpWORLDRENDERFRONT2BACK ? 1 : 0);
    return camera;
}

RwCamera* RpWorldForAllSectorsInCameraFrustum(RwCamera* camera, RpWorldSectorCallBack callback, void* data) {
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    for (RwInt32 i = 0; i < ext->position; ++i) {
        // The walk stops at the first sector whose callback returns null.
        if (callback(ext->frustumSectors[i], data) == nullptr) break;
    }
    return camera;
}

RpWorld* RpWorldRender(RpWorld* world) {
    // Without a current camera nothing is drawn. Otherwise the current camera's listed sectors are
    // drawn, whichever world is passed.
    RwCamera* camera = static_cast<RwCamera*>(RwEngineInstance->curCamera);
    if (camera == nullptr) return world;
    RpWorldForAllSectorsInCameraFrustum(camera, [](RpWorldSector* sector, void*) {
        RpWorldSectorRenderWithAtomics(sector);
        return sector;
    }, nullptr);
    return world;
}

RpWorldSector* RpWorldSectorRender(RpWorldSector* sector) {
    RpWorld* world = static_cast<RpWorld*>(RwEngineInstance->curWorld);
    if (world == nullptr) return nullptr;
    return world->renderCallBack(sector);
}

RpWorldSector* RpWorldSectorRenderWithAtomics(RpWorldSector* sector) {
    // A sector whose render fails is still returned, but its atomics are skipped.
    if (RpWorldSectorRender(sector) == nullptr) return sector;
    const RwCamera* camera = static_cast<const RwCamera*>(RwEngineInstance->curCamera);
    const RwUInt16 frame = RwEngineInstance->renderFrame;
    RwLLLink* head = &sector->collAtomicsInWorldSector;
    for (RwLLLink* link = head->next; link != head; link = link->next) {
        RpAtomic* atomic = RpTieFromSectorLink(link)->apAtom;
        // Stamping renderFrame even for culled atomics keeps an atomic tied to several sectors
        // from being tested or drawn again in the same frame.
        if ((atomic->object.object.flags & rpATOMICRENDER) == 0 || atomic->renderFrame == frame) continue;
        if (camera == nullptr || RwCameraFrustumTestSphere(camera, RpAtomicGetWorldBoundingSphere(atomic)) != rwSPHEREOUTSIDE) {
            atomic->renderCallBack(atomic);
        }
        atomic->renderFrame = frame;
    }
    return sector;
}

RpWorldSector* RpWorldSectorDefaultRenderCallBack(RpWorldSector* sector) {
    // A sector with no polygons counts as rendered. The pipeline is the sector's own, else the
    // world's, else the D3D9 default; a missing pipeline or failed execution returns null.
    if (sector->numPolygons == 0) return sector;
    RpWorld* world = static_cast<RpWorld*>(RwEngineInstance->curWorld);
    RwPipeline* pipeline = sector->pipeline;
    if (pipeline == nullptr && world != nullptr) pipeline = world->pipeline;
    if (pipeline == nullptr) pipeline = RwD3D9GetDefaultWorldSectorPipeline();
    return pipeline != nullptr && RwPipelineExecute(pipeline, sector, TRUE) != nullptr ? sector : nullptr;
}

RpAtomic* RpAtomicDefaultRenderCallBack(RpAtomic* atomic) {
    // The atomic's own pipeline wins over the D3D9 default; null means nothing was rendered.
    RwPipeline* pipeline = atomic->pipeline != nullptr ? atomic->pipeline : RwD3D9GetDefaultAtomicPipeline();
    return pipeline != nullptr && RwPipelineExecute(pipeline, atomic, TRUE) != nullptr ? atomic : nullptr;
}

RwCamera* RpWorldForAllClumpsInCameraFrustum(RwCamera* camera, void* data) {
    // A fresh stamp per call reports each clump at most once per walk, even when its atomics lie
    // in many sectors.
    const RwUInt32 stamp = RpWorldNextClumpVisibilityStamp();
    RpWorldCameraExt* ext = RpWorldCameraGetExt(camera);
    for (RwInt32 i = 0; i < ext->position; ++i) {
        RpWorldSector* sector = ext->frustumSectors[i];
        RwLLLink* head = &sector->collAtomicsInWorldSector;
        RwLLLink cursor;
        for (RwLLLink* link = head->next; link != head;) {
            // The cursor after the tie keeps the walk's place when the callback removes atomics.
            cursor.next = link->next;
            cursor.prev = link;
            link->next->prev = &cursor;
            link->next = &cursor;
            RpAtomic* atomic = RpTieFromSectorLink(link)->apAtom;
            RpClump* clump = atomic->clump;
            bool stop = false;
            if (clump != nullptr) {
                RpWorldClumpExt* clumpExt = RpWorldClumpGetExt(clump);
                // A clump is stamped only when this atomic's sphere is not outside, so another of
                // its atomics may still report it.
                if (clumpExt->visibilityStamp != stamp &&
                    RwCameraFrustumTestSphere(camera, RpAtomicGetWorldBoundingSphere(atomic)) != rwSPHEREOUTSIDE) {
                    clumpExt->visibilityStamp = stamp;
                    stop = ClumpCallBack(clump, data) == nullptr;
                }
            }
            // The next link is read from the cursor, which stays linked even when the callback
            // unlinked the current tie.
            link = cursor.next;
            RwLLLinkRemove(&cursor);
            if (stop) return camera;
        }
    }
    return camera;
}
