// Bone hierarchies: a flat, depth-first list of nodes (ids with push and pop flags that encode
// the tree) animated by one keyframe interpolator, with one matrix per node for the skin. A
// hierarchy lives in the frame extension of the frame that holds it; attaching binds each node
// to the frame below that carries the node's id. Registers keyframe scheme 1: rotation
// (quaternion) and translation keyframes.
#pragma once

#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwTypes.h"
#include "engine/core/RwVector.h"
#include "engine/world/RtAnim.h"

constexpr RwUInt32 rwID_HANIMPLUGIN = 0x11E;
constexpr RwInt32 rpHANIMSTDKEYFRAMETYPEID = 1;
constexpr RwUInt32 rpHANIMSTREAMCURRENTVERSION = 0x100;
// A scheme-1 keyframe as streams store it (and the keyframe size a hierarchy chunk names).
constexpr RwInt32 rpHANIMSTREAMKEYFRAMESIZE = 36;

enum RpHAnimHierarchyFlag : RwInt32 {
    rpHANIMHIERARCHYSUBHIERARCHY = 0x01,
    rpHANIMHIERARCHYNOMATRICES = 0x02,
    rpHANIMHIERARCHYUPDATEMODELLINGMATRICES = 0x1000,
    rpHANIMHIERARCHYUPDATELTMS = 0x2000,
    rpHANIMHIERARCHYLOCALSPACEMATRICES = 0x4000,
};

enum RpHAnimNodeFlag : RwInt32 {
    rpHANIMPOPPARENTMATRIX = 0x01,   // after this node the parent is popped
    rpHANIMPUSHPARENTMATRIX = 0x02,  // the parent is pushed before this node's children
};

struct RtQuat {
    RwV3d imag;
    RwReal real;
};

struct RpHAnimKeyFrame {
    RpHAnimKeyFrame* prevFrame;  // null, or the keyframe of the node that this one follows
    RwReal time;
    RtQuat q;
    RwV3d t;
};

struct RpHAnimInterpFrame {
    RpHAnimKeyFrame* keyFrame1;
    RpHAnimKeyFrame* keyFrame2;
    RtQuat q;
    RwV3d t;
};

// The native size of the interpolated keyframe of scheme 1 (what the stored 36 maps to).
constexpr RwInt32 rpHANIMSTDINTERPFRAMESIZE = static_cast<RwInt32>(sizeof(RpHAnimInterpFrame));

struct RpHAnimNodeInfo {
    RwInt32 nodeID;
    RwInt32 nodeIndex;
    RwInt32 flags;
    RwFrame* pFrame;  // null until attached
};

struct RpHAnimHierarchy {
    RwInt32 flags;
    RwInt32 numNodes;
    RwMatrix* pMatrixArray;  // 16-byte aligned; null with rpHANIMHIERARCHYNOMATRICES
    void* pMatrixArrayUnaligned;
    RpHAnimNodeInfo* pNodeInfo;
    RwFrame* parentFrame;
    RpHAnimHierarchy* parentHierarchy;
    RwInt32 rootParentOffset;
    RtAnimInterpolator* currentAnim;
    void* parentStack;  // room for numNodes parents, in the node block
};

RwBool RpHAnimPluginAttach(void);

// maxInterpKeyFrameSize is native (rpHANIMSTDINTERPFRAMESIZE for scheme 1). Sub-hierarchies
// are not made.
RpHAnimHierarchy* RpHAnimHierarchyCreate(RwInt32 numNodes, const RwUInt32* nodeFlags, const RwInt32* nodeIDs,
                                         RwInt32 flags, RwInt32 maxInterpKeyFrameSize);
// Frees a hierarchy that no frame holds (a frame that holds one destroys it with itself).
RpHAnimHierarchy* RpHAnimHierarchyDestroy(RpHAnimHierarchy* hierarchy);
RpHAnimHierarchy* RpHAnimFrameGetHierarchy(RwFrame* frame);
// The frame holds the hierarchy and becomes its parent frame.
RwFrame* RpHAnimFrameSetHierarchy(RwFrame* frame, RpHAnimHierarchy* hierarchy);
RwInt32 RpHAnimFrameGetID(RwFrame* frame);
RwFrame* RpHAnimFrameSetID(RwFrame* frame, RwInt32 id);
RpHAnimHierarchy* RpHAnimHierarchyAttach(RpHAnimHierarchy* hierarchy);
RwBool RpHAnimHierarchyUpdateMatrices(RpHAnimHierarchy* hierarchy);
inline RwMatrix* RpHAnimHierarchyGetMatrixArray(RpHAnimHierarchy* hierarchy) { return hierarchy->pMatrixArray; }
inline RwInt32 RpHAnimHierarchyGetFlags(const RpHAnimHierarchy* hierarchy) { return hierarchy->flags; }
inline RpHAnimHierarchy* RpHAnimHierarchySetFlags(RpHAnimHierarchy* hierarchy, RwInt32 flags) {
    hierarchy->flags = flags;
    return hierarchy;
}

// Scheme 1's callbacks, for writers and tests.
void RpHAnimKeyFrameApply(void* matrix, void* interpFrame);
void RpHAnimKeyFrameBlend(void* out, void* in1, void* in2, RwReal alpha);
void RpHAnimKeyFrameInterpolate(void* out, void* in1, void* in2, RwReal time, void* customData);
void RpHAnimKeyFrameAdd(void* out, void* in1, void* in2);
void RpHAnimKeyFrameMulRecip(void* frame, void* start);
