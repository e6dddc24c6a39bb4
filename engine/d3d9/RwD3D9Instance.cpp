/*
 * Turns a mesh header into a draw record held in a resource entry. The record is a header with one
 * draw range per mesh and, for indexed meshes, its own index buffer filled with indices rebased to
 * each mesh's lowest vertex. The caller's instance callback then completes the record. Entries
 * come from the resource arena, or for persistent ones from the allocator with the same fields set
 * by hand; both kinds are torn down by RwD3D9InstanceDestroy, which also takes the geometry off
 * the reinstance list. At draw time RwD3D9DefaultRenderCallback binds the record's index buffer,
 * streams and declaration, sets clipping from the camera, and draws mesh by mesh with
 * fixed-function texture stages chosen from lighting, pre-lighting, texture and material colour.
 */
#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/d3d9/RwD3D9Raster.h"

#include <cstdio>
#include <cstring>

#include "engine/core/RwCamera.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Camera.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"

namespace {

// Mesh-header flag for meshes without indices, whose vertices lie one mesh after another and are
// drawn unindexed.
constexpr RwUInt32 kUnindexed = 0x100;
// Allocation hint passed to RwMalloc for persistent records.
constexpr RwUInt32 kInstanceHint = 0x10411;

// Logs the failure and always yields false, so callers can write ok = Fail(...) or return
// Fail(...).
bool Fail(const char* what) { return RwD3D9LogFailure("RwD3D9MeshHeaderInstance", what) != 0; }

// Gives back a block that failed to instance: through the arena, or straight to the allocator.
void FreeBlock(RwResEntry* entry, bool persistent) {
    // An arena entry goes back through the arena. A persistent block is taken apart by hand: its
    // resources are released, the owner's slot is cleared and the memory is freed.
    if (!persistent) {
        RwResourcesFreeEntry(entry);
        return;
    }
    RwD3D9InstanceDestroy(entry);
    if (entry->ownerRef != nullptr) *entry->ownerRef = nullptr;
    RwFree(entry);
}

RwResEntry* AllocateBlock(void* owner, RwResEntry** slot, RwUInt32 size, bool persistent) {
    if (!persistent) return RwResourcesAllocateEntry(owner, slot, static_cast<RwInt32>(size), RwD3D9InstanceDestroy);
    // One allocation holds the entry and size bytes for the record.
    RwResEntry* entry = static_cast<RwResEntry*>(RwMalloc(sizeof(RwResEntry) + size, kInstanceHint));
    if (entry == nullptr) return nullptr;
    // Kept out of the arena, never evicted. The owner is kept all the same: its destroy must
    // take its geometry off the restore list.
    entry->next = entry->prev = nullptr;
    entry->size = static_cast<RwInt32>(size);
    entry->owner = owner;
    entry->ownerRef = slot;
    entry->destroyNotify = RwD3D9InstanceDestroy;
    // The owner's slot points at the new entry at once, so a later failure must clear it again,
    // which FreeBlock does.
    if (slot != nullptr) *slot = entry;
    return entry;
}

// Triangle count of the object being instanced, the size limit for a strip converted to a list. It
// is 0 for an atomic without geometry or for any other type.
RwUInt32 TrianglesOf(void* object, RwUInt8 type) {
    if (type == rwD3D9INSTANCEATOMIC) {
        const RpGeometry* geometry = static_cast<RpAtomic*>(object)->geometry;
        return geometry != nullptr ? static_cast<RwUInt32>(geometry->numTriangles) : 0;
    }
    if (type == rwD3D9INSTANCESECTOR) return static_cast<RpWorldSector*>(object)->numPolygons;
    return 0;
}

// Fills the meshes (and the locked index buffer when there is one); false when a strip claims
// more triangles than its object.
bool FillMeshes(RwD3D9InstanceHeader* header, RpMeshHeader* meshHeader, RwUInt16* indices, bool convert) {
    const bool unindexed = (meshHeader->flags & kUnindexed) != 0;
    RpMesh* meshes = RpMeshHeaderGetMeshes(meshHeader);
    RwD3D9InstanceMesh* out = RwD3D9InstanceHeaderGetMeshes(header);
    RwUInt32 start = 0;
    RwUInt32 vertexStart = 0;
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        const RpMesh& mesh = meshes[m];
        RwD3D9InstanceMesh& d = out[m];
        // Unindexed meshes sit back to back in the vertex buffer, so each starts where the last
        // ended. For example, meshes of 6 and 9 indices get minVert 0 and 6.
        if (unindexed) {
            d.numVertices = mesh.numIndices;
            d.minVert = vertexStart;
            vertexStart += mesh.numIndices;
        } else {
            // RwD3D9IndexRangeGet gives the range of vertices the mesh's indices touch, and
            // minVert is used to rebase those indices below.
            RwD3D9IndexRangeGet(mesh.indices, mesh.numIndices, &d.numVertices, &d.minVert);
        }
        d.material = mesh.material;
        d.vertexAlpha = 0;
        d.vertexShader = nullptr;
        // baseIndex starts at 0 here. RwD3D9DrawInstanceMesh uses it as the base vertex when
        // indexed and as the first vertex otherwise.
        d.baseIndex = 0;
        RwUInt32 count = 0;
        if (indices != nullptr) {
            // All meshes share one index buffer back to back, and start is where this mesh's
            // indices begin.
            d.startIndex = start;
            if (convert) {
                // A converted list may use only the space left in a buffer sized for 3 ×
                // triangles, so a negative count means the strips need more than that.
                const RwInt32 written =
                    RwD3D9StripToList(indices + start, mesh.indices, mesh.numIndices, d.minVert, header->totalNumIndex - start);
                if (written < 0) return Fail("a strip holds more triangles than its object");
                count = static_cast<RwUInt32>(written);
            } else {
                for (RwUInt32 i = 0; i < mesh.numIndices; ++i) {
                    // Indices are stored relative to minVert. For example, 10, 12, 11 with minVert
                    // 10 become 0, 2, 1.
                    indices[start + i] = static_cast<RwUInt16>(mesh.indices[i] - d.minVert);
                }
                count = mesh.numIndices;
            }
            // Only triangle lists are passed to the sort; strips keep their order, which defines
            // their triangles.
            if (header->primType == D3DPT_TRIANGLELIST) RwD3D9SortTriangles(indices + start, count);
            start += count;
            d.numIndex = count;
        } else {
            d.startIndex = 0;
            d.numIndex = 0;
            // With no index buffer, an indexed mesh keeps count 0 and so draws no primitives,
            // while an unindexed one counts its vertices.
            if (unindexed) count = d.numVertices;
        }
        d.numPrimitives = RwD3D9DrawPrimitiveCount(header->primType, count);
    }
    return true;
}

