/*
 * Attaches skin data to geometries and a bone-hierarchy pointer to atomics through plug-in slots,
 * and keeps module-wide state: a free list of skin records, a 16-byte aligned bone palette and the
 * skin pipelines. Each skin is one record plus one data block laid out by NewSkin. Reading a
 * geometry chunk, reading the older atomic chunk and RpSkinCreate all fill that block and then run
 * FinishSkin, which checks bone indices, sorts weights and computes the maximum and used-bone list
 * when they were not stored. A geometry frees its skin when it is destroyed, while an atomic only
 * points at a hierarchy. RpSkinPluginAttach must run before the engine opens, because SkinOpen
 * builds the shared state.
 */
#include "engine/world/RpSkin.h"

#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9Skin.h"
#include "engine/d3d9/RwD3D9Skin.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpHAnim.h"

namespace {

constexpr RwUInt32 kDataHint = rwMEMHINTDUR_EVENT | rwID_SKINPLUGIN;
constexpr RwUInt32 kListHint = rwMEMHINTDUR_GLOBAL | rwID_SKINPLUGIN;
constexpr RwUInt32 kDoubleSkinPlugin = 0x120;   // neither is registered in this program
constexpr RwUInt32 kMatFxSkinPlugin = 0x12E;
constexpr size_t kPaletteBytes = 256 * sizeof(RwMatrix);
constexpr RwUInt32 kMaxBones = 256;  // bone indices are bytes

// Shared by every engine open. opens counts nested opens, so only the first open builds the state
// and only the last close tears it down. paletteBlock is the raw allocation and palette is its
// 16-aligned interior.
struct Module {
    RwInt32 opens;
    RwFreeList* skins;
    void* paletteBlock;
    RwMatrix* palette;
};
Module s_module = {0, nullptr, nullptr, nullptr};
// Offsets of the pointer-sized slots inside RpGeometry and RpAtomic, set by RpSkinPluginAttach;
// the accessors below use them as given.
RwInt32 s_geometryOffset = -1;
RwInt32 s_atomicOffset = -1;

// Returns a reference so callers can both read and replace the slot; const is cast away because
// the getters receive const objects.
RpSkin*& GeometrySkin(const RpGeometry* geometry) {
    return *reinterpret_cast<RpSkin**>(const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(geometry)) +
                                       s_geometryOffset);
}

RpHAnimHierarchy*& AtomicHierarchy(const RpAtomic* atomic) {
    return *reinterpret_cast<RpHAnimHierarchy**>(const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(atomic)) +
                                                 s_atomicOffset);
}

bool Registered(RwUInt32 pluginID) { return RwEngineGetPluginOffset(pluginID) >= 0; }

