/*
 * Skins vertices on the processor. It builds a bone palette from an HAnim hierarchy, then blends
 * each vertex's position and normal by its bone weights into a strided output. Compose makes each
 * bone's matrix; three builders store it as a full matrix for SSE, as three rows of four for the
 * scalar path, or as twelve floats per bone for a shader. Each form has its own PaletteKey and is
 * recomposed only when the hierarchy, the engine's render frame or the atomic's frame changes, and
 * building any form clears the other two keys. RwD3D9SkinBlend picks the path by SSE support and
 * the skin's largest weights-per-vertex count, builds the matching palette, then runs one blend
 * loop.
 */
#include "engine/d3d9/RwD3D9SkinBlend.h"

#include <xmmintrin.h>

#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwFrame.h"
#include "engine/d3d9/RwD3D9Processor.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpSkin.h"

namespace {

// A palette is reused while the hierarchy, the engine's frame and the atomic's frame stay.
struct PaletteKey {
    const RpHAnimHierarchy* hierarchy = nullptr;
    // 0xFFFFFFFF marks an empty key: KeyHolds reads 0 when there is no engine instance, so a
    // default key still misses then.
    RwUInt32 frameCounter = 0xFFFFFFFF;
    const RwFrame* atomicFrame = nullptr;
};
// One key per palette form; s_shaderKey, for the shader form, is declared further down.
PaletteKey s_sseKey;
PaletteKey s_rowKey;

// Returns true only when all three parts equal the key. Otherwise it overwrites the key and
// returns false, so on a miss the caller must compose now: the next call in the same frame will
// report a hit.
bool KeyHolds(PaletteKey* key, const RpHAnimHierarchy* hierarchy, const RwFrame* atomicFrame) {
    const RwUInt32 counter = RwEngineInstance != nullptr ? RwEngineInstance->renderFrame : 0;
    if (key->hierarchy == hierarchy && key->frameCounter == counter && key->atomicFrame == atomicFrame) return true;
    *key = {hierarchy, counter, atomicFrame};
    return false;
}

// Bone indices are bytes and the palette has 256 slots: a hierarchy of more nodes than the
// skin has bones (or than the palette holds) composes only what both have.
RwInt32 BoneCount(const RpSkin* skin, const RpHAnimHierarchy* hierarchy) {
    // Example: 40 nodes on a skin of 32 bones compose 32 matrices; 300 nodes on a skin of 300
    // bones stop at 256.
    RwInt32 n = hierarchy->numNodes;
    if (static_cast<RwUInt32>(n) > skin->numBones) n = static_cast<RwInt32>(skin->numBones);
    return n < 256 ? n : 256;
}

// P(i) = skin-to-bone(i) x bone(i), taken out of world space into the atomic's own unless the
// hierarchy already keeps local matrices. Calls out(i, P(i)) for each bone composed.
template <typename Out>
void Compose(RpAtomic* atomic, const RpSkin* skin, RpHAnimHierarchy* hierarchy, Out out) {
    RwMatrix toAtomic;
    RwMatrixSetIdentity(&toAtomic);
    // Bones are treated as world space when the hierarchy keeps no matrix array, because frame
    // LTMs are then read, or when its matrices are not flagged as local.
    const bool world = (hierarchy->flags & rpHANIMHIERARCHYNOMATRICES) != 0 ||
                       (hierarchy->flags & rpHANIMHIERARCHYLOCALSPACEMATRICES) == 0;
    RwFrame* atomicFrame = RpAtomicGetFrame(atomic);
    // Without an atomic frame toAtomic stays identity, so world matrices pass through unchanged.
    if (world && atomicFrame != nullptr) RwMatrixInvert(&toAtomic, RwFrameGetLTM(atomicFrame));
    const RwInt32 bones = BoneCount(skin, hierarchy);
    for (RwInt32 i = 0; i < bones; ++i) {
        RwMatrix bone;
        // With no matrix array each node's frame LTM is read; a node without a frame contributes
        // identity, leaving only its skin-to-bone matrix.
        if (hierarchy->flags & rpHANIMHIERARCHYNOMATRICES) {
            RwFrame* frame = hierarchy->pNodeInfo[i].pFrame;
            if (frame != nullptr) bone = *RwFrameGetLTM(frame);
            else RwMatrixSetIdentity(&bone);
        } else {
            bone = hierarchy->pMatrixArray[i];
        }
        RwMatrix skinned;
        // skinToBoneMatrices[i] is the first operand, so it acts before the bone's matrix.
        RwMatrixMultiply(&skinned, &skin->skinToBoneMatrices[i], &bone);
        if (world) {
            RwMatrix p;
            RwMatrixMultiply(&p, &skinned, &toAtomic);
            out(i, p);
        } else {
            out(i, skinned);
        }
    }
}

// Row r of a bone: (right.r, up.r, at.r, pos.r), so that output.r = row . (x, y, z, 1).
void WriteRows(RwReal* rows, const RwMatrix& m) {
    // Row r gathers component r of each axis; r = 0 gives (right.x, up.x, at.x, pos.x), the
    // factors of x, y, z and 1 that make output x. Three rows give the 12 floats stored per bone.
    const RwV3d* axes[4] = {&m.right, &m.up, &m.at, &m.pos};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) rows[4 * r + c] = (&axes[c]->x)[r];
    }
}

