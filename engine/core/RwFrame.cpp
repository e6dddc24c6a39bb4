/*
 * Keeps frames in trees of parent, first child and next sibling, with each frame pointing at its
 * hierarchy's root, and keeps one dirty list of roots whose hierarchies need syncing. Changing a
 * frame's matrix or links queues its root. RwFrameSyncDirtyList and RwFrameGetLTM then rebuild
 * local-to-world matrices top down, and the dirty-list walk also calls the sync callback of each
 * object attached to the frames. Frames come from the module's free list, sized by the frame
 * plug-in registry, so plug-in constructors, destructors and copies run on create, destroy and
 * clone. Frame lists flatten a tree in pre-order for streaming, with each record naming its parent
 * by an earlier index.
 */
#include "engine/core/RwFrame.h"

#include <bit>
#include <cstddef>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"

// Begins at the size of a frame; plug-in registrations add to it, and the free list made at module
// open uses the total.
RwPluginRegistry frameTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RwFrame)));

namespace {

struct FrameGlobals {
    RwFreeList* frameFreeList;
};
static_assert(sizeof(FrameGlobals) == rwFRAMEMODULEGLOBALSSIZE, "the size the engine registers");

constexpr RwUInt32 kListHint = rwMEMHINTDUR_GLOBAL | rwID_FRAMEMODULE;
constexpr RwUInt32 kFrameHint = rwMEMHINTDUR_EVENT | rwID_FRAMEMODULE;
constexpr RwInt32 kFramesPerBlock = 50;
// 14 words: the 12 floats of the right, up, at and pos rows, then word 12 for the parent index and
// word 13 for the matrix flags.
constexpr RwUInt32 kRecordBytes = 56;  // rows, parent index, flags
constexpr RwUInt32 kRecordWords = kRecordBytes / 4;

// Set by RwFrameModuleOpen; Globals() relies on it.
RwInt32 s_frameOffset = -1;

FrameGlobals* Globals() {
    return reinterpret_cast<FrameGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_frameOffset);
}

RwLLLink* DirtyList() { return &RwEngineInstance->dirtyFrameList; }

// Recovers the frame from its embedded dirty-list link by subtracting the link's offset within
// RwFrame.
RwFrame* FromDirtyLink(RwLLLink* link) {
    return reinterpret_cast<RwFrame*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RwFrame, inDirtyListLink));
}

RwObjectHasFrame* FromFrameLink(RwLLLink* link) {
    return reinterpret_cast<RwObjectHasFrame*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RwObjectHasFrame, lFrame));
}

RwFrame* Parent(const RwFrame* frame) { return static_cast<RwFrame*>(frame->object.parent); }

bool Queued(const RwFrame* frame) { return (frame->object.privateFlags & rwFRAMEPRIVATEHIERARCHYQUEUED) != 0; }

// Marks the frame dirty and queues its root once, however many of its frames change.
void MarkDirty(RwFrame* frame) {
    // The queued bit is set on the root, which owns the dirty-list link; the changed frame itself
    // gets the subtree-dirty bit.
    RwFrame* root = frame->root;
    if (!Queued(root)) {
        RwLLLinkAddAtHead(DirtyList(), &root->inDirtyListLink);
    }
    root->object.privateFlags |= rwFRAMEPRIVATEHIERARCHYQUEUED;
    frame->object.privateFlags |= rwFRAMEPRIVATESUBTREEDIRTY;
}

void Dequeue(RwFrame* frame) {
    // Only a frame with its queued bit set is unlinked, so an unqueued frame is left alone.
    if (Queued(frame)) {
        RwLLLinkRemove(&frame->inDirtyListLink);
        frame->object.privateFlags &= static_cast<RwUInt8>(~rwFRAMEPRIVATEHIERARCHYQUEUED);
    }
}

void SetRoot(RwFrame* frame, RwFrame* root) {
    // Rewrites the root pointer of the frame and of every descendant, recursively.
    frame->root = root;
    for (RwFrame* child = frame->child; child != nullptr; child = child->next) {
        SetRoot(child, root);
    }
}