// A cleared record with one data block: room for listRoom used bones, then from a 16-byte
// boundary the matrices, the indices and the weights.
RpSkin* NewSkin(RwUInt32 numBones, RwUInt32 listRoom, RwUInt32 numVertices) {
    RpSkin* skin = static_cast<RpSkin*>(RwEngineFreeListAlloc(s_module.skins, kDataHint));
    if (skin == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    // The record is cleared so that its split data and driver fields start empty.
    std::memset(skin, 0, sizeof(*skin));
    const size_t v = numVertices;
    const size_t bytes = numBones * sizeof(RwMatrix) + v * (4 + sizeof(RwMatrixWeights)) + listRoom + 15;
    RwUInt8* block = static_cast<RwUInt8*>(RwMalloc(bytes, kDataHint));
    if (block == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        // The record goes back to the free list, so a failed block allocation keeps nothing.
        RwEngineFreeListFree(s_module.skins, skin);
        return nullptr;
    }
    std::memset(block, 0, bytes);
    skin->unaligned = block;
    skin->numBones = numBones;
    skin->boneIds = block;
    // Example: if block + listRoom is at an address ending 0x13, adding 15 gives 0x22 and clearing
    // the low four bits gives 0x20. The move is never more than 15 bytes, which the 15 extra bytes
    // in the allocation cover.
    const uintptr_t matrices = (reinterpret_cast<uintptr_t>(block + listRoom) + 15) & ~uintptr_t{15};
    skin->skinToBoneMatrices = reinterpret_cast<RwMatrix*>(matrices);
    // Indices follow the matrices and weights follow the indices, so each array starts where the
    // previous one ends.
    skin->vertexBoneIndices = reinterpret_cast<RwUInt32*>(skin->skinToBoneMatrices + numBones);
    skin->vertexBoneWeights = reinterpret_cast<RwMatrixWeights*>(skin->vertexBoneIndices + v);
    return skin;
}

void FreeSkin(RpSkin* skin) {
    // Driver data is released first, while the record it hangs from is still intact.
    RpSkinPlatformDataFree(skin);
    if (skin->unaligned != nullptr) RwFree(skin->unaligned);
    RwEngineFreeListFree(s_module.skins, skin);
}

const RwReal* Weights(const RpSkin* skin, RwUInt32 vertex) { return &skin->vertexBoneWeights[vertex].w0; }

// Every weighted slot names a bone of the skin, and every used bone is one.
bool IndicesWithinBones(const RpSkin* skin, RwUInt32 numVertices) {
    // Slots with zero weight are skipped, so their index bytes may hold anything. Example: with
    // numBones 10, a slot with index 12 and weight 0.5 fails, while the same slot with weight 0
    // passes.
    for (RwUInt32 v = 0; v < numVertices; ++v) {
        for (int k = 0; k < rpSKINMAXWEIGHTS; ++k) {
            if (Weights(skin, v)[k] != 0.0f && RpSkinBoneIndex(skin, static_cast<RwInt32>(v), k) >= skin->numBones) {
                return false;
            }
        }
    }
    for (RwUInt32 i = 0; i < skin->numBoneIds; ++i) {
        if (skin->boneIds[i] >= skin->numBones) return false;
    }
    return true;
}

// From weights already sorted: the most slots any vertex fills, 1 to 4.
void ComputeMaxWeights(RpSkin* skin, RwUInt32 numVertices) {
    // Starts at 1 even when there are no vertices or all weights are zero. Sorting puts non-zero
    // weights first, so each vertex is checked only from the current maximum upward. Example:
    // vertices with 2 and then 3 weights raise most to 2 and then to 3.
    RwUInt32 most = 1;
    for (RwUInt32 v = 0; v < numVertices; ++v) {
        while (most < rpSKINMAXWEIGHTS && Weights(skin, v)[most] != 0.0f) ++most;
    }
    skin->maxNumWeightsForVertex = most;
}

// The bones that carry weight, in order of first appearance (sorted when the skin is set).
void ComputeUsedBones(RpSkin* skin, RwUInt32 numVertices) {
    // Indexed by the bone byte, so 256 entries cover every index. count cannot exceed numBones
    // once indices are checked, which keeps writes inside the listRoom that every caller computing
    // this list reserves for all bones.
    bool seen[kMaxBones] = {};
    RwUInt32 count = 0;
    for (RwUInt32 v = 0; v < numVertices; ++v) {
        // Only slots below the maximum are scanned, which is why FinishSkin computes the maximum
        // first when it computes both.
        for (RwUInt32 k = 0; k < skin->maxNumWeightsForVertex; ++k) {
            const RwUInt8 bone = RpSkinBoneIndex(skin, static_cast<RwInt32>(v), static_cast<RwInt32>(k));
            if (Weights(skin, v)[k] != 0.0f && !seen[bone]) {
                seen[bone] = true;
                skin->boneIds[count++] = bone;
            }
        }
    }
    skin->numBoneIds = count;
}

// Sorted first: the maximum and the list must see the weights in the order they are used.
bool FinishSkin(RpSkin* skin, RwUInt32 numVertices, bool computeMax, bool computeList) {
    // Validation comes before sorting, so a bad index rejects the skin before anything is
    // rearranged. On false the caller frees the skin.
    if (!IndicesWithinBones(skin, numVertices)) return false;
    RpSkinSortSkinWeights(skin, numVertices);
    if (computeMax) ComputeMaxWeights(skin, numVertices);
    if (computeList) ComputeUsedBones(skin, numVertices);
    return true;
}

bool ReadWords(RwStream* stream, void* words, size_t bytes) {
    // A zero-byte request succeeds without touching the stream, so empty arrays read cleanly.
    return bytes == 0 || RwStreamReadInt32(stream, static_cast<RwInt32*>(words), static_cast<RwUInt32>(bytes)) != nullptr;
}

// ---- geometry extension ----

void* GeometryConstruct(void* geometry, RwInt32, RwInt32) {
    GeometrySkin(static_cast<RpGeometry*>(geometry)) = nullptr;
    return geometry;
}

void* GeometryDestruct(void* geometry, RwInt32, RwInt32) {
    RpSkin*& skin = GeometrySkin(static_cast<RpGeometry*>(geometry));
    // Destroying a geometry frees its skin, so a skin set on two geometries would be freed twice.
    if (skin != nullptr) FreeSkin(skin);
    skin = nullptr;
    return geometry;
}

// Leaves the destination's slot alone, so a copied geometry does not share the source's skin.
void* GeometryCopy(void* destination, const void*, RwInt32, RwInt32) { return destination; }

RwStream* GeometryRead(RwStream* stream, RwInt32 length, void* object, RwInt32, RwInt32) {
    RpGeometry* geometry = static_cast<RpGeometry*>(object);
    // Native geometry stores only driver data, which the platform reader handles.
    if ((geometry->flags & rpGEOMETRYNATIVE) != 0) {
        return RpSkinPlatformDataRead(stream, geometry) ? stream : nullptr;
    }
    RwInt32 header = 0;
    if (length < 4 || RwStreamReadInt32(stream, &header, 4) == nullptr) return nullptr;
    // The header packs three byte counts: the low byte is bones, the next is used bones and the
    // next is the maximum weights. Example: 0x00020A1E gives 30 bones, 10 used bones and a maximum
    // of 2.
    const RwUInt32 bones = static_cast<RwUInt32>(header) & 0xFF;
    const RwUInt32 used = (static_cast<RwUInt32>(header) >> 8) & 0xFF;
    const RwUInt32 maxWeights = (static_cast<RwUInt32>(header) >> 16) & 0xFF;
    const RwUInt32 v = static_cast<RwUInt32>(geometry->numVertices);
    // The fixed part is the header, the used list, 20 bytes per vertex and 64 per bone, matching
    // GeometrySize. At least 12 more bytes must remain, and everything past the fixed part is
    // handed to the split-data reader.
    const RwUInt64 fixed = 4 + used + 20 * static_cast<RwUInt64>(v) + 64 * static_cast<RwUInt64>(bones);
    if (fixed + 12 > static_cast<RwUInt64>(length) || maxWeights > rpSKINMAXWEIGHTS) return nullptr;
    // With no stored list the computed one needs room: at most one entry per bone.
    RpSkin* skin = NewSkin(bones, used > 0 ? used : bones, v);
    if (skin == nullptr) return nullptr;
    // A zero for either count means it was not stored, and FinishSkin computes that value.
    skin->numBoneIds = used;
    skin->maxNumWeightsForVertex = maxWeights;
    // The chain stops at the first failure, and any failure frees the half-filled skin below.
    const bool ok = (used == 0 || RwStreamRead(stream, skin->boneIds, used) == used) &&
                    ReadWords(stream, skin->vertexBoneIndices, 4 * static_cast<size_t>(v)) &&
                    ReadWords(stream, skin->vertexBoneWeights, sizeof(RwMatrixWeights) * v) &&
                    ReadWords(stream, skin->skinToBoneMatrices, sizeof(RwMatrix) * bones) &&
                    RpSkinSplitDataStreamRead(stream, skin, static_cast<RwUInt64>(length) - fixed) != nullptr &&
                    FinishSkin(skin, v, maxWeights == 0, used == 0);
    if (!ok) {
        FreeSkin(skin);
        return nullptr;
    }
    // The skin is set only after everything succeeds, so a rejected chunk leaves the geometry
    // without one.
    RpSkinGeometrySetSkin(geometry, skin);
    return stream;
}

RwStream* GeometryWrite(RwStream* stream, RwInt32, const void* object, RwInt32, RwInt32) {
    const RpGeometry* geometry = static_cast<const RpGeometry*>(object);
    if ((geometry->flags & rpGEOMETRYNATIVE) != 0) return RpSkinPlatformDataWrite(stream, geometry);
    const RpSkin* skin = GeometrySkin(geometry);
    const size_t v = static_cast<size_t>(geometry->numVertices);
    // Packs the counts in the byte order GeometryRead unpacks, so each count must fit in a byte.
    const RwInt32 header =
        static_cast<RwInt32>(skin->maxNumWeightsForVertex << 16 | skin->numBoneIds << 8 | skin->numBones);
    // The order matches GeometryRead: used list, indices, weights, matrices, split data. Empty
    // arrays are skipped rather than written.
    const bool ok = RwStreamWriteInt32(stream, &header, 4) != nullptr &&
                    (skin->numBoneIds == 0 || RwStreamWrite(stream, skin->boneIds, skin->numBoneIds) != nullptr) &&
                    (v == 0 || RwStreamWriteInt32(stream, reinterpret_cast<const RwInt32*>(skin->vertexBoneIndices),
                                                  static_cast<RwUInt32>(4 * v)) != nullptr) &&
                    (v == 0 || RwStreamWriteReal(stream, &skin->vertexBoneWeights[0].w0,
                                                 static_cast<RwUInt32>(sizeof(RwMatrixWeights) * v)) != nullptr) &&
                    (skin->numBones == 0 ||
                     RwStreamWriteInt32(stream, reinterpret_cast<const RwInt32*>(skin->skinToBoneMatrices),
                                        static_cast<RwUInt32>(sizeof(RwMatrix) * skin->numBones)) != nullptr) &&
                    RpSkinSplitDataStreamWrite(stream, skin) != nullptr;
    return ok ? stream : nullptr;
}

RwInt32 GeometrySize(const void* object, RwInt32, RwInt32) {
    const RpGeometry* geometry = static_cast<const RpGeometry*>(object);
    const RpSkin* skin = GeometrySkin(geometry);
    // A skinless geometry reports no bytes.
    if (skin == nullptr) return 0;
    // Native geometry carries only the platform chunk: a struct of platform id and bone count.
    if ((geometry->flags & rpGEOMETRYNATIVE) != 0) return static_cast<RwInt32>(rwCHUNKHEADERSIZE + 8);
    // Example: 30 bones, 100 vertices and 10 used bones give 1920 + 2000 + 10 + 4 = 3934 bytes,
    // plus the split data.
    return static_cast<RwInt32>(64 * skin->numBones + 20 * static_cast<RwUInt32>(geometry->numVertices) +
                                skin->numBoneIds + 4) +
           RpSkinSplitDataStreamSize(skin);
}

// ---- atomic extension ----

void* AtomicConstruct(void* atomic, RwInt32, RwInt32) {
    AtomicHierarchy(static_cast<RpAtomic*>(atomic)) = nullptr;
    return atomic;
}

void* AtomicDestruct(void* atomic, RwInt32, RwInt32) {
    // Only clears the pointer, because the atomic does not own its hierarchy.
    AtomicHierarchy(static_cast<RpAtomic*>(atomic)) = nullptr;
    return atomic;
}

void* AtomicCopy(void* destination, const void* source, RwInt32, RwInt32) {
    // The copy shares the source's hierarchy pointer.
    AtomicHierarchy(static_cast<RpAtomic*>(destination)) = AtomicHierarchy(static_cast<const RpAtomic*>(source));
    return destination;
}

// The older layout carried by atomics: u32 bones, 4 bytes, per vertex four index bytes and
// four weights, per bone 12 bytes and a matrix. Ignored when the geometry has a skin.
RwStream* AtomicRead(RwStream* stream, RwInt32 length, void* object, RwInt32, RwInt32) {
    RpGeometry* geometry = static_cast<RpAtomic*>(object)->geometry;
    // If there is no geometry, or the geometry already has a skin, the whole chunk is skipped.
    if (geometry == nullptr || GeometrySkin(geometry) != nullptr) {
        return RwStreamSkip(stream, static_cast<RwUInt32>(length)) != nullptr ? stream : nullptr;
    }
    RwInt32 head[2];
    if (length < 8 || RwStreamReadInt32(stream, head, sizeof(head)) == nullptr) return nullptr;
    // head[1] holds the four bytes the layout leaves unused.
    const RwUInt32 bones = static_cast<RwUInt32>(head[0]);
    const RwUInt32 v = static_cast<RwUInt32>(geometry->numVertices);
    // Each bone takes 76 bytes: 12 skipped bytes plus a matrix. Example: 100 vertices and 30 bones
    // need 8 + 2000 + 2280 = 4288 bytes, and anything past that is skipped after the bones.
    const RwUInt64 need = 8 + 20 * static_cast<RwUInt64>(v) + 76 * static_cast<RwUInt64>(bones);
    if (bones > kMaxBones || need > static_cast<RwUInt64>(length)) return nullptr;
    // The used list is always computed on this path, so it gets room for one entry per bone.
    RpSkin* skin = NewSkin(bones, bones, v);
    if (skin == nullptr) return nullptr;
    bool ok = ReadWords(stream, skin->vertexBoneIndices, 4 * static_cast<size_t>(v)) &&
              ReadWords(stream, skin->vertexBoneWeights, sizeof(RwMatrixWeights) * v);
    for (RwUInt32 b = 0; ok && b < bones; ++b) {
        ok = RwStreamSkip(stream, 12) != nullptr && ReadWords(stream, &skin->skinToBoneMatrices[b], sizeof(RwMatrix));
    }
    ok = ok && RwStreamSkip(stream, static_cast<RwUInt32>(static_cast<RwUInt64>(length) - need)) != nullptr &&
         FinishSkin(skin, v, true, true);
    if (!ok) {
        FreeSkin(skin);
        return nullptr;
    }
    RpSkinGeometrySetSkin(geometry, skin);
    return stream;
}

// The older layout is only read; atomics write no skin chunk of their own.
RwStream* AtomicWrite(RwStream* stream, RwInt32, const void*, RwInt32, RwInt32) { return stream; }
RwInt32 AtomicSize(const void*, RwInt32, RwInt32) { return 0; }

void* AtomicAlways(void* object, RwInt32, RwInt32) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    // Every skinned atomic that is read gets pipeline variant 1.
    if (atomic->geometry != nullptr && GeometrySkin(atomic->geometry) != nullptr) RpSkinAtomicSetPipeline(atomic, 1);
    return object;
}