PaletteKey s_shaderKey;

// ---- SSE: rows (right, up, at, pos) with a zero fourth word.
struct SseMatrix {
    // Each register holds one axis loaded straight from an RwMatrix, so its fourth lane is that
    // axis's flags or pad word; Store3 drops that lane.
    __m128 right, up, at, pos;
};

inline SseMatrix Load(const RwMatrix& m) {
    return {_mm_loadu_ps(&m.right.x), _mm_loadu_ps(&m.up.x), _mm_loadu_ps(&m.at.x), _mm_loadu_ps(&m.pos.x)};
}

inline SseMatrix Scaled(const SseMatrix& m, float w) {
    const __m128 s = _mm_set1_ps(w);
    return {_mm_mul_ps(m.right, s), _mm_mul_ps(m.up, s), _mm_mul_ps(m.at, s), _mm_mul_ps(m.pos, s)};
}

// Adds w times another palette matrix read straight from memory, so blending n bones costs one
// Scaled and n-1 AddScaled before the matrix is applied once.
inline void AddScaled(SseMatrix* acc, const RwMatrix& m, float w) {
    const __m128 s = _mm_set1_ps(w);
    acc->right = _mm_add_ps(acc->right, _mm_mul_ps(_mm_loadu_ps(&m.right.x), s));
    acc->up = _mm_add_ps(acc->up, _mm_mul_ps(_mm_loadu_ps(&m.up.x), s));
    acc->at = _mm_add_ps(acc->at, _mm_mul_ps(_mm_loadu_ps(&m.at.x), s));
    acc->pos = _mm_add_ps(acc->pos, _mm_mul_ps(_mm_loadu_ps(&m.pos.x), s));
}

// Goes through a four-float buffer so only x, y and z reach the output and nothing past those 12
// bytes is written.
inline void Store3(RwV3d* out, __m128 v) {
    float lanes[4];
    _mm_storeu_ps(lanes, v);
    std::memcpy(out, lanes, sizeof(RwV3d));
}

// x·right + y·up + z·at is the linear part of the transform. Normals use it alone and are not
// renormalised; positions add pos afterwards.
inline __m128 Direction(const SseMatrix& m, const RwV3d& v) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.right, _mm_set1_ps(v.x)), _mm_mul_ps(m.up, _mm_set1_ps(v.y))),
                      _mm_mul_ps(m.at, _mm_set1_ps(v.z)));
}