// Takes the frame out of its parent's chain of children; it becomes a root of its own.
void UnlinkFromParent(RwFrame* frame) {
    // The frame must be in its parent's chain of children: the walk from the first child stops
    // only when it finds the frame.
    RwFrame* parent = Parent(frame);
    if (parent->child == frame) {
        parent->child = frame->next;
    } else {
        RwFrame* previous = parent->child;
        while (previous->next != frame) {
            previous = previous->next;
        }
        previous->next = frame->next;
    }
    frame->object.parent = nullptr;
    frame->next = nullptr;
    SetRoot(frame, frame);
}

void Detach(RwFrame* frame) {
    UnlinkFromParent(frame);
    MarkDirty(frame);
}

// Objects on a frame that goes lose their frame rather than keep a pointer to freed memory.
void ReleaseObjects(RwFrame* frame) {
    RwLLLink* head = &frame->objectList;
    // Each pass removes the head object, so the loop ends when the list is empty.
    while (head->next != head) {
        RwObjectHasFrame* object = FromFrameLink(head->next);
        RwLLLinkRemove(&object->lFrame);
        object->object.parent = nullptr;
    }
}

// Destructors, off the dirty list, back to the free list: relations are the caller's.
void FreeFrame(RwFrame* frame) {
    // Destructors run first, while the frame's links and objects are still intact.
    RwPluginRegistryDestructObject(&frameTKList, frame);
    Dequeue(frame);
    ReleaseObjects(frame);
    RwEngineFreeListFree(Globals()->frameFreeList, frame);
}

void FreeSubtree(RwFrame* frame) {
    RwFrame* child = frame->child;
    while (child != nullptr) {
        // The next sibling is saved before the child is freed; children go before their parent.
        RwFrame* next = child->next;
        FreeSubtree(child);
        child = next;
    }
    FreeFrame(frame);
}

void InitFrame(RwFrame* frame) {
    RwObjectInitialize(&frame->object, rwFRAME, 0);
    RwLLLinkInitialize(&frame->inDirtyListLink);
    RwMatrixSetIdentity(&frame->modelling);
    RwMatrixSetIdentity(&frame->ltm);
    RwLLLinkInitialize(&frame->objectList);
    frame->child = nullptr;
    frame->next = nullptr;
    frame->root = frame;
}

RwFrame* AllocateFrame() {
    return static_cast<RwFrame*>(RwEngineFreeListAlloc(Globals()->frameFreeList, kFrameHint));
}

void SyncObjects(RwFrame* frame) {
    RwLLLink* head = &frame->objectList;
    for (RwLLLink* link = head->next; link != head;) {
        RwLLLink* next = link->next;  // a callback may move its object
        RwObjectHasFrame* object = FromFrameLink(link);
        object->sync(object);
        link = next;
    }
}

// New LTMs below a frame whose own LTM is ready. Each child inherits its parent's bit 2 as it
// was before the parent's bits were cleared, so no frame under a moved one keeps a stale LTM.
void SyncChildrenLTM(RwFrame* parent, RwUInt8 inherited, bool objects) {
    // Example: a root with its LTM bit set passes it on as own to a child whose flags lack it. The
    // effective value is non-zero, so the child's LTM is recomputed and the bit travels on to the
    // grandchildren.
    for (RwFrame* child = parent->child; child != nullptr; child = child->next) {
        const RwUInt8 flags = child->object.privateFlags;
        const RwUInt8 effective = static_cast<RwUInt8>((flags | inherited) & rwFRAMEPRIVATESUBTREESYNCLTM);
        if (effective != 0) {
            // The parent's LTM is already current, because parents are handled before their
            // children.
            RwMatrixMultiply(&child->ltm, &child->modelling, &parent->ltm);
        }
        RwUInt8 cleared = rwFRAMEPRIVATESUBTREESYNCLTM;
        if (objects) {
            SyncObjects(child);
            cleared |= rwFRAMEPRIVATESUBTREESYNCOBJ;
        }
        child->object.privateFlags = static_cast<RwUInt8>(flags & ~cleared);
        SyncChildrenLTM(child, effective, objects);
    }
}

