/*
 * Creates, copies, reads and destroys atomics and keeps their bounding spheres. An atomic comes
 * from the clump module's free list, and atomicTKList builds, frees, copies and reads each
 * atomic's plugin data. Geometry is held by reference: the setter references the new one before
 * releasing the old. The local sphere comes from the geometry's morph targets, blended by the
 * interpolator while its dirty flag is set. The world sphere is recomputed from the frame only
 * when the hierarchy or the world-bound-dirty flag says it is stale, a flag that setting a frame,
 * syncing or updating the morph sphere raises.
 */
#include "engine/world/RpAtomic.h"

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/world/RpClump.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"

RwPluginRegistry atomicTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RpAtomic)));

namespace {

enum : RwUInt32 { kAtomicHint = rwMEMHINTDUR_EVENT | rwID_ATOMIC };

// The 16-byte record read per atomic: only the low byte of flags is kept and the last word is not
// used.
struct StoredAtomic {
    RwInt32 frameIndex;
    RwInt32 geometryIndex;
    RwUInt32 flags;
    RwUInt32 unused;
};
static_assert(sizeof(StoredAtomic) == 16, "the stored atomic struct");

bool InWorld(const RpAtomic* atomic) { return RpAtomicGetWorld(atomic) != nullptr; }

// The morph target's sphere the interpolator's start and end choose between.
const RwSphere& TargetSphere(const RpGeometry* geometry, RwInt32 index) {
    return geometry->morphTarget[index].boundingSphere;
}

}  // namespace

