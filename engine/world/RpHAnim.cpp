/*
 * Adds hierarchical skeletal animation to frames: each frame gets a small extension holding a node
 * ID and a hierarchy pointer, a quaternion-plus-translation keyframe scheme is registered with the
 * animation toolkit, and hierarchies come from a pool made when the engine opens.
 * RpHAnimPluginAttach must run first, since it fixes the extension offset that every frame access
 * uses. A hierarchy is created, or read from a frame's stream chunk, then set on its frame and
 * attached, which links each node to the frame below whose ID matches. Each update turns the
 * interpolator's per-node frames into matrices, walking the nodes in stored order and tracking
 * parents with push and pop flags on a stack kept after the node array.
 */
#include "engine/world/RpHAnim.h"

#include <cmath>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"

namespace {

constexpr RwUInt32 kDataHint = rwMEMHINTDUR_EVENT | rwID_HANIMPLUGIN;
constexpr RwUInt32 kListHint = rwMEMHINTDUR_GLOBAL | rwID_HANIMPLUGIN;
// Back links in the keyframe stream are byte offsets in units of this size: the reader divides by
// it and the writer multiplies.
constexpr RwInt32 kStoredKeyFrame = rpHANIMSTREAMKEYFRAMESIZE;

// Per-frame extension placed at s_frameOffset inside every frame; id is matched against node IDs
// by AttachBelow.
struct FrameExt {
    RwInt32 id;  // -1 on a new frame
    RpHAnimHierarchy* hierarchy;
};

RwFreeList* s_hierarchies = nullptr;
// Stays -1 until RpHAnimPluginAttach registers the frame extension; Ext yields a wrong address
// before that.
RwInt32 s_frameOffset = -1;

// Const is cast away so the const stream callbacks can share this accessor.
FrameExt* Ext(const void* frame) {
    return reinterpret_cast<FrameExt*>(const_cast<RwUInt8*>(static_cast<const RwUInt8*>(frame)) + s_frameOffset);
}

// ---- scheme 1 ----

inline RwReal Dot(const RtQuat& p, const RtQuat& q) {
    // Four-component dot product; for unit quaternions it is the cosine of half the angle between
    // the rotations, and with p equal to q it is the squared length that RpHAnimKeyFrameMulRecip
    // needs.
    return p.imag.x * q.imag.x + p.imag.y * q.imag.y + p.imag.z * q.imag.z + p.real * q.real;
}

// The odd polynomial of sine, good on [0, pi/2] without range reduction.
inline RwReal SinPoly(RwReal x) {
    // Horner form in x squared. Slerp only passes angles in [0, pi/2]: its sign flip makes d
    // non-negative, so acos(d) is at most pi/2, and u in [0, 1] keeps both scaled angles in range
    // too.
    const RwReal x2 = x * x;
    return x + x * x2 *
                   (-0.16666667f +
                    x2 * (0.008333334f + x2 * (-0.0001984127f + x2 * (2.7557314e-06f + x2 * (-2.505076e-08f +
                                                                                             x2 * 1.589691e-10f)))));
}

// The spherical blend of p and q. A negative dot product negates q in place: the second
// keyframe itself changes, so that the next blend with it takes the short way too.
void Slerp(RtQuat* out, const RtQuat& p, RtQuat* q, RwReal u) {
    RwReal d = Dot(p, *q);
    if (d < 0.0f) {
        q->imag.x = -q->imag.x;
        q->imag.y = -q->imag.y;
        q->imag.z = -q->imag.z;
        q->real = -q->real;
        d = -d;
    }
    RwReal a = 1.0f - u;
    RwReal b = u;
    // Near-equal rotations (theta under about 0.045) fall back to plain linear weights, which
    // avoids dividing by a sine close to zero; the result is then not renormalised.
    if (d < 0.999f) {
        const RwReal theta = std::acos(d);
        const RwReal s = 1.0f / SinPoly(theta);
        a = SinPoly((1.0f - u) * theta) * s;
        // Example: d = 0 and u = 0.25 give theta = pi/2, s = 1, a = sin(3pi/8) ≈ 0.924 and b =
        // sin(pi/8) ≈ 0.383.
        b = SinPoly(u * theta) * s;
    }
    // The result is built in a local before the store, so out may be the same quaternion as p.
    const RtQuat r = {{a * p.imag.x + b * q->imag.x, a * p.imag.y + b * q->imag.y, a * p.imag.z + b * q->imag.z},
                      a * p.real + b * q->real};
    *out = r;
}

// u = 0 gives a and u = 1 gives b; u is not clamped.
inline RwV3d Lerp(const RwV3d& a, const RwV3d& b, RwReal u) {
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

// Rows are written as right, up and at, with t as the position. Example: a 90 degree turn about z,
// q = (0, 0, 0.7071, 0.7071), gives right = (0, 1, 0) and up = (-1, 0, 0).
inline void QuatToMatrix(RwMatrix* m, const RtQuat& q, const RwV3d& t) {
    const RwReal x = q.imag.x, y = q.imag.y, z = q.imag.z, w = q.real;
    m->right = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)};
    m->up = {2.0f * (x * y - w * z), 1.0f - 2.0f * (z * z + x * x), 2.0f * (y * z + w * x)};
    m->at = {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
    m->pos = t;
    // The orthonormal type is set without a check, so it holds only when q has unit length.
    m->flags = rwMATRIXTYPEORTHONORMAL;
}

// Hamilton product: the real part is st minus the dot of the vector parts, the vector part is s·b
// + t·a + a×b; it does not commute, so operand order matters.
inline RtQuat QuatMultiply(const RtQuat& p, const RtQuat& q) {
    const RwReal s = p.real, t = q.real;
    const RwV3d& a = p.imag;
    const RwV3d& b = q.imag;
    return {{s * b.x + t * a.x + (a.y * b.z - a.z * b.y), s * b.y + t * a.y + (a.z * b.x - a.x * b.z),
             s * b.z + t * a.z + (a.x * b.y - a.y * b.x)},
            s * t - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

// Each keyframe is nine 32-bit words: time, quaternion x, y, z, w, translation x, y, z, then a
// back-link byte offset; the reals are copied bit for bit out of the integer words.
RtAnimAnimation* SchemeStreamRead(RwStream* stream, RtAnimAnimation* animation) {
    RpHAnimKeyFrame* frames = static_cast<RpHAnimKeyFrame*>(animation->pFrames);
    for (RwInt32 i = 0; i < animation->numFrames; ++i) {
        RwInt32 words[9];
        // A short read stops at once; keyframes already filled stay in pFrames.
        if (RwStreamReadInt32(stream, words, sizeof(words)) == nullptr) return nullptr;
        RpHAnimKeyFrame& frame = frames[i];
        std::memcpy(&frame.time, &words[0], 4);
        std::memcpy(&frame.q, &words[1], 16);
        std::memcpy(&frame.t, &words[5], 12);
        // A back link must name a keyframe stored before this one; first keyframes store 0.
        const RwInt32 offset = words[8];
        const RwInt32 index = offset / kStoredKeyFrame;
        // Example: offset 3k at keyframe 5 names keyframe 3 and is kept, at keyframe 2 it is
        // refused, and an offset that is not a multiple of k is truncated. A stored 0 always reads
        // back as a link to keyframe 0, never as null.
        if (offset < 0 || (offset != 0 && index >= i)) return nullptr;
        frame.prevFrame = &frames[index];
    }
    return animation;
}

RwBool SchemeStreamWrite(const RtAnimAnimation* animation, RwStream* stream) {
    const RpHAnimKeyFrame* frames = static_cast<const RpHAnimKeyFrame*>(animation->pFrames);
    for (RwInt32 i = 0; i < animation->numFrames; ++i) {
        const RpHAnimKeyFrame& frame = frames[i];
        // Index distance from the array start; a null link is written as 0, the same as a link to
        // keyframe 0.
        const RwInt32 before = frame.prevFrame != nullptr ? static_cast<RwInt32>(frame.prevFrame - frames) : 0;
        const RwReal reals[8] = {frame.time,   frame.q.imag.x, frame.q.imag.y, frame.q.imag.z,
                                 frame.q.real, frame.t.x,      frame.t.y,      frame.t.z};
        // Multiplying by the stored size is the inverse of the reader's division.
        const RwInt32 offset = before * kStoredKeyFrame;
        if (RwStreamWriteReal(stream, reals, sizeof(reals)) == nullptr ||
            RwStreamWriteInt32(stream, &offset, 4) == nullptr) {
            return FALSE;
        }
    }
    return TRUE;
}

RwInt32 SchemeStreamGetSize(const RtAnimAnimation* animation) {
    // Computed in 64 bits and clamped to the largest RwInt32, so a huge frame count cannot wrap to
    // a small or negative size.
    const RwInt64 size = static_cast<RwInt64>(animation->numFrames) * kStoredKeyFrame;
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<RwInt32>(size);
}

// ---- hierarchies ----

void FreeHierarchy(RpHAnimHierarchy* hierarchy) {
    // The node and matrix arrays are freed only when the sub-hierarchy flag is clear; the parent
    // stack lives inside the node block and needs no free of its own.
    if ((hierarchy->flags & rpHANIMHIERARCHYSUBHIERARCHY) == 0) {
        if (hierarchy->pMatrixArrayUnaligned != nullptr) RwFree(hierarchy->pMatrixArrayUnaligned);
        if (hierarchy->pNodeInfo != nullptr) RwFree(hierarchy->pNodeInfo);
    }
    hierarchy->pMatrixArray = nullptr;
    hierarchy->pMatrixArrayUnaligned = nullptr;
    hierarchy->pNodeInfo = nullptr;
    if (hierarchy->currentAnim != nullptr) RtAnimInterpolatorDestroy(hierarchy->currentAnim);
    // Returns the block to the pool, which exists only between engine open and close. The frame's
    // link is not cleared here; RpHAnimHierarchyDestroy and FrameDestruct do that.
    RwEngineFreeListFree(s_hierarchies, hierarchy);
}

// The world matrix of the frame above the hierarchy's frame. A hierarchy that waits for its
// sync has stale world matrices: the modelling matrices are composed up the chain instead.
void AboveWorldMatrix(const RpHAnimHierarchy* hierarchy, RwMatrix* out) {
    RwFrame* above = hierarchy->parentFrame != nullptr ? RwFrameGetParent(hierarchy->parentFrame) : nullptr;
    if (above == nullptr) {
        RwMatrixSetIdentity(out);
    } else if (RwFrameIsHierarchyDirty(above)) {
        RwMatrixCopy(out, &above->modelling);
        for (RwFrame* frame = RwFrameGetParent(above); frame != nullptr; frame = RwFrameGetParent(frame)) {
            RwMatrixMultiply(out, out, &frame->modelling);
        }
    } else {
        RwMatrixCopy(out, RwFrameGetLTM(above));
    }
}

// World matrices written straight into frames: the root is queued for its objects only.
void QueueRootForObjects(const RpHAnimHierarchy* hierarchy) {
    if (hierarchy->parentFrame == nullptr) return;
    RwFrame* root = RwFrameGetRoot(hierarchy->parentFrame);
    // The root is linked into the engine's dirty list only when no queued bit is set on it, and is
    // then marked for an object sync.
    if ((root->object.privateFlags & rwFRAMEPRIVATEHIERARCHYQUEUED) == 0) {
        RwLLLinkAddAtHead(&RwEngineInstance->dirtyFrameList, &root->inDirtyListLink);
        root->object.privateFlags |= rwFRAMEPRIVATEHIERARCHYSYNCOBJ;
    }
}

// Writes the world matrix as the frame's LTM, clearing the subtree LTM-sync bit and setting the
// subtree object-sync bit.
void SetFrameWorld(RwFrame* frame, const RwMatrix* world) {
    RwMatrixCopy(&frame->ltm, world);
    frame->object.privateFlags =
        static_cast<RwUInt8>((frame->object.privateFlags & ~rwFRAMEPRIVATESUBTREESYNCLTM) | rwFRAMEPRIVATESUBTREESYNCOBJ);
}

void SetFrameModelling(RwFrame* frame, const RwMatrix* local, RwInt32 flags) {
    RwMatrixCopy(&frame->modelling, local);
    // Without LTM updates the frame is marked through RwFrameUpdateObjects so the new modelling
    // matrix is picked up; with them, QueueRootForObjects has already queued the root.
    if ((flags & rpHANIMHIERARCHYUPDATELTMS) == 0) RwFrameUpdateObjects(frame);
}

// Path for hierarchies without a matrix array: each world matrix lives only in the running parent
// and in copies on the parent stack, which holds whole matrices here.
void UpdateWithoutMatrices(RpHAnimHierarchy* h) {
    const RwInt32 flags = h->flags;
    RwMatrix parent;
    AboveWorldMatrix(h, &parent);
    // Kept for pops on an empty stack, which fall back to the frame above the hierarchy.
    const RwMatrix rootParent = parent;
    if (flags & rpHANIMHIERARCHYUPDATELTMS) QueueRootForObjects(h);
    RwMatrix* stack = static_cast<RwMatrix*>(h->parentStack);
    RwInt32 depth = 0;
    for (RwInt32 i = 0; i < h->numNodes; ++i) {
        // The interpolator must have filled node i's frame before this call.
        const RpHAnimInterpFrame* key = static_cast<RpHAnimInterpFrame*>(rtANIMGETINTERPFRAME(h->currentAnim, i));
        RwMatrix local;
        RwMatrix world;
        QuatToMatrix(&local, key->q, key->t);
        // world = local × parent: the node's own transform first, then its parent's.
        RwMatrixMultiply(&world, &local, &parent);
        RpHAnimNodeInfo& node = h->pNodeInfo[i];
        if (node.pFrame != nullptr) {
            if (flags & rpHANIMHIERARCHYUPDATEMODELLINGMATRICES) SetFrameModelling(node.pFrame, &local, flags);
            if (flags & rpHANIMHIERARCHYUPDATELTMS) SetFrameWorld(node.pFrame, &world);
        }
        // Example with nodes R(0), A(push), A1(pop), B(pop): R's world becomes the parent; A
        // pushes it and becomes the parent; A1 pops back to R's world; B, a child of R, pops the
        // empty stack and gets rootParent. Both flags together leave the parent unchanged, so the
        // next node is a sibling.
        switch (node.flags & (rpHANIMPOPPARENTMATRIX | rpHANIMPUSHPARENTMATRIX)) {
        case 0: parent = world; break;
        case rpHANIMPOPPARENTMATRIX: parent = depth > 0 ? stack[--depth] : rootParent; break;
        case rpHANIMPUSHPARENTMATRIX:
            // The stack has one slot per node; a push past numNodes is dropped.
            if (depth < h->numNodes) stack[depth++] = parent;
            parent = world;
            break;
        default: break;
        }
    }
}

// Path with a matrix array: node i's result is stored in pMatrixArray[i], and the stack holds
// pointers to entries, which stay valid because each entry is written once per update.
void UpdateWithMatrices(RpHAnimHierarchy* h) {
    const RwInt32 flags = h->flags;
    RwMatrix identity;
    RwMatrixSetIdentity(&identity);
    RwMatrix above = identity;
    const RwMatrix* parent = &above;
    // Local-space results are relative to the hierarchy: roots take identity as parent, and the
    // frame above is fetched only when world LTMs must be formed from them.
    if (flags & rpHANIMHIERARCHYLOCALSPACEMATRICES) {
        parent = &identity;
        if (flags & rpHANIMHIERARCHYUPDATELTMS) AboveWorldMatrix(h, &above);
    } else {
        AboveWorldMatrix(h, &above);
    }
    // Points at a local of this function and is used only inside its loop.
    const RwMatrix* rootParent = parent;
    if (flags & rpHANIMHIERARCHYUPDATELTMS) QueueRootForObjects(h);
    const RwMatrix** stack = static_cast<const RwMatrix**>(h->parentStack);
    RwInt32 depth = 0;
    for (RwInt32 i = 0; i < h->numNodes; ++i) {
        const RpHAnimInterpFrame* key = static_cast<RpHAnimInterpFrame*>(rtANIMGETINTERPFRAME(h->currentAnim, i));
        RwMatrix local;
        QuatToMatrix(&local, key->q, key->t);
        RwMatrix* entry = &h->pMatrixArray[i];
        RwMatrixMultiply(entry, &local, parent);
        RpHAnimNodeInfo& node = h->pNodeInfo[i];
        if (node.pFrame != nullptr) {
            if (flags & rpHANIMHIERARCHYUPDATEMODELLINGMATRICES) SetFrameModelling(node.pFrame, &local, flags);
            if (flags & rpHANIMHIERARCHYUPDATELTMS) {
                if (flags & rpHANIMHIERARCHYLOCALSPACEMATRICES) {
                    RwMatrix world;
                    // A local-space entry times the matrix above gives the frame's world matrix;
                    // otherwise the entry already is that world matrix.
                    RwMatrixMultiply(&world, entry, &above);
                    SetFrameWorld(node.pFrame, &world);
                } else {
                    SetFrameWorld(node.pFrame, entry);
                }
            }
        }
        switch (node.flags & (rpHANIMPOPPARENTMATRIX | rpHANIMPUSHPARENTMATRIX)) {
        case 0: parent = entry; break;
        case rpHANIMPOPPARENTMATRIX: parent = depth > 0 ? stack[--depth] : rootParent; break;
        case rpHANIMPUSHPARENTMATRIX:
            if (depth < h->numNodes) stack[depth++] = parent;
            parent = entry;
            break;
        default: break;
        }
    }
}

// Walks the subtree depth first, starting with frame itself; every node whose ID equals the
// frame's gets that frame, so a later frame with the same ID overwrites an earlier one, and nodes
// with no match keep their previous frame. Recursion depth follows the frame tree.
void AttachBelow(RpHAnimHierarchy* hierarchy, RwFrame* frame) {
    const RwInt32 id = Ext(frame)->id;
    for (RwInt32 i = 0; i < hierarchy->numNodes; ++i) {
        if (hierarchy->pNodeInfo[i].nodeID == id) hierarchy->pNodeInfo[i].pFrame = frame;
    }
    RwFrameUpdateObjects(frame);
    for (RwFrame* child = frame->child; child != nullptr; child = child->next) AttachBelow(hierarchy, child);
}

// ---- the frame extension ----

void* FrameConstruct(void* frame, RwInt32, RwInt32) {
    // ID -1 together with no hierarchy makes FrameSize return 0.
    Ext(frame)->id = -1;
    Ext(frame)->hierarchy = nullptr;
    return frame;
}

// Every node's frame link is cleared, not only links to this frame; the hierarchy itself is freed
// only when this frame is its parentFrame, which RpHAnimFrameSetHierarchy sets to the last frame
// it was given to.
void* FrameDestruct(void* frame, RwInt32, RwInt32) {
    FrameExt* ext = Ext(frame);
    if (RpHAnimHierarchy* hierarchy = ext->hierarchy) {
        for (RwInt32 i = 0; i < hierarchy->numNodes && hierarchy->pNodeInfo != nullptr; ++i) {
            hierarchy->pNodeInfo[i].pFrame = nullptr;
        }
        if (hierarchy->parentFrame == frame) FreeHierarchy(hierarchy);
    }
    ext->hierarchy = nullptr;
    ext->id = -1;
    return frame;
}

// The ID is copied, and an owned hierarchy is cloned with the same nodes, flags and interpolator
// frame size, but with a new interpolator, identity matrices and cleared frame links;
// RpHAnimHierarchyAttach must run on the new tree to relink them.
void* FrameCopy(void* destination, const void* source, RwInt32, RwInt32) {
    const FrameExt* from = Ext(source);
    FrameExt* to = Ext(destination);
    to->id = from->id;
    const RpHAnimHierarchy* original = from->hierarchy;
    if (original != nullptr && (original->flags & rpHANIMHIERARCHYSUBHIERARCHY) == 0) {
        RpHAnimHierarchy* copy = RpHAnimHierarchyCreate(original->numNodes, nullptr, nullptr, original->flags,
                                                        original->currentAnim->maxInterpKeyFrameSize);
        // A null return reports the failed copy to the frame plugin system.
        if (copy == nullptr) return nullptr;
        for (RwInt32 i = 0; i < original->numNodes; ++i) {
            copy->pNodeInfo[i] = original->pNodeInfo[i];
            copy->pNodeInfo[i].pFrame = nullptr;
        }
        RpHAnimFrameSetHierarchy(static_cast<RwFrame*>(destination), copy);
    }
    return destination;
}

// Chunk layout: version, ID and node count (12 bytes); with a count of at least 1, hierarchy flags
// and keyframe size (8 more); then 12 bytes per node: ID, index and flags.
RwStream* FrameRead(RwStream* stream, RwInt32 length, void* frame, RwInt32, RwInt32) {
    RwInt32 head[3];
    if (length < 12 || RwStreamReadInt32(stream, head, sizeof(head)) == nullptr) return nullptr;
    if (static_cast<RwUInt32>(head[0]) != rpHANIMSTREAMCURRENTVERSION) return nullptr;
    Ext(frame)->id = head[1];
    const RwInt32 count = head[2];
    // A zero or negative count sets only the ID.
    if (count < 1) return stream;
    RwInt32 more[2];
    if (length < 20 || RwStreamReadInt32(stream, more, sizeof(more)) == nullptr) return nullptr;
    // Sub-hierarchies are never freed as their own and read an unset parent offset; a keyframe
    // of another size is not scheme 1's.
    if ((more[0] & rpHANIMHIERARCHYSUBHIERARCHY) != 0 || more[1] != kStoredKeyFrame ||
        static_cast<RwInt64>(count) * 12 > static_cast<RwInt64>(length) - 20) {
        return nullptr;
    }
    // The count test above runs in 64 bits, so a huge count cannot overflow: with length 56, count
    // 3 needs 36 of the 36 bytes left and passes, count 4 fails. The standard interpolator frame
    // size is used whatever was stored.
    RpHAnimHierarchy* hierarchy = RpHAnimHierarchyCreate(count, nullptr, nullptr, more[0], rpHANIMSTDINTERPFRAMESIZE);
    if (hierarchy == nullptr) return nullptr;
    for (RwInt32 i = 0; i < count; ++i) {
        RwInt32 node[3];
        if (RwStreamReadInt32(stream, node, sizeof(node)) == nullptr) {
            RpHAnimHierarchyDestroy(hierarchy);
            return nullptr;
        }
        // Index and flags are kept as read; frame links stay null until RpHAnimHierarchyAttach.
        hierarchy->pNodeInfo[i] = {node[0], node[1], node[2], nullptr};
    }
    RpHAnimFrameSetHierarchy(static_cast<RwFrame*>(frame), hierarchy);
    return stream;
}

// Sub-hierarchies are written as if absent; FrameSize uses the same test.
bool WritesHierarchy(const FrameExt* ext) {
    return ext->hierarchy != nullptr && (ext->hierarchy->flags & rpHANIMHIERARCHYSUBHIERARCHY) == 0;
}

RwStream* FrameWrite(RwStream* stream, RwInt32, const void* frame, RwInt32, RwInt32) {
    const FrameExt* ext = Ext(frame);
    const RpHAnimHierarchy* hierarchy = WritesHierarchy(ext) ? ext->hierarchy : nullptr;
    // A count of 0 tells FrameRead to stop after these 12 bytes.
    const RwInt32 head[3] = {static_cast<RwInt32>(rpHANIMSTREAMCURRENTVERSION), ext->id,
                             hierarchy != nullptr ? hierarchy->numNodes : 0};
    if (RwStreamWriteInt32(stream, head, sizeof(head)) == nullptr) return nullptr;
    if (hierarchy == nullptr) return stream;
    const RwInt32 more[2] = {hierarchy->flags, kStoredKeyFrame};
    if (RwStreamWriteInt32(stream, more, sizeof(more)) == nullptr) return nullptr;
    for (RwInt32 i = 0; i < hierarchy->numNodes; ++i) {
        const RpHAnimNodeInfo& node = hierarchy->pNodeInfo[i];
        const RwInt32 words[3] = {node.nodeID, node.nodeIndex, node.flags};
        if (RwStreamWriteInt32(stream, words, sizeof(words)) == nullptr) return nullptr;
    }
    return stream;
}

RwInt32 FrameSize(const void* frame, RwInt32, RwInt32) {
    const FrameExt* ext = Ext(frame);
    // Each size must match FrameWrite's bytes: 12 for an ID alone or a sub-hierarchy, otherwise 20
    // plus 12 per node, e.g. 56 for three nodes.
    if (ext->id == -1 && ext->hierarchy == nullptr) return 0;
    if (!WritesHierarchy(ext)) return 12;
    return 20 + 12 * ext->hierarchy->numNodes;
}

// Runs at engine open: the pool grows 128 hierarchies at a time with pointer alignment, and the
// keyframe scheme is registered with this file's public callbacks; a null return fails the open.
void* HAnimOpen(void* instance, RwInt32, RwInt32) {
    s_hierarchies = RwFreeListCreate(static_cast<RwInt32>(sizeof(RpHAnimHierarchy)), 128, sizeof(void*), kListHint);
    if (s_hierarchies == nullptr) return nullptr;
    const RtAnimInterpolatorInfo scheme = {rpHANIMSTDKEYFRAMETYPEID,
                                           rpHANIMSTDINTERPFRAMESIZE,
                                           static_cast<RwInt32>(sizeof(RpHAnimKeyFrame)),
                                           RpHAnimKeyFrameApply,
                                           RpHAnimKeyFrameBlend,
                                           RpHAnimKeyFrameInterpolate,
                                           RpHAnimKeyFrameAdd,
                                           RpHAnimKeyFrameMulRecip,
                                           SchemeStreamRead,
                                           SchemeStreamWrite,
                                           SchemeStreamGetSize,
                                           0};
    RtAnimRegisterInterpolationScheme(&scheme);
    return instance;
}

// Hierarchies still held must not be freed after this, since FreeHierarchy returns them to the
// pool.
void* HAnimClose(void* instance, RwInt32, RwInt32) {
    if (s_hierarchies != nullptr) RwFreeListDestroy(s_hierarchies);
    s_hierarchies = nullptr;
    return instance;
}

}  // namespace

void RpHAnimKeyFrameApply(void* matrix, void* interpFrame) {
    const RpHAnimInterpFrame* frame = static_cast<const RpHAnimInterpFrame*>(interpFrame);
    QuatToMatrix(static_cast<RwMatrix*>(matrix), frame->q, frame->t);
}

// The translation goes into a local first, so out may alias either input; Slerp may also flip the
// sign of in2's quaternion.
void RpHAnimKeyFrameBlend(void* out, void* in1, void* in2, RwReal alpha) {
    RpHAnimInterpFrame* result = static_cast<RpHAnimInterpFrame*>(out);
    RpHAnimInterpFrame* a = static_cast<RpHAnimInterpFrame*>(in1);
    RpHAnimInterpFrame* b = static_cast<RpHAnimInterpFrame*>(in2);
    const RwV3d t = Lerp(a->t, b->t, alpha);
    Slerp(&result->q, a->q, &b->q, alpha);
    result->t = t;
}

// Example: keys at times 1 and 3 with time 2.5 give u = 0.75; u is not clamped, so times outside
// the pair give u outside [0, 1].
void RpHAnimKeyFrameInterpolate(void* out, void* in1, void* in2, RwReal time, void*) {
    RpHAnimInterpFrame* result = static_cast<RpHAnimInterpFrame*>(out);
    RpHAnimKeyFrame* a = static_cast<RpHAnimKeyFrame*>(in1);
    RpHAnimKeyFrame* b = static_cast<RpHAnimKeyFrame*>(in2);
    const RwReal span = b->time - a->time;
    if (span == 0.0f) {  // two keys at one time: the later one holds
        result->q = b->q;
        result->t = b->t;
        return;
    }
    const RwReal u = (time - a->time) / span;
    result->t = Lerp(a->t, b->t, u);
    Slerp(&result->q, a->q, &b->q, u);
}

// Composes rotations by the quaternion product a·b and sums translations without rotating them;
// locals let out alias an input.
void RpHAnimKeyFrameAdd(void* out, void* in1, void* in2) {
    RpHAnimInterpFrame* result = static_cast<RpHAnimInterpFrame*>(out);
    const RpHAnimInterpFrame* a = static_cast<const RpHAnimInterpFrame*>(in1);
    const RpHAnimInterpFrame* b = static_cast<const RpHAnimInterpFrame*>(in2);
    const RwV3d t = {a->t.x + b->t.x, a->t.y + b->t.y, a->t.z + b->t.z};
    result->q = QuatMultiply(a->q, b->q);
    result->t = t;
}

// Makes a keyframe relative to start: q becomes start's inverse (conjugate over squared length)
// times q, and t loses start's t. For a unit start the inverse is just the conjugate.
void RpHAnimKeyFrameMulRecip(void* frame, void* start) {
    RpHAnimKeyFrame* key = static_cast<RpHAnimKeyFrame*>(frame);
    const RpHAnimKeyFrame* from = static_cast<const RpHAnimKeyFrame*>(start);
    const RwReal length2 = Dot(from->q, from->q);
    if (length2 > 0.0f) {  // a zero start has no inverse: the rotation is left as it is
        const RwReal r = 1.0f / length2;
        const RtQuat inverse = {{-from->q.imag.x * r, -from->q.imag.y * r, -from->q.imag.z * r}, from->q.real * r};
        key->q = QuatMultiply(inverse, key->q);
    }
    // The translation is subtracted even when the rotation is left unchanged.
    key->t = {key->t.x - from->t.x, key->t.y - from->t.y, key->t.z - from->t.z};
}

// A second call finds the engine plugin and returns TRUE without registering again. The frame
// extension is registered even when the engine plugin fails, its stream callbacks only when both
// earlier steps succeeded.
RwBool RpHAnimPluginAttach(void) {
    if (RwEngineGetPluginOffset(rwID_HANIMPLUGIN) >= 0) return TRUE;
    bool ok = RwEngineRegisterPlugin(0, rwID_HANIMPLUGIN, HAnimOpen, HAnimClose) >= 0;
    s_frameOffset = RwFrameRegisterPlugin(static_cast<RwInt32>(sizeof(FrameExt)), rwID_HANIMPLUGIN, FrameConstruct,
                                          FrameDestruct, FrameCopy);
    ok = ok && s_frameOffset >= 0;
    ok = ok && RwFrameRegisterPluginStream(rwID_HANIMPLUGIN, FrameRead, FrameWrite, FrameSize) >= 0;
    return ok ? TRUE : FALSE;
}

// Needs the pool, so the engine must be open. Negative counts and the sub-hierarchy flag are
// refused with a bad-parameter error; zero nodes yields a hierarchy with no node or matrix arrays.
RpHAnimHierarchy* RpHAnimHierarchyCreate(RwInt32 numNodes, const RwUInt32* nodeFlags, const RwInt32* nodeIDs,
                                         RwInt32 flags, RwInt32 maxInterpKeyFrameSize) {
    if (numNodes < 0 || (flags & rpHANIMHIERARCHYSUBHIERARCHY) != 0) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    RpHAnimHierarchy* h = static_cast<RpHAnimHierarchy*>(RwEngineFreeListAlloc(s_hierarchies, kDataHint));
    if (h == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(h, 0, sizeof(*h));
    h->flags = flags;
    h->numNodes = numNodes;
    h->parentHierarchy = h;
    h->rootParentOffset = -1;
    const size_t n = static_cast<size_t>(numNodes);
    h->currentAnim = RtAnimInterpolatorCreate(numNodes, maxInterpKeyFrameSize);
    bool ok = h->currentAnim != nullptr;
    if (ok && n > 0) {
        // The node block also holds the parent stack: one saved parent per node at most.
        h->pNodeInfo = static_cast<RpHAnimNodeInfo*>(RwMalloc(n * (sizeof(RpHAnimNodeInfo) + sizeof(RwMatrix)), kDataHint));
        ok = h->pNodeInfo != nullptr;
        // The stack starts right after the n node entries; UpdateWithMatrices stores pointers
        // there, which take less room than the n matrices allocated.
        if (ok) h->parentStack = h->pNodeInfo + n;
    }
    if (ok && n > 0 && (flags & rpHANIMHIERARCHYNOMATRICES) == 0) {
        h->pMatrixArrayUnaligned = RwMalloc(n * sizeof(RwMatrix) + 15, kDataHint);
        ok = h->pMatrixArrayUnaligned != nullptr;
        if (ok) {
            // Over-allocating 15 bytes and rounding up gives a 16-byte aligned start: an address
            // ending 0x04 plus 15 ends 0x13, masked down to 0x10.
            const uintptr_t at = (reinterpret_cast<uintptr_t>(h->pMatrixArrayUnaligned) + 15) & ~uintptr_t{15};
            h->pMatrixArray = reinterpret_cast<RwMatrix*>(at);
            for (size_t i = 0; i < n; ++i) RwMatrixSetIdentity(&h->pMatrixArray[i]);
        }
    }
    if (!ok) {
        RwErrorSetCommon(E_RW_NOMEM);
        // FreeHierarchy releases whatever was made, including the interpolator; NOMEM is reported
        // even when the interpolator was the part that failed.
        FreeHierarchy(h);
        return nullptr;
    }
    for (RwInt32 i = 0; i < numNodes; ++i) {
        // Missing ID or flag arrays give zeros, and each node's index is its position; given
        // arrays must hold numNodes entries.
        h->pNodeInfo[i] = {nodeIDs != nullptr ? nodeIDs[i] : 0, i,
                           nodeFlags != nullptr ? static_cast<RwInt32>(nodeFlags[i]) : 0, nullptr};
    }
    return h;
}

// The frame's link is cleared only if it still names this hierarchy. The null return lets callers
// overwrite their pointer with the result.
RpHAnimHierarchy* RpHAnimHierarchyDestroy(RpHAnimHierarchy* hierarchy) {
    if (hierarchy->parentFrame != nullptr && Ext(hierarchy->parentFrame)->hierarchy == hierarchy) {
        Ext(hierarchy->parentFrame)->hierarchy = nullptr;
    }
    FreeHierarchy(hierarchy);
    return nullptr;
}

RpHAnimHierarchy* RpHAnimFrameGetHierarchy(RwFrame* frame) { return Ext(frame)->hierarchy; }

RwFrame* RpHAnimFrameSetHierarchy(RwFrame* frame, RpHAnimHierarchy* hierarchy) {
    Ext(frame)->hierarchy = hierarchy;
    // Setting null clears only the frame's link; the previous hierarchy keeps this frame as its
    // parentFrame.
    if (hierarchy != nullptr) hierarchy->parentFrame = frame;
    return frame;
}

RwInt32 RpHAnimFrameGetID(RwFrame* frame) { return Ext(frame)->id; }

RwFrame* RpHAnimFrameSetID(RwFrame* frame, RwInt32 id) {
    Ext(frame)->id = id;
    return frame;
}

// A no-op without a parentFrame; frame IDs must be set before the call for nodes to find their
// frames.
RpHAnimHierarchy* RpHAnimHierarchyAttach(RpHAnimHierarchy* hierarchy) {
    if (hierarchy->parentFrame != nullptr) AttachBelow(hierarchy, hierarchy->parentFrame);
    return hierarchy;
}

// Always returns TRUE; frames are written only for nodes already linked by RpHAnimHierarchyAttach.
RwBool RpHAnimHierarchyUpdateMatrices(RpHAnimHierarchy* hierarchy) {
    if (hierarchy->flags & rpHANIMHIERARCHYNOMATRICES) {
        UpdateWithoutMatrices(hierarchy);
    } else {
        UpdateWithMatrices(hierarchy);
    }
    return TRUE;
}