// Object callbacks only: no LTM in this hierarchy changed.
void SyncChildrenObjects(RwFrame* parent) {
    for (RwFrame* child = parent->child; child != nullptr; child = child->next) {
        SyncObjects(child);
        child->object.privateFlags &= static_cast<RwUInt8>(~rwFRAMEPRIVATESUBTREESYNCOBJ);
        SyncChildrenObjects(child);
    }
}

// The LTMs of a queued hierarchy without any sync callback: the root stays queued for its
// objects.
void SyncHierarchyLTMOnly(RwFrame* root) {
    const RwUInt8 flags = root->object.privateFlags;
    const RwUInt8 own = flags & rwFRAMEPRIVATESUBTREESYNCLTM;
    if (own != 0) {
        // The root has no parent, so its LTM is its modelling matrix.
        RwMatrixCopy(&root->ltm, &root->modelling);
    }
    root->object.privateFlags =
        static_cast<RwUInt8>(flags & ~(rwFRAMEPRIVATEHIERARCHYSYNCLTM | rwFRAMEPRIVATESUBTREESYNCLTM));
    if (!Queued(root)) {
        RwLLLinkRemove(&root->inDirtyListLink);  // nothing left for the walk: a queued root has a bit set
    }
    // Children run with objects off, so their object-sync bits remain for the next dirty-list
    // walk.
    SyncChildrenLTM(root, own, false);
}

void SyncHierarchy(RwFrame* root) {
    const RwUInt8 flags = root->object.privateFlags;
    // Cleared first: a sync callback that moves a frame of this hierarchy queues it again
    // for the next walk instead of being lost.
    root->object.privateFlags = flags & 0xF0u;
    // With the hierarchy LTM bit set, LTMs and objects are refreshed in one pass; otherwise only
    // the objects are synced.
    if (flags & rwFRAMEPRIVATEHIERARCHYSYNCLTM) {
        const RwUInt8 own = flags & rwFRAMEPRIVATESUBTREESYNCLTM;
        if (own != 0) {
            RwMatrixCopy(&root->ltm, &root->modelling);
        }
        // The root's objects are synced once its LTM is ready and before the children's.
        SyncObjects(root);
        SyncChildrenLTM(root, own, true);
    } else {
        SyncObjects(root);
        SyncChildrenObjects(root);
    }
}

// True when the frame is the candidate or lies below it.
bool IsWithin(const RwFrame* frame, const RwFrame* candidate) {
    // Walks up through the parents, so the cost is the frame's depth.
    for (; frame != nullptr; frame = Parent(frame)) {
        if (frame == candidate) {
            return true;
        }
    }
    return false;
}

RwFrame* Link(RwFrame* parent, RwFrame* child) {
    // Checked upward from the parent: if the child is the parent or one of its ancestors, linking
    // would close a loop.
    if (IsWithin(parent, child)) {
        RwErrorSetCommon(E_RW_BADPARAM);  // a frame cannot hang below itself
        return nullptr;
    }
    if (Parent(child) != nullptr) {
        Detach(child);
    }
    // The child goes to the head of the parent's chain, so the newest child is visited first.
    child->next = parent->child;
    parent->child = child;
    child->object.parent = parent;
    SetRoot(child, parent->root);
    // The child is no longer a root, so any queue entry it held as one is dropped. RwFrameAddChild
    // then queues the new root; RwFrameAddChildNoUpdate does not.
    Dequeue(child);
    return parent;
}