// Stage 1 is only switched on for a textured mesh with a colour factor; this switches it off
// again.
void DisableStage1() {
    RwD3D9SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    RwD3D9SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Sets the same operation and arguments for both colour and alpha.
void StageOp(RwUInt32 stage, RwUInt32 op, RwUInt32 arg1, RwUInt32 arg2) {
    RwD3D9SetTextureStageState(stage, D3DTSS_COLOROP, op);
    RwD3D9SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
    RwD3D9SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
    RwD3D9SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
    RwD3D9SetTextureStageState(stage, D3DTSS_ALPHAARG1, arg1);
    RwD3D9SetTextureStageState(stage, D3DTSS_ALPHAARG2, arg2);
}

bool TextureHasAlpha(const RwTexture* texture) {
    return texture != nullptr && texture->raster != nullptr && RwD3D9RasterExtGet(texture->raster)->alpha != 0;
}

bool OpaqueWhite(const RwRGBA& c) { return c.red == 255 && c.green == 255 && c.blue == 255 && c.alpha == 255; }

// Packs the colour in D3DCOLOR order, alpha to blue from the top byte down. For example, red 16,
// green 32, blue 48, alpha 255 give 0xFF102030.
RwUInt32 ColourWord(const RwRGBA& c) {
    return static_cast<RwUInt32>(c.alpha) << 24 | static_cast<RwUInt32>(c.red) << 16 |
           static_cast<RwUInt32>(c.green) << 8 | c.blue;
}

constexpr RwUInt32 kTextured = 0x84;  // either texture-set flag

// Unlit and not pre-lit: every vertex would be black, so the object is drawn flat in opaque
// black; meshes with alpha textures keep the texture's alpha.
void RenderFlatBlack(const RwD3D9InstanceHeader* header, RwD3D9InstanceMesh* meshes, RwUInt32 flags) {
    // Dither and shade mode are saved here and restored at the end. The other state set below is
    // left as it is for the next draw.
    RwUInt32 dither = 0, shade = 0;
    RwD3D9GetRenderState(D3DRS_DITHERENABLE, &dither);
    RwD3D9GetRenderState(D3DRS_SHADEMODE, &shade);
    RwD3D9SetVertexAlpha(FALSE);
    // Stage 0 selects the texture factor, opaque black, for colour and alpha, whatever the
    // vertices hold.
    RwD3D9SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u);
    RwD3D9SetRenderState(D3DRS_DITHERENABLE, FALSE);
    RwD3D9SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    StageOp(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR);
    RwD3D9SetTexture(nullptr, 0);
    bool alphaFromTexture = false;
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        RwD3D9InstanceMesh& mesh = meshes[m];
        RwTexture* texture = mesh.material != nullptr ? mesh.material->texture : nullptr;
        // A mesh with an alpha texture binds it and modulates its alpha by the factor's 255, which
        // keeps the texture's alpha while colour stays black. alphaFromTexture stops the same
        // state from being set twice in a row.
        if ((flags & kTextured) && TextureHasAlpha(texture)) {
            RwD3D9SetTexture(texture, 0);
            if (!alphaFromTexture) RwD3D9SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            alphaFromTexture = true;
        } else if (alphaFromTexture) {
            RwD3D9SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
            RwD3D9SetTexture(nullptr, 0);
            alphaFromTexture = false;
        }
        RwD3D9SetVertexShader(mesh.vertexShader);
        RwD3D9RenderStateFlush();
        RwD3D9DrawInstanceMesh(header, &mesh);
    }
    RwD3D9SetRenderState(D3DRS_DITHERENABLE, dither);
    RwD3D9SetRenderState(D3DRS_SHADEMODE, shade);
}

