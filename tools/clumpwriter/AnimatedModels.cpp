/*
 * Builds clumps and animations and turns them into file bytes: a six-node skinned rig over a
 * ribbon mesh, a ribbon carrying two delta morph targets, and a morph animation that swings back
 * and forth. BuildHierarchy, BuildSkin, BuildMorphTargets and MakeDMorphAnimation wrap the
 * engine's create calls and fill in what the caller chooses. The rig's shape lives in
 * SkinnedNodeFlags plus RestOf, which the frames, bind pose and keys all read. ModelFileBytes
 * writes a table of contents, then the clumps, then the morph animations, in that order.
 */
#include "tools/clumpwriter/AnimatedModels.h"

#include <cmath>
#include <cstring>

#include "engine/core/RwMemory.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpMaterial.h"
#include "tools/clumpwriter/ClumpWriter.h"

namespace clumpwriter {

namespace {

bool Header(RwStream* stream, RwUInt32 type, RwUInt32 length) {
    return RwStreamWriteChunkHeader(stream, type, length, rwLIBRARYVERSION, rwLIBRARYBUILD) != 0;
}

// Null only when the atomic cannot be created; callers release their own geometry handle
// afterwards.
RpAtomic* AddAtomicOn(RpClump* clump, RwFrame* frame, RpGeometry* geometry) {
    RpAtomic* atomic = RpAtomicCreate();
    if (atomic == nullptr) return nullptr;
    RpAtomicSetFrame(atomic, frame);
    RpAtomicSetGeometry(atomic, geometry, 0);
    RpClumpAddAtomic(clump, atomic);
    return atomic;
}

// A null parent leaves the new frame unattached; null when creation fails.
RwFrame* ChildOf(RwFrame* parent) {
    RwFrame* frame = RwFrameCreate();
    if (frame != nullptr && parent != nullptr) RwFrameAddChild(parent, frame);
    return frame;
}

// A node's rest rotation and translation, shared by its frame, the bind pose and the keys.
struct Rest {
    RtQuat q;
    RwV3d t;
};

// Quaternion for a turn of `radians` about (x, y, z); the axis need not be unit length, since the
// sine is divided by it. Turn(0, 0, 1, 0.3) gives imaginary z = sin 0.15 ≈ 0.149 and real part cos
// 0.15 ≈ 0.989.
RtQuat Turn(RwReal x, RwReal y, RwReal z, RwReal radians) {
    const RwReal length = std::sqrt(x * x + y * y + z * z);
    const RwReal s = std::sin(radians * 0.5f) / length;
    return {{x * s, y * s, z * s}, std::cos(radians * 0.5f)};
}

// Nodes 3 and 5 only move; node 0 and any other number rest at the identity, which is why the root
// frame is never transformed.
Rest RestOf(RwInt32 node) {
    switch (node) {
    case 1: return {Turn(0, 0, 1, 0.3f), {0, 1, 0}};
    case 2: return {Turn(1, 0, 0, 0.2f), {0, 1, 0}};
    case 3: return {Turn(0, 0, 1, 0.0f), {0.5f, 0.5f, 0}};
    case 4: return {Turn(0, 1, 0, -0.4f), {1, 0, 0}};
    case 5: return {Turn(0, 0, 1, 0.0f), {0, 0, 1}};
    default: return {Turn(0, 0, 1, 0.0f), {0, 0, 0}};
    }
}

RtQuat Compose(const RtQuat& a, const RtQuat& b) {  // a then b, as quaternion b x a
    // Real part s·t − p·q, imaginary s·q + t·p + p × q, with s, p taken from b and t, q from a.
    const RwReal s = b.real, t = a.real;
    const RwV3d& p = b.imag;
    const RwV3d& q = a.imag;
    return {{s * q.x + t * p.x + (p.y * q.z - p.z * q.y), s * q.y + t * p.y + (p.z * q.x - p.x * q.z),
             s * q.z + t * p.z + (p.x * q.y - p.y * q.x)},
            s * t - (p.x * q.x + p.y * q.y + p.z * q.z)};
}

// The matrices of the rig at rest, relative to the hierarchy's frame.
std::vector<RwMatrix> SkinnedBindPose() {
    std::vector<RwMatrix> pose(kSkinnedNodes);
    std::vector<RwMatrix> stack;
    RwMatrix parent;
    RwMatrixSetIdentity(&parent);
    const RwMatrix root = parent;
    // The flags walk the nodes depth first: 0 makes the next node this one's child, 2 does the
    // same but first saves the current parent, 1 returns to the saved parent (the root when none
    // is saved), and 3 leaves the parent as it is, so the next node is a sibling. With {0, 2, 3,
    // 1, 0, 1}: node 1 under 0, nodes 2 and 3 under 1, node 4 under 0, node 5 under 4.
    for (RwInt32 i = 0; i < kSkinnedNodes; ++i) {
        const RwMatrix local = SkinnedRestLocal(i);
        // Each world matrix is the node's rest local carried by its parent's; pose[0] is the
        // identity.
        RwMatrixMultiply(&pose[i], &local, &parent);
        switch (SkinnedNodeFlags()[static_cast<size_t>(i)] & 3) {
        case 0: parent = pose[i]; break;
        case 1:
            parent = stack.empty() ? root : stack.back();
            if (!stack.empty()) stack.pop_back();
            break;
        case 2:
            stack.push_back(parent);
            parent = pose[i];
            break;
        default: break;
        }
    }
    return pose;
}

}  // namespace

RpHAnimHierarchy* BuildHierarchy(RwFrame* root, const std::vector<HierarchyNode>& nodes, RwInt32 flags) {
    // Ids and flags go in as parallel arrays in node order, so hierarchy index i is nodes[i].
    std::vector<RwInt32> ids;
    std::vector<RwUInt32> nodeFlags;
    for (const HierarchyNode& node : nodes) {
        ids.push_back(node.id);
        nodeFlags.push_back(node.flags);
    }
    RpHAnimHierarchy* hierarchy = RpHAnimHierarchyCreate(static_cast<RwInt32>(nodes.size()), nodeFlags.data(),
                                                         ids.data(), flags, rpHANIMSTDINTERPFRAMESIZE);
    if (hierarchy == nullptr) return nullptr;
    // A node without a frame keeps its id in the hierarchy, but no frame carries it; nothing is
    // tagged when creation failed.
    for (const HierarchyNode& node : nodes) {
        if (node.frame != nullptr) RpHAnimFrameSetID(node.frame, node.id);
    }
    RpHAnimFrameSetHierarchy(root, hierarchy);
    return hierarchy;
}

RpSkin* BuildSkin(RpGeometry* geometry, const std::vector<RwMatrix>& bindPose,
                  const std::vector<RwMatrixWeights>& weights, const std::vector<RwUInt32>& indices,
                  const SkinOverrides& overrides) {
    const size_t bones = bindPose.size();
    const size_t v = static_cast<size_t>(geometry->numVertices);
    // Bone indices are stored in a byte, hence at most 255 bones; weights and indices must be one
    // per vertex. Every early return leaves the geometry unskinned.
    if (bones > 255 || weights.size() != v || indices.size() != v) return nullptr;
    std::vector<RwMatrix> inverse(bones);
    for (size_t b = 0; b < bones; ++b) {
        // A singular bind matrix fails the whole skin.
        if (RwMatrixInvert(&inverse[b], &bindPose[b]) == nullptr) return nullptr;
    }
    RpSkin* skin = RpSkinCreate(static_cast<RwUInt32>(v), static_cast<RwUInt32>(bones), weights.data(),
                                indices.data(), inverse.data());
    if (skin == nullptr) return nullptr;
    // usedBones can only lower the count the skin computed; a negative value or one above it is
    // ignored. maxWeights has no such bound.
    if (overrides.usedBones >= 0 && static_cast<RwUInt32>(overrides.usedBones) <= skin->numBoneIds) {
        skin->numBoneIds = static_cast<RwUInt32>(overrides.usedBones);
    }
    if (overrides.maxWeights >= 0) skin->maxNumWeightsForVertex = static_cast<RwUInt32>(overrides.maxWeights);
    // Both override lists are byte pairs; an odd last byte is ignored.
    const RwUInt32 meshes = static_cast<RwUInt32>(overrides.meshRuns.size() / 2);
    const RwUInt32 runs = static_cast<RwUInt32>(overrides.runs.size() / 2);
    // boneLimit is written even when no split block follows.
    skin->skinSplitData.boneLimit = overrides.boneLimit;
    if (meshes > 0) {
        // One allocation holds an identity bone map, the mesh pairs and the run pairs: 6 bones, 2
        // meshes and 3 runs take 6 + 4 + 6 = 16 bytes, with the mesh pairs at offset 6 and the
        // runs at offset 10.
        const size_t bytes = bones + 2 * (meshes + static_cast<size_t>(runs));
        RwUInt8* block = static_cast<RwUInt8*>(RwMalloc(bytes, rwMEMHINTDUR_EVENT | rwID_SKINPLUGIN));
        if (block == nullptr) {
            // The skin is freed and never attached, so the geometry stays unskinned.
            RpSkinDestroy(skin);
            return nullptr;
        }
        for (size_t b = 0; b < bones; ++b) block[b] = static_cast<RwUInt8>(b);
        std::memcpy(block + bones, overrides.meshRuns.data(), 2 * meshes);
        if (runs > 0) std::memcpy(block + bones + 2 * meshes, overrides.runs.data(), 2 * static_cast<size_t>(runs));
        skin->skinSplitData = {overrides.boneLimit, meshes, runs, block, block + bones, block + bones + 2 * meshes};
    }
    RpSkinGeometrySetSkin(geometry, skin);
    return skin;
}

// Run-length codes the flags, one byte per run: the top bit marks a run of carried vertices and
// the low seven bits hold its length, so runs split at 127. {F,F,T,T,T,T,F,F} gives 0x02, 0x84,
// 0x02; 200 trues give 0xFF then 0xC9; an empty list gives no bytes.
std::vector<RwUInt8> RunsOf(const std::vector<bool>& carries) {
    std::vector<RwUInt8> runs;
    size_t i = 0;
    while (i < carries.size()) {
        const bool on = carries[i];
        size_t length = 0;
        while (i < carries.size() && carries[i] == on && length < 127) {
            ++i;
            ++length;
        }
        runs.push_back(static_cast<RwUInt8>((on ? 0x80 : 0) | length));
    }
    return runs;
}

RpGeometry* BuildMorphTargets(RpGeometry* geometry, const std::vector<MorphTargetSpec>& targets) {
    if (RpDMorphGeometryCreateDMorphTargets(geometry, static_cast<RwUInt32>(targets.size())) == nullptr) return nullptr;
    for (size_t i = 0; i < targets.size(); ++i) {
        const MorphTargetSpec& t = targets[i];
        RwUInt32 deltas = 0;
        // The delta count is the number of carried vertices; in MakeMorphingClump each array a
        // target's flags use has exactly that many entries (4 for shape, 3 for wave).
        for (bool carries : t.carries) deltas += carries ? 1 : 0;
        const std::vector<RwUInt8> runs = RunsOf(t.carries);
        if (RpDMorphGeometryAddDMorphTarget(geometry, static_cast<RwUInt32>(i), t.name, t.flags, t.lockFlags,
                                            static_cast<RwUInt32>(runs.size()), runs.data(), deltas,
                                            t.positions.data(), t.normals.data(), t.colours.data(),
                                            t.texCoords.data()) == nullptr) {
            return nullptr;
        }
        RpDMorphTarget* target = RpDMorphGeometryGetTarget(geometry, static_cast<RwUInt32>(i));
        // Every target takes the base shape's bounding sphere, not one fitted to its deltas.
        target->boundingSphere = geometry->morphTarget[0].boundingSphere;
    }
    return geometry;
}

RpDMorphAnimation* MakeDMorphAnimation(const std::vector<std::vector<MorphFrame>>& targets) {
    RpDMorphAnimation* animation = RpDMorphAnimationCreate(static_cast<RwUInt32>(targets.size()));
    if (animation == nullptr) return nullptr;
    for (size_t t = 0; t < targets.size(); ++t) {
        if (RpDMorphAnimationCreateFrames(animation, static_cast<RwUInt32>(t), static_cast<RwUInt32>(targets[t].size())) ==
            nullptr) {
            // One failed frame allocation drops the whole animation.
            RpDMorphAnimationDestroy(animation);
            return nullptr;
        }
        for (size_t f = 0; f < targets[t].size(); ++f) {
            const MorphFrame& frame = targets[t][f];
            // The reciprocal of the duration is stored beside it; next is the index of the frame
            // that follows within the same target.
            animation->targets[t].frames[f] = {frame.start, frame.end, frame.duration, 1.0f / frame.duration,
                                               frame.next};
        }
    }
    return animation;
}

RwUInt32 DMorphAnimationSize(const RpDMorphAnimation* animation) {
    return rwCHUNKHEADERSIZE + RpDMorphAnimationStreamGetSize(animation);
}

bool WriteDMorphAnimation(RwStream* stream, const RpDMorphAnimation* animation) {
    // The body is written only after its header succeeds.
    return Header(stream, rwID_DMORPHANIMATION, RpDMorphAnimationStreamGetSize(animation)) &&
           RpDMorphAnimationStreamWrite(animation, stream);
}

std::vector<uint8_t> ModelFileBytes(const std::vector<const RpClump*>& clumps,
                                    const std::vector<const RpDMorphAnimation*>& morphs) {
    // The contents list every clump, then every morph animation, in the order the chunks are
    // written below: two clumps and one morph give {clump, clump, morph}.
    std::vector<RwUInt32> types(clumps.size(), rwID_CLUMP);
    types.insert(types.end(), morphs.size(), rwID_DMORPHANIMATION);
    return StreamBytes([&](RwStream* stream) {
        if (!WriteTableOfContents(stream, types)) return false;
        for (const RpClump* clump : clumps) {
            // Geometry goes out in list layout; the first failing write fails the whole file.
            if (!WriteClump(stream, clump, GeometryLayout::List)) return false;
        }
        for (const RpDMorphAnimation* morph : morphs) {
            if (!WriteDMorphAnimation(stream, morph)) return false;
        }
        return true;
    });
}

// Only the animation chunk, with no table of contents.
std::vector<uint8_t> AnimationFileBytes(const RtAnimAnimation* animation) { return AnimationBytes(animation); }

RpGeometry* MakeRibbonGeometry(RwInt32 numVertices) {
    // Two rows of numVertices / 2 vertices each (an odd count drops one): 8 gives 4 columns, 8
    // vertices and 6 triangles.
    const RwInt32 columns = numVertices / 2;
    RpGeometry* g = RpGeometryCreate(2 * columns, 2 * (columns - 1),
                                     rpGEOMETRYPOSITIONS | rpGEOMETRYNORMALS | rpGEOMETRYTEXTURED | rpGEOMETRYPRELIT);
    RpMaterial* m = RpMaterialCreate();
    if (g == nullptr || m == nullptr) {
        if (g != nullptr) RpGeometryDestroy(g);
        if (m != nullptr) RpMaterialDestroy(m);
        return nullptr;
    }
    RpMaterialListAppendMaterial(&g->matList, m);
    RpMaterialDestroy(m);
    // The bottom row sits at y 0 and the top at y 2, with columns 0.25 apart: vertex 5 of 8 is at
    // (0.25, 2) with texture (0.25, 1). Prelit red is 200 + v and green 10·v, each taken modulo
    // 256, so in the 40-vertex ribbon green is 4 at vertex 26.
    for (RwInt32 v = 0; v < 2 * columns; ++v) {
        const RwReal x = static_cast<RwReal>(v % columns) * 0.25f;
        const RwReal y = static_cast<RwReal>(v / columns) * 2.0f;
        g->morphTarget[0].verts[v] = {x, y, 0.0f};
        g->morphTarget[0].normals[v] = {0.0f, 0.0f, 1.0f};
        g->texCoords[0][v] = {x, y * 0.5f};
        g->preLitLum[v] = {static_cast<RwUInt8>(200 + v), static_cast<RwUInt8>(10 * v), 128, 255};
    }
    RwInt32 t = 0;
    // Each gap between columns makes two triangles over its four corners, both in material 0.
    for (RwInt32 c = 0; c + 1 < columns; ++c) {
        const RwUInt16 a = static_cast<RwUInt16>(c);
        const RwUInt16 b = static_cast<RwUInt16>(c + 1);
        const RwUInt16 d = static_cast<RwUInt16>(c + columns);
        const RwUInt16 e = static_cast<RwUInt16>(c + columns + 1);
        g->triangles[t++] = {{a, b, e}, 0};
        g->triangles[t++] = {{a, e, d}, 0};
    }
    // The sphere is fitted before unlocking; a failed unlock destroys the geometry.
    RpMorphTargetCalcBoundingSphere(&g->morphTarget[0], &g->morphTarget[0].boundingSphere);
    if (RpGeometryUnlock(g) == nullptr) {
        RpGeometryDestroy(g);
        return nullptr;
    }
    return g;
}

const std::vector<RwUInt32>& SkinnedNodeFlags() {
    // Six flags, one per node, walked by SkinnedBindPose; built once, on the first call.
    static const std::vector<RwUInt32> flags = {0, 2, 3, 1, 0, 1};
    return flags;
}

RwMatrix SkinnedRestLocal(RwInt32 node) {
    const Rest rest = RestOf(node);
    // No links to other keyframes: only the rotation and translation fill the zeroed matrix.
    RpHAnimInterpFrame frame = {nullptr, nullptr, rest.q, rest.t};
    RwMatrix m;
    std::memset(&m, 0, sizeof(m));
    RpHAnimKeyFrameApply(&m, &frame);
    return m;
}

std::vector<std::vector<Key>> SkinnedRestKeys(RwReal duration) {
    std::vector<std::vector<Key>> keys;
    for (RwInt32 i = 0; i < kSkinnedNodes; ++i) {
        const Rest rest = RestOf(i);
        // Two keys per node, at 0 and at the duration, both at rest: the fewest MakeAnimation
        // accepts, so the rig holds still.
        keys.push_back({{0.0f, rest.q, rest.t}, {duration, rest.q, rest.t}});
    }
    return keys;
}

std::vector<std::vector<Key>> SkinnedWalkKeys() {
    std::vector<std::vector<Key>> keys;
    for (RwInt32 i = 0; i < kSkinnedNodes; ++i) {
        const Rest rest = RestOf(i);
        const RwReal f = static_cast<RwReal>(i);
        // Middle keys fall at 0.6 + 0.1·node (0.6 to 1.1), all before the 1.4 key, so each list
        // ascends and ends at 2, the duration MakeAnimation must be given. There the third keys
        // sort by node and the fourth keys all wait on 1.4, in node order. The extra turns are
        // composed after the rest rotation, and the step moves x by 0.1 and z by −0.05 per node
        // number.
        const RwReal middle = 0.6f + 0.1f * f;
        const RwV3d step = {rest.t.x + 0.1f, rest.t.y, rest.t.z - 0.05f * f};
        keys.push_back({{0.0f, rest.q, rest.t},
                        {middle, Compose(Turn(1, 0.5f, f, 0.8f), rest.q), step},
                        {1.4f, Compose(Turn(0, 1, 1, -1.1f), rest.q), rest.t},
                        {2.0f, rest.q, rest.t}});
    }
    return keys;
}

RpClump* MakeSkinnedClump() {
    RpClump* clump = RpClumpCreate();
    RwFrame* root = clump != nullptr ? RwFrameCreate() : nullptr;
    if (root == nullptr) {
        if (clump != nullptr) RpClumpDestroy(clump);
        return nullptr;
    }
    RpClumpSetFrame(clump, root);
    RwFrame* f1 = ChildOf(root);
    RwFrame* f2 = ChildOf(f1);
    RwFrame* f4 = ChildOf(root);
    RwFrame* f5 = ChildOf(f4);
    const std::vector<RwUInt32>& flags = SkinnedNodeFlags();
    // Node 3 has no frame; the frame tree root→1→2 and root→4→5 mirrors the flag walk, in which
    // node 3 is a leaf beside node 2.
    RwFrame* frames[kSkinnedNodes] = {root, f1, f2, nullptr, f4, f5};
    std::vector<HierarchyNode> nodes;
    for (RwInt32 i = 0; i < kSkinnedNodes; ++i) nodes.push_back({100 + i, flags[static_cast<size_t>(i)], frames[i]});
    // Rest locals go on frames 1 to 5; the root stays at node 0's identity rest.
    for (RwInt32 i = 1; i < kSkinnedNodes; ++i) {
        const RwMatrix rest = SkinnedRestLocal(i);
        if (frames[i] != nullptr) RwFrameTransform(frames[i], &rest, rwCOMBINEREPLACE);
    }
    // Failed frame creation is caught only here; the transforms above skipped null frames.
    bool ok = f1 != nullptr && f2 != nullptr && f4 != nullptr && f5 != nullptr &&
              BuildHierarchy(root, nodes, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES | rpHANIMHIERARCHYUPDATELTMS |
                                                 rpHANIMHIERARCHYLOCALSPACEMATRICES) != nullptr;
    RpGeometry* skinned = ok ? MakeRibbonGeometry(40) : nullptr;
    if (skinned != nullptr) {
        std::vector<RwMatrixWeights> weights(40);
        std::vector<RwUInt32> indices(40);
        for (RwUInt32 v = 0; v < 40; ++v) {
            // Bones cycle over the six nodes: vertex 7 uses 1, 2 and 3 (indices 0x030201), and
            // vertex 10 uses 4 and 5 in bytes 0 and 3 (0x05000004). Each weight set sums to 1; a
            // multiple of 35 takes the first branch.
            const RwUInt32 a = v % kSkinnedNodes;
            const RwUInt32 b = (v + 1) % kSkinnedNodes;
            const RwUInt32 c = (v + 2) % kSkinnedNodes;
            if (v % 5 == 0) {  // stored unsorted: the reader must sort before it counts
                weights[v] = {0.5f, 0.0f, 0.0f, 0.5f};
                indices[v] = a | b << 24;
            } else if (v % 7 == 0) {
                weights[v] = {0.5f, 0.3f, 0.2f, 0.0f};
                indices[v] = a | b << 8 | c << 16;
            } else {
                weights[v] = {0.75f, 0.25f, 0.0f, 0.0f};
                indices[v] = a | b << 8;
            }
        }
        SkinOverrides overrides;
        // Zero used bones and zero weights per vertex replace what RpSkinCreate computed; with no
        // mesh pairs there is no split block.
        overrides.usedBones = 0;
        overrides.maxWeights = 0;
        ok = BuildSkin(skinned, SkinnedBindPose(), weights, indices, overrides) != nullptr &&
             AddAtomicOn(clump, root, skinned) != nullptr;
        RpGeometryDestroy(skinned);
    } else {
        ok = false;
    }
    // A 6-vertex ribbon with no skin, on node 4's frame.
    RpGeometry* plain = ok ? MakeRibbonGeometry(6) : nullptr;
    ok = plain != nullptr && AddAtomicOn(clump, f4, plain) != nullptr;
    if (plain != nullptr) RpGeometryDestroy(plain);
    // Any failure discards the whole clump, along with what was added to it.
    if (!ok) {
        RpClumpDestroy(clump);
        return nullptr;
    }
    return clump;
}

RpClump* MakeMorphingClump() {
    RpClump* clump = RpClumpCreate();
    RwFrame* root = clump != nullptr ? RwFrameCreate() : nullptr;
    RpGeometry* g = root != nullptr ? MakeRibbonGeometry(8) : nullptr;
    // Before it is set as the clump's frame, the root is destroyed on its own.
    if (g == nullptr) {
        if (root != nullptr) RwFrameDestroy(root);
        if (clump != nullptr) RpClumpDestroy(clump);
        return nullptr;
    }
    RpClumpSetFrame(clump, root);
    MorphTargetSpec shape;
    shape.name = nullptr;
    shape.flags = rpDMORPHPOINTS | rpDMORPHPRELIGHTS;
    shape.lockFlags = 0x0A;
    // Shape carries vertices 2 to 5 (runs 0x02, 0x84, 0x02), with four positions and four prelit
    // colours; its name is left null.
    shape.carries = {false, false, true, true, true, true, false, false};
    for (RwInt32 k = 0; k < 4; ++k) {
        const RwReal f = static_cast<RwReal>(k);
        shape.positions.push_back({0.5f * f, -0.25f, 1.0f + f});
        shape.colours.push_back({static_cast<RwUInt8>(101 + 40 * k), 77, 255, static_cast<RwUInt8>(3 + k)});
    }
    MorphTargetSpec wave;
    wave.name = "wave";
    wave.flags = rpDMORPHNORMALS | rpDMORPHTEXCOORDS;
    wave.lockFlags = 0x14;
    // Wave carries vertices 0, 1 and 6 (runs 0x82, 0x04, 0x81, 0x01), with three normals and three
    // texture coordinates.
    wave.carries = {true, true, false, false, false, false, true, false};
    for (RwInt32 k = 0; k < 3; ++k) {
        const RwReal f = static_cast<RwReal>(k);
        wave.normals.push_back({0.25f * f, -0.5f, 0.125f});
        wave.texCoords.push_back({0.75f - f, 0.5f * f});
    }
    // One geometry on two atomics, both on the root frame.
    const bool ok = BuildMorphTargets(g, {shape, wave}) != nullptr && AddAtomicOn(clump, root, g) != nullptr &&
                    AddAtomicOn(clump, root, g) != nullptr;
    RpGeometryDestroy(g);
    if (!ok) {
        RpClumpDestroy(clump);
        return nullptr;
    }
    return clump;
}

RpDMorphAnimation* MakeMorphPingPong() {
    // Frame 0 runs from 0 to 1 in 0.5 and hands over to frame 1, which runs back and hands over to
    // frame 0, so the loop never ends; both targets share it.
    const std::vector<MorphFrame> pingPong = {{0.0f, 1.0f, 0.5f, 1}, {1.0f, 0.0f, 0.5f, 0}};
    return MakeDMorphAnimation({pingPong, pingPong});
}

}  // namespace clumpwriter