template <typename Pick>
void BlendSse(RwUInt32 count, Pick pick, RwV3d* outPositions, const RwV3d* positions, RwV3d* outNormals,
              const RwV3d* normals, RwUInt32 stride) {
    // Inputs are packed arrays indexed by vertex, while outputs advance by stride bytes, one
    // stride for both. Normals are written only when both normal pointers are given.
    const bool withNormals = outNormals != nullptr && normals != nullptr;
    auto* pos = reinterpret_cast<RwUInt8*>(outPositions);
    auto* nrm = reinterpret_cast<RwUInt8*>(outNormals);
    for (RwUInt32 v = 0; v < count; ++v) {
        const SseMatrix m = pick(v);
        Store3(reinterpret_cast<RwV3d*>(pos), _mm_add_ps(Direction(m, positions[v]), m.pos));
        pos += stride;
        if (withNormals) {
            Store3(reinterpret_cast<RwV3d*>(nrm), Direction(m, normals[v]));
            nrm += stride;
        }
    }
}

// The weight tests: the first weight against 1.0 by its bit pattern, as the data was made.
inline bool BelowOne(float w) {
    // For a non-negative float the bit pattern read as an integer orders like the value, and
    // 0x3F800000 is 1.0f: 0.75f (0x3F400000) is below and 1.0f is not. A negative weight reads as
    // a negative integer and also counts as below.
    RwInt32 bits;
    std::memcpy(&bits, &w, sizeof(bits));
    return bits < 0x3F800000;
}

// Byte k of the vertex's packed index word in memory order; on little-endian x86 byte 0 is the
// least significant.
inline RwUInt8 IndexByte(const RwUInt32* indices, RwUInt32 v, int k) {
    return reinterpret_cast<const RwUInt8*>(&indices[v])[k];
}

// ---- scalar twins over the row form: the vertex's matrix is blended first (12 products per
// term), then applied once, which costs less than applying every term's matrix.
inline void AddRows(RwD3D9SkinRowMatrix* acc, const RwD3D9SkinRowMatrix& m, float w) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) acc->row[r][c] += w * m.row[r][c];
    }
}

inline RwD3D9SkinRowMatrix ScaledRows(const RwD3D9SkinRowMatrix& m, float w) {
    RwD3D9SkinRowMatrix out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) out.row[r][c] = w * m.row[r][c];
    }
    return out;
}

template <typename Pick>
void BlendRows(RwUInt32 count, Pick pick, RwV3d* outPositions, const RwV3d* positions, RwV3d* outNormals,
               const RwV3d* normals, RwUInt32 stride) {
    const bool withNormals = outNormals != nullptr && normals != nullptr;
    auto* pos = reinterpret_cast<RwUInt8*>(outPositions);
    auto* nrm = reinterpret_cast<RwUInt8*>(outNormals);
    // Each output component is one row dotted with (x, y, z, 1) for positions and (x, y, z, 0) for
    // normals, matching the layout WriteRows stores.
    for (RwUInt32 v = 0; v < count; ++v) {
        const RwD3D9SkinRowMatrix m = pick(v);
        const RwV3d& i = positions[v];
        const RwV3d p = {m.row[0][0] * i.x + m.row[0][1] * i.y + m.row[0][2] * i.z + m.row[0][3],
                         m.row[1][0] * i.x + m.row[1][1] * i.y + m.row[1][2] * i.z + m.row[1][3],
                         m.row[2][0] * i.x + m.row[2][1] * i.y + m.row[2][2] * i.z + m.row[2][3]};
        std::memcpy(pos, &p, sizeof(p));
        pos += stride;
        if (withNormals) {
            const RwV3d& j = normals[v];
            const RwV3d n = {m.row[0][0] * j.x + m.row[0][1] * j.y + m.row[0][2] * j.z,
                             m.row[1][0] * j.x + m.row[1][1] * j.y + m.row[1][2] * j.z,
                             m.row[2][0] * j.x + m.row[2][1] * j.y + m.row[2][2] * j.z};
            std::memcpy(nrm, &n, sizeof(n));
            nrm += stride;
        }
    }
}

}  // namespace