void RenderMeshes(const RwD3D9InstanceHeader* header, RwD3D9InstanceMesh* meshes, RwUInt32 flags, bool lighting) {
    RwInt32 last = -1;        // configuration of the previous mesh: bit 1 textured, bit 2 colour factor
    // Starting at -1 forces the first mesh to set vertex alpha; later meshes change it only when
    // it differs.
    RwInt32 vertexAlpha = -1;
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        RwD3D9InstanceMesh& mesh = meshes[m];
        const RpMaterial* material = mesh.material;
        const RwRGBA colour = material != nullptr ? material->color : RwRGBA{255, 255, 255, 255};
        // Vertex alpha is on for a translucent material colour or when the mesh's own vertexAlpha
        // flag is set.
        const RwInt32 alpha = colour.alpha < 255 || mesh.vertexAlpha ? 1 : 0;
        if (alpha != vertexAlpha) {
            RwD3D9SetVertexAlpha(alpha);
            vertexAlpha = alpha;
        }
        RwInt32 config = 0;
        // With lighting on, the material colour reaches the device through the material lighting.
        // The texture factor is used only when unlit, with material-colour modulation, and for a
        // colour other than opaque white, since white would change nothing.
        if (lighting) {
            if (material != nullptr) RwD3D9SetMaterialLighting(&material->surfaceProps, &colour, flags);
        } else if ((flags & rpGEOMETRYMODULATEMATERIALCOLOR) && !OpaqueWhite(colour)) {
            RwD3D9SetRenderState(D3DRS_TEXTUREFACTOR, ColourWord(colour));
            config |= 2;
        }
        RwTexture* texture = material != nullptr ? material->texture : nullptr;
        if ((flags & kTextured) && texture != nullptr) {
            RwD3D9SetTexture(texture, 0);
            config |= 1;
        } else {
            RwD3D9SetTexture(nullptr, 0);
        }
        // Stage state is rewritten only when the configuration changes. For example, with meshes
        // in configs 1, 3, 0: the first sets stage 0 to texture × diffuse, the second keeps stage
        // 0 and adds stage 1 × factor, and the third selects diffuse in stage 0 and disables stage
        // 1.
        if (config != last) {
            if (config & 1) {
                // Stage 0 already holds texture × diffuse when the previous mesh was textured.
                if (last < 0 || !(last & 1)) StageOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
                if (config & 2) {
                    StageOp(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR);
                } else if (last == 3) {
                    DisableStage1();
                }
            } else {
                if (config & 2) {
                    StageOp(0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR);
                } else {
                    // Only the operation and second argument are set, because SELECTARG2 ignores
                    // the first.
                    RwD3D9SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
                    RwD3D9SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                    RwD3D9SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
                    RwD3D9SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
                }
                if (last == 3) DisableStage1();
            }
            last = config;
        }
        RwD3D9SetVertexShader(mesh.vertexShader);
        RwD3D9RenderStateFlush();
        RwD3D9DrawInstanceMesh(header, &mesh);
    }
    // Stage 1 is left off for whatever draws next.
    if (last == 3) DisableStage1();
}

}  // namespace

