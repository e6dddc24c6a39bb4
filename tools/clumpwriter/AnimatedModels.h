// Builders of animated, skinned and morphing models and their files, for the data set, tests,
// fuzz seeds and benchmarks. Their extensions are written by the plug-ins' own writers.
//
//   model file:      table of contents 0x24 (one entry per clump and delta-morph animation),
//                    the clumps 0x10, then the delta-morph animations 0x1E
//   animation file:  one animation chunk 0x1B
//   0x1E:            struct { u32 0x100, 0, u32 targets, 0, per target u32 frames, per frame
//                    f32 start, end, duration, 1 / duration, i32 next (-1 none) }
#pragma once

#include <cstdint>
#include <vector>

#include "engine/world/RpClump.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpSkin.h"
#include "tools/clumpwriter/AnimWriter.h"

namespace clumpwriter {

struct HierarchyNode {
    RwInt32 id;
    RwUInt32 flags;  // rpHANIMPUSHPARENTMATRIX, rpHANIMPOPPARENTMATRIX
    RwFrame* frame;  // carries the id; null: the node has no frame
};
// RpHAnimHierarchyCreate with the nodes' ids and flags, held by root; each frame gets its id.
RpHAnimHierarchy* BuildHierarchy(RwFrame* root, const std::vector<HierarchyNode>& nodes, RwInt32 flags);

// What a skin chunk stores besides the computed values, for spoilt and edge-case inputs.
struct SkinOverrides {
    RwInt32 usedBones = -1;   // stored used-bone count (0: the reader computes the list)
    RwInt32 maxWeights = -1;  // stored maximum weights (0: the reader computes it)
    RwUInt32 boneLimit = 0;
    std::vector<RwUInt8> meshRuns;  // 2 bytes a mesh
    std::vector<RwUInt8> runs;      // 2 bytes a run
};
// A skin on the geometry whose skin-to-bone matrices invert the bones' bind pose (their
// matrices relative to the hierarchy's frame at rest). Null with more than 255 bones (B is a
// byte) or indices the bones do not cover.
RpSkin* BuildSkin(RpGeometry* geometry, const std::vector<RwMatrix>& bindPose,
                  const std::vector<RwMatrixWeights>& weights, const std::vector<RwUInt32>& indices,
                  const SkinOverrides& overrides = {});

struct MorphTargetSpec {
    const char* name;  // may be null
    RwUInt32 flags;    // rpDMORPHPOINTS, ...
    RwUInt32 lockFlags;
    std::vector<bool> carries;  // per vertex of the geometry
    // One delta per carrying vertex, in vertex order, for each flagged kind.
    std::vector<RwV3d> positions;
    std::vector<RwV3d> normals;
    std::vector<RwRGBA> colours;
    std::vector<RwTexCoords> texCoords;
};
// The runs that mark the carrying vertices, each at most 127 long.
std::vector<RwUInt8> RunsOf(const std::vector<bool>& carries);
RpGeometry* BuildMorphTargets(RpGeometry* geometry, const std::vector<MorphTargetSpec>& targets);

struct MorphFrame {
    RwReal start;
    RwReal end;
    RwReal duration;
    RwInt32 next;
};
RpDMorphAnimation* MakeDMorphAnimation(const std::vector<std::vector<MorphFrame>>& targets);
RwUInt32 DMorphAnimationSize(const RpDMorphAnimation* animation);  // header included
bool WriteDMorphAnimation(RwStream* stream, const RpDMorphAnimation* animation);

std::vector<uint8_t> ModelFileBytes(const std::vector<const RpClump*>& clumps,
                                    const std::vector<const RpDMorphAnimation*>& morphs);
std::vector<uint8_t> AnimationFileBytes(const RtAnimAnimation* animation);

// ---- the data set's models ----

// A ribbon of 2 x (numVertices / 2) vertices with positions, normals, pre-lit colours, one UV
// set and one material; its mesh header is built.
RpGeometry* MakeRibbonGeometry(RwInt32 numVertices);

// The skinned model: a clump on root frame R holding a hierarchy of 6 nodes (ids 100-105,
// node flags 0, 2, 3, 1, 0, 1: node 3 has no frame), a skinned atomic of 40 vertices on R
// whose skin is stored with used bones and maximum weights 0, and an unskinned atomic.
constexpr RwInt32 kSkinnedNodes = 6;
RpClump* MakeSkinnedClump();
const std::vector<RwUInt32>& SkinnedNodeFlags();
// The rest pose of each node, relative to its parent.
RwMatrix SkinnedRestLocal(RwInt32 node);
// Key lists of the skinned rig: a 2.0 s walk, or every node held at its rest pose.
std::vector<std::vector<Key>> SkinnedWalkKeys();
std::vector<std::vector<Key>> SkinnedRestKeys(RwReal duration);

// The morphing model: one clump, two atomics sharing a ribbon of 8 vertices with two targets
// (0: positions and pre-lit colours on vertices 2-5, lock flags 0x0A; 1: normals and UVs on
// vertices 0, 1 and 6, lock flags 0x14 and the name "wave").
RpClump* MakeMorphingClump();
// Target 0 and 1: 0 -> 1 in 0.5 s, then 1 -> 0 in 0.5 s, looping.
RpDMorphAnimation* MakeMorphPingPong();

}  // namespace clumpwriter