RwInt32 AtomicRights(void* object, RwInt32, RwInt32, RwUInt32 extraData) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    if (atomic->geometry == nullptr || GeometrySkin(atomic->geometry) == nullptr) return 1;
    // extraData chooses the variant. Values 2 and 3 fall back to 1 when their plug-in is not
    // registered, matching the variants SkinOpen built; other values pass through unchanged.
    RwUInt32 variant = extraData;
    if ((variant == 2 && !Registered(kDoubleSkinPlugin)) || (variant == 3 && !Registered(kMatFxSkinPlugin))) {
        variant = 1;
    }
    RpSkinAtomicSetPipeline(atomic, variant);
    return 1;
}

// ---- module ----

void* SkinClose(void* instance, RwInt32, RwInt32);

void* SkinOpen(void* instance, RwInt32 offset, RwInt32 size) {
    // Only the first open builds the shared state; later opens just increase the count.
    if (s_module.opens++ > 0) return instance;
    // Bit mask of pipeline variants to build: 1 always, plus 2 and 4 when the plug-ins named by
    // kDoubleSkinPlugin and kMatFxSkinPlugin are registered.
    const RwUInt32 variants = 1u | (Registered(kDoubleSkinPlugin) ? 2u : 0u) | (Registered(kMatFxSkinPlugin) ? 4u : 0u);
    bool ok = RpSkinPipelineCreate(variants) != 0;
    if (ok) s_module.skins = RwFreeListCreate(static_cast<RwInt32>(sizeof(RpSkin)), 20, sizeof(void*), kListHint);
    ok = ok && s_module.skins != nullptr;
    if (ok) s_module.paletteBlock = RwMalloc(kPaletteBytes + 15, kListHint);
    ok = ok && s_module.paletteBlock != nullptr;
    if (!ok) {
        // At this point opens is 1, so SkinClose takes the teardown path, releases whatever was
        // built and resets the module.
        SkinClose(instance, offset, size);
        return nullptr;
    }
    std::memset(s_module.paletteBlock, 0, kPaletteBytes + 15);
    // Rounds up to a 16-byte boundary inside the 15 extra bytes.
    s_module.palette = reinterpret_cast<RwMatrix*>((reinterpret_cast<uintptr_t>(s_module.paletteBlock) + 15) &
                                                   ~uintptr_t{15});
    return instance;
}