// Clones F below the clone root (null for the top); releases what it made on failure.
RwFrame* CloneRecurse(RwFrame* source, RwFrame* cloneRoot) {
    RwFrame* clone = AllocateFrame();
    if (clone == nullptr) {
        return nullptr;
    }
    InitFrame(clone);
    // Copies the whole object header, flags included, then clears the parent.
    clone->object = source->object;
    clone->object.parent = nullptr;
    RwMatrixCopy(&clone->modelling, &source->modelling);
    // The top clone is its own root, and every clone below shares it through cloneRoot.
    clone->root = cloneRoot != nullptr ? cloneRoot : clone;
    // Each source frame's root points at its clone while cloning runs; on failure,
    // RwFrameCloneHierarchy rebuilds the source roots.
    source->root = clone;
    for (RwFrame* child = source->child; child != nullptr; child = child->next) {
        // Clones are pushed at the head of the chain, so the clone's children come out in the
        // reverse order of the source's.
        RwFrame* childClone = CloneRecurse(child, clone->root);
        if (childClone == nullptr) {
            // Children already made were fully constructed, so FreeSubtree runs their destructors.
            // The clone itself is not yet constructed and goes straight back to the free list.
            while (RwFrame* made = clone->child) {
                clone->child = made->next;
                FreeSubtree(made);
            }
            RwEngineFreeListFree(Globals()->frameFreeList, clone);
            return nullptr;
        }
        childClone->next = clone->child;
        clone->child = childClone;
        childClone->object.parent = clone;
    }
    // Plug-in construction waits until all children exist; then the plug-in data is copied from
    // the source.
    if (!RwPluginRegistryConstructObject(&frameTKList, clone)) {
        while (RwFrame* made = clone->child) {
            clone->child = made->next;
            FreeSubtree(made);
        }
        RwEngineFreeListFree(Globals()->frameFreeList, clone);
        return nullptr;
    }
    RwPluginRegistryCopyObject(&frameTKList, clone, source);
    return clone;
}

// The flags a stored modelling matrix earns: orthonormal when it is near enough to a rotation.
void ClassifyStored(RwMatrix* m) {
    // When the normal and orthogonal errors are at most 0.01 and the determinant is at least 0.99,
    // the orthonormal bit is kept and only the identity bit is dropped; otherwise both go.
    if (RwMatrixNormalError(m) <= 0.01f && RwMatrixOrthogonalError(m) <= 0.01f && RwMatrixDeterminant(m) >= 0.99f) {
        m->flags &= ~rwMATRIXINTERNALIDENTITY;
    } else {
        m->flags &= ~(rwMATRIXTYPEORTHONORMAL | rwMATRIXINTERNALIDENTITY);
    }
}

RwInt32 IndexOf(const RwFrameList* list, const RwFrame* frame) {
    // Linear search; -1 when the frame is not in the list.
    for (RwInt32 i = 0; i < list->numFrames; ++i) {
        if (list->frames[i] == frame) {
            return i;
        }
    }
    return -1;
}

void FailFrameList(RwFrame** frames, RwInt32 made) {
    // Frees the frames made so far, newest first, then the array.
    for (RwInt32 i = made - 1; i >= 0; --i) {
        FreeFrame(frames[i]);
    }
    RwFree(frames);
}

void CollectPreOrder(RwFrame* frame, RwFrame** out, RwInt32* count) {
    // Pre-order puts every parent before its children, which is what RwFrameListStreamWrite
    // requires.
    out[(*count)++] = frame;
    for (RwFrame* child = frame->child; child != nullptr; child = child->next) {
        CollectPreOrder(child, out, count);
    }
}

RwInt32 CountSubtree(const RwFrame* frame) {
    RwInt32 count = 1;
    for (const RwFrame* child = frame->child; child != nullptr; child = child->next) {
        count += CountSubtree(child);
    }
    return count;
}

}  // namespace

RwFrame* RwFrameCreate(void) {
    RwFrame* frame = AllocateFrame();
    if (frame == nullptr) {
        return nullptr;
    }
    InitFrame(frame);
    // If plug-in construction fails, the frame returns to the free list and null is returned.
    if (!RwPluginRegistryConstructObject(&frameTKList, frame)) {
        RwEngineFreeListFree(Globals()->frameFreeList, frame);
        return nullptr;
    }
    return frame;
}

