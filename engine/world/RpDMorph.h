// Delta morphs: a geometry carries targets (for a subset of its vertices, offsets of positions,
// normals, pre-lit colours and texture coordinates); an atomic carries one weight per target,
// applied into the shared geometry just before the atomic renders. Delta-morph animations ramp
// the weights through chains of frames.
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/core/RwTypes.h"
#include "engine/core/RwVector.h"

struct RpAtomic;
struct RpGeometry;
struct RwStream;
struct RwTexCoords;

constexpr RwUInt32 rwID_DMORPHPLUGIN = 0x122;
constexpr RwUInt32 rwID_DMORPHANIMATION = 0x1E;
constexpr RwUInt32 rpDMORPHANIMATIONVERSION = 0x100;

enum RpDMorphDataFlag : RwUInt32 {
    rpDMORPHPOINTS = 0x02,
    rpDMORPHTEXCOORDS = 0x04,
    rpDMORPHPRELIGHTS = 0x08,
    rpDMORPHNORMALS = 0x10,
    rpDMORPHKINDS = 0x1E,
};

struct RpDMorphTarget {
    RpGeometry* geometry;
    RwChar* name;  // null or NUL-terminated
    RwUInt32 dataTypeFlags;
    RwUInt32 lockFlags;
    RwUInt8* rle;  // bit 7: the next (byte & 127) vertices carry deltas; clear: they carry none
    RwUInt32 numRLE;
    RwUInt32 numDeltas;
    void* deltas;  // one block; the arrays below point into it (null for a kind not flagged)
    RwV3d* vertices;
    RwV3d* normals;
    RwRGBA* preLightColors;
    RwTexCoords* texCoords;
    RwSphere boundingSphere;
};

struct RpDMorphFrame {
    RwReal startValue;
    RwReal endValue;
    RwReal duration;
    RwReal recipDuration;
    RwInt32 nextFrame;  // -1: none
};

struct RpDMorphAnimTarget {
    RwUInt32 numFrames;
    RpDMorphFrame* frames;
};

struct RpDMorphAnimation {
    RwUInt32 numDMorphTargets;
    RpDMorphAnimTarget* targets;
};

typedef RpAtomic* (*RpDMorphAtomicCallBack)(RpAtomic* atomic, void* data);

RwBool RpDMorphPluginAttach(void);

RwUInt32 RpDMorphGeometryGetNumTargets(const RpGeometry* geometry);
RpDMorphTarget* RpDMorphGeometryGetTarget(const RpGeometry* geometry, RwUInt32 index);
RwReal RpDMorphGeometryGetAppliedWeight(const RpGeometry* geometry, RwUInt32 index);
// Builders: count empty targets (replacing none: the geometry must have no targets), then each
// target's data. A vertex that the runs mark takes the next delta of each flagged kind.
RpGeometry* RpDMorphGeometryCreateDMorphTargets(RpGeometry* geometry, RwUInt32 count);
RpGeometry* RpDMorphGeometryAddDMorphTarget(RpGeometry* geometry, RwUInt32 index, const RwChar* name,
                                            RwUInt32 dataFlags, RwUInt32 lockFlags, RwUInt32 numRLE,
                                            const RwUInt8* rle, RwUInt32 numDeltas, const RwV3d* positions,
                                            const RwV3d* normals, const RwRGBA* colours,
                                            const RwTexCoords* texCoords);

// The atomic's weights (one per target of its geometry), null before any are set.
RwReal* RpDMorphAtomicGetWeights(const RpAtomic* atomic);
RpAtomic* RpDMorphAtomicInitAnimation(RpAtomic* atomic, RpDMorphAnimation* animation);
// Nothing without an animation state or with a step that is not finite.
RpAtomic* RpDMorphAtomicAddTime(RpAtomic* atomic, RwReal step);
RpAtomic* RpDMorphAtomicSetAnimLoopCallBack(RpAtomic* atomic, RpDMorphAtomicCallBack callback, void* data);
// The render callback of morphing atomics: applies changed weights, then renders.
RpAtomic* RpDMorphAtomicApplyWeights(RpAtomic* atomic);

// The body of a delta-morph animation chunk (0x1E): its struct chunk. Counts are bounded by the
// struct; every duration must be finite and above 0 and every next index -1 or a frame of its
// target.
RpDMorphAnimation* RpDMorphAnimationStreamRead(RwStream* stream);
// The struct chunk (header included).
RwBool RpDMorphAnimationStreamWrite(const RpDMorphAnimation* animation, RwStream* stream);
RwUInt32 RpDMorphAnimationStreamGetSize(const RpDMorphAnimation* animation);
RpDMorphAnimation* RpDMorphAnimationCreate(RwUInt32 numTargets);
// numFrames cleared frames (next -1) for the target.
RpDMorphAnimation* RpDMorphAnimationCreateFrames(RpDMorphAnimation* animation, RwUInt32 target, RwUInt32 numFrames);
RwBool RpDMorphAnimationDestroy(RpDMorphAnimation* animation);
RwUInt32 RpDMorphAnimationGetNumFrames(const RpDMorphAnimation* animation, RwUInt32 target);
RwReal RpDMorphAnimationFrameGetDuration(const RpDMorphAnimation* animation, RwUInt32 target, RwUInt32 frame);
