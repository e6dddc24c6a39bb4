/*
 * Reads and writes skin split data and the native skin chunk, sorts per-vertex weights, and builds
 * and runs the D3D9 skin pipeline's single node. The node body instances an atomic through
 * InstanceCallback, with the layout from RwD3D9SkinVertexLayoutCreate and the data from
 * RwD3D9SkinVertexDataWrite. It then either blends positions and normals into stream 0 on the
 * processor every frame and draws fixed-function, or uploads a bone palette and draws each mesh
 * with a vertex shader. Device caps live in s_caps, filled by RwD3D9SkinPipelineCreate, and stay
 * zeroed (no shader skinning) until it runs. useVertexShader picks the path; it is set at
 * instancing and may be cleared while drawing, which rebuilds the layout.
 */
#include "engine/d3d9/RwD3D9Skin.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9AtomicPipeline.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9ShaderTransform.h"
#include "engine/d3d9/RwD3D9SkinBlend.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpSkin.h"

namespace {

constexpr RwUInt32 kSplitHint = rwMEMHINTDUR_EVENT | rwID_SKINPLUGIN;

// For non-negative floats, the unsigned order of the bit patterns matches the numeric order, so
// the weight sort can compare integers.
RwUInt32 Bits(RwReal value) {
    RwUInt32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The qsort comparator for single-byte elements, in ascending order.
int BoneIndexCompare(const void* a, const void* b) {
    return static_cast<int>(*static_cast<const RwUInt8*>(a)) - static_cast<int>(*static_cast<const RwUInt8*>(b));
}

// Every (start, count) pair must end at or before limit. Example: with a limit of 10, (7,3) passes
// and (8,3) fails. This bounds the loops that later index with these pairs.
bool RunsWithin(const RwUInt8* pairs, RwUInt32 count, RwUInt32 limit) {
    for (RwUInt32 i = 0; i < count; ++i) {
        if (static_cast<RwUInt32>(pairs[2 * i]) + pairs[2 * i + 1] > limit) return false;
    }
    return true;
}

}  // namespace

// Orders each vertex's four weights from largest to smallest, moving the bone indices with them,
// then sorts the used-bone id list in ascending order.
void RpSkinSortSkinWeights(RpSkin* skin, RwUInt32 numVertices) {
    // A skin read from the native chunk holds its bone count alone: no vertices to sort.
    if (skin->vertexBoneWeights == nullptr || skin->vertexBoneIndices == nullptr) numVertices = 0;
    for (RwUInt32 v = 0; v < numVertices; ++v) {
        RwReal* w = &skin->vertexBoneWeights[v].w0;
        RwUInt8* index = reinterpret_cast<RwUInt8*>(&skin->vertexBoneIndices[v]);
        // A first weight of 1 or more, or NaN, marks a single-bone vertex, which is left
        // untouched.
        if (!(w[0] < 1.0f)) continue;
        // Neighbour swaps until a pass changes nothing; weights compare as their bit patterns.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (int k = 0; k < 3; ++k) {
                // The larger weight moves toward slot 0. Four slots need at most three swapping
                // passes, plus one pass that swaps nothing.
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

// The stream holds three words (bone limit, mesh count, run count) and then one block: a remap
// byte per bone, a (first run, run count) pair per mesh, and a (first bone, bone count) pair per
// run.
RwStream* RpSkinSplitDataStreamRead(RwStream* stream, RpSkin* skin, RwUInt64 bytesLeft) {
    RwInt32 words[3];
    if (bytesLeft < 12 || RwStreamReadInt32(stream, words, sizeof(words)) == nullptr) return nullptr;
    const RwUInt32 meshes = static_cast<RwUInt32>(words[1]);
    const RwUInt32 runs = static_cast<RwUInt32>(words[2]);
    // With no meshes, only the limit and run count are kept. Any previous block is freed, and
    // nothing more is read.
    if (meshes < 1) {
        RpSkinPlatformDataFree(skin);
        skin->skinSplitData.boneLimit = static_cast<RwUInt32>(words[0]);
        skin->skinSplitData.numRLE = runs;
        return stream;
    }
    // Example: 10 bones, 2 meshes and 3 runs give 10 + 2*(2+3) = 20 bytes.
    const RwUInt64 bytes = static_cast<RwUInt64>(skin->numBones) + 2 * (static_cast<RwUInt64>(meshes) + runs);
    // bytesLeft is at least 12 here, so the subtraction cannot wrap. The block must fit both the
    // chunk and the stream.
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
    // Mesh pairs must stay within the run table, and run pairs within the bones, before the render
    // loop may walk them.
    if (RwStreamRead(stream, block, static_cast<RwUInt32>(bytes)) != bytes || !RunsWithin(meshTable, meshes, runs) ||
        !RunsWithin(runTable, runs, skin->numBones)) {
        RwErrorSetCommon(E_RW_READ);
        RwFree(block);
        return nullptr;
    }
    // The old split data is released only after the new block has been read and checked, so a
    // failed read leaves it in place.
    RpSkinPlatformDataFree(skin);
    // The skin owns the block. The mesh and run tables point inside it, so freeing
    // matrixRemapIndices releases all three.
    skin->skinSplitData = {static_cast<RwUInt32>(words[0]), meshes, runs, block, meshTable, runTable};
    return stream;
}

RwStream* RpSkinSplitDataStreamWrite(RwStream* stream, const RpSkin* skin) {
    const RpSkinSplitData& split = skin->skinSplitData;
    const RwInt32 words[3] = {static_cast<RwInt32>(split.boneLimit), static_cast<RwInt32>(split.numMeshes),
                              static_cast<RwInt32>(split.numRLE)};
    if (RwStreamWriteInt32(stream, words, sizeof(words)) == nullptr) return nullptr;
    // This mirrors the reader: with no meshes, the three words are the whole record.
    if (split.numMeshes == 0) return stream;
    const RwUInt32 bytes = skin->numBones + 2 * (split.numMeshes + split.numRLE);
    return RwStreamWrite(stream, split.matrixRemapIndices, bytes);
}

RwInt32 RpSkinSplitDataStreamSize(const RpSkin* skin) {
    const RpSkinSplitData& split = skin->skinSplitData;
    if (split.numMeshes == 0) return 12;
    // This matches what RpSkinSplitDataStreamWrite emits: 12 bytes of words plus the block.
    return static_cast<RwInt32>(12 + skin->numBones + 2 * (split.numMeshes + split.numRLE));
}

void RpSkinPlatformDataFree(RpSkin* skin) {
    if (skin->skinSplitData.matrixRemapIndices != nullptr) RwFree(skin->skinSplitData.matrixRemapIndices);
    // Zeroing numMeshes as well makes HasSplitData false from now on.
    skin->skinSplitData = RpSkinSplitData{};
}

// ---- The skin pipeline ----

namespace {

constexpr RwUInt32 kInterpolatorDirty = 0x1;
constexpr RwUInt32 kTangentStream0Bits = 0xFF2;

// Zero until RwD3D9SkinPipelineCreate runs. Only slot 0 of s_pipelines is ever created; destroy
// walks all four.
RwD3D9SkinDeviceCaps s_caps;
RwPipeline* s_pipelines[4];

// Always returns false, so callers can return its result directly.
bool Fail(const char* where, const char* what) {
    std::fprintf(stderr, "FAILED: %s - %s\n", where, what);
    return false;
}

bool StreamOffsets() { return (RwD3D9GetCaps()->DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) != 0; }
bool DeclType(RwUInt32 bit) { return (RwD3D9GetCaps()->DeclTypes & bit) != 0; }

// The packed DEC3N normal is used only for shaders. The fixed-function path and the processor
// blend write FLOAT3 normals.
RwUInt8 NormalType(bool shader) {
    return shader && DeclType(D3DDTCAPS_DEC3N) ? D3DDECLTYPE_DEC3N : D3DDECLTYPE_FLOAT3;
}

// The packed weight types in order of preference, by weights per vertex.
RwUInt8 WeightType(RwUInt32 weights) {
    if (weights == 2) {
        if (DeclType(D3DDTCAPS_USHORT2N)) return D3DDECLTYPE_USHORT2N;
        if (DeclType(D3DDTCAPS_SHORT2N)) return D3DDECLTYPE_SHORT2N;
        if (DeclType(D3DDTCAPS_DEC3N)) return D3DDECLTYPE_DEC3N;
    } else if (weights == 3) {
        if (DeclType(D3DDTCAPS_DEC3N)) return D3DDECLTYPE_DEC3N;
    }
    if (weights >= 3) {
        if (DeclType(D3DDTCAPS_USHORT4N)) return D3DDECLTYPE_USHORT4N;
        if (DeclType(D3DDTCAPS_SHORT4N)) return D3DDECLTYPE_SHORT4N;
    }
    if (DeclType(D3DDTCAPS_UBYTE4N)) return D3DDECLTYPE_UBYTE4N;
    return D3DDECLTYPE_D3DCOLOR;
}

RwUInt8 IndexType(RwUInt32 weights) {
    // One or two weights need only two indices.
    if (weights < 3) return D3DDECLTYPE_SHORT2;
    return DeclType(D3DDTCAPS_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_SHORT4;
}

bool HasSplitData(const RpSkin* skin) { return skin->skinSplitData.numMeshes > 0; }

// A skin the node can draw: weights, indices and matrices (a native skin holds only its count).
bool Drawable(const RpSkin* skin) {
    return skin->vertexBoneIndices != nullptr && skin->vertexBoneWeights != nullptr &&
           skin->skinToBoneMatrices != nullptr;
}

// Split remap entries name shader slots; an entry at or past the split limit would be uploaded
// past the registers (and 3 x entry wraps in a byte from 86), so such a skin blends on the CPU.
bool SplitRemapFits(const RpSkin* skin) {
    if (!HasSplitData(skin)) return true;
    for (RwUInt32 b = 0; b < skin->numBones; ++b) {
        const RwUInt8 r = skin->skinSplitData.matrixRemapIndices[b];
        if (r != 0xFF && r >= skin->skinSplitData.boneLimit) return false;
    }
    return true;
}

// Maps a declaration element to its component bit. Texture coordinates shift by the set index, so
// UsageIndex 2 gives TEXCOORDS0 << 2. Unknown usages give 0.
RwUInt32 ComponentOf(const D3DVERTEXELEMENT9& e) {
    switch (e.Usage) {
        case D3DDECLUSAGE_POSITION: return rwD3D9COMPONENTPOSITIONS;
        case D3DDECLUSAGE_NORMAL: return rwD3D9COMPONENTNORMALS;
        case D3DDECLUSAGE_COLOR: return rwD3D9COMPONENTPRELIT;
        case D3DDECLUSAGE_TEXCOORD: return rwD3D9COMPONENTTEXCOORDS0 << e.UsageIndex;
        default: return 0;
    }
}

// Decides shader or processor skinning for the skin, builds the stream layout, then fills the
// buffers with the components that are not blended every frame.
RwBool InstanceCallback(void* object, RwD3D9InstanceHeader* header, RwBool) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    RpGeometry* geometry = atomic->geometry;
    RpSkin* skin = RpSkinGeometryGetSkin(geometry);
    RpHAnimHierarchy* hierarchy = RpSkinAtomicGetHAnimHierarchy(atomic);
    if (skin != nullptr) {
        // This is the number of bone slots the shader needs: the split limit when split data
        // exists, otherwise the count of used bones. RwD3D9SkinAtomicUsesVertexShader compares it
        // to maxShaderBones, so it must be set first.
        skin->shaderBoneCount = HasSplitData(skin) ? skin->skinSplitData.boneLimit : skin->numBoneIds;
        // Without a hierarchy there is no pose to upload, so the skin never uses a shader.
        skin->useVertexShader = hierarchy != nullptr ? RwD3D9SkinAtomicUsesVertexShader(atomic) : FALSE;
        if (skin->useVertexShader && !SplitRemapFits(skin)) {
            Fail("RwD3D9SkinAtomicInstance", "split bone slots past the limit: blended on the processor");
            skin->useVertexShader = FALSE;
        }
    }
    header->totalNumVertex = static_cast<RwUInt32>(geometry->numVertices);
    if (!RwD3D9SkinVertexLayoutCreate(atomic, header, hierarchy != nullptr)) return FALSE;
    // The shader path writes every component once, weights and indices included.
    RwUInt32 components = rwD3D9COMPONENTALL;
    if (skin == nullptr || !skin->useVertexShader) {
        components = rwD3D9COMPONENTPOSITIONS;
        if (geometry->flags & rpGEOMETRYNORMALS) components |= rwD3D9COMPONENTNORMALS;
        if (geometry->flags & rpGEOMETRYPRELIT) components |= rwD3D9COMPONENTPRELIT;
        for (RwInt32 k = 0; k < geometry->numTexCoordSets && k < 8; ++k) components |= rwD3D9COMPONENTTEXCOORDS0 << k;
        // A per-frame stream 0 is written by the blend, every frame.
        if (!header->vertexStream[0].managed) components &= ~static_cast<RwUInt32>(header->vertexStream[0].geometryFlags);
    }
    return RwD3D9SkinVertexDataWrite(atomic, header, hierarchy, components);
}

// On failure *out becomes null, so callers test the pointer as well as the result.
bool Lock(RwD3D9VertexStream& stream, RwUInt32 offset, RwUInt32 size, RwUInt32 flags, RwUInt8** out) {
    void* p = nullptr;
    if (stream.vertexBuffer == nullptr || FAILED(stream.vertexBuffer->Lock(offset, size, &p, flags)) || p == nullptr) {
        *out = nullptr;
        return Fail("RwD3D9Skin", "vertex buffer not locked");
    }
    *out = static_cast<RwUInt8*>(p);
    return true;
}

// The register offsets (3 per bone) the shader reads for each bone index of the skin.
void BoneRegisterTable(RpSkin* skin, const RpHAnimHierarchy* hierarchy, RwUInt8 table[256]) {
    std::memset(table, 0, 256);
    const RwUInt32 nodes = hierarchy != nullptr ? static_cast<RwUInt32>(hierarchy->numNodes) : skin->numBones;
    if (HasSplitData(skin)) {
        RwUInt8* remap = skin->skinSplitData.matrixRemapIndices;
        // A first remap entry that names no hierarchy node is reset to slot 0. This writes into
        // the skin's split data.
        if (remap[0] >= nodes) remap[0] = 0;
        for (RwUInt32 b = 0; b < nodes && b < skin->numBones && b < 256; ++b) {
            if (remap[b] != 0xFF) table[b] = static_cast<RwUInt8>(3 * remap[b]);
        }
    } else if (nodes > s_caps.maxShaderBones) {
        // More nodes than shader slots: the i-th used bone takes register 3*i, which packs the
        // palette down to the used bones.
        for (RwUInt32 i = 0; i < skin->numBoneIds; ++i) table[skin->boneIds[i]] = static_cast<RwUInt8>(3 * i);
    } else {
        // The cap of 86 keeps 3*b in a byte: 3*85 = 255.
        for (RwUInt32 b = 0; b < nodes && b < 86; ++b) table[b] = static_cast<RwUInt8>(3 * b);
    }
}

// One upload of count bones' rows from palette slot `first` to register `at`.
void UploadBones(IDirect3DDevice9* device, const RwReal* palette, RwUInt32 at, RwUInt32 first, RwUInt32 count) {
    if (count == 0) return;
    // The palette has 12 floats (three float4 registers) per bone. Example: first = 2 and count =
    // 4 read from palette + 24 into 12 registers.
    device->SetVertexShaderConstantF(at, palette + 12 * first, 3 * count);
}

RwBool NodeInit(RwPipelineNode* node) { return RwD3D9SkinAtomicAllInOneNodeInit(node); }

// The node definition added by RwD3D9SkinPipelineCreate. The body is RpSkinD3D9AtomicNodeBody, and
// the init fills the callbacks.
RwNodeDefinition s_node = {"nodeD3D9SkinAtomicAllInOne.csl",
                           RpSkinD3D9AtomicNodeBody,
                           nullptr,
                           nullptr,
                           NodeInit,
                           nullptr,
                           nullptr,
                           0,
                           nullptr,
                           0,
                           nullptr,
                           sizeof(RwD3D9SkinNodeData),
                           0};

// On the shader path the end callback does nothing, but it is non-null.
void EmptyEndCallback(void*, RwD3D9VertexShaderDescriptor) {}

}  // namespace

const RwD3D9SkinDeviceCaps* RwD3D9SkinGetDeviceCaps(void) { return &s_caps; }

RwPipeline* RwD3D9SkinPipelineCreate(void) {
    const D3DCAPS9* caps = RwD3D9GetCaps();
    s_caps = {};
    s_caps.hardwareTnL = (caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    // Shader skinning needs hardware transform and lighting plus vertex and pixel shader version
    // 1.1 or later.
    if (s_caps.hardwareTnL && (caps->VertexShaderVersion & 0xFFFF) >= 0x0101 &&
        (caps->PixelShaderVersion & 0xFFFF) >= 0x0101) {
        s_caps.vertexShaderSkinning = TRUE;
        s_caps.constants = caps->MaxVertexShaderConst;
        // Twelve constants are reserved and each bone takes three. Example: 256 constants give
        // (256-12)/3 = 81 bones.
        s_caps.maxShaderBones = caps->MaxVertexShaderConst >= 12 ? (caps->MaxVertexShaderConst - 12) / 3 : 0;
    }
    RwPipeline* pipeline = RwPipelineCreate();
    if (pipeline == nullptr) return nullptr;
    pipeline->pluginId = rwID_SKINPLUGIN;
    pipeline->pluginData = 1;
    // If lock, add or unlock fails, the half-built pipeline is destroyed and null is returned.
    if (RwPipelineLock(pipeline) == nullptr || RwPipelineAddFragment(pipeline, nullptr, &s_node, nullptr) == nullptr ||
        RwPipelineUnlock(pipeline) == nullptr) {
        RwPipelineDestroy(pipeline);
        return nullptr;
    }
    return pipeline;
}

RwBool RpSkinPipelineCreate(RwUInt32 variantMask) {
    // Only bit 0 builds a pipeline. Other bits are ignored and still report success.
    if ((variantMask & 1) == 0) return TRUE;
    s_pipelines[0] = RwD3D9SkinPipelineCreate();
    return s_pipelines[0] != nullptr ? TRUE : FALSE;
}

RwBool RpSkinPipelinesDestroy(void) {
    for (RwPipeline*& p : s_pipelines) {
        if (p != nullptr) RwPipelineDestroy(p);
        p = nullptr;
    }
    return TRUE;
}

RwPipeline* RpSkinGetPipeline(void) { return s_pipelines[0]; }

// Every atomic gets the single pipeline, whatever variant is asked for.
void RpSkinAtomicSetPipeline(RpAtomic* atomic, RwUInt32) { atomic->pipeline = s_pipelines[0]; }

RwBool RwD3D9SkinAtomicAllInOneNodeInit(RwPipelineNode* node) {
    RwD3D9SkinNodeData* data = static_cast<RwD3D9SkinNodeData*>(node->privateData);
    // The fixed-function callbacks are always set. The shader callbacks exist only when caps
    // allow; RwD3D9SkinVertexShaderRender returns early when begin is null.
    data->render = RwD3D9DefaultRenderCallback;
    data->lighting = RwD3D9AtomicLightingCallback;
    if (s_caps.vertexShaderSkinning) {
        data->begin = RwD3D9VertexShaderBeginCallback;
        data->vertexShaderLighting = RwD3D9VertexShaderLightingCallback;
        data->materialShader = RwD3D9VertexShaderGetForDescriptor;
        data->meshRender = RwD3D9VertexShaderRenderCallback;
        data->end = EmptyEndCallback;
    } else {
        data->begin = nullptr;
        data->vertexShaderLighting = nullptr;
        data->materialShader = nullptr;
        data->meshRender = nullptr;
        data->end = nullptr;
    }
    return TRUE;
}

RwBool RwD3D9SkinAtomicUsesVertexShader(const RpAtomic* atomic) {
    const RpSkin* skin = atomic->geometry != nullptr ? RpSkinGeometryGetSkin(atomic->geometry) : nullptr;
    return s_caps.hardwareTnL && s_caps.vertexShaderSkinning && skin != nullptr &&
           skin->shaderBoneCount <= s_caps.maxShaderBones;
}

// Vertices stay in a static buffer either without hardware transform (the device processes them)
// or with shader skinning (the blend happens on the GPU).
RwBool RwD3D9SkinAtomicUsesStaticVertices(const RpAtomic* atomic) {
    return !s_caps.hardwareTnL || RwD3D9SkinAtomicUsesVertexShader(atomic);
}

RwResEntry* RwD3D9SkinAtomicInstance(RpAtomic* atomic, void* owner, RwResEntry** slot, RpMeshHeader* meshHeader) {
    return RwD3D9MeshHeaderInstance(atomic, owner, rwD3D9INSTANCEATOMIC, slot, meshHeader, InstanceCallback, FALSE);
}

// Releases the old streams and declaration and builds new ones. Per-frame blended data goes to
// stream 0 and static data to stream 1, or everything to one stream.
RwBool RwD3D9SkinVertexLayoutCreate(RpAtomic* atomic, RwD3D9InstanceHeader* header, RwBool hasHierarchy) {
    RpGeometry* geometry = atomic->geometry;
    const RpSkin* skin = RpSkinGeometryGetSkin(geometry);
    RwD3D9InstanceStreamsRelease(header);
    const RwUInt32 n = header->totalNumVertex;
    const RwUInt32 extra = RwD3D9GeometryGetExtraFlags(geometry);
    const bool shader = skin != nullptr && skin->useVertexShader;
    // Two streams are needed only when the processor blends into a hardware-transformed buffer, or
    // when extra flags are present.
    const bool oneStream = extra == 0 && (skin == nullptr || shader || !hasHierarchy ||
                                          RwD3D9SkinAtomicUsesStaticVertices(atomic));
    if (!oneStream) RwD3D9GeometryRegisterForReinstance(geometry);
    // With one stream, last is 0, so every add lands in stream 0.
    const RwUInt32 last = oneStream ? 0 : 1;

    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    RwUInt32 count = 0;
    RwUInt32 stride[2] = {0, 0};
    RwUInt16 components[2] = {0, 0};
    // Appends an element at the running stride of its stream and records the component bit in that
    // stream's flags.
    auto add = [&](RwUInt32 bit, bool toStream0, RwUInt8 type, RwUInt8 usage, RwUInt8 index) {
        const RwUInt32 s = toStream0 ? 0 : last;
        elements[count++] = {static_cast<WORD>(s), static_cast<WORD>(stride[s]), type, D3DDECLMETHOD_DEFAULT, usage, index};
        stride[s] += RwD3D9GetDeclTypeSize(type);
        components[s] = static_cast<RwUInt16>(components[s] | bit);
    };
    // Without a shader the blend rewrites positions and normals every frame: they lead stream 0.
    add(rwD3D9COMPONENTPOSITIONS, !shader || (extra & rwD3D9COMPONENTPOSITIONS), D3DDECLTYPE_FLOAT3,
        D3DDECLUSAGE_POSITION, 0);
    if (geometry->flags & rpGEOMETRYNORMALS) {
        add(rwD3D9COMPONENTNORMALS, !shader || (extra & rwD3D9COMPONENTNORMALS), NormalType(shader),
            D3DDECLUSAGE_NORMAL, 0);
    }
    // The tangent goes to stream 0 only if any of the kTangentStream0Bits extra flags is set.
    if (shader && (extra & rwD3D9EXTRATANGENTS)) add(0, (extra & kTangentStream0Bits) != 0, NormalType(true), D3DDECLUSAGE_TANGENT, 0);
    if (geometry->flags & rpGEOMETRYPRELIT) {
        add(rwD3D9COMPONENTPRELIT, (extra & rwD3D9COMPONENTPRELIT) != 0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    }
    for (RwInt32 k = 0; k < geometry->numTexCoordSets && k < 8; ++k) {
        const RwUInt32 bit = rwD3D9COMPONENTTEXCOORDS0 << k;
        const RwUInt8 type = shader ? static_cast<RwUInt8>(RwD3D9ChooseTexCoordsDeclType(geometry->texCoords[k], n))
                                    : static_cast<RwUInt8>(D3DDECLTYPE_FLOAT2);
        add(bit, (extra & bit) != 0, type, D3DDECLUSAGE_TEXCOORD, static_cast<RwUInt8>(k));
    }
    if (shader) {
        if (skin->maxNumWeightsForVertex > 1) {
            add(0, false, WeightType(skin->maxNumWeightsForVertex), D3DDECLUSAGE_BLENDWEIGHT, 0);
        }
        add(0, false, IndexType(skin->maxNumWeightsForVertex), D3DDECLUSAGE_BLENDINDICES, 0);
    }
    // Adds can interleave streams. The stable sort groups the elements by stream, in increasing
    // offset.
    std::stable_sort(elements, elements + count, [](const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b) {
        return a.Stream != b.Stream ? a.Stream < b.Stream : a.Offset < b.Offset;
    });
    elements[count] = D3DDECL_END();
    RwD3D9DeleteVertexDeclaration(header->vertexDeclaration);
    header->vertexDeclaration = nullptr;
    if (!RwD3D9CreateVertexDeclaration(elements, &header->vertexDeclaration)) {
        return Fail("RwD3D9SkinVertexLayoutCreate", "declaration not created");
    }
    // A geometry of positions and normals alone leaves the second stream empty: no buffer of
    // size 0 is asked for, the blended stream is the only one.
    const RwUInt32 streams = oneStream || stride[1] == 0 ? 1 : 2;
    for (RwUInt32 s = 0; s < streams; ++s) {
        RwD3D9VertexStream& stream = header->vertexStream[s];
        stream.stride = stride[s];
        stream.geometryFlags = components[s];
        stream.offset = 0;
        stream.managed = 0;
        stream.foreign = 0;
        stream.vertexBuffer = nullptr;
        // Stream 1, or the only stream, gets a static buffer. Two streams need stream-offset
        // support for it.
        const bool managed = oneStream || s == 1;
        if (managed && (oneStream || StreamOffsets())) {
            if (!RwD3D9CreateVertexBuffer(stride[s], n * stride[s], &stream.vertexBuffer, &stream.offset)) {
                stream.vertexBuffer = nullptr;
                return Fail("RwD3D9SkinVertexLayoutCreate", "static vertex buffer not created");
            }
            stream.managed = 1;
        } else if (!shader && (StreamOffsets() || streams == 1)) {
            stream.foreign = 1;  // filled in the ring when drawn
        } else if (!RwD3D9DynamicVertexBufferCreate(n * stride[s], &stream.vertexBuffer)) {
            stream.vertexBuffer = nullptr;
            return Fail("RwD3D9SkinVertexLayoutCreate", "dynamic vertex buffer not created");
        }
    }
    RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
    header->useOffsets = streams == 2 && StreamOffsets();
    // With one stream, the base index turns the buffer offset into vertices. Example: offset 4800,
    // stride 24 and minVert 10 give 210.
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        meshes[m].baseIndex = streams == 1 && stride[0] != 0 ? header->vertexStream[0].offset / stride[0] + meshes[m].minVert
                                                             : meshes[m].minVert;
    }
    return TRUE;
}

// Writes the requested components into each stream's buffer, following the stream's own
// declaration read back from the device object.
RwBool RwD3D9SkinVertexDataWrite(RpAtomic* atomic, RwD3D9InstanceHeader* header, RpHAnimHierarchy* hierarchy,
                                 RwUInt32 components) {
    RpGeometry* geometry = atomic->geometry;
    RpSkin* skin = RpSkinGeometryGetSkin(geometry);
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    const RwUInt32 count = RwD3D9GetVertexDeclarationElements(header->vertexDeclaration, elements, MAXD3DDECLLENGTH + 1);
    // The last returned element must be the end marker (Stream 0xFF). Otherwise the element list
    // cannot be trusted.
    if (count == 0 || elements[count - 1].Stream != 0xFF) return Fail("RwD3D9SkinVertexDataWrite", "declaration unknown");
    const RwUInt32 n = header->totalNumVertex;
    RwUInt32 mask = components;
    RwUInt8* data[2] = {nullptr, nullptr};
    bool ok = true;
    for (int s = 0; s < 2 && ok; ++s) {
        RwD3D9VertexStream& stream = header->vertexStream[s];
        if (stream.vertexBuffer == nullptr || stream.foreign) continue;
        // On a partial update, a stream holding none of the requested components is not locked.
        if (components != rwD3D9COMPONENTALL && (components & stream.geometryFlags) == 0) continue;
        // A dynamic buffer at offset 0 is locked with discard, which loses its contents, so all
        // its components are rewritten.
        if (!stream.managed && stream.offset == 0) {
            ok = Lock(stream, 0, 0, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK, &data[s]);
            mask |= stream.geometryFlags;  // a discarded buffer is written whole
        } else {
            ok = Lock(stream, stream.offset, n * stream.stride, D3DLOCK_NOSYSLOCK, &data[s]);
        }
    }
    const bool shader = skin != nullptr && skin->useVertexShader;
    const RpMorphTarget& target = geometry->morphTarget[0];
    RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
    for (const D3DVERTEXELEMENT9* e = elements; ok && e->Stream != 0xFF; ++e) {
        if (e->Stream > 1 || data[e->Stream] == nullptr) continue;
        RwUInt8* d = data[e->Stream] + e->Offset;
        const RwUInt32 stride = header->vertexStream[e->Stream].stride;
        const RwUInt32 bit = ComponentOf(*e);
        switch (e->Usage) {
            case D3DDECLUSAGE_POSITION:
                if ((mask & bit) && target.verts != nullptr) RwD3D9VertexElementsWrite(e->Type, d, target.verts, n, stride);
                break;
            case D3DDECLUSAGE_NORMAL:
                if ((mask & bit) && target.normals != nullptr) {
                    RwD3D9VertexElementsWrite(e->Type, d, target.normals, n, stride);
                }
                break;
            case D3DDECLUSAGE_TANGENT:
                if ((mask & kTangentStream0Bits) && geometry->numTexCoordSets > 0) {
                    RwD3D9VertexTangentsWrite(e->Type, d, target.verts, target.normals, nullptr,
                                              geometry->texCoords[geometry->numTexCoordSets - 1], header, stride);
                }
                break;
            case D3DDECLUSAGE_TEXCOORD:
                if ((mask & bit) && e->UsageIndex < geometry->numTexCoordSets) {
                    RwD3D9VertexTexCoordsWrite(e->Type, d, geometry->texCoords[e->UsageIndex], n, stride);
                }
                break;
            case D3DDECLUSAGE_COLOR:
                if ((mask & bit) && geometry->preLitLum != nullptr) {
                    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
                        RwD3D9InstanceMesh& mesh = meshes[m];
                        if (mesh.minVert + mesh.numVertices > n) continue;
                        mesh.vertexAlpha = RwD3D9VertexColoursWrite(d + mesh.minVert * stride,
                                                                    geometry->preLitLum + mesh.minVert,
                                                                    mesh.numVertices, stride);
                    }
                }
                break;
            case D3DDECLUSAGE_BLENDWEIGHT:
                // Weights and indices are written only on a full instance. A first weight above 1
                // is replaced by a single full weight in the skin's own data.
                if (shader && components == rwD3D9COMPONENTALL) {
                    for (RwUInt32 v = 0; v < n; ++v) {
                        RwMatrixWeights& w = skin->vertexBoneWeights[v];
                        if (w.w0 > 1.0f) w = {1.0f, 0.0f, 0.0f, 0.0f};
                    }
                    RwD3D9VertexWeightsWrite(e->Type, d, &skin->vertexBoneWeights[0].w0, n, stride);
                }
                break;
            case D3DDECLUSAGE_BLENDINDICES:
                if (shader && components == rwD3D9COMPONENTALL) {
                    RwUInt8 table[256];
                    BoneRegisterTable(skin, hierarchy, table);
                    RwD3D9VertexBoneIndicesWrite(e->Type, d, reinterpret_cast<const RwUInt8*>(skin->vertexBoneIndices),
                                                 table, n, stride);
                }
                break;
            default: break;
        }
    }
    // Each stream locked above is unlocked, even after a failed write.
    for (int s = 0; s < 2; ++s) {
        if (data[s] != nullptr) header->vertexStream[s].vertexBuffer->Unlock();
    }
    return ok ? TRUE : FALSE;
}

// Lights, sets the world transform, decides normal renormalisation, then draws the instanced
// meshes.
void RwD3D9SkinFixedFunctionRender(const RwD3D9SkinNodeData* data, RwResEntry* entry, RpAtomic* atomic,
                                   RwUInt32 flags) {
    if (data->lighting != nullptr) data->lighting(atomic);
    RwFrame* frame = RpAtomicGetFrame(atomic);
    const RwMatrix* ltm = frame != nullptr ? RwFrameGetLTM(frame) : nullptr;
    RwD3D9SetTransformWorld(ltm);
    RwUInt32 lighting = 0;
    RwD3D9GetRenderState(D3DRS_LIGHTING, &lighting);
    RwUInt32 normalize = 0;
    if (lighting) {
        if (s_caps.hardwareTnL) {
            normalize = 1;  // blended normals are not unit length
        } else if (ltm != nullptr && (ltm->flags & (0x20000u | 0x1u)) == 0) {
            for (const RwV3d* axis : {&ltm->right, &ltm->up, &ltm->at}) {
                RwReal l = RwV3dDotProduct(axis, axis);
                RwUInt32 bits;
                std::memcpy(&bits, &l, sizeof(bits));
                if (bits < 0x3F666666u || bits > 0x3F8CCCCDu) normalize = 1;
            }
        }
    }
    RwD3D9SetRenderState(D3DRS_NORMALIZENORMALS, normalize);
    if (data->render != nullptr) data->render(entry, atomic, rwD3D9INSTANCEATOMIC, flags);
}

void RwD3D9SkinVertexShaderRender(const RwD3D9SkinNodeData* data, RpAtomic* atomic, RwResEntry* entry,
                                  const RpSkin* skin, RpHAnimHierarchy* hierarchy) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr || data->begin == nullptr) return;
    RwD3D9InstanceHeader* header = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    RwD3D9VertexShaderDescriptor descriptor = 0;
    data->begin(atomic, rwD3D9INSTANCEATOMIC, &descriptor);
    // Bits 17 to 19 of the descriptor carry the weights per vertex. Example: 3 weights give 3 <<
    // 17 = 0x60000.
    descriptor = (descriptor & ~0x000E0000u) | (skin->maxNumWeightsForVertex & 7) << 17;

    RwD3D9SetRenderState(D3DRS_CLIPPING, TRUE);
    RwFrame* frame = RpAtomicGetFrame(atomic);
    RwD3D9VertexShaderSetWorldMatrix(frame != nullptr ? RwFrameGetLTM(frame) : nullptr);
    // 1024 floats are 256 float4 registers. The transposed world-view-projection fills the first
    // 4, and lighting writes from float 16 onward.
    alignas(16) RwReal constants[4 * 256];
    RwD3D9VertexShaderGetWorldViewProjTransposed(reinterpret_cast<D3DMATRIX*>(constants));
    RwReal* end = data->vertexShaderLighting(atomic, rwD3D9INSTANCEATOMIC, constants + 16, &descriptor);
    // The register count is the floats written divided by 4.
    device->SetVertexShaderConstantF(0, constants, static_cast<UINT>((end - constants) / 4));

    RwReal* palette = reinterpret_cast<RwReal*>(RpSkinGetBonePalette());
    RwD3D9SkinVertexShaderPaletteBuild(palette, atomic, skin);
    if (header->indexBuffer != nullptr) RwD3D9SetIndices(header->indexBuffer);
    RwD3D9SetStreams(header->vertexStream, header->useOffsets);
    RwD3D9SetVertexDeclaration(header->vertexDeclaration);

    RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
    RwReal ambient = 1.0f;
    RwReal diffuse = 1.0f;
    RwUInt32 lastMaterialRegister = 0xFF;
    RwUInt32 lastFogRegister = 0xFF;
    RwUInt32 lastBoneRegister = 0xFF;
    RwRGBA lastColour = meshes[0].material != nullptr ? meshes[0].material->color : RwRGBA{255, 255, 255, 255};
    const RwUInt8* meshRuns = HasSplitData(skin) ? skin->skinSplitData.meshRLECount : nullptr;
    const RwUInt32 nodes = static_cast<RwUInt32>(hierarchy->numNodes);
    // With split data, meshRuns steps one (first run, run count) pair per mesh.
    for (RwUInt32 m = 0; m < header->numMeshes; ++m, meshRuns = meshRuns != nullptr ? meshRuns + 2 : nullptr) {
        RwD3D9InstanceMesh& mesh = meshes[m];
        const RpMaterial* material = mesh.material;
        const RwRGBA colour = material != nullptr ? material->color : RwRGBA{255, 255, 255, 255};
        RwD3D9SetVertexAlpha(colour.alpha != 255 || mesh.vertexAlpha);
        RwD3D9VertexShaderRecord record;
        mesh.vertexShader = data->materialShader(material, descriptor, &record);
        bool refit = false;
        // While the shader's registers plus three per bone exceed the device constants, one light
        // is dropped at a time (spot, then point, then directional), then fog. The reduced
        // descriptor carries over to later meshes.
        while (RwD3D9VertexShaderCountRegisters(descriptor) + 3 * skin->shaderBoneCount > s_caps.constants) {
            if (RwD3D9VSDescSpot(descriptor) > 0) descriptor -= 0x100;
            else if (RwD3D9VSDescPoint(descriptor) > 0) descriptor -= 0x10;
            else if (RwD3D9VSDescDirectional(descriptor) > 0) descriptor -= 0x1;
            else if (RwD3D9VSDescFog(descriptor) != 0) descriptor &= ~0x03000000u;
            else break;
            refit = true;
        }
        if (refit) mesh.vertexShader = data->materialShader(material, descriptor, &record);
        const RwReal materialAmbient = material != nullptr ? material->surfaceProps.ambient : 1.0f;
        const RwReal materialDiffuse = material != nullptr ? material->surfaceProps.diffuse : 1.0f;
        // Light colours already in the constants hold the previous factors, so they are scaled by
        // new over old. Example: ambient 1 then 0.5 scales by 0.5, and back to 1 scales by 2.
        if (refit || materialAmbient != ambient || materialDiffuse != diffuse) {
            RwD3D9VertexShaderScaleLightColours(constants + 16, descriptor, ambient != 0 ? materialAmbient / ambient : 0,
                                                diffuse != 0 ? materialDiffuse / diffuse : 0);
            ambient = materialAmbient;
            diffuse = materialDiffuse;
        }
        // The colour is uploaded again only when its register or the colour changes.
        if (record.materialColor != lastMaterialRegister || std::memcmp(&colour, &lastColour, sizeof(colour)) != 0) {
            const RwUInt8 rgba[4] = {colour.red, colour.green, colour.blue, colour.alpha};
            RwD3D9VertexShaderSetMaterialColour(rgba, &record);
            lastMaterialRegister = record.materialColor;
            lastColour = colour;
        }
        if (record.fogConstants != lastFogRegister) {
            RwD3D9VertexShaderSetFogConstants(descriptor, &record);
            lastFogRegister = record.fogConstants;
        }
        const RwUInt32 base = record.bones;
        // With split data, every bone of every run of this mesh is uploaded to its remapped slot,
        // for each mesh.
        if (meshRuns != nullptr) {
            const RwUInt8* runs = skin->skinSplitData.meshRLE + 2 * meshRuns[0];
            for (RwUInt32 r = 0; r < meshRuns[1]; ++r) {
                for (RwUInt32 b = runs[2 * r]; b < static_cast<RwUInt32>(runs[2 * r]) + runs[2 * r + 1]; ++b) {
                    UploadBones(device, palette, base + 3 * skin->skinSplitData.matrixRemapIndices[b], b, 1);
                }
            }
        } else if (base != lastBoneRegister) {
            // Example: boneIds {2,3,4,7} form runs (2,3) and (7,1). Packed, they go to base+0 and
            // base+9. Otherwise they go to base+6 and base+21.
            if (nodes > s_caps.maxShaderBones || skin->numBoneIds < nodes) {
                // Runs of consecutive ids of the used-bone list, one upload each.
                const bool packed = nodes > s_caps.maxShaderBones;
                RwUInt32 i = 0;
                while (i < skin->numBoneIds) {
                    RwUInt32 run = 1;
                    while (i + run < skin->numBoneIds && skin->boneIds[i + run] == skin->boneIds[i] + run) ++run;
                    UploadBones(device, palette, base + 3 * (packed ? i : skin->boneIds[i]), skin->boneIds[i], run);
                    i += run;
                }
            } else {
                // Every node is used, so the palette is uploaded whole in one call.
                UploadBones(device, palette, base, 0, nodes);
            }
            lastBoneRegister = base;
        }
        if (mesh.vertexShader == nullptr) {
            // Drawn without its shader the mesh would show the bind pose: the atomic blends on
            // the processor from the next frame instead.
            Fail("RwD3D9SkinVertexShaderRender", "no vertex shader: the skin blends on the processor from now");
            const_cast<RpSkin*>(skin)->useVertexShader = FALSE;
            // Rebuilding the layout and marking every component locked makes the next node-body
            // pass rewrite the buffers for processor blending.
            RwD3D9SkinVertexLayoutCreate(atomic, header, TRUE);
            atomic->geometry->lockedSinceLastInst = rpGEOMETRYLOCKALL;
            continue;
        }
        data->meshRender(header, &mesh, descriptor, &record);
        // Cleared after drawing, so no shader pointer is carried over to the next frame.
        mesh.vertexShader = nullptr;
    }
    if (data->end != nullptr) data->end(atomic, descriptor);
}

// Skips empty geometry and undrawable skins. It reuses the instanced data or instances it again,
// blends on the processor when needed, writes pending components, then draws by the chosen path.
RwBool RpSkinD3D9AtomicNodeBody(RwPipelineNode* node, const RwPipelineNodeParam* params) {
    RpAtomic* atomic = static_cast<RpAtomic*>(params->dataParam);
    RpGeometry* geometry = atomic->geometry;
    const RwD3D9SkinNodeData* data = static_cast<const RwD3D9SkinNodeData*>(node->privateData);
    if (geometry == nullptr || geometry->numVertices < 1 || geometry->mesh == nullptr || geometry->mesh->numMeshes == 0) {
        return TRUE;
    }
    RpSkin* skin = RpSkinGeometryGetSkin(geometry);
    if (skin != nullptr && !Drawable(skin)) {
        // Reported only once, not every frame.
        static bool told = false;
        if (!told) Fail("RpSkinD3D9AtomicNodeBody", "a skin without weights or matrices is not drawn");
        told = true;
        return TRUE;
    }
    // A geometry with one morph target keeps one instance on itself, shared by its atomics.
    // Otherwise each atomic keeps its own.
    const bool shared = geometry->numMorphTargets == 1;
    RwResEntry** slot = shared ? &geometry->repEntry : &atomic->repEntry;
    RwResEntry* entry = *slot;
    // A mesh serial number that differs from the one stored at instancing discards the entry, so
    // it is built again.
    if (entry != nullptr &&
        static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry))->serialNumber != geometry->mesh->serialNum) {
        RwResourcesFreeEntry(entry);
        entry = nullptr;
    }
    if (entry != nullptr) {
        RwResourcesUseResEntry(entry);
    } else {
        entry = RwD3D9SkinAtomicInstance(atomic, shared ? static_cast<void*>(geometry) : static_cast<void*>(atomic), slot,
                                         geometry->mesh);
        if (entry == nullptr) return FALSE;
        geometry->lockedSinceLastInst = 0;
    }
    RwD3D9InstanceHeader* header = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    RpHAnimHierarchy* hierarchy = RpSkinAtomicGetHAnimHierarchy(atomic);

    // Processor skinning: the layout must match where the blend writes. A managed stream 0 is
    // rebuilt for ring use, an unmanaged one for static use, and every component is then marked
    // for rewriting.
    if (skin != nullptr && !skin->useVertexShader && hierarchy != nullptr) {
        const RpMorphTarget& target = geometry->morphTarget[0];
        const RwV3d* normals = (geometry->flags & rpGEOMETRYNORMALS) ? target.normals : nullptr;
        RwD3D9VertexStream& stream = header->vertexStream[0];
        const RwUInt32 n = header->totalNumVertex;
        RwUInt8* out = nullptr;
        IDirect3DVertexBuffer9* ring = nullptr;
        if (!RwD3D9SkinAtomicUsesStaticVertices(atomic)) {
            if (stream.managed) {
                if (!RwD3D9SkinVertexLayoutCreate(atomic, header, TRUE)) return FALSE;
                geometry->lockedSinceLastInst = rpGEOMETRYLOCKALL;
            }
            // When stream 0 has no buffer of its own, or uses an offset, space is taken from the
            // dynamic ring each frame.
            if (stream.vertexBuffer == nullptr || stream.offset != 0 || stream.foreign) {
                void* p = nullptr;
                RwUInt32 first = 0;
                if (RwD3D9DynamicVertexBufferLock(stream.stride, n, &ring, &p, &first)) {
                    out = static_cast<RwUInt8*>(p);
                    stream.vertexBuffer = ring;
                    stream.offset = first * stream.stride;
                    stream.foreign = 1;
                    // Without stream offsets, the ring position goes into each mesh's base index
                    // instead of the stream offset.
                    if (!header->useOffsets) {
                        RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
                        for (RwUInt32 m = 0; m < header->numMeshes; ++m) meshes[m].baseIndex = meshes[m].minVert + first;
                        stream.offset = 0;
                    }
                }
            } else {
                Lock(stream, 0, 0, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK, &out);
            }
            // Ring or discarded memory keeps nothing from the last frame, so stream 0's other
            // components are marked for rewriting.
            geometry->lockedSinceLastInst = static_cast<RwUInt16>(geometry->lockedSinceLastInst | stream.geometryFlags);
        } else {
            if (!stream.managed) {
                if (!RwD3D9SkinVertexLayoutCreate(atomic, header, TRUE)) return FALSE;
                geometry->lockedSinceLastInst = rpGEOMETRYLOCKALL;
            }
            Lock(stream, stream.offset, n * stream.stride, D3DLOCK_NOSYSLOCK, &out);
        }
        if (out == nullptr) {
            // Nothing to blend into: this atomic is skipped for the frame rather than written
            // through a null pointer.
            return Fail("RpSkinD3D9AtomicNodeBody", "no vertex memory to blend into this frame") ? TRUE : TRUE;
        }
        // Normals are written 12 bytes in, straight after the FLOAT3 position that leads stream 0.
        RwD3D9SkinBlend(atomic, skin, hierarchy, n, reinterpret_cast<RwV3d*>(out), target.verts,
                        normals != nullptr ? reinterpret_cast<RwV3d*>(out + 12) : nullptr, normals, stream.stride);
        if (ring != nullptr) RwD3D9DynamicVertexBufferUnlock(ring);
        else stream.vertexBuffer->Unlock();
        // The blend has just written positions and normals, so only the other marked components
        // remain for RwD3D9SkinVertexDataWrite.
        geometry->lockedSinceLastInst = static_cast<RwUInt16>(geometry->lockedSinceLastInst &
                                                              ~(rwD3D9COMPONENTPOSITIONS | rwD3D9COMPONENTNORMALS));
    }
    // Components changed since instancing are written once here, then the marks are cleared.
    if (geometry->lockedSinceLastInst != 0) {
        RwD3D9SkinVertexDataWrite(atomic, header, hierarchy, geometry->lockedSinceLastInst);
        geometry->lockedSinceLastInst = 0;
    }
    // Clears the interpolator's dirty bit.
    atomic->interpolator.flags &= ~static_cast<RwInt32>(kInterpolatorDirty);
    if (skin != nullptr && skin->useVertexShader && hierarchy != nullptr) {
        RwD3D9SkinVertexShaderRender(data, atomic, entry, skin, hierarchy);
    } else {
        RwD3D9SkinFixedFunctionRender(data, entry, atomic, geometry->flags);
    }
    return TRUE;
}