RwBool RwFrameDestroy(RwFrame* frame) {
    // Plug-in destructors run before any link changes.
    RwPluginRegistryDestructObject(&frameTKList, frame);
    if (Parent(frame) != nullptr) {
        // Detaching queues the frame as its own root; the Dequeue that follows drops that entry
        // again.
        Detach(frame);
    }
    Dequeue(frame);
    // Surviving children become roots of their own, queued so that their LTMs follow.
    RwFrame* child = frame->child;
    // Each surviving child is cut loose and queued as the root of its own hierarchy, so its LTM is
    // rebuilt from its own modelling matrix.
    while (child != nullptr) {
        RwFrame* next = child->next;
        child->object.parent = nullptr;
        child->next = nullptr;
        SetRoot(child, child);
        MarkDirty(child);
        child = next;
    }
    ReleaseObjects(frame);
    RwEngineFreeListFree(Globals()->frameFreeList, frame);
    return TRUE;
}

RwBool RwFrameDestroyHierarchy(RwFrame* frame) {
    // A null frame is accepted, and nothing happens.
    if (frame == nullptr) {
        return TRUE;
    }
    if (Parent(frame) != nullptr) {
        // Unlinked without queueing, since the whole subtree is freed next.
        UnlinkFromParent(frame);
    }
    FreeSubtree(frame);
    return TRUE;
}

RwFrame* RwFrameCloneHierarchy(RwFrame* root) {
    RwFrame* clone = CloneRecurse(root, nullptr);
    if (clone == nullptr) {
        // Cloning pointed the source roots at clones; this rebuilds them from the source's parent.
        RwFramePropagateRoot(root);
        return nullptr;
    }
    // The copied flags may carry the source root's queued bit. It is cleared so that MarkDirty
    // adds the clone's freshly initialised link to the dirty list.
    clone->object.privateFlags &= static_cast<RwUInt8>(~rwFRAMEPRIVATEHIERARCHYQUEUED);
    RwLLLinkInitialize(&clone->inDirtyListLink);
    MarkDirty(clone);
    return clone;
}

RwFrame* RwFramePropagateRoot(RwFrame* frame) {
    RwFrame* parent = Parent(frame);
    // Recomputes the root of the frame and its subtree from its parent, or makes the frame its own
    // root.
    SetRoot(frame, parent != nullptr ? parent->root : frame);
    return frame;
}

RwUInt32 RwFrameIsHierarchyDirty(const RwFrame* frame) {
    // Gives the masked queued bit of the root, not 0 or 1.
    return frame->root->object.privateFlags & rwFRAMEPRIVATEHIERARCHYQUEUED;
}

RwFrame* RwFrameUpdateObjects(RwFrame* frame) {
    MarkDirty(frame);
    return frame;
}

RwMatrix* RwFrameGetLTM(RwFrame* frame) {
    RwFrame* root = frame->root;
    // Recomputed only when the root has the hierarchy-LTM bit; otherwise the stored matrix is
    // returned as it stands. No object callback runs here.
    if (root->object.privateFlags & rwFRAMEPRIVATEHIERARCHYSYNCLTM) {
        SyncHierarchyLTMOnly(root);
    }
    return &frame->ltm;
}

RwFrame* RwFrameAddChild(RwFrame* parent, RwFrame* child) {
    if (Link(parent, child) == nullptr) {
        return nullptr;
    }
    MarkDirty(child);
    return parent;
}

RwFrame* RwFrameAddChildNoUpdate(RwFrame* parent, RwFrame* child) { return Link(parent, child); }

RwFrame* RwFrameRemoveChild(RwFrame* child) {
    // A frame without a parent is returned unchanged.
    if (Parent(child) != nullptr) {
        Detach(child);
    }
    return child;
}

RwFrame* RwFrameForAllChildren(RwFrame* frame, RwFrameCallBack callBack, void* data) {
    for (RwFrame* child = frame->child; child != nullptr;) {
        // The next sibling is saved before the callback, so the callback may detach the child; a
        // null return stops the walk.
        RwFrame* next = child->next;
        if (callBack(child, data) == nullptr) {
            break;
        }
        child = next;
    }
    return frame;
}

RwFrame* RwFrameForAllObjects(RwFrame* frame, RwObjectCallBack callBack, void* data) {
    RwLLLink* head = &frame->objectList;
    for (RwLLLink* link = head->next; link != head;) {
        RwLLLink* next = link->next;
        if (callBack(FromFrameLink(link), data) == nullptr) {
            break;
        }
        link = next;
    }
    return frame;
}

