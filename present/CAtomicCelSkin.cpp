// The skinned cel pipeline's one node, "CelVSNodeD3D9SkinAtomicAllInOne": like the driver's
// all-in-one atomic node it instances the geometry into the resource arena when needed and calls
// the render callback, but in the layout the cel program "CelShadingSkinVS" reads (position,
// normal, four weights, four bone register offsets; no texture coordinates, no colours). The bones
// are posed by the program, from the registers CAtomic::SetShaderConstants fills.
#include "present/CAtomic.h"

#include "engine/core/RwPipeline.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpSkin.h"

namespace {

constexpr RwInt32 kInterpolatorDirty = 0x1;

// The node's private data: the three callbacks the body calls.
struct CelSkinNodeData {
    // Filled by CelSkinNodeInit: instance writes the vertex stream, reinstance runs when the
    // geometry was locked since the last instance, and render draws the resource entry.
    RwD3D9InstanceCallback instance;
    RwD3D9ReinstanceCallback reinstance;
    RwD3D9RenderCallback render;
};

// The render callback given to CelSkinNodeGet. CelSkinNodeInit copies it into each node's private
// data, so it must be set before the node is initialised, and a later call only reaches nodes
// initialised after it.
RwD3D9RenderCallback s_pRender = nullptr;

// Only the name, the body, the init callback and the private data size of CelSkinNodeData are
// given. The one static definition is handed out by every CelSkinNodeGet call.
RwNodeDefinition s_node = {"CelVSNodeD3D9SkinAtomicAllInOne",
                           CAtomic::CelSkinNodeBody,
                           nullptr,
                           nullptr,
                           CAtomic::CelSkinNodeInit,
                           nullptr,
                           nullptr,
                           0,
                           nullptr,
                           0,
                           nullptr,
                           static_cast<RwUInt32>(sizeof(CelSkinNodeData)),
                           0};

// True when the device takes the packed DEC3N type in vertex declarations. The normal's type, the
// element offsets and the stride below follow from it.
bool Dec3nNormals() { return (RwD3D9GetCaps()->DeclTypes & D3DDTCAPS_DEC3N) != 0; }

}  // namespace

// Records the render callback for nodes initialised afterwards and returns the shared definition.
RwNodeDefinition* CAtomic::CelSkinNodeGet(RwD3D9RenderCallback render) {
    s_pRender = render;
    return &s_node;
}

RwBool CAtomic::CelSkinNodeInit(RwPipelineNode* node) {
    CelSkinNodeData* data = static_cast<CelSkinNodeData*>(node->privateData);
    // Without private data, the node fails to initialise.
    if (data == nullptr) return FALSE;
    *data = {CelSkinInstance, CelSkinReinstance, s_pRender};
    return TRUE;
}

RwBool CAtomic::CelSkinReinstance(void* atomic, RwResEntry* entry, RwD3D9InstanceCallback instance) {
    // With no instance callback there is nothing to rewrite, and that counts as success. Otherwise
    // the instance callback runs in reinstance mode on the header held in the resource entry.
    if (instance == nullptr) return TRUE;
    return instance(atomic, static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry)), TRUE);
}

