/*
 * Direct3D 9 pipeline node that turns an atomic's geometry into vertex buffers and draws it. The
 * node body picks the resource record (shared by the geometry when it has one morph target,
 * otherwise owned by the atomic) and decides what to do with it. It builds the record anew through
 * RwD3D9MeshHeaderInstance when the mesh serial number differs, or calls the reinstance callback
 * when components were locked or morph targets interpolate. Instance plans one or two vertex
 * streams and a declaration, creates the buffers, and writes every component; Reinstance rewrites
 * only the locked components. The body then applies lighting, sets the world transform, chooses
 * whether to renormalise normals, and calls the render callback.
 */
#include "engine/d3d9/RwD3D9AtomicPipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9Lights.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"

namespace {

// Bit of the interpolator's flags; RwD3D9AtomicReinstance skips a morphing atomic when it is clear
// and nothing is locked, and the node body clears it after a reinstance.
constexpr RwUInt32 kInterpolatorDirty = 0x1;

RwInt32 s_moduleOffset = -1;  // of the node module's globals in the engine instance

// The open counter sits at the module's own offset in the engine instance; open increments it and
// close decrements it.
RwInt32* ModuleOpens(void* instance, RwInt32 offset) {
    return reinterpret_cast<RwInt32*>(static_cast<RwUInt8*>(instance) + offset);
}
// When any of these extra-flag bits is set, the tangent element goes to stream 0; in
// WriteComponents a stream's mask must share one of them for tangents to be written.
constexpr RwUInt32 kTangentStream0Bits = 0xFF2;

bool HasCaps(RwUInt32 devCaps) { return (RwD3D9GetCaps()->DevCaps & devCaps) != 0; }
bool StreamOffsets() { return (RwD3D9GetCaps()->DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) != 0; }
// Used for both normals and tangents, so the two share one element type on a given device.
RwUInt8 NormalType() {
    return (RwD3D9GetCaps()->DeclTypes & D3DDTCAPS_DEC3N) ? D3DDECLTYPE_DEC3N : D3DDECLTYPE_FLOAT3;
}

struct MorphSource {
    const RpMorphTarget* start;
    const RpMorphTarget* end;
    RwReal factor;
    bool interpolate;
};

// A geometry with one target uses target 0 for both ends without interpolation, and an
// out-of-range index resets both ends to 0. The factor is position × recipTime, e.g. 0.25 × 2 =
// 0.5; interpolation is on only for distinct targets and a non-zero factor.
MorphSource MorphOf(const RpAtomic* atomic, const RpGeometry* geometry) {
    if (geometry->numMorphTargets <= 1) return {&geometry->morphTarget[0], &geometry->morphTarget[0], 0.0f, false};
    RwInt32 start = atomic->interpolator.startMorphTarget;
    RwInt32 end = atomic->interpolator.endMorphTarget;
    if (start < 0 || end < 0 || start >= geometry->numMorphTargets || end >= geometry->numMorphTargets) start = end = 0;
    const RwReal factor = atomic->interpolator.position * atomic->interpolator.recipTime;
    return {&geometry->morphTarget[start], &geometry->morphTarget[end], factor, start != end && factor != 0.0f};
}

// The component bit an element carries (0 for the tangent, which has its own rule).
RwUInt32 ComponentOf(const D3DVERTEXELEMENT9& e) {
    switch (e.Usage) {
        case D3DDECLUSAGE_POSITION: return rwD3D9COMPONENTPOSITIONS;
        case D3DDECLUSAGE_NORMAL: return rwD3D9COMPONENTNORMALS;
        case D3DDECLUSAGE_COLOR: return rwD3D9COMPONENTPRELIT;
        case D3DDECLUSAGE_TEXCOORD: return rwD3D9COMPONENTTEXCOORDS0 << e.UsageIndex;
        default: return 0;
    }
}

// Writes the elements of the locked streams whose components are in that stream's mask.
void WriteComponents(RpAtomic* atomic, RwD3D9InstanceHeader* header, const D3DVERTEXELEMENT9* elements,
                     RwUInt8* const data[2], const RwUInt32 mask[2], bool first) {
    // On the first write of a geometry without prelit colours, each mesh's vertexAlpha is cleared,
    // since no colour element follows to set it.
    RpGeometry* geometry = atomic->geometry;
    const MorphSource morph = MorphOf(atomic, geometry);
    const RwUInt32 n = header->totalNumVertex;
    RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
    if (first && !(geometry->flags & rpGEOMETRYPRELIT)) {
        for (RwUInt32 m = 0; m < header->numMeshes; ++m) meshes[m].vertexAlpha = 0;
    }
    // Walks up to the end marker, whose stream is 0xFF; elements of a stream left unlocked (null
    // data) are skipped, which is how Reinstance limits the work to some streams.
    for (const D3DVERTEXELEMENT9* e = elements; e->Stream != 0xFF; ++e) {
        if (e->Stream > 1 || data[e->Stream] == nullptr) continue;
        RwUInt8* d = data[e->Stream] + e->Offset;
        const RwUInt32 stride = header->vertexStream[e->Stream].stride;
        const RwUInt32 bit = ComponentOf(*e);
        const RwUInt32 want = mask[e->Stream];
        if (e->Usage == D3DDECLUSAGE_TANGENT) {
            // Tangents are built from the start target's positions and normals and the last
            // texture-coordinate set.
            if ((want & kTangentStream0Bits) && geometry->numTexCoordSets > 0) {
                RwD3D9VertexTangentsWrite(e->Type, d, morph.start->verts, morph.start->normals, nullptr,
                                          geometry->texCoords[geometry->numTexCoordSets - 1], header, stride);
            }
            continue;
        }
        // While interpolating, positions and normals are written even outside the stream's mask,
        // because they change with the factor and not with locks.
        const bool interpolated = morph.interpolate && (bit == rwD3D9COMPONENTPOSITIONS || bit == rwD3D9COMPONENTNORMALS);
        if (!interpolated && (want & bit) == 0) continue;
        switch (e->Usage) {
            case D3DDECLUSAGE_POSITION:
            case D3DDECLUSAGE_NORMAL: {
                const bool normals = e->Usage == D3DDECLUSAGE_NORMAL;
                const RwV3d* a = normals ? morph.start->normals : morph.start->verts;
                const RwV3d* b = normals ? morph.end->normals : morph.end->verts;
                if (a == nullptr) break;
                // If the end target lacks the array, the start target's values are written as they
                // are.
                if (morph.interpolate && b != nullptr) {
                    RwD3D9VertexElementsInterpolateWrite(e->Type, d, a, b, morph.factor, n, stride);
                } else {
                    RwD3D9VertexElementsWrite(e->Type, d, a, n, stride);
                }
                break;
            }
            case D3DDECLUSAGE_COLOR:
                if (geometry->preLitLum != nullptr) RwD3D9InstanceMeshColoursWrite(header, d, geometry->preLitLum, stride);
                break;
            case D3DDECLUSAGE_TEXCOORD:
                // A UsageIndex past the geometry's sets, or a set without data, leaves that
                // element unwritten.
                if (e->UsageIndex < geometry->numTexCoordSets && geometry->texCoords[e->UsageIndex] != nullptr) {
                    RwD3D9VertexTexCoordsWrite(e->Type, d, geometry->texCoords[e->UsageIndex], n, stride);
                }
                break;
            default: break;
        }
    }
}

void Unlock(RwD3D9InstanceHeader* header, RwUInt8* const data[2]) {
    for (int s = 0; s < 2; ++s) {
        // Only streams with a data pointer are unlocked, so after a failed lock the streams locked
        // before it are released and the others are not touched.
        if (data[s] != nullptr) header->vertexStream[s].vertexBuffer->Unlock();
    }
}

bool LockStream(RwD3D9VertexStream& stream, RwUInt32 vertices, RwUInt32 flags, RwUInt8** out) {
    void* p = nullptr;
    // Locks vertices × stride bytes from the stream's byte offset; a successful call that returns
    // a null pointer counts as a failure, and *out is cleared.
    if (FAILED(stream.vertexBuffer->Lock(stream.offset, vertices * stream.stride, &p, flags)) || p == nullptr) {
        *out = nullptr;
        return RwD3D9LogFailure("RwD3D9AtomicInstance", "vertex buffer not locked");
    }
    *out = static_cast<RwUInt8*>(p);
    return true;
}

// First instancing: the plan of streams and elements, the buffers, the vertices.
RwBool Instance(RpAtomic* atomic, RwD3D9InstanceHeader* header) {
    RpGeometry* geometry = atomic->geometry;
    header->totalNumVertex = static_cast<RwUInt32>(geometry->numVertices);
    // Any existing streams are released first, so a rebuild never keeps a buffer from the old
    // layout.
    RwD3D9InstanceStreamsRelease(header);
    const RwUInt32 n = header->totalNumVertex;
    RwUInt32 extra = RwD3D9GeometryGetExtraFlags(geometry);
    const bool hwTL = HasCaps(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    const bool tagged = atomic->pipeline != nullptr && atomic->pipeline->pluginId == rwD3D9ONESTREAMPIPELINE;
    // One stream when there is a single target and no extra components, when hardware T&L is
    // missing, or when the pipeline carries the one-stream id. Otherwise components with an
    // extra-flag bit go to stream 0 and the rest to stream 1.
    const bool oneStream = (geometry->numMorphTargets == 1 && (extra & rwD3D9COMPONENTALL) == 0) || !hwTL || tagged;
    // With morphing in two streams, positions and normals are forced into stream 0, and the flags
    // are stored so later instancing plans the same layout.
    if (!oneStream && geometry->numMorphTargets > 1) {
        extra |= rwD3D9COMPONENTPOSITIONS | rwD3D9COMPONENTNORMALS;
        RwD3D9GeometrySetExtraFlags(geometry, extra);
    }
    if (!oneStream) RwD3D9GeometryRegisterForReinstance(geometry);

    // At most 12 elements are added (position, normal, colour, 8 texture sets and a tangent),
    // leaving room for the end marker.
    D3DVERTEXELEMENT9 elements[16];
    RwUInt32 count = 0;
    RwUInt32 stride[2] = {0, 0};
    RwUInt16 components[2] = {0, 0};
    const RwUInt32 last = oneStream ? 0 : 1;
    // Appends an element at the chosen stream's current stride, then grows the stride by the
    // type's size and records the component bit. For example, a FLOAT3 position at offset 0 and a
    // FLOAT3 normal at offset 12 give a stride of 24.
    auto add = [&](RwUInt32 bit, bool toStream0, RwUInt8 type, RwUInt8 usage, RwUInt8 index) {
        const RwUInt32 s = toStream0 ? 0 : last;
        elements[count++] = {static_cast<WORD>(s), static_cast<WORD>(stride[s]), type, D3DDECLMETHOD_DEFAULT, usage, index};
        stride[s] += RwD3D9GetDeclTypeSize(type);
        components[s] = static_cast<RwUInt16>(components[s] | bit);
    };
    add(rwD3D9COMPONENTPOSITIONS, (extra & rwD3D9COMPONENTPOSITIONS) != 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    if (geometry->flags & rpGEOMETRYNORMALS) {
        add(rwD3D9COMPONENTNORMALS, (extra & rwD3D9COMPONENTNORMALS) != 0, NormalType(), D3DDECLUSAGE_NORMAL, 0);
    }
    if (geometry->flags & rpGEOMETRYPRELIT) {
        add(rwD3D9COMPONENTPRELIT, (extra & rwD3D9COMPONENTPRELIT) != 0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    }
    const RwInt32 sets = std::min(geometry->numTexCoordSets, 8);
    for (RwInt32 t = 0; t < sets; ++t) {
        const RwUInt32 bit = rwD3D9COMPONENTTEXCOORDS0 << t;
        add(bit, (extra & bit) != 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, static_cast<RwUInt8>(t));
    }
    if ((extra & rwD3D9EXTRATANGENTS) && sets > 0) {
        // Tangents need a texture set; the bit is 0, so they add no component to the stream's
        // mask.
        add(0, (extra & kTangentStream0Bits) != 0, NormalType(), D3DDECLUSAGE_TANGENT, 0);
    }
    const RwUInt32 streams = stride[1] != 0 ? 2 : 1;  // a trailing empty stream is dropped
    // The stable sort groups elements by stream and then offset, keeping the order of equal keys.
    std::stable_sort(elements, elements + count, [](const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b) {
        return a.Stream != b.Stream ? a.Stream < b.Stream : a.Offset < b.Offset;
    });
    elements[count] = D3DDECL_END();
    // The old declaration is deleted before the new one is created, so a rebuild does not keep it.
    RwD3D9DeleteVertexDeclaration(header->vertexDeclaration);
    if (!RwD3D9CreateVertexDeclaration(elements, &header->vertexDeclaration)) {
        return RwD3D9LogFailure("RwD3D9AtomicInstance", "declaration not created");
    }
    for (RwUInt32 s = 0; s < streams; ++s) {
        RwD3D9VertexStream& stream = header->vertexStream[s];
        stream.stride = stride[s];
        stream.geometryFlags = components[s];
        // In two-stream mode stream 0 is always dynamic, with offset 0 and rewritten by discard,
        // and stream 1 is managed only when the device supports stream offsets.
        const bool managed = oneStream || (s == 1 && StreamOffsets());
        if (managed) {
            if (!RwD3D9CreateVertexBuffer(stride[s], n * stride[s], &stream.vertexBuffer, &stream.offset)) {
                stream.vertexBuffer = nullptr;
                return RwD3D9LogFailure("RwD3D9AtomicInstance", "static vertex buffer not created");
            }
            stream.managed = 1;
        } else {
            stream.offset = 0;
            if (!RwD3D9DynamicVertexBufferCreate(n * stride[s], &stream.vertexBuffer)) {
                stream.vertexBuffer = nullptr;
                return RwD3D9LogFailure("RwD3D9AtomicInstance", "dynamic vertex buffer not created");
            }
        }
    }
    RwD3D9InstanceMesh* meshes = RwD3D9InstanceHeaderGetMeshes(header);
    header->useOffsets = streams == 2 && StreamOffsets();
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        // With one stream the buffer's byte offset becomes a vertex index: offset 480 with stride
        // 24 adds 20 to minVert. With two streams, minVert is used as it is.
        meshes[m].baseIndex = streams == 1 ? header->vertexStream[0].offset / stride[0] + meshes[m].minVert
                                           : meshes[m].minVert;
    }
    RwUInt8* data[2] = {nullptr, nullptr};
    for (RwUInt32 s = 0; s < streams; ++s) {
        if (!LockStream(header->vertexStream[s], n, D3DLOCK_NOSYSLOCK, &data[s])) {
            Unlock(header, data);
            return FALSE;
        }
    }
    const RwUInt32 mask[2] = {rwD3D9COMPONENTALL, rwD3D9COMPONENTALL};
    // The full masks make this first pass write every component in both streams.
    WriteComponents(atomic, header, elements, data, mask, true);
    Unlock(header, data);
    return TRUE;
}

// Rewrites the components named by the geometry's lock flags in the streams that hold them.
RwBool Reinstance(RpAtomic* atomic, RwD3D9InstanceHeader* header) {
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    const RwUInt32 count = RwD3D9GetVertexDeclarationElements(header->vertexDeclaration, elements, MAXD3DDECLLENGTH + 1);
    // The declaration read back must end with the end marker, or reinstancing stops with a
    // failure.
    if (count == 0 || elements[count - 1].Stream != 0xFF) return RwD3D9LogFailure("RwD3D9AtomicInstance", "declaration unknown");
    const RwUInt32 locked = atomic->geometry->lockedSinceLastInst;
    RwUInt8* data[2] = {nullptr, nullptr};
    RwUInt32 mask[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
        RwD3D9VertexStream& stream = header->vertexStream[s];
        if (stream.vertexBuffer == nullptr) continue;
        // A stream is skipped when it has no buffer, or when the lock flags are not all set and
        // share no bit with its components.
        if (locked != rwD3D9COMPONENTALL && (locked & stream.geometryFlags) == 0) continue;
        // A discard loses the stream's other components: all of them are written again.
        const RwUInt32 flags = stream.managed ? D3DLOCK_NOSYSLOCK : D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
        // A managed stream rewrites only the locked components; a discarded dynamic stream
        // rewrites all of them.
        mask[s] = stream.managed ? locked : rwD3D9COMPONENTALL;
        if (!LockStream(stream, header->totalNumVertex, flags, &data[s])) {
            Unlock(header, data);
            return FALSE;
        }
    }
    WriteComponents(atomic, header, elements, data, mask, false);
    Unlock(header, data);
    return TRUE;
}

RwBool NodeInit(RwPipelineNode* node) { return RwD3D9AtomicAllInOneNodeInit(node); }

// Only the body and the init function are set; the node's private data is sized for
// RwD3D9AllInOneNodeData.
RwNodeDefinition s_node = {"nodeD3D9AtomicAllInOne.csl",
                           RwD3D9AtomicAllInOneNodeBody,
                           nullptr,
                           nullptr,
                           NodeInit,
                           nullptr,
                           nullptr,
                           0,
                           nullptr,
                           0,
                           nullptr,
                           static_cast<RwUInt32>(sizeof(RwD3D9AllInOneNodeData)),
                           0};

// Squared axis lengths away from 1 mean a scaled frame: normals need renormalising.
bool Scaled(const RwMatrix* m) {
    // A matrix with either of these flag bits counts as unscaled without checking its axes.
    if (m->flags & (0x20000u | 0x1u)) return false;
    for (const RwV3d* axis : {&m->right, &m->up, &m->at}) {
        const RwReal l = RwV3dDotProduct(axis, axis);
        // The test is on squared lengths: an axis of length 1.05 gives 1.1025 and counts as
        // scaled, while 1.04 gives 1.0816 and does not.
        if (l > 1.1f || l < 0.9f) return true;
    }
    return false;
}

}  // namespace

RwNodeDefinition* RwD3D9AtomicAllInOneNodeGet(void) { return &s_node; }

RwBool RwD3D9AtomicAllInOneNodeInit(RwPipelineNode* node) {
    // Installs this file's instance, reinstance and lighting callbacks with the default render
    // callback; the node body calls them through the node data.
    return RwD3D9AllInOneNodeInitData(
        node, {RwD3D9AtomicInstance, RwD3D9AtomicReinstance, RwD3D9AtomicLightingCallback, RwD3D9DefaultRenderCallback});
}

RwBool RwD3D9AtomicInstance(void* object, RwD3D9InstanceHeader* header, RwBool reinstance) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    return reinstance ? Reinstance(atomic, header) : Instance(atomic, header);
}

RwBool RwD3D9AtomicReinstance(void* object, RwResEntry* entry, RwD3D9InstanceCallback instance) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    RpGeometry* geometry = atomic->geometry;
    RwD3D9InstanceHeader* header = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry));
    // A geometry with one target always goes through the instance callback; with no lock flags
    // set, Reinstance skips every stream and writes nothing.
    if (geometry->numMorphTargets <= 1) return instance(atomic, header, TRUE);
    if ((atomic->interpolator.flags & kInterpolatorDirty) == 0 && geometry->lockedSinceLastInst == 0) return TRUE;
    const RwUInt16 saved = geometry->lockedSinceLastInst;
    // Adding positions and normals for the call makes the interpolated data get rewritten; the
    // caller's flags are put back afterwards.
    geometry->lockedSinceLastInst = static_cast<RwUInt16>(saved | rwD3D9COMPONENTPOSITIONS | rwD3D9COMPONENTNORMALS);
    const RwBool ok = instance(atomic, header, TRUE);
    geometry->lockedSinceLastInst = saved;
    return ok;
}