RwFrame* RwFrameTranslate(RwFrame* frame, const RwV3d* translation, RwOpCombineType combine) {
    // A failed matrix operation returns null, and the frame is not queued.
    if (RwMatrixTranslate(&frame->modelling, translation, combine) == nullptr) {
        return nullptr;
    }
    return RwFrameUpdateObjects(frame);
}

RwFrame* RwFrameTransform(RwFrame* frame, const RwMatrix* matrix, RwOpCombineType combine) {
    if (RwMatrixTransform(&frame->modelling, matrix, combine) == nullptr) {
        return nullptr;
    }
    return RwFrameUpdateObjects(frame);
}

RwFrame* RwFrameRotate(RwFrame* frame, const RwMatrix* rotation, RwOpCombineType combine) {
    return RwFrameTransform(frame, rotation, combine);
}

RwInt32 RwFrameRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&frameTKList, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwFrameRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB, RwPluginDataChunkGetSizeCallBack getSizeCB) {
    return RwPluginRegistrySetStreamCallbacks(&frameTKList, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RwFrameGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&frameTKList, pluginID); }

void RwObjectSetFrame(RwObjectHasFrame* object, RwFrame* frame) {
    // The object leaves its old frame's list first; with a null frame, its link is pointed at
    // itself.
    if (object->object.parent != nullptr) {
        RwLLLinkRemove(&object->lFrame);
    }
    object->object.parent = frame;
    if (frame != nullptr) {
        RwLLLinkAddAtHead(&frame->objectList, &object->lFrame);
        // Queues the frame's root, so the object's sync callback runs on the next dirty-list walk.
        RwFrameUpdateObjects(frame);
    } else {
        RwLLLinkInitialize(&object->lFrame);
    }
}

void RwObjectUnlinkFrame(RwObjectHasFrame* object) {
    if (object->object.parent != nullptr) {
        // The parent pointer is left in place.
        RwLLLinkRemove(&object->lFrame);
    }
}

RwBool RwFrameSyncDirtyList(void) {
    // The queue is taken whole: roots queued by sync callbacks wait for the next walk.
    RwLLLink* head = DirtyList();
    RwLLLink taken;
    RwLLLinkInitialize(&taken);
    if (head->next != head) {
        // The local head adopts the whole chain, and both ends are repointed at it; the global
        // head is emptied, so any MarkDirty from a callback starts a new list.
        taken.next = head->next;
        taken.prev = head->prev;
        taken.next->prev = &taken;
        taken.prev->next = &taken;
        RwLLLinkInitialize(head);
    }
    while (taken.next != &taken) {
        RwFrame* root = FromDirtyLink(taken.next);
        // Each root is unlinked before its sync, so a callback that queues it again does so onto
        // the emptied global list.
        RwLLLinkRemove(&root->inDirtyListLink);
        SyncHierarchy(root);
    }
    return TRUE;
}