void* SkinClose(void* instance, RwInt32, RwInt32) {
    // Nested closes only count down. The last close destroys the pipelines, the free list and the
    // palette.
    if (s_module.opens > 1) {
        --s_module.opens;
        return instance;
    }
    RpSkinPipelinesDestroy();
    if (s_module.skins != nullptr) RwFreeListDestroy(s_module.skins);
    if (s_module.paletteBlock != nullptr) RwFree(s_module.paletteBlock);
    // Resetting opens to 0 lets a later open rebuild everything.
    s_module = {0, nullptr, nullptr, nullptr};
    return instance;
}

}  // namespace

RwBool RpSkinPluginAttach(void) {
    // A second attach finds the plug-in registered and changes nothing.
    if (Registered(rwID_SKINPLUGIN)) return TRUE;
    // The engine block has size 0, because module state lives in s_module.
    bool ok = RwEngineRegisterPlugin(0, rwID_SKINPLUGIN, SkinOpen, SkinClose) >= 0;
    s_atomicOffset = RpAtomicRegisterPlugin(static_cast<RwInt32>(sizeof(void*)), rwID_SKINPLUGIN, AtomicConstruct,
                                            AtomicDestruct, AtomicCopy);
    ok = ok && s_atomicOffset >= 0;
    ok = ok && RpAtomicRegisterPluginStream(rwID_SKINPLUGIN, AtomicRead, AtomicWrite, AtomicSize) >= 0;
    ok = ok && RpAtomicSetStreamAlwaysCallBack(rwID_SKINPLUGIN, AtomicAlways) >= 0;
    ok = ok && RpAtomicSetStreamRightsCallBack(rwID_SKINPLUGIN, AtomicRights) >= 0;
    s_geometryOffset = RpGeometryRegisterPlugin(static_cast<RwInt32>(sizeof(void*)), rwID_SKINPLUGIN,
                                                GeometryConstruct, GeometryDestruct, GeometryCopy);
    ok = ok && s_geometryOffset >= 0;
    ok = ok && RpGeometryRegisterPluginStream(rwID_SKINPLUGIN, GeometryRead, GeometryWrite, GeometrySize) >= 0;
    return ok ? TRUE : FALSE;
}

