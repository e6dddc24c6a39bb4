/*
 * Builds and draws world sectors for the D3D9 all-in-one pipeline node. The node's init stores
 * four callbacks in its private data: instancing, lighting and the default render, with the second
 * slot left null. At each pass the body skips empty sectors and reuses the sector's cached
 * instance data while its serial number matches the mesh. Otherwise it re-instances through
 * RwD3D9MeshHeaderInstance, which reaches RwD3D9WorldSectorInstance. That function builds a vertex
 * declaration from the world flags and the sector's arrays, then fills one vertex buffer. The body
 * then runs lighting, sets the transform and normal state, and renders, in that order.
 */
#include "engine/d3d9/RwD3D9SectorPipeline.h"

#include <cmath>
#include <cstdio>

#include "engine/core/RwEngine.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9Lights.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"

namespace {

// Memory hint for the temporary packed-normal array, which is freed before
// RwD3D9WorldSectorInstance returns.
constexpr RwUInt32 kPackedHint = rwMEMHINTDUR_FUNCTION | rwID_DEVICEMODULE;

// Each normal as signed bytes x, y, z (rounded, 1.0 kept at 127) and a zero fourth byte.
void PackNormals(RwInt8* out, const RwV3d* normals, RwUInt32 count) {
    // Scales by 128 and rounds with std::nearbyint, then clamps to the signed-byte range: 0.3
    // gives 38.4, then 38, and -1.0 gives -128.
    auto pack = [](RwReal v) {
        const RwReal scaled = std::nearbyint(v * 128.0f);
        return static_cast<RwInt8>(scaled > 127.0f ? 127 : scaled < -128.0f ? -128 : static_cast<int>(scaled));
    };
    for (RwUInt32 i = 0; i < count; ++i, out += 4) {
        out[0] = pack(normals[i].x);
        out[1] = pack(normals[i].y);
        out[2] = pack(normals[i].z);
        out[3] = 0;
    }
}

// Flags of the engine's current world, or 0 with no world, in which case no optional element is
// declared and lighting is turned off.
RwUInt32 WorldFlags() {
    const RpWorld* world = static_cast<const RpWorld*>(RwEngineInstance->curWorld);
    return world != nullptr ? world->flags : 0;
}

// The node's private data is sized for RwD3D9AllInOneNodeData, which
// RwD3D9WorldSectorAllInOneNodeInit fills with the callbacks.
RwNodeDefinition s_node = {"nodeD3D9WorldSectorAllInOne.csl",
                           RwD3D9WorldSectorAllInOneNodeBody,
                           nullptr,
                           nullptr,
                           RwD3D9WorldSectorAllInOneNodeInit,
                           nullptr,
                           nullptr,
                           0,
                           nullptr,
                           0,
                           nullptr,
                           static_cast<RwUInt32>(sizeof(RwD3D9AllInOneNodeData)),
                           0};

}  // namespace

RwNodeDefinition* RwD3D9WorldSectorAllInOneNodeGet(void) { return &s_node; }

RwBool RwD3D9WorldSectorAllInOneNodeInit(RwPipelineNode* node) {
    return RwD3D9AllInOneNodeInitData(
        node, {RwD3D9WorldSectorInstance, nullptr, RwD3D9WorldSectorLightingCallback, RwD3D9DefaultRenderCallback});
}

