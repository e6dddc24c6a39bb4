// Atomics: the renderable unit. One geometry placed by one frame, a bounding sphere in local
// and world space, a render callback and optional pipeline, at most one clump and, while the
// clump is in a world, ties to the sectors the atomic overlaps.
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

struct RpClump;
struct RpGeometry;
struct RwPipeline;
struct RwResEntry;
struct RwStream;

constexpr RwUInt8 rpATOMIC = 1;  // object type
constexpr RwUInt32 rwID_ATOMIC = 0x14;
constexpr RwUInt32 rwID_ATOMICCLUMPMODULE = 0x504;

enum RpAtomicFlag : RwUInt8 {
    rpATOMICCOLLISIONTEST = 0x01,
    rpATOMICRENDER = 0x04,
};

enum : RwUInt8 { rpATOMICPRIVATEWORLDBOUNDDIRTY = 0x01 };
enum : RwInt32 { rpINTERPOLATORDIRTYSPHERE = 0x02 };
enum : RwUInt32 { rpATOMICSAMEBOUNDINGSPHERE = 0x01 };  // RpAtomicSetGeometry keeps the sphere

struct RpAtomic;
typedef RpAtomic* (*RpAtomicCallBackRender)(RpAtomic* atomic);
typedef RpAtomic* (*RpAtomicCallBack)(RpAtomic* atomic, void* data);

struct RpInterpolator {
    RwInt32 flags;
    RwInt16 startMorphTarget;
    RwInt16 endMorphTarget;
    RwReal time;
    RwReal recipTime;
    RwReal position;
};

struct RpAtomic {
    RwObjectHasFrame object;  // type 1; flags: RpAtomicFlag
    RwResEntry* repEntry;
    RpGeometry* geometry;
    RwSphere boundingSphere;
    RwSphere worldBoundingSphere;
    RpClump* clump;
    RwLLLink inClumpLink;
    RpAtomicCallBackRender renderCallBack;
    RpInterpolator interpolator;
    RwUInt16 renderFrame;
    RwLLLink llWorldSectorsInAtomic;  // the atomic's ties
    RwPipeline* pipeline;
    // the plug-in blocks follow
};

// The atomic whose inClumpLink this is.
inline RpAtomic* RpAtomicFromClumpLink(RwLLLink* link) {
    return reinterpret_cast<RpAtomic*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RpAtomic, inClumpLink));
}

extern RwPluginRegistry atomicTKList;

RpAtomic* RpAtomicCreate(void);
// Also unlinks the atomic from its clump (which would otherwise destroy it a second time).
RwBool RpAtomicDestroy(RpAtomic* atomic);
RpAtomic* RpAtomicClone(RpAtomic* atomic);
RpAtomic* RpAtomicSetGeometry(RpAtomic* atomic, RpGeometry* geometry, RwUInt32 flags);
inline RpGeometry* RpAtomicGetGeometry(const RpAtomic* atomic) { return atomic->geometry; }
RpAtomic* RpAtomicSetFrame(RpAtomic* atomic, RwFrame* frame);
inline RwFrame* RpAtomicGetFrame(const RpAtomic* atomic) { return RwObjectGetFrame(&atomic->object); }
inline RwUInt8 RpAtomicGetFlags(const RpAtomic* atomic) { return atomic->object.object.flags; }
inline RpAtomic* RpAtomicSetFlags(RpAtomic* atomic, RwUInt8 flags) {
    atomic->object.object.flags = flags;
    return atomic;
}
inline RpClump* RpAtomicGetClump(const RpAtomic* atomic) { return atomic->clump; }
RwSphere* RpAtomicGetWorldBoundingSphere(RpAtomic* atomic);
RwObjectHasFrame* RpAtomicSyncCallBack(RwObjectHasFrame* object);
RpAtomic* RpAtomicUpdateMorphSphere(RpAtomic* atomic);
inline RpAtomic* RpAtomicRender(RpAtomic* atomic) { return atomic->renderCallBack(atomic); }

struct RwFrameList;
struct RpGeometryList;
// The atomic chunk (0x14), positioned after its header. The frame and geometry indices must name
// entries of the lists (an empty geometry list means the geometry is embedded).
RpAtomic* RpAtomicStreamRead(RwStream* stream, const RwFrameList* frameList, const RpGeometryList* geometryList);

RwInt32 RpAtomicRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpAtomicRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                     RwPluginDataChunkWriteCallBack writeCB, RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpAtomicSetStreamAlwaysCallBack(RwUInt32 pluginID, RwPluginDataChunkAlwaysCallBack alwaysCB);
RwInt32 RpAtomicSetStreamRightsCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB);
RwInt32 RpAtomicGetPluginOffset(RwUInt32 pluginID);