// Composes with no key check into the shared bone palette. Zeroing flags and pads gives the SSE
// loads a zero fourth lane.
RwMatrix* RwD3D9SkinMatrixPaletteCompose(RpAtomic* atomic, const RpSkin* skin, RpHAnimHierarchy* hierarchy) {
    RwMatrix* palette = RpSkinGetBonePalette();
    Compose(atomic, skin, hierarchy, [palette](RwInt32 i, const RwMatrix& m) {
        palette[i] = m;
        palette[i].flags = 0;
        palette[i].pad1 = 0;
        palette[i].pad2 = 0;
        palette[i].pad3 = 0;
    });
    return palette;
}

RwMatrix* RwD3D9SkinMatrixPaletteBuild(RpAtomic* atomic, const RpSkin* skin, RpHAnimHierarchy* hierarchy) {
    // On a hit the palette already holds this atomic's SSE form for this frame. On a miss KeyHolds
    // has already recorded the new key before the compose below.
    if (KeyHolds(&s_sseKey, hierarchy, RpAtomicGetFrame(atomic))) return RpSkinGetBonePalette();
    s_rowKey = {};  // the shared slots no longer hold the other forms
    s_shaderKey = {};
    return RwD3D9SkinMatrixPaletteCompose(atomic, skin, hierarchy);
}

RwD3D9SkinRowMatrix* RwD3D9SkinMatrixPaletteBuildX87(RpAtomic* atomic, const RpSkin* skin,
                                                     RpHAnimHierarchy* hierarchy) {
    // The row form is written over the same memory the SSE form uses, which is why a row build
    // clears s_sseKey.
    auto* rows = reinterpret_cast<RwD3D9SkinRowMatrix*>(RpSkinGetBonePalette());
    if (KeyHolds(&s_rowKey, hierarchy, RpAtomicGetFrame(atomic))) return rows;
    s_sseKey = {};
    s_shaderKey = {};
    Compose(atomic, skin, hierarchy, [rows](RwInt32 i, const RwMatrix& m) { WriteRows(&rows[i].row[0][0], m); });
    return rows;
}

// Fills the caller's block with 12 floats per bone, bone i at palette + 12 * i. With no hierarchy,
// or on a key hit, the block is returned untouched. The key does not record the block's address,
// so a hit is only right when the same block is passed again.
RwReal* RwD3D9SkinVertexShaderPaletteBuild(RwReal* palette, RpAtomic* atomic, const RpSkin* skin) {
    RpHAnimHierarchy* hierarchy = RpSkinAtomicGetHAnimHierarchy(atomic);
    if (hierarchy == nullptr || KeyHolds(&s_shaderKey, hierarchy, RpAtomicGetFrame(atomic))) return palette;
    s_sseKey = {};
    s_rowKey = {};
    Compose(atomic, skin, hierarchy, [palette](RwInt32 i, const RwMatrix& m) { WriteRows(palette + 12 * i, m); });
    return palette;
}

// Clears all three keys so the next build of any form recomposes, whatever frame counter it reads.
void RwD3D9SkinPaletteKeysReset(void) {
    s_sseKey = {};
    s_rowKey = {};
    s_shaderKey = {};
}

void RwD3D9SkinBlendSingleBone(RwUInt32 count, const RwMatrix* slot, RwV3d* outPositions, const RwV3d* positions,
                               RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride) {
    // The one matrix is loaded once and returned for every vertex.
    const SseMatrix m = Load(*slot);
    BlendSse(count, [&](RwUInt32) { return m; }, outPositions, positions, outNormals, normals, stride);
}

void RwD3D9SkinBlendOneBonePerVertex(RwUInt32 count, const RwUInt32* indices, const RwMatrix* palette,
                                     RwV3d* outPositions, const RwV3d* positions, RwV3d* outNormals,
                                     const RwV3d* normals, RwUInt32 stride) {
    // Only index byte 0 is read and no weights are passed, so each vertex follows exactly one
    // bone.
    BlendSse(count, [&](RwUInt32 v) { return Load(palette[IndexByte(indices, v, 0)]); }, outPositions, positions,
             outNormals, normals, stride);
}

