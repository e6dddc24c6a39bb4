#include "engine/d3d9/RwD3D9Skin.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwStream.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpSkin.h"

namespace {

constexpr RwUInt32 kSplitHint = rwMEMHINTDUR_EVENT | rwID_SKINPLUGIN;

RwUInt32 Bits(RwReal value) {
    RwUInt32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

int BoneIndexCompare(const void* a, const void* b) {
    return static_cast<int>(*static_cast<const RwUInt8*>(a)) - static_cast<int>(*static_cast<const RwUInt8*>(b));
}

bool RunsWithin(const RwUInt8* pairs, RwUInt32 count, RwUInt32 limit) {
    for (RwUInt32 i = 0; i < count; ++i) {
        if (static_cast<RwUInt32>(pairs[2 * i]) + pairs[2 * i + 1] > limit) return false;
    }
    return true;
}

}  // namespace

void RpSkinSortSkinWeights(RpSkin* skin, RwUInt32 numVertices) {
    for (RwUInt32 v = 0; v < numVertices; ++v) {
        RwReal* w = &skin->vertexBoneWeights[v].w0;
        RwUInt8* index = reinterpret_cast<RwUInt8*>(&skin->vertexBoneIndices[v]);
        if (!(w[0] < 1.0f)) continue;
        // Neighbour swaps until a pass changes nothing; weights compare as their bit patterns.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (int k = 0; k < 3; ++k) {
                if (Bits(w[k]) < Bits(w[k + 1])) {
                    const RwReal weight = w[k];
                    w[k] = w[k + 1];
                    w[k + 1] = weight;
                    const RwUInt8 bone = index[k];
                    index[k] = index[k + 1];
                    index[k + 1] = bone;
                    swapped = true;
                }
            }
        }
    }
    if (skin->numBoneIds > 1) std::qsort(skin->boneIds, skin->numBoneIds, 1, BoneIndexCompare);
}

RpGeometry* RpSkinSortVertexWeights(RpGeometry* geometry) {
    RpSkin* skin = RpSkinGeometryGetSkin(geometry);
    if (skin != nullptr) RpSkinSortSkinWeights(skin, static_cast<RwUInt32>(geometry->numVertices));
    return geometry;
}

RwStream* RpSkinSplitDataStreamRead(RwStream* stream, RpSkin* skin, RwUInt64 bytesLeft) {
    RwInt32 words[3];
    if (bytesLeft < 12 || RwStreamReadInt32(stream, words, sizeof(words)) == nullptr) return nullptr;
    const RwUInt32 meshes = static_cast<RwUInt32>(words[1]);
    const RwUInt32 runs = static_cast<RwUInt32>(words[2]);
    if (meshes < 1) {
        RpSkinPlatformDataFree(skin);
        skin->skinSplitData.boneLimit = static_cast<RwUInt32>(words[0]);
        skin->skinSplitData.numRLE = runs;
        return stream;
    }
    const RwUInt64 bytes = static_cast<RwUInt64>(skin->numBones) + 2 * (static_cast<RwUInt64>(meshes) + runs);
    if (bytes > bytesLeft - 12 || bytes > RwStreamGetBytesLeft(stream)) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    RwUInt8* block = static_cast<RwUInt8*>(RwMalloc(static_cast<size_t>(bytes), kSplitHint));
    if (block == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(block, 0, static_cast<size_t>(bytes));
    RwUInt8* meshTable = block + skin->numBones;
    RwUInt8* runTable = meshTable + 2 * static_cast<size_t>(meshes);
    if (RwStreamRead(stream, block, static_cast<RwUInt32>(bytes)) != bytes || !RunsWithin(meshTable, meshes, runs) ||
        !RunsWithin(runTable, runs, skin->numBones)) {
        RwErrorSetCommon(E_RW_READ);
        RwFree(block);
        return nullptr;
    }
    RpSkinPlatformDataFree(skin);
    skin->skinSplitData = {static_cast<RwUInt32>(words[0]), meshes, runs, block, meshTable, runTable};
    return stream;
}

RwStream* RpSkinSplitDataStreamWrite(RwStream* stream, const RpSkin* skin) {
    const RpSkinSplitData& split = skin->skinSplitData;
    const RwInt32 words[3] = {static_cast<RwInt32>(split.boneLimit), static_cast<RwInt32>(split.numMeshes),
                              static_cast<RwInt32>(split.numRLE)};
    if (RwStreamWriteInt32(stream, words, sizeof(words)) == nullptr) return nullptr;
    if (split.numMeshes == 0) return stream;
    const RwUInt32 bytes = skin->numBones + 2 * (split.numMeshes + split.numRLE);
    return RwStreamWrite(stream, split.matrixRemapIndices, bytes);
}

RwInt32 RpSkinSplitDataStreamSize(const RpSkin* skin) {
    const RpSkinSplitData& split = skin->skinSplitData;
    if (split.numMeshes == 0) return 12;
    return static_cast<RwInt32>(12 + skin->numBones + 2 * (split.numMeshes + split.numRLE));
}

void RpSkinPlatformDataFree(RpSkin* skin) {
    if (skin->skinSplitData.matrixRemapIndices != nullptr) RwFree(skin->skinSplitData.matrixRemapIndices);
    skin->skinSplitData = RpSkinSplitData{};
}