RwResEntry* RwD3D9MeshHeaderInstance(void* object, void* owner, RwUInt8 type, RwResEntry** slot,
                                     RpMeshHeader* meshHeader, RwD3D9InstanceCallback instance,
                                     RwBool persistent) {
    // Room for the header plus one draw range per mesh.
    const RwUInt32 size = RwD3D9InstanceHeaderSize(meshHeader->numMeshes);
    RwResEntry* entry = AllocateBlock(owner, slot, size, persistent != 0);
    if (entry == nullptr) {
        Fail("no block for the record");
        return nullptr;
    }
    RwD3D9InstanceHeader* header = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    // Zeroed so every field not set below (index buffer, streams, declaration) starts empty.
    std::memset(header, 0, size);
    header->serialNumber = meshHeader->serialNum;
    header->numMeshes = meshHeader->numMeshes;
    header->primType = RwD3D9MeshPrimitiveType(meshHeader->flags);
    header->restoreGeneration = RwD3D9WorldGetRestoreGeneration();

    RwUInt16* indices = nullptr;
    bool convert = false;
    bool ok = true;
    // Unindexed headers get no index buffer, and FillMeshes sizes their meshes from their index
    // counts.
    if ((meshHeader->flags & kUnindexed) == 0) {
        const RpMesh* meshes = RpMeshHeaderGetMeshes(meshHeader);
        RwUInt32 total = 0;
        for (RwUInt32 m = 0; m < header->numMeshes; ++m) total += meshes[m].numIndices;
        if (total != 0) {
            // Strips longer than the triangle list they stand for are converted; strips no longer
            // than 3 × triangles stay as strips. For example, 100 triangles in strips totalling
            // 320 indices become a 300-index list.
            const RwUInt32 triangles = TrianglesOf(object, type);
            if ((meshHeader->flags & 0xFF) == rpMESHHEADERTRISTRIP &&
                (type == rwD3D9INSTANCEATOMIC || type == rwD3D9INSTANCESECTOR) && total > 3 * triangles) {
                convert = true;
                total = 3 * triangles;
                header->primType = D3DPT_TRIANGLELIST;
            }
            header->totalNumIndex = total;
            // Without its index buffer the record would draw nothing and pass for done: the
            // failure is reported so the next frame tries again.
            void* locked = nullptr;
            if (total != 0 && !RwD3D9IndexBufferCreate(total, &header->indexBuffer)) {
                header->indexBuffer = nullptr;
                ok = Fail("index buffer not created");
            } else if (total != 0 &&
                       (FAILED(header->indexBuffer->Lock(0, total * 2, &locked, 0)) || locked == nullptr)) {
                // The buffer stays in the header, and freeing the block releases it through
                // RwD3D9InstanceDestroy.
                ok = Fail("index buffer not locked");
            }
            // indices is null unless the lock succeeded, which also decides whether to unlock
            // below.
            indices = static_cast<RwUInt16*>(locked);
        }
    }
    if (ok) ok = FillMeshes(header, meshHeader, indices, convert);
    if (indices != nullptr) header->indexBuffer->Unlock();
    // The callback runs only once the indices and mesh ranges are in place; a FALSE return fails
    // the whole record.
    if (ok && !instance(object, header, FALSE)) ok = Fail("instance callback");
    if (!ok) {
        // Any failure frees the whole block, resources included, and the caller gets nullptr.
        FreeBlock(entry, persistent != 0);
        return nullptr;
    }
    return entry;
}

void RwD3D9InstanceStreamsRelease(RwD3D9InstanceHeader* header) {
    for (RwD3D9VertexStream& stream : header->vertexStream) {
        if (stream.vertexBuffer != nullptr) {
            // Managed streams are returned through RwD3D9DestroyVertexBuffer with their stride,
            // offset and byte size of totalNumVertex × stride.
            if (stream.managed) {
                RwD3D9DestroyVertexBuffer(stream.stride, header->totalNumVertex * stream.stride, stream.vertexBuffer,
                                          stream.offset);
            } else if (stream.offset == 0 && !stream.foreign) {
                RwD3D9DynamicVertexBufferDestroy(stream.vertexBuffer);
            }
        }
        // Every stream is reset, whatever it held, so a second release finds nothing to free.
        stream = RwD3D9VertexStream{};
    }
}

