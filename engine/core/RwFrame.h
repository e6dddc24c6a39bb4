// The transformation hierarchy. A frame holds its modelling matrix (relative to its parent)
// and a cached local-to-world matrix, and carries the objects that hang on it. Changing a
// frame recomputes nothing: the frame is marked and its root queued once on the engine's
// dirty-frame list; the queue is worked off top-down when a camera begins an update (or
// RwFrameSyncDirtyList is called), and RwFrameGetLTM brings a queued hierarchy's matrices up
// to date on demand.
#pragma once

#include "engine/core/RwFreeList.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwObject.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

struct RwStream;

constexpr RwUInt8 rwFRAME = 0;  // object type of a frame
constexpr RwUInt32 rwID_FRAMELIST = 0x0E;

// Private flag bits of a frame.
enum RwFramePrivateFlag : RwUInt8 {
    rwFRAMEPRIVATEHIERARCHYSYNCLTM = 0x01,  // on the root: the hierarchy needs its LTMs
    rwFRAMEPRIVATEHIERARCHYSYNCOBJ = 0x02,  // on the root: the hierarchy's objects need syncing
    rwFRAMEPRIVATESUBTREESYNCLTM = 0x04,    // this frame and its subtree need new LTMs
    rwFRAMEPRIVATESUBTREESYNCOBJ = 0x08,    // this frame's and its subtree's objects need syncing
    rwFRAMEPRIVATEHIERARCHYQUEUED = 0x03,   // either root bit: the root is on the dirty list
    rwFRAMEPRIVATESUBTREEDIRTY = 0x0C,
};

struct RwFrame {
    RwObject object;           // parent: the parent frame; private flags: the bits above
    RwLLLink inDirtyListLink;  // valid while the frame is a queued root
    RwMatrix modelling;
    RwMatrix ltm;
    RwLLLink objectList;       // circular list of the lFrame links of the objects on the frame
    RwFrame* child;            // first child
    RwFrame* next;             // next sibling
    RwFrame* root;
};

// The head of every object that hangs on a frame (cameras, lights, atomics).
struct RwObjectHasFrame;
typedef RwObjectHasFrame* (*RwObjectHasFrameSyncFunction)(RwObjectHasFrame* object);
struct RwObjectHasFrame {
    RwObject object;  // parent: the frame
    RwLLLink lFrame;
    RwObjectHasFrameSyncFunction sync;  // run when the frame's hierarchy is synchronised
};

struct RwFrameList {
    RwFrame** frames;
    RwInt32 numFrames;
};

typedef RwFrame* (*RwFrameCallBack)(RwFrame* frame, void* data);
typedef RwObjectHasFrame* (*RwObjectCallBack)(RwObjectHasFrame* object, void* data);

// The registry of the frame's extension blocks.
extern RwPluginRegistry frameTKList;

RwFrame* RwFrameCreate(void);  // identity matrices (flags 0x20003), a root of its own; or null
// Destroys one frame. It leaves its parent; its children become roots of their own (queued, so
// their world matrices become their modelling matrices); objects on it lose their frame.
RwBool RwFrameDestroy(RwFrame* frame);
// Destroys the frame and everything below it (a frame with a parent leaves it first). A null
// frame is accepted.
RwBool RwFrameDestroyHierarchy(RwFrame* frame);
// Copies the hierarchy (modelling matrices and extension blocks; each clone's children stand
// in the reverse order of the source's). While and after cloning, each source frame's root
// field names its clone, so that the caller can map frames; the caller restores the source
// with RwFramePropagateRoot on its root. On failure nothing is left and the source is restored.
RwFrame* RwFrameCloneHierarchy(RwFrame* root);
// The frame's root becomes its parent's root (or itself), written into every descendant.
RwFrame* RwFramePropagateRoot(RwFrame* frame);

RwUInt32 RwFrameIsHierarchyDirty(const RwFrame* frame);  // the root's private flags AND 3
RwFrame* RwFrameUpdateObjects(RwFrame* frame);            // marks the frame dirty, queues its root
RwMatrix* RwFrameGetLTM(RwFrame* frame);                  // up to date even while queued
inline RwMatrix* RwFrameGetMatrix(RwFrame* frame) { return &frame->modelling; }
inline RwFrame* RwFrameGetParent(const RwFrame* frame) { return static_cast<RwFrame*>(frame->object.parent); }
inline RwFrame* RwFrameGetRoot(const RwFrame* frame) { return frame->root; }

// Links the child at the head of the parent's children, leaving any earlier parent. Refused
// (null, 0x80000003) when the child is the parent or one of its ancestors.
RwFrame* RwFrameAddChild(RwFrame* parent, RwFrame* child);
// The same without marking anything dirty; a child that was a queued root leaves the queue.
RwFrame* RwFrameAddChildNoUpdate(RwFrame* parent, RwFrame* child);
// Detaches the child from its parent; it becomes a queued root of its own.
RwFrame* RwFrameRemoveChild(RwFrame* child);
RwFrame* RwFrameForAllChildren(RwFrame* frame, RwFrameCallBack callBack, void* data);
RwFrame* RwFrameForAllObjects(RwFrame* frame, RwObjectCallBack callBack, void* data);

// The matrix operations on the modelling matrix, then RwFrameUpdateObjects; null (frame left
// unmarked) when the operation fails.
RwFrame* RwFrameTranslate(RwFrame* frame, const RwV3d* translation, RwOpCombineType combine);
RwFrame* RwFrameTransform(RwFrame* frame, const RwMatrix* matrix, RwOpCombineType combine);
RwFrame* RwFrameRotate(RwFrame* frame, const RwMatrix* rotation, RwOpCombineType combine);

RwInt32 RwFrameRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RwFrameRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB, RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RwFrameGetPluginOffset(RwUInt32 pluginID);

// Hangs the object on the frame (or on none), leaving any earlier frame; the frame is marked.
void RwObjectSetFrame(RwObjectHasFrame* object, RwFrame* frame);
// Takes the object off its frame's object list; the parent field is left as it is.
void RwObjectUnlinkFrame(RwObjectHasFrame* object);
inline RwFrame* RwObjectGetFrame(const RwObjectHasFrame* object) {
    return static_cast<RwFrame*>(object->object.parent);
}

// Works off the dirty-frame list: new LTMs top-down, then the objects' sync callbacks.
RwBool RwFrameSyncDirtyList(void);

// The frame-list chunk (0x0E): a struct with the count and one 56-byte record per frame (rows,
// parent index, flags), then each frame's extension chunk. The reader starts inside the chunk
// that its caller found; it refuses counts the struct cannot hold and parent indices that do
// not name an earlier record, and frees every frame it made when it fails.
RwFrameList* RwFrameListStreamRead(RwStream* stream, RwFrameList* frameList);
RwFrameList* RwFrameListDeinit(RwFrameList* frameList);
// The list of a hierarchy, parents before children (an engine allocation freed by Deinit).
RwFrameList* RwFrameListInitFromHierarchy(RwFrameList* frameList, RwFrame* root);
// The whole chunk, header included; a parent that is not an earlier entry is refused.
RwUInt32 RwFrameListStreamGetSize(const RwFrameList* frameList);
const RwFrameList* RwFrameListStreamWrite(const RwFrameList* frameList, RwStream* stream);

// Engine module 0x403; its globals hold the frame free list.
enum : RwInt32 { rwFRAMEMODULEGLOBALSSIZE = static_cast<RwInt32>(sizeof(void*)) };
void* RwFrameModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwFrameModuleClose(void* instance, RwInt32 offset, RwInt32 size);