RwFrameList* RwFrameListStreamRead(RwStream* stream, RwFrameList* frameList) {
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) {
        return nullptr;
    }
    RwInt32 count = 0;
    // A struct too short for the count word is rejected before anything is read.
    if (length < 4) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    // Example: a struct of 116 bytes holds (116 - 4) / 56 = 2 records, so a count of 3 is rejected
    // just below.
    if (RwStreamReadInt32(stream, &count, 4) == nullptr) {
        return nullptr;
    }
    // The count must fit the records its struct holds.
    if (count < 0 || static_cast<RwUInt32>(count) > (length - 4) / kRecordBytes) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    // The array grows with the records actually read, so a length that lies costs nothing.
    RwFrame** frames = nullptr;
    RwInt32 capacity = 0;
    RwInt32 made = 0;
    for (RwInt32 i = 0; i < count; ++i) {
        if (made == capacity) {
            // Capacity starts at the smaller of count and 16 and doubles, capped at count; for 40
            // records it goes 16, 32, 40.
            RwInt32 grown = capacity == 0 ? (count < 16 ? count : 16) : (capacity * 2 < count ? capacity * 2 : count);
            RwFrame** bigger = static_cast<RwFrame**>(
                RwRealloc(frames, static_cast<size_t>(grown) * sizeof(RwFrame*), kFrameHint | rwMEMHINTFLAG_RESIZABLE));
            if (bigger == nullptr) {
                RwErrorSetCommon(E_RW_NOMEM);
                FailFrameList(frames, made);
                return nullptr;
            }
            frames = bigger;
            capacity = grown;
        }
        RwUInt32 words[kRecordWords];
        if (RwStreamReadInt32(stream, reinterpret_cast<RwInt32*>(words), kRecordBytes) == nullptr) {
            FailFrameList(frames, made);
            return nullptr;
        }
        const RwInt32 parentIndex = static_cast<RwInt32>(words[12]);
        if (parentIndex >= i || parentIndex < -1) {
            RwErrorSetCommon(E_RW_BADPARAM);  // a parent is an earlier record, or -1 for none
            FailFrameList(frames, made);
            return nullptr;
        }
        RwFrame* frame = RwFrameCreate();
        if (frame == nullptr) {
            FailFrameList(frames, made);
            return nullptr;
        }
        frames[made++] = frame;
        RwV3d* rows[4] = {&frame->modelling.right, &frame->modelling.up, &frame->modelling.at, &frame->modelling.pos};
        for (int row = 0; row < 4; ++row) {
            *rows[row] = {std::bit_cast<RwReal>(words[row * 3]), std::bit_cast<RwReal>(words[row * 3 + 1]),
                          std::bit_cast<RwReal>(words[row * 3 + 2])};
        }
        // Word 13 is not used: the matrix keeps the flags InitFrame gave it, filtered by
        // ClassifyStored.
        ClassifyStored(&frame->modelling);
        if (parentIndex >= 0) {
            // The parent's index is below i, so that frame already exists; adding also queues the
            // root.
            RwFrameAddChild(frames[parentIndex], frame);
        }
    }
    // Bytes past the records in the struct are skipped; count was checked against length, so this
    // does not wrap.
    const RwUInt32 rest = length - 4 - static_cast<RwUInt32>(count) * kRecordBytes;
    if (rest > 0 && RwStreamSkip(stream, rest) == nullptr) {
        FailFrameList(frames, made);
        return nullptr;
    }
    for (RwInt32 i = 0; i < count; ++i) {
        // The plug-in extension chunks follow the struct, one per frame in record order.
        if (!RwPluginRegistryReadExtensions(&frameTKList, stream, frames[i])) {
            FailFrameList(frames, made);
            return nullptr;
        }
    }
    for (RwInt32 i = 0; i < count; ++i) {
        // Only roots are queued, so every tree gets its LTMs on the next sync.
        if (frames[i]->root == frames[i]) {
            RwFrameUpdateObjects(frames[i]);
        }
    }
    // The caller owns the array and releases it with RwFrameListDeinit, which frees the array but
    // not the frames.
    frameList->frames = frames;
    frameList->numFrames = count;
    return frameList;
}

RwFrameList* RwFrameListDeinit(RwFrameList* frameList) {
    // An empty list holds no array to free.
    if (frameList->numFrames != 0) {
        RwFree(frameList->frames);
    }
    frameList->frames = nullptr;
    frameList->numFrames = 0;
    return frameList;
}