// The third parameter is ignored. Earlier streams are released first so that a rebuild starts
// clean.
RwBool RwD3D9WorldSectorInstance(void* object, RwD3D9InstanceHeader* header, RwBool) {
    RpWorldSector* sector = static_cast<RpWorldSector*>(object);
    const RwUInt32 flags = WorldFlags();
    const RwUInt32 n = sector->numVertices;
    header->totalNumVertex = n;
    RwD3D9InstanceStreamsRelease(header);
    const RwUInt8 normalType =
        (RwD3D9GetCaps()->DeclTypes & D3DDTCAPS_DEC3N) ? D3DDECLTYPE_DEC3N : D3DDECLTYPE_FLOAT3;
    // An element is declared only when the world flag asks for it and the sector has the array.
    // The first texture set follows either textured flag, and tangents need the extra flag and at
    // least one texture set.
    const bool normals = (flags & rpGEOMETRYNORMALS) && sector->normals != nullptr;
    const bool prelit = (flags & rpGEOMETRYPRELIT) && sector->preLitLum != nullptr;
    const bool uv0 = (flags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2)) && sector->texCoords[0] != nullptr;
    const bool uv1 = (flags & rpGEOMETRYTEXTURED2) && sector->texCoords[1] != nullptr;
    const bool tangents = (RwD3D9WorldSectorGetExtraFlags(sector) & rwD3D9EXTRATANGENTS) && (uv0 || uv1);
    D3DVERTEXELEMENT9 elements[8];
    RwUInt32 count = 0;
    RwUInt32 stride = 0;
    RwUInt16 components = 0;
    // Each element starts at the current stride, which then grows by its type size. Position,
    // float normals and uv0 give offsets 0, 12 and 24, a stride of 32 and components 0x16. Six
    // elements at most plus the end marker fit the array of 8.
    auto add = [&](RwUInt16 bits, RwUInt8 type, RwUInt8 usage, RwUInt8 index) {
        elements[count++] = {0, static_cast<WORD>(stride), type, D3DDECLMETHOD_DEFAULT, usage, index};
        stride += RwD3D9GetDeclTypeSize(type);
        components = static_cast<RwUInt16>(components | bits);
    };
    add(0x02, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    if (normals) add(0x06, normalType, D3DDECLUSAGE_NORMAL, 0);
    if (prelit) add(0x08, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (uv0) add(0x10, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
    if (uv1) add(0x20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1);
    if (tangents) add(0, normalType, D3DDECLUSAGE_TANGENT, 0);
    elements[count] = D3DDECL_END();
    // The previous declaration is deleted first, since the same header is instanced again on each
    // rebuild.
    RwD3D9DeleteVertexDeclaration(header->vertexDeclaration);
    if (!RwD3D9CreateVertexDeclaration(elements, &header->vertexDeclaration)) {
        return RwD3D9LogFailure("RwD3D9WorldSectorInstance", "declaration not created");
    }
    RwD3D9VertexStream& stream = header->vertexStream[0];
    stream.stride = stride;
    stream.geometryFlags = components;
    if (!RwD3D9CreateVertexBuffer(stride, n * stride, &stream.vertexBuffer, &stream.offset)) {
        stream.vertexBuffer = nullptr;
        return RwD3D9LogFailure("RwD3D9WorldSectorInstance", "static vertex buffer not created");
    }
    stream.managed = 1;
    header->useOffsets = FALSE;
    RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        // stream.offset is in bytes within a shared buffer, so it is turned into a vertex index.
        // With offset 640 and stride 32, a mesh with minVert 5 gets baseIndex 25.
        meshes[m].baseIndex = stream.offset / stride + meshes[m].minVert;
        meshes[m].vertexAlpha = 0;
    }
    // A device that reads packed normals gets them as the sector's normals packed into signed
    // bytes (1/128 a step), the form the packed writer and the tangents' weld read.
    RwInt8* packed = nullptr;
    if (normals && normalType == D3DDECLTYPE_DEC3N) {
        packed = static_cast<RwInt8*>(RwMalloc(static_cast<size_t>(n) * 4, kPackedHint));
        if (packed == nullptr) return RwD3D9LogFailure("RwD3D9WorldSectorInstance", "no room for packed normals");
        PackNormals(packed, sector->normals, n);
    }
    void* locked = nullptr;
    // Only the sector's own n * stride bytes at its offset are locked. The packed array is freed
    // on this failure path too.
    if (FAILED(stream.vertexBuffer->Lock(stream.offset, n * stride, &locked, 0)) || locked == nullptr) {
        if (packed != nullptr) RwFree(packed);
        return RwD3D9LogFailure("RwD3D9WorldSectorInstance", "vertex buffer not locked");
    }
    RwUInt8* data = static_cast<RwUInt8*>(locked);
    const RwTexCoords* lastSet = nullptr;
    // Elements are written in declaration order, and tangents are added last. lastSet therefore
    // holds the last texture set written, uv1 when present, and that set drives the tangents.
    for (RwUInt32 e = 0; e < count; ++e) {
        const D3DVERTEXELEMENT9& element = elements[e];
        RwUInt8* d = data + element.Offset;
        switch (element.Usage) {
            case D3DDECLUSAGE_POSITION: RwD3D9VertexElementsWrite(element.Type, d, sector->vertices, n, stride); break;
            case D3DDECLUSAGE_NORMAL:
                if (packed != nullptr) {
                    RwD3D9VertexCompressedNormalsWrite(element.Type, d, packed, n, stride);
                } else {
                    RwD3D9VertexElementsWrite(element.Type, d, sector->normals, n, stride);
                }
                break;
            case D3DDECLUSAGE_COLOR:
                RwD3D9InstanceMeshColoursWrite(header, d, sector->preLitLum, stride);
                break;
            case D3DDECLUSAGE_TEXCOORD:
                lastSet = sector->texCoords[element.UsageIndex];
                RwD3D9VertexTexCoordsWrite(element.Type, d, lastSet, n, stride);
                break;
            case D3DDECLUSAGE_TANGENT:
                // Tangents get either the packed normals or the float normals, never both. Both
                // are null when the sector declares no normals.
                RwD3D9VertexTangentsWrite(element.Type, d, sector->vertices, packed != nullptr ? nullptr : sector->normals,
                                          packed, lastSet, header, stride);
                break;
            default: break;
        }
    }
    // The buffer is unlocked before the packed array is freed, and TRUE is returned only after
    // every element was written.
    stream.vertexBuffer->Unlock();
    if (packed != nullptr) RwFree(packed);
    return TRUE;
}

// With the world's light flag clear, lights are applied with FALSE and the sector's light list is
// not read.
void RwD3D9WorldSectorLightingCallback(void* object) {
    RpWorldSector* sector = static_cast<RpWorldSector*>(object);
    if (!(WorldFlags() & rpGEOMETRYLIGHT)) {
        RwD3D9LightsApply(FALSE);
        return;
    }
    // counted becomes true when the world-wide step reports lights, or when any light in the
    // sector's circular list carries the world flag and RwD3D9LightSetLocal accepts it.
    bool counted = RwD3D9LightsEnableForSector(rpLIGHTLIGHTWORLD) != 0;
    RwD3D9LightsNextFrame();
    RwLLLink* head = &sector->lightsInWorldSector;
    for (RwLLLink* link = head->next; link != head; link = link->next) {
        RpLight* light = RpLightTieFromSectorLink(link)->light;
        if ((RpLightGetFlags(light) & rpLIGHTLIGHTWORLD) && RwD3D9LightSetLocal(light)) counted = true;
    }
    RwD3D9LightsApply(counted);
}

// A sector with no vertices or no meshes returns TRUE and draws nothing.
RwBool RwD3D9WorldSectorAllInOneNodeBody(RwPipelineNode* node, const RwPipelineNodeParam* params) {
    RpWorldSector* sector = static_cast<RpWorldSector*>(params->dataParam);
    const RwD3D9AllInOneNodeData* data = static_cast<const RwD3D9AllInOneNodeData*>(node->privateData);
    if (sector->numVertices == 0 || sector->mesh == nullptr || sector->mesh->numMeshes == 0) return TRUE;
    const RwUInt32 flags = WorldFlags();
    RwResEntry* entry = sector->repEntry;
    // Native sectors cannot be re-instanced, so their instance data must already exist.
    if (flags & rpGEOMETRYNATIVE) {
        if (entry == nullptr) return RwD3D9LogFailure("RwD3D9WorldSectorAllInOneNodeBody", "native sector without its data");
    } else if (entry != nullptr &&
               static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry))->serialNumber == sector->mesh->serialNum) {
        RwResourcesUseResEntry(entry);
    } else {
        // A stale entry is freed before re-instancing, which stores the new entry in
        // sector->repEntry.
        if (entry != nullptr) RwResourcesFreeEntry(entry);
        entry = RwD3D9MeshHeaderInstance(sector, sector, rwD3D9INSTANCESECTOR, &sector->repEntry, sector->mesh,
                                         data->instance, (flags & rpGEOMETRYNATIVEINSTANCE) != 0);
        if (entry == nullptr) return FALSE;
    }
    // With the native-instance flag the pass only builds the instance data and draws nothing.
    if (flags & rpGEOMETRYNATIVEINSTANCE) return TRUE;
    if (data->lighting != nullptr) data->lighting(sector);
    RwD3D9SetTransformWorld(nullptr);
    // Normal normalization is turned off before each render callback, after lighting has run.
    RwD3D9SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    if (data->render != nullptr) data->render(entry, sector, rwD3D9INSTANCESECTOR, flags);
    return TRUE;
}
