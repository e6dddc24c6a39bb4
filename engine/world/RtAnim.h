// The keyframe animation toolkit: keyframe schemes (tables of callbacks that know one keyframe
// layout), animations (a block of keyframes of one scheme with a duration) and interpolators
// that play an animation for a fixed number of nodes. The same module reads the stream table of
// contents that lists the top-level chunks of a model file.
#pragma once

#include "engine/core/RwTypes.h"

struct RwStream;
struct RtAnimAnimation;
struct RtAnimInterpolator;

constexpr RwUInt32 rwID_RTANIMPLUGIN = 0x1B7;
constexpr RwUInt32 rwID_ANIMANIMATION = 0x1B;
constexpr RwUInt32 rwID_TOC = 0x24;
constexpr RwUInt32 rtANIMSTREAMCURRENTVERSION = 0x100;
constexpr RwInt32 rtANIMMAXSCHEMES = 16;

// Errors of the toolkit, recorded with its plug-in id.
constexpr RwUInt32 E_RT_ANIM_INTERP_IDINUSE = 0;
constexpr RwUInt32 E_RT_ANIM_INTERP_BLOCKFULL = 1;
constexpr RwUInt32 E_RT_ANIM_INTERP_IDUNKNOWN = 2;

typedef void (*RtAnimKeyFrameApplyCallBack)(void* matrix, void* interpFrame);
typedef void (*RtAnimKeyFrameBlendCallBack)(void* out, void* in1, void* in2, RwReal alpha);
typedef void (*RtAnimKeyFrameInterpolateCallBack)(void* out, void* in1, void* in2, RwReal time, void* customData);
typedef void (*RtAnimKeyFrameAddCallBack)(void* out, void* in1, void* in2);
typedef void (*RtAnimKeyFrameMulRecipCallBack)(void* frame, void* start);
// Reads every keyframe of the animation; null when one cannot be read or is not sound.
typedef RtAnimAnimation* (*RtAnimKeyFrameStreamReadCallBack)(RwStream* stream, RtAnimAnimation* animation);
typedef RwBool (*RtAnimKeyFrameStreamWriteCallBack)(const RtAnimAnimation* animation, RwStream* stream);
// The bytes stream write produces; also how many bytes a read of the animation needs.
typedef RwInt32 (*RtAnimKeyFrameStreamGetSizeCallBack)(const RtAnimAnimation* animation);
typedef RtAnimInterpolator* (*RtAnimCallBack)(RtAnimInterpolator* interpolator, void* data);

// One keyframe scheme; copied into the registry by value. Keyframe sizes are native sizes.
struct RtAnimInterpolatorInfo {
    RwInt32 typeID;
    RwInt32 interpKeyFrameSize;
    RwInt32 animKeyFrameSize;
    RtAnimKeyFrameApplyCallBack keyFrameApplyCB;
    RtAnimKeyFrameBlendCallBack keyFrameBlendCB;
    RtAnimKeyFrameInterpolateCallBack keyFrameInterpolateCB;
    RtAnimKeyFrameAddCallBack keyFrameAddCB;
    RtAnimKeyFrameMulRecipCallBack keyFrameMulRecipCB;
    RtAnimKeyFrameStreamReadCallBack keyFrameStreamReadCB;
    RtAnimKeyFrameStreamWriteCallBack keyFrameStreamWriteCB;
    RtAnimKeyFrameStreamGetSizeCallBack keyFrameStreamGetSizeCB;
    RwInt32 customDataSize;
};

// Every keyframe starts with these two fields; the interpolator reads nothing else itself.
struct RtAnimKeyFrameHeader {
    void* prevFrame;  // the keyframe of the same node that this one follows
    RwReal time;
};

// Every per-node interpolated keyframe starts with the node's two bracketing keyframes.
struct RtAnimInterpFrameHeader {
    RtAnimKeyFrameHeader* keyFrame1;  // A: the earlier
    RtAnimKeyFrameHeader* keyFrame2;  // B: the later
};

// One allocation: this header, the keyframes, then the custom data.
struct RtAnimAnimation {
    RtAnimInterpolatorInfo* interpInfo;
    RwInt32 numFrames;
    RwUInt32 flags;  // kept as read; nothing interprets them
    RwReal duration;
    void* pFrames;
    void* customData;  // null when the scheme has none
};