void RwD3D9SkinBlendWeightedAll(RwUInt32 count, const RwMatrixWeights* weights, const RwUInt32* indices,
                                const RwMatrix* palette, RwV3d* outPositions, const RwV3d* positions,
                                RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride) {
    BlendSse(
        count,
        [&](RwUInt32 v) {
            const RwMatrixWeights& w = weights[v];
            const RwMatrix& first = palette[IndexByte(indices, v, 0)];
            // Weights are sorted descending, so a first weight not below 1 means the vertex
            // follows one bone and that matrix is used unscaled. Example: w0 = 0.75 and w1 = 0.25
            // give 0.75 M[a] + 0.25 M[b], applied once; w2 and w3 are never read here.
            if (!BelowOne(w.w0)) return Load(first);
            SseMatrix m = Scaled(Load(first), w.w0);
            AddScaled(&m, palette[IndexByte(indices, v, 1)], w.w1);
            return m;
        },
        outPositions, positions, outNormals, normals, stride);
}

void RwD3D9SkinBlendWeightedSkipZero(RwUInt32 count, const RwMatrixWeights* weights, const RwUInt32* indices,
                                     const RwMatrix* palette, RwV3d* outPositions, const RwV3d* positions,
                                     RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride) {
    BlendSse(
        count,
        [&](RwUInt32 v) {
            const RwMatrixWeights& w = weights[v];
            const RwMatrix& first = palette[IndexByte(indices, v, 0)];
            if (!BelowOne(w.w0)) return Load(first);
            SseMatrix m = Scaled(Load(first), w.w0);
            AddScaled(&m, palette[IndexByte(indices, v, 1)], w.w1);
            // The second term is always added, the third and fourth only while weights stay
            // positive. Because sorting puts zero weights last, w2 = 0 means w3 is zero too, so w3
            // is not tested.
            if (w.w2 > 0.0f) {
                AddScaled(&m, palette[IndexByte(indices, v, 2)], w.w2);
                if (w.w3 > 0.0f) AddScaled(&m, palette[IndexByte(indices, v, 3)], w.w3);
            }
            return m;
        },
        outPositions, positions, outNormals, normals, stride);
}

// The scalar twins repeat the SSE selection over row matrices, copying the chosen matrix by value
// for each vertex.
void RwD3D9SkinBlendSingleBoneX87(RwUInt32 count, const RwD3D9SkinRowMatrix* slot, RwV3d* outPositions,
                                  const RwV3d* positions, RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride) {
    BlendRows(count, [&](RwUInt32) { return *slot; }, outPositions, positions, outNormals, normals, stride);
}

void RwD3D9SkinBlendOneBonePerVertexX87(RwUInt32 count, const RwUInt32* indices, const RwD3D9SkinRowMatrix* palette,
                                        RwV3d* outPositions, const RwV3d* positions, RwV3d* outNormals,
                                        const RwV3d* normals, RwUInt32 stride) {
    BlendRows(count, [&](RwUInt32 v) { return palette[IndexByte(indices, v, 0)]; }, outPositions, positions,
              outNormals, normals, stride);
}

// The same two-weight rule as the SSE twin: a first weight not below 1 takes bone byte 0 alone;
// otherwise only w0 and w1 are blended.
void RwD3D9SkinBlendWeightedAllX87(RwUInt32 count, const RwMatrixWeights* weights, const RwUInt32* indices,
                                   const RwD3D9SkinRowMatrix* palette, RwV3d* outPositions, const RwV3d* positions,
                                   RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride) {
    BlendRows(
        count,
        [&](RwUInt32 v) {
            const RwMatrixWeights& w = weights[v];
            const RwD3D9SkinRowMatrix& first = palette[IndexByte(indices, v, 0)];
            if (!BelowOne(w.w0)) return first;
            RwD3D9SkinRowMatrix m = ScaledRows(first, w.w0);
            AddRows(&m, palette[IndexByte(indices, v, 1)], w.w1);
            return m;
        },
        outPositions, positions, outNormals, normals, stride);
}