void RwD3D9AtomicLightingCallback(void* object) {
    RpAtomic* atomic = static_cast<RpAtomic*>(object);
    const RpGeometry* geometry = atomic->geometry;
    RpWorld* world = static_cast<RpWorld*>(RwEngineInstance->curWorld);
    // Without the light flag or a current world, lighting is applied with no lights counted.
    if (!(geometry->flags & rpGEOMETRYLIGHT) || world == nullptr) {
        RwD3D9LightsApply(FALSE);
        return;
    }
    const bool normals = (geometry->flags & rpGEOMETRYNORMALS) != 0;
    bool counted = RwD3D9LightsEnableGlobal(rpLIGHTLIGHTATOMICS, normals) != 0;
    if (normals) {
        // The frame stamp marks each light as it is visited, so a light found in several of the
        // atomic's sectors is tested only once.
        const RwUInt16 frame = RwD3D9LightsNextFrame();
        const RwSphere* sphere = RpAtomicGetWorldBoundingSphere(atomic);
        RwLLLink* ties = &atomic->llWorldSectorsInAtomic;
        for (RwLLLink* t = ties->next; t != ties; t = t->next) {
            RpWorldSector* sector = RpTieFromAtomicLink(t)->worldSector;
            RwLLLink* lights = &sector->lightsInWorldSector;
            for (RwLLLink* l = lights->next; l != lights; l = l->next) {
                RpLight* light = RpLightTieFromSectorLink(l)->light;
                if (light->lightFrame == frame || (RpLightGetFlags(light) & rpLIGHTLIGHTATOMICS) == 0) continue;
                light->lightFrame = frame;
                const RwV3d& p = RwFrameGetLTM(RpLightGetFrame(light))->pos;
                RwV3d d;
                RwV3dSub(&d, &p, &sphere->center);
                const RwReal reach = light->radius + sphere->radius;
                // A local light counts when the spheres overlap: radius 5 and 1 at distance 5.9
                // gives 36 > 34.81.
                if (reach * reach > RwV3dDotProduct(&d, &d) && RwD3D9LightSetLocal(light)) counted = true;
            }
        }
    }
    RwD3D9LightsApply(counted);
}