// One allocation: this header, then numNodes entries of maxInterpKeyFrameSize bytes.
struct RtAnimInterpolator {
    RtAnimAnimation* pCurrentAnim;
    RwReal currentTime;
    void* pNextFrame;  // null: the nodes are reset before the next advance
    RtAnimCallBack pAnimCallBack;
    void* pAnimCallBackData;
    RwReal animCallBackTime;  // -1 at creation: due on every loop
    RtAnimCallBack pAnimLoopCallBack;
    void* pAnimLoopCallBackData;
    RwInt32 maxInterpKeyFrameSize;
    RwInt32 currentInterpKeyFrameSize;
    RwInt32 currentAnimKeyFrameSize;
    RwInt32 numNodes;
    RwBool isSubInterpolator;
    RwInt32 offsetInParent;
    RtAnimInterpolator* parentAnimation;
    RtAnimKeyFrameApplyCallBack keyFrameApplyCB;
    RtAnimKeyFrameBlendCallBack keyFrameBlendCB;
    RtAnimKeyFrameInterpolateCallBack keyFrameInterpolateCB;
    RtAnimKeyFrameAddCallBack keyFrameAddCB;
};

// The interpolated keyframe of node i.
inline void* rtANIMGETINTERPFRAME(RtAnimInterpolator* interpolator, RwInt32 i) {
    return reinterpret_cast<RwUInt8*>(interpolator + 1) +
           static_cast<size_t>(i) * static_cast<size_t>(interpolator->currentInterpKeyFrameSize);
}

// The table of contents: a count, then that many 28-byte entries as stored.
struct RtTOCEntry {
    RwUInt32 id;
    RwUInt8 rest[24];  // kept as read
};
struct RtTableOfContents {
    RwUInt32 numEntries;
    RtTOCEntry entry[1];  // numEntries of them
};
static_assert(sizeof(RtTOCEntry) == 28, "stored entry");

RwBool RtAnimPluginAttach(void);
// Full table: error 1; an id already registered: error 0; the registry is left unchanged.
RwBool RtAnimRegisterInterpolationScheme(const RtAnimInterpolatorInfo* info);
RtAnimInterpolatorInfo* RtAnimGetInterpolatorInfo(RwInt32 typeID);
RwInt32 RtAnimGetNumSchemes(void);

// The body of an animation chunk (0x1B) whose header the caller has read. A bad header, an
// unknown scheme, a duration that is not finite and above 0, more keyframes than the stream
// holds or keyframes the scheme refuses: null, nothing left behind.
RtAnimAnimation* RtAnimAnimationStreamRead(RwStream* stream);
// The body only (the caller writes the header with RtAnimAnimationStreamGetSize).
RwBool RtAnimAnimationStreamWrite(const RtAnimAnimation* animation, RwStream* stream);
RwUInt32 RtAnimAnimationStreamGetSize(const RtAnimAnimation* animation);
// A zeroed animation of the scheme with room for numFrames keyframes (for writers and tests).
RtAnimAnimation* RtAnimAnimationCreate(RwInt32 typeID, RwInt32 numFrames, RwUInt32 flags, RwReal duration);
RwBool RtAnimAnimationDestroy(RtAnimAnimation* animation);
inline void* RtAnimAnimationGetKeyFrame(const RtAnimAnimation* animation, RwInt32 i) {
    return static_cast<RwUInt8*>(animation->pFrames) +
           static_cast<size_t>(i) * static_cast<size_t>(animation->interpInfo->animKeyFrameSize);
}

RtAnimInterpolator* RtAnimInterpolatorCreate(RwInt32 numNodes, RwInt32 maxInterpKeyFrameSize);
void RtAnimInterpolatorDestroy(RtAnimInterpolator* interpolator);
// 0 (nothing changed) when the animation has fewer than two keyframes a node or its scheme's
// interpolated keyframe is larger than the interpolator's entries.
RwBool RtAnimInterpolatorSetAnimation(RtAnimInterpolator* interpolator, RtAnimAnimation* animation);
// Time calls do nothing without an animation or with a step that is not finite (or, for add
// and subtract, not above 0).
RwBool RtAnimInterpolatorAddTime(RtAnimInterpolator* interpolator, RwReal step);
RwBool RtAnimInterpolatorSubtractTime(RtAnimInterpolator* interpolator, RwReal step);
RwBool RtAnimInterpolatorSetTime(RtAnimInterpolator* interpolator, RwReal time);

// The body of a table-of-contents chunk (0x24); the count is bounded by the bytes left.
RtTableOfContents* RtTableOfContentsStreamRead(RwStream* stream);
RtTOCEntry* RtTableOfContentsGetEntry(RtTableOfContents* table, RwInt32 index);
void RtTableOfContentsDestroy(RtTableOfContents* table);