void RwD3D9SkinBlendWeightedSkipZeroX87(RwUInt32 count, const RwMatrixWeights* weights, const RwUInt32* indices,
                                        const RwD3D9SkinRowMatrix* palette, RwV3d* outPositions,
                                        const RwV3d* positions, RwV3d* outNormals, const RwV3d* normals,
                                        RwUInt32 stride) {
    BlendRows(
        count,
        [&](RwUInt32 v) {
            const RwMatrixWeights& w = weights[v];
            const RwD3D9SkinRowMatrix& first = palette[IndexByte(indices, v, 0)];
            if (!BelowOne(w.w0)) return first;
            RwD3D9SkinRowMatrix m = ScaledRows(first, w.w0);
            AddRows(&m, palette[IndexByte(indices, v, 1)], w.w1);
            if (w.w2 > 0.0f) {
                AddRows(&m, palette[IndexByte(indices, v, 2)], w.w2);
                if (w.w3 > 0.0f) AddRows(&m, palette[IndexByte(indices, v, 3)], w.w3);
            }
            return m;
        },
        outPositions, positions, outNormals, normals, stride);
}

// Every path composes from the hierarchy, so it must be non-null. Weights, indices, positions and
// normals are read from index 0 for count vertices, so each array needs at least count entries.
void RwD3D9SkinBlend(RpAtomic* atomic, const RpSkin* skin, RpHAnimHierarchy* hierarchy, RwUInt32 count,
                     RwV3d* outPositions, const RwV3d* positions, RwV3d* outNormals, const RwV3d* normals,
                     RwUInt32 stride) {
    const RwUInt32 maxWeights = skin->maxNumWeightsForVertex;
    const RwMatrixWeights* w = skin->vertexBoneWeights;
    const RwUInt32* i = skin->vertexBoneIndices;
    // SSE support is checked on each call; the chosen path decides which palette form is built and
    // which key is kept.
    if (RwD3D9CpuHasSSE()) {
        const RwMatrix* palette = RwD3D9SkinMatrixPaletteBuild(atomic, skin, hierarchy);
        // Example: a maxWeights of 4 takes the zero-skipping blend, 2 blends exactly two bones,
        // and 0 or 1 reads no weights at all.
        if (maxWeights > 2) {
            RwD3D9SkinBlendWeightedSkipZero(count, w, i, palette, outPositions, positions, outNormals, normals, stride);
        } else if (maxWeights == 2) {
            RwD3D9SkinBlendWeightedAll(count, w, i, palette, outPositions, positions, outNormals, normals, stride);
        } else if (skin->numBoneIds == 1) {
            RwD3D9SkinBlendSingleBone(count, &palette[skin->boneIds[0]], outPositions, positions, outNormals, normals,
                                      stride);
        } else {
            RwD3D9SkinBlendOneBonePerVertex(count, i, palette, outPositions, positions, outNormals, normals, stride);
        }
        return;
    }
    // Without SSE the row palette is built instead, which clears s_sseKey; alternating between
    // forms for one atomic therefore recomposes each time.
    const RwD3D9SkinRowMatrix* palette = RwD3D9SkinMatrixPaletteBuildX87(atomic, skin, hierarchy);
    if (maxWeights > 2) {
        RwD3D9SkinBlendWeightedSkipZeroX87(count, w, i, palette, outPositions, positions, outNormals, normals, stride);
    } else if (maxWeights == 2) {
        RwD3D9SkinBlendWeightedAllX87(count, w, i, palette, outPositions, positions, outNormals, normals, stride);
    } else if (skin->numBoneIds == 1) {
        RwD3D9SkinBlendSingleBoneX87(count, &palette[skin->boneIds[0]], outPositions, positions, outNormals, normals,
                                     stride);
    } else {
        RwD3D9SkinBlendOneBonePerVertexX87(count, i, palette, outPositions, positions, outNormals, normals, stride);
    }
}