RwBool RpSkinPlatformDataRead(RwStream* stream, RpGeometry* geometry) {
    RwUInt32 length = 0;
    RwUInt32 version = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, &version)) return FALSE;
    if (version < rwLIBRARYOLDESTVERSION || version > rwLIBRARYVERSION) {
        RwErrorSetCommon(E_RW_BADVERSION);
        return FALSE;
    }
    RwInt32 words[2] = {0, 0};
    if (RwStreamReadInt32(stream, words, sizeof(words)) == nullptr) return FALSE;
    // The first word must be 9, the value RpSkinPlatformDataWrite stores.
    if (words[0] != 9) return FALSE;
    const RwUInt32 bones = static_cast<RwUInt32>(words[1]);
    if (bones > 256) return Fail("RpSkinPlatformDataRead", "more than 256 bones");
    // At least one identity matrix is created, so data() has storage even for zero bones.
    std::vector<RwMatrix> identity(bones > 0 ? bones : 1);
    for (RwMatrix& m : identity) RwMatrixSetIdentity(&m);
    RpSkin* skin = RpSkinCreate(0, bones, nullptr, nullptr, identity.data());
    if (skin == nullptr) return FALSE;
    // No per-vertex data travels in this form: the arrays stay empty, so nothing reads them.
    skin->vertexBoneIndices = nullptr;
    skin->vertexBoneWeights = nullptr;
    RpSkinGeometrySetSkin(geometry, skin);
    return TRUE;
}

RwStream* RpSkinPlatformDataWrite(RwStream* stream, const RpGeometry* geometry) {
    const RpSkin* skin = RpSkinGeometryGetSkin(geometry);
    // With no skin, the bone count written is 0. The chunk body is these two words, 8 bytes.
    const RwInt32 words[2] = {9, skin != nullptr ? static_cast<RwInt32>(skin->numBones) : 0};
    if (!RwStreamWriteChunkHeader(stream, rwID_STRUCT, sizeof(words), rwLIBRARYVERSION, rwLIBRARYBUILD)) return nullptr;
    return RwStreamWriteInt32(stream, words, sizeof(words));
}
