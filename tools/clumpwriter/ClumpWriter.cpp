/*
 * Serialises clumps and their parts as nested chunks, pairing each writer with a size function
 * that returns that chunk's length including its header. Each writer emits its header with that
 * size minus one header before any content, so a size function and its writer must count the same
 * fields under the same conditions; otherwise the stored length disagrees with the bytes that
 * follow. WriteClump drives the rest: it gathers atomics, lights and cameras last-first, builds a
 * frame list and a deduplicated geometry list, then writes the nested chunks in file order.
 * StreamBytes turns any such writer into bytes through a memory stream.
 */
#include "tools/clumpwriter/ClumpWriter.h"

#include <algorithm>
#include <cstring>

#include "engine/core/RwMemory.h"
#include "engine/core/RwTexture.h"
#include "engine/core/RwTextureStream.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpWorld.h"

namespace clumpwriter {

namespace {

constexpr RwUInt32 kHeader = rwCHUNKHEADERSIZE;

bool Header(RwStream* stream, RwUInt32 type, RwUInt32 length) {
    return RwStreamWriteChunkHeader(stream, type, length, rwLIBRARYVERSION, rwLIBRARYBUILD) != 0;
}

// Writes the bytes as 32-bit words, and every caller passes a multiple of 4; an empty write
// succeeds without touching the stream, so counts of 0 (no materials, no UV sets) pass.
bool Words(RwStream* stream, const void* words, RwUInt32 bytes) {
    return bytes == 0 || RwStreamWriteInt32(stream, static_cast<const RwInt32*>(words), bytes) != nullptr;
}

// The extension header is counted whatever the plugins add, so an object without extension data
// still costs one empty chunk header.
RwUInt32 ExtensionSize(const RwPluginRegistry* reg, const void* object) {
    return kHeader + static_cast<RwUInt32>(RwPluginRegistryGetExtensionsSize(reg, object));
}

// The clump's objects of one kind, last-first: the order in which they are written.
template <typename T>
std::vector<T*> InWriteOrder(const RpClump* clump, RpClump* (*forAll)(RpClump*, T* (*)(T*, void*), void*)) {
    std::vector<T*> items;
    // A captureless lambda converts to the plain function pointer forAll expects; the vector
    // travels through the void* data, and returning the item rather than null keeps the
    // enumeration going.
    forAll(const_cast<RpClump*>(clump), [](T* item, void* data) {
        static_cast<std::vector<T*>*>(data)->push_back(item);
        return item;
    }, &items);
    // Example: an enumeration A, B, C comes back C, B, A.
    std::reverse(items.begin(), items.end());
    return items;
}

std::vector<RpAtomic*> AtomicsInWriteOrder(const RpClump* clump) { return InWriteOrder(clump, RpClumpForAllAtomics); }
std::vector<RpLight*> LightsInWriteOrder(const RpClump* clump) { return InWriteOrder(clump, RpClumpForAllLights); }
std::vector<RwCamera*> CamerasInWriteOrder(const RpClump* clump) { return InWriteOrder(clump, RpClumpForAllCameras); }

// The clump's geometries in the order its atomics are written.
std::vector<const RpGeometry*> GeometriesOf(const std::vector<RpAtomic*>& atomics) {
    std::vector<const RpGeometry*> geometries;
    // Deduplicates by pointer in first-seen order and skips atomics without geometry; an atomic's
    // stored geometry index is its position here, so atomics sharing one geometry store the same
    // index.
    for (const RpAtomic* atomic : atomics) {
        if (atomic->geometry != nullptr &&
            std::find(geometries.begin(), geometries.end(), atomic->geometry) == geometries.end()) {
            geometries.push_back(atomic->geometry);
        }
    }
    return geometries;
}

// Linear search; -1 marks a frame that is not in the list, such as a null frame or one outside the
// clump's hierarchy.
RwInt32 IndexIn(const RwFrameList& list, const RwFrame* frame) {
    for (RwInt32 i = 0; i < list.numFrames; ++i) {
        if (list.frames[i] == frame) return i;
    }
    return -1;
}

// Mirrors WriteGeometry field by field: 16 bytes for the four header words; for a non-native
// geometry with vertices, 4 per vertex of pre-lit colour, 8 per vertex per UV set and 8 per
// triangle; per morph target 24 (sphere plus two flags) and 12 per vertex each for positions and
// normals. Example: 8 vertices, pre-lit, one UV set, 6 triangles, one target with both arrays
// gives 16 + 32 + 64 + 48 + 24 + 96 + 96 = 376.
RwUInt32 GeometryStructSize(const RpGeometry* g) {
    const RwUInt32 v = static_cast<RwUInt32>(g->numVertices);
    RwUInt32 size = 16;
    const bool native = (g->flags & rpGEOMETRYNATIVE) != 0;
    if (!native && v > 0) {
        size += (g->preLitLum != nullptr ? 4 * v : 0) + 8 * v * static_cast<RwUInt32>(g->numTexCoordSets) +
                8 * static_cast<RwUInt32>(g->numTriangles);
    }
    for (RwInt32 i = 0; i < g->numMorphTargets; ++i) {
        const RpMorphTarget& target = g->morphTarget[i];
        if (!native) size += (target.verts != nullptr ? 12 * v : 0) + (target.normals != nullptr ? 12 * v : 0);
        size += 24;
    }
    return size;
}

RwUInt32 LightsAndCamerasSize(const RpClump* clump) {
    RwUInt32 size = 0;
    // Each light and camera is preceded by its own struct chunk holding a 4-byte frame index,
    // hence the extra header and 4.
    for (const RpLight* light : LightsInWriteOrder(clump)) size += kHeader + 4 + LightSize(light);
    for (const RwCamera* camera : CamerasInWriteOrder(clump)) size += kHeader + 4 + CameraSize(camera);
    return size;
}

bool FrameIndexStruct(RwStream* stream, RwInt32 index) { return Header(stream, rwID_STRUCT, 4) && Words(stream, &index, 4); }

}  // namespace

RwFrameList* FrameListOf(RwFrameList* list, RwFrame* root) {
    // Builds the list level by level, each visited frame appending its children reversed: root R
    // with children A then B gives R, B, A, then B's children, then A's. A null root yields an
    // empty list with no allocation; a failed allocation returns null with frames left null.
    std::vector<RwFrame*> order;
    if (root != nullptr) order.push_back(root);
    for (size_t i = 0; i < order.size(); ++i) {
        std::vector<RwFrame*> children;
        for (RwFrame* child = order[i]->child; child != nullptr; child = child->next) children.push_back(child);
        order.insert(order.end(), children.rbegin(), children.rend());
    }
    list->numFrames = static_cast<RwInt32>(order.size());
    list->frames = nullptr;
    if (!order.empty()) {
        list->frames = static_cast<RwFrame**>(RwMalloc(sizeof(RwFrame*) * order.size(), rwMEMHINTDUR_EVENT | rwID_FRAMELIST));
        if (list->frames == nullptr) return nullptr;
        std::memcpy(list->frames, order.data(), sizeof(RwFrame*) * order.size());
    }
    return list;
}

RwUInt32 FrameListSize(const RwFrameList* list) { return RwFrameListStreamGetSize(list); }
bool WriteFrameList(RwStream* stream, const RwFrameList* list) { return RwFrameListStreamWrite(list, stream) != nullptr; }

RwUInt32 MaterialSize(const RpMaterial* material) {
    // Counts the material header, the struct header and its 28 bytes, and the extension; a texture
    // adds its own chunk header on top of RwTextureStreamGetSize.
    RwUInt32 size = kHeader + kHeader + 28 + ExtensionSize(&materialTKList, material);
    if (material->texture != nullptr) size += kHeader + RwTextureStreamGetSize(material->texture);
    return size;
}

bool WriteMaterial(RwStream* stream, const RpMaterial* material) {
    // Matches the stored layout so it goes out as seven 32-bit words: the first and third words
    // are always 0, textured is 1 or 0, and the surface values follow in the order ambient,
    // specular, diffuse.
    struct {
        RwInt32 flags;
        RwRGBA color;
        RwInt32 unused;
        RwInt32 textured;
        RwReal surface[3];
    } stored = {0, material->color, 0, material->texture != nullptr ? 1 : 0,
                {material->surfaceProps.ambient, material->surfaceProps.specular, material->surfaceProps.diffuse}};
    static_assert(sizeof(stored) == 28, "the stored material struct");
    // The && chain stops at the first failing step; bytes already written stay in the stream.
    return Header(stream, rwID_MATERIAL, MaterialSize(material) - kHeader) && Header(stream, rwID_STRUCT, 28) &&
           Words(stream, &stored, 28) &&
           (material->texture == nullptr || RwTextureStreamWrite(material->texture, stream) != nullptr) &&
           RwPluginRegistryWriteExtensions(&materialTKList, stream, material);
}

RwUInt32 MaterialListSize(const RpMaterialList* list) {
    // Example: materials A, B, A cost two headers, 4 for the count, 12 for three entries, and the
    // sizes of A and B once each.
    RwUInt32 size = kHeader + kHeader + 4 + 4 * static_cast<RwUInt32>(list->numMaterials);
    for (RwInt32 i = 0; i < list->numMaterials; ++i) {
        // A material is stored at its first entry only.
        if (std::find(list->materials, list->materials + i, list->materials[i]) == list->materials + i) {
            size += MaterialSize(list->materials[i]);
        }
    }
    return size;
}

bool WriteMaterialList(RwStream* stream, const RpMaterialList* list) {
    const RwInt32 count = list->numMaterials;
    std::vector<RwInt32> entries(static_cast<size_t>(count));
    // An entry is -1 where its material first appears, otherwise the index of that first
    // appearance: A, B, A gives -1, -1, 0.
    for (RwInt32 i = 0; i < count; ++i) {
        const RwInt32 first = static_cast<RwInt32>(std::find(list->materials, list->materials + i, list->materials[i]) -
                                                   list->materials);
        entries[static_cast<size_t>(i)] = first == i ? -1 : first;
    }
    if (!Header(stream, rwID_MATLIST, MaterialListSize(list) - kHeader) ||
        !Header(stream, rwID_STRUCT, 4 + 4 * static_cast<RwUInt32>(count)) || !Words(stream, &count, 4) ||
        !Words(stream, entries.data(), 4 * static_cast<RwUInt32>(count))) {
        return false;
    }
    // Only entries marked -1 get a material chunk, written in entry order.
    for (RwInt32 i = 0; i < count; ++i) {
        if (entries[static_cast<size_t>(i)] < 0 && !WriteMaterial(stream, list->materials[i])) return false;
    }
    return true;
}

RwUInt32 GeometrySize(const RpGeometry* geometry) {
    return kHeader + kHeader + GeometryStructSize(geometry) + MaterialListSize(&geometry->matList) +
           ExtensionSize(&geometryTKList, geometry);
}

bool WriteGeometry(RwStream* stream, const RpGeometry* g) {
    const RwUInt32 v = static_cast<RwUInt32>(g->numVertices);
    // Format flags and the UV set count share the first word, the count from bit 16 up: flags 0x0C
    // with one set gives 0x1000C.
    const RwInt32 header[4] = {static_cast<RwInt32>(g->flags | (static_cast<RwUInt32>(g->numTexCoordSets) << 16)),
                               g->numTriangles, g->numVertices, g->numMorphTargets};
    if (!Header(stream, rwID_GEOMETRY, GeometrySize(g) - kHeader) ||
        !Header(stream, rwID_STRUCT, GeometryStructSize(g)) || !Words(stream, header, sizeof(header))) {
        return false;
    }
    // Same condition as GeometryStructSize; changing one without the other breaks the stored
    // length.
    if ((g->flags & rpGEOMETRYNATIVE) == 0 && v > 0) {
        if (g->preLitLum != nullptr && RwStreamWrite(stream, g->preLitLum, 4 * v) == nullptr) return false;
        for (RwInt32 s = 0; s < g->numTexCoordSets; ++s) {
            if (!Words(stream, g->texCoords[s], 8 * v)) return false;
        }
        for (RwInt32 t = 0; t < g->numTriangles; ++t) {
            const RpTriangle& tri = g->triangles[t];
            // Stored order v1, v0, material, v2 in 16 bits each: a triangle 10, 11, 12 with
            // material 2 is written 11, 10, 2, 12.
            const RwUInt16 stored[4] = {tri.vertIndex[1], tri.vertIndex[0], tri.matIndex, tri.vertIndex[2]};
            if (RwStreamWrite(stream, stored, sizeof(stored)) == nullptr) return false;
        }
    }
    // A native geometry's vertices travel in its native data: its targets keep only their spheres.
    const bool native = (g->flags & rpGEOMETRYNATIVE) != 0;
    for (RwInt32 i = 0; i < g->numMorphTargets; ++i) {
        const RpMorphTarget& target = g->morphTarget[i];
        const bool positions = !native && target.verts != nullptr;
        const bool normals = !native && target.normals != nullptr;
        RwInt32 record[6];
        // The sphere's four floats (centre and radius) fill record[0..3] bit for bit; the two
        // flags state whether positions and normals follow.
        std::memcpy(record, &target.boundingSphere, sizeof(RwSphere));
        record[4] = positions ? 1 : 0;
        record[5] = normals ? 1 : 0;
        if (!Words(stream, record, sizeof(record)) || (positions && !Words(stream, target.verts, 12 * v)) ||
            (normals && !Words(stream, target.normals, 12 * v))) {
            return false;
        }
    }
    return WriteMaterialList(stream, &g->matList) && RwPluginRegistryWriteExtensions(&geometryTKList, stream, g);
}

RwUInt32 GeometryListSize(const std::vector<const RpGeometry*>& geometries) {
    RwUInt32 size = kHeader + kHeader + 4;
    for (const RpGeometry* geometry : geometries) size += GeometrySize(geometry);
    return size;
}

bool WriteGeometryList(RwStream* stream, const std::vector<const RpGeometry*>& geometries) {
    const RwInt32 count = static_cast<RwInt32>(geometries.size());
    if (!Header(stream, rwID_GEOMETRYLIST, GeometryListSize(geometries) - kHeader) ||
        !Header(stream, rwID_STRUCT, 4) || !Words(stream, &count, 4)) {
        return false;
    }
    for (const RpGeometry* geometry : geometries) {
        if (!WriteGeometry(stream, geometry)) return false;
    }
    return true;
}

RwUInt32 AtomicSize(const RpAtomic* atomic, bool embedded) {
    return kHeader + kHeader + 16 + (embedded ? GeometrySize(atomic->geometry) : 0) +
           ExtensionSize(&atomicTKList, atomic);
}

bool WriteAtomic(RwStream* stream, const RpAtomic* atomic, RwInt32 frameIndex, RwInt32 geometryIndex) {
    // With a negative index the geometry chunk goes inside the atomic and the stored index is 0;
    // WriteClump passes -1 for every atomic in the embedded layout.
    const bool embedded = geometryIndex < 0;
    const RwInt32 stored[4] = {frameIndex, embedded ? 0 : geometryIndex, atomic->object.object.flags, 0};
    return Header(stream, rwID_ATOMIC, AtomicSize(atomic, embedded) - kHeader) && Header(stream, rwID_STRUCT, 16) &&
           Words(stream, stored, sizeof(stored)) && (!embedded || WriteGeometry(stream, atomic->geometry)) &&
           RwPluginRegistryWriteExtensions(&atomicTKList, stream, atomic);
}

RwUInt32 LightSize(const RpLight* light) { return kHeader + kHeader + 24 + ExtensionSize(&lightTKList, light); }

bool WriteLight(RwStream* stream, const RpLight* light) {
    struct {
        RwReal values[5];
        RwUInt16 flags;
        RwUInt16 type;
    } stored = {{light->radius, light->color.red, light->color.green, light->color.blue, light->minusCosAngle},
                light->object.object.flags,
                light->object.object.subType};
    static_assert(sizeof(stored) == 24, "the stored light struct");
    // The five reals go out as words, while flags and kind go out as 4 raw bytes in struct order,
    // flags first.
    return Header(stream, rwID_LIGHT, LightSize(light) - kHeader) && Header(stream, rwID_STRUCT, 24) &&
           Words(stream, &stored, 20) && RwStreamWrite(stream, &stored.flags, 4) != nullptr &&
           RwPluginRegistryWriteExtensions(&lightTKList, stream, light);
}

RwUInt32 CameraSize(const RwCamera* camera) { return RwCameraStreamGetSize(camera); }
bool WriteCamera(RwStream* stream, const RwCamera* camera) { return RwCameraStreamWrite(camera, stream) != nullptr; }

RwUInt32 ClumpSize(const RpClump* clump, GeometryLayout layout) {
    RwFrameList frames = {nullptr, 0};
    // The frame list is built only to be sized and is freed before returning; a failed allocation
    // gives 0.
    if (FrameListOf(&frames, RpClumpGetFrame(clump)) == nullptr) return 0;
    const std::vector<RpAtomic*> atomics = AtomicsInWriteOrder(clump);
    const bool embedded = layout == GeometryLayout::Embedded;
    // Counts the clump header, the struct header with its three 4-byte counts, the frame list and
    // the geometry list, which is empty in the embedded layout.
    RwUInt32 size = kHeader + kHeader + 12 + FrameListSize(&frames) +
                    GeometryListSize(embedded ? std::vector<const RpGeometry*>{} : GeometriesOf(atomics));
    for (const RpAtomic* atomic : atomics) size += AtomicSize(atomic, embedded);
    size += LightsAndCamerasSize(clump) + ExtensionSize(&clumpTKList, clump);
    RwFrameListDeinit(&frames);
    return size;
}

bool WriteClump(RwStream* stream, const RpClump* clump, GeometryLayout layout) {
    // ClumpSize rebuilds the same lists and frame list independently; their order does not change
    // between calls, so the length it gives matches what is written here.
    const std::vector<RpAtomic*> atomics = AtomicsInWriteOrder(clump);
    const std::vector<RpLight*> lights = LightsInWriteOrder(clump);
    const std::vector<RwCamera*> cameras = CamerasInWriteOrder(clump);
    const bool embedded = layout == GeometryLayout::Embedded;
    const std::vector<const RpGeometry*> geometries = embedded ? std::vector<const RpGeometry*>{} : GeometriesOf(atomics);
    RwFrameList frames = {nullptr, 0};
    if (FrameListOf(&frames, RpClumpGetFrame(clump)) == nullptr) return false;
    const RwInt32 counts[3] = {static_cast<RwInt32>(atomics.size()), static_cast<RwInt32>(lights.size()),
                               static_cast<RwInt32>(cameras.size())};
    // This order fixes the file layout: counts, frames, geometry list, atomics, each light and
    // camera after its frame-index struct, then extensions.
    bool ok = Header(stream, rwID_CLUMP, ClumpSize(clump, layout) - kHeader) && Header(stream, rwID_STRUCT, 12) &&
              Words(stream, counts, sizeof(counts)) && WriteFrameList(stream, &frames) &&
              WriteGeometryList(stream, geometries);
    for (const RpAtomic* atomic : atomics) {
        if (!ok) break;
        // In the list layout the index is the geometry's position from GeometriesOf; the embedded
        // layout passes -1 so WriteAtomic writes the geometry inline.
        const RwInt32 geometryIndex =
            embedded ? -1
                     : static_cast<RwInt32>(std::find(geometries.begin(), geometries.end(), atomic->geometry) -
                                            geometries.begin());
        ok = WriteAtomic(stream, atomic, IndexIn(frames, RpAtomicGetFrame(atomic)), geometryIndex);
    }
    for (const RpLight* light : lights) {
        // ok short-circuits, so after the first failure nothing more is written, but the frame
        // list is still freed below.
        ok = ok && FrameIndexStruct(stream, IndexIn(frames, RpLightGetFrame(light))) && WriteLight(stream, light);
    }
    for (const RwCamera* camera : cameras) {
        ok = ok && FrameIndexStruct(stream, IndexIn(frames, RwCameraGetFrame(camera))) && WriteCamera(stream, camera);
    }
    ok = ok && RwPluginRegistryWriteExtensions(&clumpTKList, stream, clump);
    RwFrameListDeinit(&frames);
    return ok;
}

std::vector<uint8_t> ClumpBytes(const RpClump* clump, GeometryLayout layout) {
    return StreamBytes([&](RwStream* stream) { return WriteClump(stream, clump, layout); });
}

std::vector<uint8_t> StreamBytes(const std::function<bool(RwStream*)>& write) {
    // Closing the stream hands its buffer to memory; it is copied out only when write succeeded
    // and is freed either way.
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    if (stream == nullptr) return {};
    const bool ok = write(stream);
    RwMemory memory = {nullptr, 0};
    RwStreamClose(stream, &memory);
    std::vector<uint8_t> bytes;
    if (ok) bytes.assign(memory.start, memory.start + memory.length);
    if (memory.start != nullptr) RwFree(memory.start);
    return bytes;
}

}  // namespace clumpwriter
