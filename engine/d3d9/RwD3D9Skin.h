// The driver's part of skins that every skin pipeline keeps: sorting each vertex's weights,
// the split data's stream form and freeing it.
#pragma once

#include "engine/core/RwTypes.h"

struct RpGeometry;
struct RpSkin;
struct RwStream;

// For each vertex whose first weight is below 1, its four weights in descending order (index
// bytes moved with them); then the used-bone list ascending.
RpGeometry* RpSkinSortVertexWeights(RpGeometry* geometry);
// The same on a skin of numVertices vertices that no geometry holds yet.
void RpSkinSortSkinWeights(RpSkin* skin, RwUInt32 numVertices);

// u32 bone limit, mesh count M, run count R; when M > 0, bone count + 2 (M + R) bytes: the
// remap table, two bytes per mesh (first run, run count), two per run (first bone, bone
// count). The block must fit in bytesLeft (and in the stream), every mesh's runs lie below R
// and every run's bones below the bone count; else null, with nothing new left behind.
RwStream* RpSkinSplitDataStreamRead(RwStream* stream, RpSkin* skin, RwUInt64 bytesLeft);
RwStream* RpSkinSplitDataStreamWrite(RwStream* stream, const RpSkin* skin);
RwInt32 RpSkinSplitDataStreamSize(const RpSkin* skin);
void RpSkinPlatformDataFree(RpSkin* skin);

// ---- The skin pipeline: one node that instances a skinned geometry, builds the bone palette
// once per hierarchy and frame and draws either with a generated vertex shader doing the
// blending on the card, or after blending positions and normals on the processor into a
// per-frame stream drawn by the fixed function.
#include <d3d9.h>

#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/d3d9/RwD3D9VertexShader.h"

struct RpAtomic;
struct RpHAnimHierarchy;
struct RpMeshHeader;
struct RwMatrix;
struct RwPipeline;
struct RwPipelineNode;
struct RwPipelineNodeParam;
struct RwResEntry;
struct RwStream;

// The node's callbacks; the last five are null where the device cannot skin in a shader.
struct RwD3D9SkinNodeData {
    RwD3D9RenderCallback render;
    RwD3D9LightingCallback lighting;
    void (*begin)(void* object, RwUInt32 objectType, RwD3D9VertexShaderDescriptor* descriptor);
    RwReal* (*vertexShaderLighting)(void* object, RwUInt32 objectType, RwReal* constants,
                                    RwD3D9VertexShaderDescriptor* descriptor);
    IDirect3DVertexShader9* (*materialShader)(const void* material, RwD3D9VertexShaderDescriptor descriptor,
                                              RwD3D9VertexShaderRecord* record);
    void (*meshRender)(const RwD3D9InstanceHeader* header, const RwD3D9InstanceMesh* mesh,
                       RwD3D9VertexShaderDescriptor descriptor, const RwD3D9VertexShaderRecord* record);
    void (*end)(void* object, RwD3D9VertexShaderDescriptor descriptor);
};

// What the device can do for skins, read when the pipeline is made.
struct RwD3D9SkinDeviceCaps {
    RwBool hardwareTnL;
    RwBool vertexShaderSkinning;
    RwUInt32 constants;       // the device's vertex-shader constant registers
    RwUInt32 maxShaderBones;  // (constants - 12) / 3
};
const RwD3D9SkinDeviceCaps* RwD3D9SkinGetDeviceCaps(void);

RwPipeline* RwD3D9SkinPipelineCreate(void);
// Bit 1 makes the skin pipeline; the other variants draw with it too. 1 on success.
RwBool RpSkinPipelineCreate(RwUInt32 variantMask);
RwBool RpSkinPipelinesDestroy(void);
RwPipeline* RpSkinGetPipeline(void);
void RpSkinAtomicSetPipeline(RpAtomic* atomic, RwUInt32 variant);

RwBool RwD3D9SkinAtomicAllInOneNodeInit(RwPipelineNode* node);
RwBool RpSkinD3D9AtomicNodeBody(RwPipelineNode* node, const RwPipelineNodeParam* params);
RwBool RwD3D9SkinAtomicUsesVertexShader(const RpAtomic* atomic);
RwBool RwD3D9SkinAtomicUsesStaticVertices(const RpAtomic* atomic);
RwResEntry* RwD3D9SkinAtomicInstance(RpAtomic* atomic, void* owner, RwResEntry** slot, RpMeshHeader* meshHeader);
RwBool RwD3D9SkinVertexLayoutCreate(RpAtomic* atomic, RwD3D9InstanceHeader* header, RwBool hasHierarchy);
RwBool RwD3D9SkinVertexDataWrite(RpAtomic* atomic, RwD3D9InstanceHeader* header, RpHAnimHierarchy* hierarchy,
                                 RwUInt32 components);
void RwD3D9SkinVertexShaderRender(const RwD3D9SkinNodeData* data, RpAtomic* atomic, RwResEntry* entry,
                                  const RpSkin* skin, RpHAnimHierarchy* hierarchy);
void RwD3D9SkinFixedFunctionRender(const RwD3D9SkinNodeData* data, RwResEntry* entry, RpAtomic* atomic,
                                   RwUInt32 flags);

// The native form: a struct chunk of platform id 9 and the bone count.
RwBool RpSkinPlatformDataRead(RwStream* stream, RpGeometry* geometry);
RwStream* RpSkinPlatformDataWrite(RwStream* stream, const RpGeometry* geometry);