// Writes the whole vertex stream from morph target 0 and the skin.
RwBool CAtomic::CelSkinInstance(void* object, RwD3D9InstanceHeader* header, RwBool reinstance) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    RpGeometry* geometry = atomic->geometry;
    RpSkin* skin = RpSkinGeometryGetSkin(geometry);
    const RpMorphTarget& target = geometry->morphTarget[0];
    // Both skin arrays and the positions are read for every vertex below; without any of them the
    // instance fails.
    if (skin == nullptr || skin->vertexBoneWeights == nullptr || skin->vertexBoneIndices == nullptr ||
        target.verts == nullptr) {
        return RwD3D9LogFailure("CAtomic::CelSkinInstance", "a skin without weights or indices");
    }
    const RwUInt32 n = static_cast<RwUInt32>(geometry->numVertices);
    // With packed normals the vertex is position 12 bytes, normal 4, weights 16 and indices 4, so
    // weights sit at 16, indices at 32 and the stride is 36. Float normals take 12 bytes, which
    // moves the weights to 24 and the indices to 40 and gives a stride of 44.
    const bool dec3n = Dec3nNormals();
    const RwUInt32 normalType = dec3n ? D3DDECLTYPE_DEC3N : D3DDECLTYPE_FLOAT3;
    const WORD weightsAt = dec3n ? 16 : 24;
    const WORD indicesAt = dec3n ? 32 : 40;
    const RwUInt32 stride = dec3n ? 36 : 44;
    RwD3D9VertexStream& stream = header->vertexStream[0];
    // A reinstance rewrites the vertices where they are: a second range would never be given back.
    const bool rewrite = reinstance && stream.vertexBuffer != nullptr && stream.managed && stream.stride == stride;
    // Otherwise the old streams and declaration are dropped and a fresh layout and buffer range
    // are built. A stream written with another stride also ends up here.
    if (!rewrite) {
        RwD3D9InstanceStreamsRelease(header);
        RwD3D9DeleteVertexDeclaration(header->vertexDeclaration);
        header->vertexDeclaration = nullptr;
        header->totalNumVertex = n;
        stream = {};
        stream.stride = stride;
        stream.geometryFlags = 6;
        stream.managed = 1;
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, static_cast<BYTE>(normalType), D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, weightsAt, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
            {0, indicesAt, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
            D3DDECL_END()};
        if (!RwD3D9CreateVertexDeclaration(elements, &header->vertexDeclaration)) {
            return RwD3D9LogFailure("CAtomic::CelSkinInstance", "declaration not created");
        }
        if (!RwD3D9CreateVertexBuffer(stride, n * stride, &stream.vertexBuffer, &stream.offset)) {
            // With no buffer left in the stream, a later reinstance cannot take the rewrite path
            // on it.
            stream.vertexBuffer = nullptr;
            return RwD3D9LogFailure("CAtomic::CelSkinInstance", "vertex buffer not created");
        }
        RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
        // A mesh's base index is the range's first vertex plus the mesh's lowest vertex. For
        // example, an offset of 3600 bytes at stride 36 with a minVert of 10 gives 100 + 10 = 110.
        for (RwUInt32 m = 0; m < header->numMeshes; ++m) meshes[m].baseIndex = stream.offset / stride + meshes[m].minVert;
    }
    void* locked = nullptr;
    // The lock covers just this atomic's n vertices at its offset, on both the fresh and the
    // rewrite path.
    if (FAILED(stream.vertexBuffer->Lock(stream.offset, n * stride, &locked, 0)) || locked == nullptr) {
        return RwD3D9LogFailure("CAtomic::CelSkinInstance", "vertex buffer not locked");
    }
    RwUInt8* data = static_cast<RwUInt8*>(locked);
    RwD3D9VertexElementsWrite(D3DDECLTYPE_FLOAT3, data, target.verts, n, stride);
    // Without normals, that element is not written.
    if (target.normals != nullptr) RwD3D9VertexElementsWrite(normalType, data + 12, target.normals, n, stride);
    // A first weight above 1 is a vertex of one bone: the skin itself is mended.
    for (RwUInt32 v = 0; v < n; ++v) {
        RwMatrixWeights& w = skin->vertexBoneWeights[v];
        if (w.w0 > 1.0f) w = {1.0f, 0.0f, 0.0f, 0.0f};
    }
    // Each vertex's four weights are read as consecutive floats, starting at the first weight of
    // the first vertex.
    RwD3D9VertexWeightsWrite(D3DDECLTYPE_FLOAT4, data + weightsAt, &skin->vertexBoneWeights[0].w0, n, stride);
    // A bone's matrix takes three registers: each index byte is the bone's register offset, in
    // order. Indices past what the registers hold (bad data) read bone 0.
    RwUInt8 offsets[256] = {};
    // Only b = 0 to 85 pass 3 * b < 256, so the first 86 bone indices map to 0, 3, ..., 255 and
    // the rest stay 0. With 83 bones the largest offset used is 246.
    for (RwUInt32 b = 0; b < 256 && 3 * b < 256; ++b) offsets[b] = static_cast<RwUInt8>(3 * b);
    RwD3D9VertexBoneIndicesWrite(D3DDECLTYPE_UBYTE4, data + indicesAt,
                                 reinterpret_cast<const RwUInt8*>(skin->vertexBoneIndices), offsets, n, stride);
    stream.vertexBuffer->Unlock();
    return TRUE;
}

// Instances the geometry when its resource entry is missing or stale and rewrites it when it was
// locked since, then hands the entry to the render callback.
RwBool CAtomic::CelSkinNodeBody(RwPipelineNode* node, const RwPipelineNodeParam* params) {
    RpAtomic* atomic = static_cast<RpAtomic*>(params->dataParam);
    RpGeometry* geometry = atomic->geometry;
    const CelSkinNodeData* data = static_cast<const CelSkinNodeData*>(node->privateData);
    // Geometry with no vertices or meshes has nothing to draw and succeeds.
    if (geometry == nullptr || geometry->numVertices < 1 || geometry->mesh == nullptr || geometry->mesh->numMeshes == 0) {
        return TRUE;
    }
    const RwUInt32 flags = geometry->flags;
    RwResEntry* entry = geometry->repEntry;
    // Native geometry already carries its instance, so the resource entry is not checked.
    if (!(flags & rpGEOMETRYNATIVE)) {
        const RwD3D9InstanceHeader* header =
            entry != nullptr ? static_cast<const RwD3D9InstanceHeader*>(RwResEntryGetData(entry)) : nullptr;
        // The entry is kept while its serial number matches the mesh header's.
        if (header != nullptr && header->serialNumber == geometry->mesh->serialNum) {
            if (geometry->lockedSinceLastInst != 0) {
                // A failed rewrite frees the entry and fails the node.
                if (data->reinstance != nullptr && !data->reinstance(atomic, entry, data->instance)) {
                    RwResourcesFreeEntry(entry);
                    return FALSE;
                }
                atomic->interpolator.flags &= ~kInterpolatorDirty;
                geometry->lockedSinceLastInst = 0;
            }
            // Marks the entry as in use in the resource arena.
            RwResourcesUseResEntry(entry);
        } else {
            if (entry != nullptr) RwResourcesFreeEntry(entry);  // the mesh header was rebuilt
            // Builds the instance header and meshes, fills the vertices through the stored
            // instance callback and stores the entry in geometry->repEntry.
            entry = RwD3D9MeshHeaderInstance(atomic, geometry, rwD3D9INSTANCEATOMIC, &geometry->repEntry, geometry->mesh,
                                             data->instance, (flags & rpGEOMETRYNATIVEINSTANCE) != 0);
            if (entry == nullptr) return FALSE;
            geometry->lockedSinceLastInst = 0;
        }
    }
    // Geometry flagged as a native instance is not drawn by this node.
    if (flags & rpGEOMETRYNATIVEINSTANCE) return TRUE;
    if (entry == nullptr) return TRUE;  // native data without its instance: nothing to draw
    // A node with no render callback instances the geometry without drawing it.
    if (data->render != nullptr) data->render(entry, atomic, rwD3D9INSTANCEATOMIC, flags);
    return TRUE;
}