RpAtomic* RpAtomicCreate(void) {
    RpAtomic* atomic = static_cast<RpAtomic*>(RwEngineFreeListAlloc(RpAtomicClumpGetAtomicFreeList(), kAtomicHint));
    if (atomic == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    // The world bound starts dirty so the first world-sphere query computes it instead of handing
    // back the zero sphere.
    RwObjectInitialize(&atomic->object.object, rpATOMIC, 0);
    atomic->object.object.flags = rpATOMICCOLLISIONTEST | rpATOMICRENDER;
    atomic->object.object.privateFlags = rpATOMICPRIVATEWORLDBOUNDDIRTY;
    RwLLLinkInitialize(&atomic->object.lFrame);
    atomic->object.sync = RpAtomicSyncCallBack;
    atomic->repEntry = nullptr;
    atomic->geometry = nullptr;
    atomic->boundingSphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
    atomic->worldBoundingSphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
    atomic->clump = nullptr;
    RwLLLinkInitialize(&atomic->inClumpLink);
    atomic->renderCallBack = RpAtomicDefaultRenderCallBack;
    atomic->interpolator = {3, 0, 0, 1.0f, 1.0f, 0.0f};
    atomic->renderFrame = static_cast<RwUInt16>(RwEngineInstance->renderFrame - 1);
    RwLLLinkInitialize(&atomic->llWorldSectorsInAtomic);
    atomic->pipeline = nullptr;
    // A failed plugin constructor gives the memory back and yields null without setting an error
    // here.
    if (!RwPluginRegistryConstructObject(&atomicTKList, atomic)) {
        RwEngineFreeListFree(RpAtomicClumpGetAtomicFreeList(), atomic);
        return nullptr;
    }
    return atomic;
}

RwBool RpAtomicDestroy(RpAtomic* atomic) {
    // Taken before anything is torn down: frame objects are updated after the geometry goes only
    // when the atomic had both a frame and a world.
    const bool framedInWorld = RpAtomicGetFrame(atomic) != nullptr && InWorld(atomic);
    RwPluginRegistryDestructObject(&atomicTKList, atomic);
    if (atomic->repEntry != nullptr) RwResourcesFreeEntry(atomic->repEntry);
    if (atomic->geometry != nullptr) {
        RpGeometryDestroy(atomic->geometry);
        atomic->geometry = nullptr;
        if (framedInWorld) RwFrameUpdateObjects(RpAtomicGetFrame(atomic));
    }
    RwObjectUnlinkFrame(&atomic->object);
    // The clump has no call to remove an atomic before destroying it, and would destroy it again.
    if (atomic->clump != nullptr) RpClumpRemoveAtomic(atomic->clump, atomic);
    RwEngineFreeListFree(RpAtomicClumpGetAtomicFreeList(), atomic);
    return TRUE;
}

RpAtomic* RpAtomicSetGeometry(RpAtomic* atomic, RpGeometry* geometry, RwUInt32 flags) {
    // Null releases the old geometry and leaves the sphere as it was; rpATOMICSAMEBOUNDINGSPHERE
    // keeps the current sphere, otherwise morph target 0's sphere is taken.
    if (geometry == atomic->geometry) return atomic;
    if (geometry != nullptr) RpGeometryAddRef(geometry);
    if (atomic->geometry != nullptr) RpGeometryDestroy(atomic->geometry);
    atomic->geometry = geometry;
    if ((flags & rpATOMICSAMEBOUNDINGSPHERE) == 0 && geometry != nullptr) {
        atomic->boundingSphere = geometry->morphTarget[0].boundingSphere;
        if (RpAtomicGetFrame(atomic) != nullptr && InWorld(atomic)) RwFrameUpdateObjects(RpAtomicGetFrame(atomic));
    }
    return atomic;
}

RpAtomic* RpAtomicSetFrame(RpAtomic* atomic, RwFrame* frame) {
    RwObjectSetFrame(&atomic->object, frame);
    // A new frame makes the cached world sphere stale.
    atomic->object.object.privateFlags |= rpATOMICPRIVATEWORLDBOUNDDIRTY;
    return atomic;
}

RwObjectHasFrame* RpAtomicSyncCallBack(RwObjectHasFrame* object) {
    RpAtomic* atomic = reinterpret_cast<RpAtomic*>(object);
    if ((atomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE) != 0) RpAtomicUpdateMorphSphere(atomic);
    atomic->object.object.privateFlags |= rpATOMICPRIVATEWORLDBOUNDDIRTY;
    return object;
}

RpAtomic* RpAtomicUpdateMorphSphere(RpAtomic* atomic) {
    const RpGeometry* geometry = atomic->geometry;
    if (geometry == nullptr) return atomic;
    // With start radius 2, end radius 4, position 0.5 and recipTime 1, f is 0.5, giving radius 3
    // and a centre halfway; f is not clamped. Equal or out-of-range indices take start's sphere or
    // target 0; with no morph targets the sphere is untouched but the flags still change.
    const RwInt32 n = geometry->numMorphTargets;
    const RwInt32 start = atomic->interpolator.startMorphTarget;
    const RwInt32 end = atomic->interpolator.endMorphTarget;
    const bool inRange = start >= 0 && start < n && end >= 0 && end < n;
    if (n > 0) {
        if (start == end || !inRange) {
            atomic->boundingSphere = TargetSphere(geometry, inRange ? start : 0);
        } else {
            const RwSphere& s = TargetSphere(geometry, start);
            const RwSphere& e = TargetSphere(geometry, end);
            const RwReal f = atomic->interpolator.position * atomic->interpolator.recipTime;
            RwV3d delta;
            RwV3dSub(&delta, &e.center, &s.center);
            atomic->boundingSphere.center = s.center;
            RwV3dIncrementScaled(&atomic->boundingSphere.center, &delta, f);
            atomic->boundingSphere.radius = s.radius + (e.radius - s.radius) * f;
        }
    }
    atomic->interpolator.flags &= ~rpINTERPOLATORDIRTYSPHERE;
    atomic->object.object.privateFlags |= rpATOMICPRIVATEWORLDBOUNDDIRTY;
    return atomic;
}

RwSphere* RpAtomicGetWorldBoundingSphere(RpAtomic* atomic) {
    if ((atomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE) != 0) RpAtomicUpdateMorphSphere(atomic);
    RwFrame* frame = RpAtomicGetFrame(atomic);
    // Without a frame the world sphere is a copy of the local one and the dirty flag stays as it
    // was.
    if (frame == nullptr) {
        atomic->worldBoundingSphere = atomic->boundingSphere;
        return &atomic->worldBoundingSphere;
    }
    if (!RwFrameIsHierarchyDirty(frame) && (atomic->object.object.privateFlags & rpATOMICPRIVATEWORLDBOUNDDIRTY) == 0) {
        return &atomic->worldBoundingSphere;
    }
    const RwMatrix* ltm = RwFrameGetLTM(frame);
    RwV3dTransformPoint(&atomic->worldBoundingSphere.center, &atomic->boundingSphere.center, ltm);
    RwReal radius = atomic->boundingSphere.radius;
    // A scaling matrix grows the radius by its longest axis: axis lengths 1, 2 and 3 give a
    // largest squared length of 9, so the radius triples.
    if ((ltm->flags & rwMATRIXTYPEORTHONORMAL) != rwMATRIXTYPEORTHONORMAL) {
        RwReal largest = RwV3dDotProduct(&ltm->right, &ltm->right);
        const RwReal up = RwV3dDotProduct(&ltm->up, &ltm->up);
        const RwReal at = RwV3dDotProduct(&ltm->at, &ltm->at);
        if (up > largest) largest = up;
        if (at > largest) largest = at;
        radius *= RwFastSqrt(largest);
    }
    atomic->worldBoundingSphere.radius = radius;
    atomic->object.object.privateFlags &= static_cast<RwUInt8>(~rpATOMICPRIVATEWORLDBOUNDDIRTY);
    return &atomic->worldBoundingSphere;
}

RpAtomic* RpAtomicClone(RpAtomic* atomic) {
    RpAtomic* clone = RpAtomicCreate();
    if (clone == nullptr) return nullptr;
    clone->object.object.type = atomic->object.object.type;
    clone->object.object.subType = atomic->object.object.subType;
    clone->object.object.flags = atomic->object.object.flags;
    // The clone gets no frame or clump and shares the geometry by taking another reference; the
    // sphere the setter takes from morph target 0 is then replaced by the source's. Plugin data is
    // copied last, once the core fields are set.
    clone->object.object.privateFlags = atomic->object.object.privateFlags | rpATOMICPRIVATEWORLDBOUNDDIRTY;
    RpAtomicSetGeometry(clone, atomic->geometry, 0);
    clone->boundingSphere = atomic->boundingSphere;
    clone->renderCallBack = atomic->renderCallBack;
    clone->pipeline = atomic->pipeline;
    clone->interpolator = atomic->interpolator;
    RwPluginRegistryCopyObject(&atomicTKList, clone, atomic);
    return clone;
}

RpAtomic* RpAtomicStreamRead(RwStream* stream, const RwFrameList* frameList, const RpGeometryList* geometryList) {
    StoredAtomic stored;
    if (!RpWorldStructRead(stream, &stored, sizeof(stored))) return nullptr;
    RpAtomic* atomic = RpAtomicCreate();
    if (atomic == nullptr) return nullptr;
    atomic->object.object.flags = static_cast<RwUInt8>(stored.flags & 0xFF);
    bool ok = true;
    // With no frames in the list the stored index is ignored and the atomic has no frame;
    // otherwise the index must fall inside the list.
    if (frameList->numFrames > 0) {
        ok = stored.frameIndex >= 0 && stored.frameIndex < frameList->numFrames;
        if (ok) RpAtomicSetFrame(atomic, frameList->frames[stored.frameIndex]);
    }
    // An empty geometry list means the geometry chunk follows this atomic in the stream.
    if (ok && geometryList->numGeoms == 0) {
        RpGeometry* geometry = nullptr;
        if (RwStreamFindChunk(stream, rwID_GEOMETRY, nullptr, nullptr)) geometry = RpGeometryStreamRead(stream);
        ok = geometry != nullptr;
        if (ok) {
            RpAtomicSetGeometry(atomic, geometry, 0);
            RpGeometryDestroy(geometry);  // the atomic holds the one reference
        }
    } else if (ok) {
        ok = stored.geometryIndex >= 0 && stored.geometryIndex < geometryList->numGeoms;
        if (ok) RpAtomicSetGeometry(atomic, geometryList->geometries[stored.geometryIndex], 0);
    }
    ok = ok && RpWorldReadExtensions(&atomicTKList, stream, atomic);
    // Any failure sets a read error and destroys the atomic, which releases whatever geometry and
    // frame link were already set.
    if (!ok) {
        RwErrorSetCommon(E_RW_READ);
        RpAtomicDestroy(atomic);
        return nullptr;
    }
    return atomic;
}

// These calls forward to atomicTKList, the registry that Create, Destroy, Clone and StreamRead use
// for plugin data.
RwInt32 RpAtomicRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&atomicTKList, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpAtomicRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                     RwPluginDataChunkWriteCallBack writeCB, RwPluginDataChunkGetSizeCallBack getSizeCB) {
    return RwPluginRegistrySetStreamCallbacks(&atomicTKList, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpAtomicSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB) {
    return RwPluginRegistrySetStreamAlwaysCallback(&atomicTKList, pluginID, alwaysCB);
}

RwInt32 RpAtomicSetStreamRightsCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB) {
    return RwPluginRegistrySetStreamRightsCallback(&atomicTKList, pluginID, rightsCB);
}

RwInt32 RpAtomicGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&atomicTKList, pluginID); }