RpSkin* RpSkinCreate(RwUInt32 numVertices, RwUInt32 numBones, const RwMatrixWeights* weights, const RwUInt32* indices,
                     const RwMatrix* inverseMatrices) {
    // Bones are capped at 256 because each vertex index is a single byte.
    if (numBones > kMaxBones || numVertices > static_cast<RwUInt32>(rpGEOMETRYMAXVERTICES)) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    RpSkin* skin = NewSkin(numBones, numBones, numVertices);
    if (skin == nullptr) return nullptr;
    // The source arrays are read only when their count is non-zero.
    if (numVertices > 0) {
        std::memcpy(skin->vertexBoneWeights, weights, sizeof(RwMatrixWeights) * numVertices);
        std::memcpy(skin->vertexBoneIndices, indices, 4 * static_cast<size_t>(numVertices));
    }
    if (numBones > 0) std::memcpy(skin->skinToBoneMatrices, inverseMatrices, sizeof(RwMatrix) * numBones);
    // An index that names a missing bone rejects the skin with E_RW_BADPARAM.
    if (!FinishSkin(skin, numVertices, true, true)) {
        RwErrorSetCommon(E_RW_BADPARAM);
        FreeSkin(skin);
        return nullptr;
    }
    return skin;
}

void RpSkinDestroy(RpSkin* skin) { FreeSkin(skin); }

RpGeometry* RpSkinGeometrySetSkin(RpGeometry* geometry, RpSkin* skin) {
    RpSkin*& held = GeometrySkin(geometry);
    // Setting the same skin again returns early without sorting again.
    if (held == skin) return geometry;
    held = skin;  // an earlier skin is the caller's
    // Clearing the slot with null skips the sort.
    if (skin != nullptr) RpSkinSortVertexWeights(geometry);
    return geometry;
}

RpSkin* RpSkinGeometryGetSkin(const RpGeometry* geometry) { return GeometrySkin(geometry); }

RpAtomic* RpSkinAtomicSetHAnimHierarchy(RpAtomic* atomic, RpHAnimHierarchy* hierarchy) {
    AtomicHierarchy(atomic) = hierarchy;
    return atomic;
}

RpHAnimHierarchy* RpSkinAtomicGetHAnimHierarchy(const RpAtomic* atomic) { return AtomicHierarchy(atomic); }

// Null until the module opens, and null again after the last close.
RwMatrix* RpSkinGetBonePalette(void) { return s_module.palette; }