RwFrameList* RwFrameListInitFromHierarchy(RwFrameList* frameList, RwFrame* root) {
    // Counted first, so the array is allocated once at its exact size.
    RwInt32 count = CountSubtree(root);
    RwFrame** frames = static_cast<RwFrame**>(RwMalloc(static_cast<size_t>(count) * sizeof(RwFrame*), kFrameHint));
    if (frames == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    RwInt32 filled = 0;
    CollectPreOrder(root, frames, &filled);
    frameList->frames = frames;
    frameList->numFrames = count;
    return frameList;
}

RwUInt32 RwFrameListStreamGetSize(const RwFrameList* frameList) {
    // Example with two frames whose extensions report 0 bytes: H + 4 + 112 + 2H here, plus the
    // outer H on return, gives 4H + 116 for header size H.
    RwUInt32 size = rwCHUNKHEADERSIZE + 4 + static_cast<RwUInt32>(frameList->numFrames) * kRecordBytes;
    for (RwInt32 i = 0; i < frameList->numFrames; ++i) {
        size += rwCHUNKHEADERSIZE +
                static_cast<RwUInt32>(RwPluginRegistryGetExtensionsSize(&frameTKList, frameList->frames[i]));
    }
    return rwCHUNKHEADERSIZE + size;
}

const RwFrameList* RwFrameListStreamWrite(const RwFrameList* frameList, RwStream* stream) {
    // Every parent in the list must come before its child. A parent outside the list gives -1,
    // which passes and is written as -1, so that frame reads back as a root.
    for (RwInt32 i = 0; i < frameList->numFrames; ++i) {
        RwFrame* parent = Parent(frameList->frames[i]);
        if (parent != nullptr && IndexOf(frameList, parent) >= i) {
            RwErrorSetCommon(E_RW_BADPARAM);  // a reader could not attach it
            return nullptr;
        }
    }
    const RwUInt32 structBytes = 4 + static_cast<RwUInt32>(frameList->numFrames) * kRecordBytes;
    const RwInt32 count = frameList->numFrames;
    // The frame-list chunk's length excludes its own header, hence the subtraction.
    if (!RwStreamWriteChunkHeader(stream, rwID_FRAMELIST, RwFrameListStreamGetSize(frameList) - rwCHUNKHEADERSIZE,
                                  rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        !RwStreamWriteChunkHeader(stream, rwID_STRUCT, structBytes, rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        RwStreamWriteInt32(stream, &count, 4) == nullptr) {
        RwErrorSetCommon(E_RW_WRITE);
        return nullptr;
    }
    for (RwInt32 i = 0; i < count; ++i) {
        const RwFrame* frame = frameList->frames[i];
        const RwMatrix& m = frame->modelling;
        const RwV3d* rows[4] = {&m.right, &m.up, &m.at, &m.pos};
        RwUInt32 words[kRecordWords];
        for (int row = 0; row < 4; ++row) {
            words[row * 3] = std::bit_cast<RwUInt32>(rows[row]->x);
            words[row * 3 + 1] = std::bit_cast<RwUInt32>(rows[row]->y);
            words[row * 3 + 2] = std::bit_cast<RwUInt32>(rows[row]->z);
        }
        RwFrame* parent = Parent(frame);
        words[12] = static_cast<RwUInt32>(parent != nullptr ? IndexOf(frameList, parent) : -1);
        words[13] = m.flags;
        if (RwStreamWriteInt32(stream, reinterpret_cast<const RwInt32*>(words), kRecordBytes) == nullptr) {
            RwErrorSetCommon(E_RW_WRITE);
            return nullptr;
        }
    }
    // Extensions are written after all the records, in list order, matching the reader.
    for (RwInt32 i = 0; i < count; ++i) {
        if (!RwPluginRegistryWriteExtensions(&frameTKList, stream, frameList->frames[i])) {
            RwErrorSetCommon(E_RW_WRITE);
            return nullptr;
        }
    }
    return frameList;
}

void* RwFrameModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    // The offset is recorded before Globals() is used. The free list's entry size covers every
    // frame plug-in registered before this open, allocated in blocks of 50 frames.
    s_frameOffset = offset;
    Globals()->frameFreeList = RwFreeListCreate(frameTKList.sizeOfStruct, kFramesPerBlock, 16, kListHint);
    if (Globals()->frameFreeList == nullptr) {
        return nullptr;
    }
    // The dirty-list head sits in the instance's core part and starts empty.
    RwLLLinkInitialize(DirtyList());
    return instance;
}

void* RwFrameModuleClose(void* instance, RwInt32, RwInt32) {
    RwFreeListDestroy(Globals()->frameFreeList);
    Globals()->frameFreeList = nullptr;
    return instance;
}