void RwD3D9InstanceDestroy(RwResEntry* entry) {
    RwD3D9InstanceHeader* header = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    const RwObject* owner = static_cast<const RwObject*>(entry->owner);
    // The geometry is taken off the reinstance list unless both streams are managed. The owner may
    // be the geometry itself or an atomic holding it.
    if (owner != nullptr && !(header->vertexStream[0].managed && header->vertexStream[1].managed)) {
        RpGeometry* geometry = nullptr;
        if (owner->type == rpGEOMETRY) geometry = reinterpret_cast<RpGeometry*>(const_cast<RwObject*>(owner));
        if (owner->type == rpATOMIC) geometry = reinterpret_cast<const RpAtomic*>(owner)->geometry;
        if (geometry != nullptr) RwD3D9GeometryUnregisterForReinstance(geometry);
    }
    if (header->indexBuffer != nullptr) header->indexBuffer->Release();
    header->indexBuffer = nullptr;
    RwD3D9DeleteVertexDeclaration(header->vertexDeclaration);
    header->vertexDeclaration = nullptr;
    RwD3D9InstanceStreamsRelease(header);
}

void RwD3D9AllInOneNodeSetRenderCallback(RwPipelineNode* node, RwD3D9RenderCallback callback) {
    // Does nothing for a null node or a node without private data.
    if (node != nullptr && node->privateData != nullptr) {
        static_cast<RwD3D9AllInOneNodeData*>(node->privateData)->render = callback;
    }
}

RwBool RwD3D9AllInOneNodeInitData(RwPipelineNode* node, const RwD3D9AllInOneNodeData& callbacks) {
    if (node == nullptr || node->privateData == nullptr) return FALSE;
    *static_cast<RwD3D9AllInOneNodeData*>(node->privateData) = callbacks;
    return TRUE;
}

// Prints "FAILED: where - what" to stderr.
RwBool RwD3D9LogFailure(const char* where, const char* what) {
    std::fprintf(stderr, "FAILED: %s - %s\n", where, what);
    return FALSE;
}

void RwD3D9SetObjectClipping(void* object, RwUInt8 type) {
    // Device clipping is turned off only when the whole bounding sphere (atomic) or box (sector)
    // lies inside the current camera's frustum. Without a camera, clipping stays on.
    const RwCamera* camera = RwD3D9GetCurrentCamera();
    bool inside = false;
    if (camera != nullptr) {
        if (type == rwD3D9INSTANCEATOMIC) {
            inside = RwD3D9CameraSphereInsideFrustum(camera, RpAtomicGetWorldBoundingSphere(static_cast<RpAtomic*>(object)));
        } else {
            inside = RwD3D9CameraBBoxInsideFrustum(camera, &static_cast<RpWorldSector*>(object)->boundingBox);
        }
    }
    RwD3D9SetRenderState(D3DRS_CLIPPING, inside ? FALSE : TRUE);
}

void RwD3D9DrawInstanceMesh(const RwD3D9InstanceHeader* header, const RwD3D9InstanceMesh* mesh) {
    if (mesh->numPrimitives == 0) return;  // an empty mesh draws nothing
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return;
    const D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(header->primType);
    // When indexed, baseIndex shifts the rebased indices onto the mesh's vertices and numVertices
    // bounds them from 0. When unindexed, baseIndex is the first vertex. The device's result is
    // not checked.
    if (header->indexBuffer != nullptr) {
        device->DrawIndexedPrimitive(type, static_cast<INT>(mesh->baseIndex), 0, mesh->numVertices, mesh->startIndex,
                                     mesh->numPrimitives);
    } else {
        device->DrawPrimitive(type, mesh->baseIndex, mesh->numPrimitives);
    }
}

void RwD3D9DefaultRenderCallback(RwResEntry* entry, void* object, RwUInt8 type, RwUInt32 flags) {
    RwD3D9InstanceHeader* header = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    RwD3D9SetPixelShader(nullptr);
    RwD3D9SetObjectClipping(object, type);
    if (header->indexBuffer != nullptr) RwD3D9SetIndices(header->indexBuffer);
    RwD3D9SetStreams(header->vertexStream, header->useOffsets);
    RwD3D9SetVertexDeclaration(header->vertexDeclaration);
    RwUInt32 lighting = 0;
    // The lighting state already set on the device decides between the flat-black path and the
    // per-mesh path.
    RwD3D9GetRenderState(D3DRS_LIGHTING, &lighting);
    RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
    if (!lighting && !(flags & rpGEOMETRYPRELIT)) {
        RenderFlatBlack(header, meshes, flags);
    } else {
        RenderMeshes(header, meshes, flags, lighting != 0);
    }
}
