// Skins: per vertex four bone indices and weights, per bone the inverse of its rest pose, the
// list of bones in use and the split data of the driver's skin pipeline. The skin belongs to
// the geometry; the atomic carries the bone hierarchy that poses it, and skinned atomics get
// the skin pipeline when they are read.
#pragma once

#include "engine/core/RwMatrix.h"
#include "engine/core/RwTypes.h"

struct RpAtomic;
struct RpGeometry;
struct RpHAnimHierarchy;

constexpr RwUInt32 rwID_SKINPLUGIN = 0x116;
constexpr RwInt32 rpSKINMAXWEIGHTS = 4;

struct RwMatrixWeights {
    RwReal w0;
    RwReal w1;
    RwReal w2;
    RwReal w3;
};

// Filled by the driver's split-data reader: the bone remap table (one byte per bone), then two
// bytes per mesh (first run, run count) and two per run (first bone, bone count), one block.
struct RpSkinSplitData {
    RwUInt32 boneLimit;
    RwUInt32 numMeshes;
    RwUInt32 numRLE;
    RwUInt8* matrixRemapIndices;  // the block
    RwUInt8* meshRLECount;
    RwUInt8* meshRLE;
};

struct RpSkin {
    RwUInt32 numBones;
    RwUInt32 numBoneIds;
    RwUInt8* boneIds;  // used bones, ascending
    RwMatrix* skinToBoneMatrices;
    RwUInt32 maxNumWeightsForVertex;
    RwUInt32* vertexBoneIndices;  // per vertex four bytes, slot k in byte k
    RwMatrixWeights* vertexBoneWeights;
    RwUInt32 shaderBoneCount;  // the driver's
    RwUInt32 useVertexShader;  // the driver's
    RpSkinSplitData skinSplitData;
    void* unaligned;  // the data block: used bones, then (16-aligned) matrices, indices, weights
};

inline RwUInt8 RpSkinBoneIndex(const RpSkin* skin, RwInt32 vertex, RwInt32 slot) {
    return reinterpret_cast<const RwUInt8*>(&skin->vertexBoneIndices[vertex])[slot];
}

RwBool RpSkinPluginAttach(void);

// A skin of the given bones for numVertices vertices, its maximum weights and used bones
// computed from the weights (for builders). Not yet on a geometry: RpSkinGeometrySetSkin gives
// it one, whose destruction frees it; RpSkinDestroy frees one that no geometry holds.
RpSkin* RpSkinCreate(RwUInt32 numVertices, RwUInt32 numBones, const RwMatrixWeights* weights,
                     const RwUInt32* indices, const RwMatrix* inverseMatrices);
void RpSkinDestroy(RpSkin* skin);

RpGeometry* RpSkinGeometrySetSkin(RpGeometry* geometry, RpSkin* skin);
RpSkin* RpSkinGeometryGetSkin(const RpGeometry* geometry);
RpAtomic* RpSkinAtomicSetHAnimHierarchy(RpAtomic* atomic, RpHAnimHierarchy* hierarchy);
RpHAnimHierarchy* RpSkinAtomicGetHAnimHierarchy(const RpAtomic* atomic);

inline RwUInt32 RpSkinGetNumBones(const RpSkin* skin) { return skin->numBones; }
inline const RwUInt32* RpSkinGetVertexBoneIndices(const RpSkin* skin) { return skin->vertexBoneIndices; }
inline const RwMatrixWeights* RpSkinGetVertexBoneWeights(const RpSkin* skin) { return skin->vertexBoneWeights; }
inline const RwMatrix* RpSkinGetSkinToBoneMatrices(const RpSkin* skin) { return skin->skinToBoneMatrices; }

// The module's bone palette: 256 16-byte aligned matrices, made when the plug-in opens.
RwMatrix* RpSkinGetBonePalette(void);