RwBool RwD3D9AtomicAllInOneNodeBody(RwPipelineNode* node, const RwPipelineNodeParam* params) {
    RpAtomic* atomic = static_cast<RpAtomic*>(params->dataParam);
    RpGeometry* geometry = atomic->geometry;
    const RwD3D9AllInOneNodeData* data = static_cast<const RwD3D9AllInOneNodeData*>(node->privateData);
    // A geometry with no vertices or meshes draws nothing and still reports success.
    if (geometry == nullptr || geometry->numVertices < 1 || geometry->mesh == nullptr || geometry->mesh->numMeshes == 0) {
        return TRUE;
    }
    const RwUInt32 flags = geometry->flags;
    RwResEntry* entry = nullptr;
    if (flags & rpGEOMETRYNATIVE) {
        entry = geometry->repEntry;
        if (entry == nullptr) return RwD3D9LogFailure("RwD3D9AtomicAllInOneNodeBody", "native geometry without its data");
    } else {
        const bool shared = geometry->numMorphTargets <= 1;
        // A geometry with one target shares one record among its atomics; a morphing geometry gets
        // one per atomic, since each interpolates on its own.
        RwResEntry** slot = shared ? &geometry->repEntry : &atomic->repEntry;
        void* owner = shared ? static_cast<void*>(geometry) : static_cast<void*>(atomic);
        entry = *slot;
        RwD3D9InstanceHeader* header = entry != nullptr ? static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(entry)) : nullptr;
        if (header != nullptr && header->serialNumber == geometry->mesh->serialNum) {
            // The first atomic of a shared geometry clears the lock flags a restore set: the
            // others find their record older than the restore and are written whole all the same.
            const RwUInt32 generation = RwD3D9WorldGetRestoreGeneration();
            // A dynamic stream in a record older than the last restore has all its lock flags set,
            // so the next reinstance writes it in full.
            if (header->restoreGeneration != generation) {
                const bool dynamic = (header->vertexStream[0].vertexBuffer != nullptr && !header->vertexStream[0].managed) ||
                                     (header->vertexStream[1].vertexBuffer != nullptr && !header->vertexStream[1].managed);
                if (dynamic) geometry->lockedSinceLastInst = rpGEOMETRYLOCKALL;
                header->restoreGeneration = generation;
            }
            // Per-atomic records are always passed to reinstance; RwD3D9AtomicReinstance returns
            // early when nothing changed.
            if (geometry->lockedSinceLastInst != 0 || !shared) {
                if (data->reinstance != nullptr && !data->reinstance(atomic, entry, data->instance)) {
                    // On a failed reinstance the record is freed, so the next call builds it anew.
                    RwResourcesFreeEntry(entry);
                    return RwD3D9LogFailure("RwD3D9AtomicAllInOneNodeBody", "reinstance");
                }
                atomic->interpolator.flags &= ~static_cast<RwInt32>(kInterpolatorDirty);
                // Clearing the lock flags here means later atomics sharing this geometry skip the
                // rewrite in this frame.
                geometry->lockedSinceLastInst = 0;
            }
            RwResourcesUseResEntry(entry);
        } else {
            if (entry != nullptr) RwResourcesFreeEntry(entry);  // the mesh header was rebuilt
            entry = RwD3D9MeshHeaderInstance(atomic, owner, rwD3D9INSTANCEATOMIC, slot, geometry->mesh, data->instance,
                                             (flags & rpGEOMETRYNATIVEINSTANCE) != 0);
            if (entry == nullptr) return FALSE;
            geometry->lockedSinceLastInst = 0;
        }
    }
    // Native-instance geometry is instanced here but is not lit, transformed or drawn by this
    // node.
    if (flags & rpGEOMETRYNATIVEINSTANCE) return TRUE;
    if (data->lighting != nullptr) data->lighting(atomic);
    RwFrame* frame = RpAtomicGetFrame(atomic);
    const RwMatrix* ltm = frame != nullptr ? RwFrameGetLTM(frame) : nullptr;  // no frame: at the origin
    RwD3D9SetTransformWorld(ltm);
    RwUInt32 lighting = 0;
    RwD3D9GetRenderState(D3DRS_LIGHTING, &lighting);
    // Normals are renormalised only when lighting is on and the frame's matrix is scaled.
    RwD3D9SetRenderState(D3DRS_NORMALIZENORMALS, lighting && ltm != nullptr && Scaled(ltm) ? TRUE : FALSE);
    if (data->render != nullptr) data->render(entry, atomic, rwD3D9INSTANCEATOMIC, flags);
    return TRUE;
}

void* RwD3D9AtomicNodeModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    s_moduleOffset = offset;
    // Each open adds to the counter at this module's offset; close subtracts one.
    ++*ModuleOpens(instance, offset);
    return instance;
}

void* RwD3D9AtomicNodeModuleClose(void* instance, RwInt32 offset, RwInt32) {
    --*ModuleOpens(instance, offset);
    return instance;
}
