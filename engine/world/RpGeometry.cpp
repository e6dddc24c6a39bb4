/*
 * Creates, grows, locks, reads and frees geometries. One block holds the geometry record (sized by
 * the plugin registry), then pre-lit colours, texture-coordinate sets and triangles; the morph
 * targets live in a second block of records followed by their position and normal arrays. Stream
 * reading checks every count in the struct header against the struct length before
 * RpGeometryCreate allocates anything, then fills vertex data, morph targets, the material list
 * and plugin extensions, and ends with an unlock that builds the mesh if none was read. A polygon
 * lock drops the mesh and the next unlock rebuilds it from the triangles. Native geometries carry
 * none of the per-vertex arrays.
 */
#include "engine/world/RpGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"

// Plugins registered here append their data to every geometry; RpGeometryCreate reads sizeOfStruct
// at each call, so the block includes every plugin registered by then.
RwPluginRegistry geometryTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RpGeometry)));

namespace {

// Geometry and morph blocks carry the per-event hint; the BuildMesh scratch carries the
// per-function hint and is freed before BuildMesh returns.
enum : RwUInt32 {
    kGeometryHint = rwMEMHINTDUR_EVENT | rwID_GEOMETRY,
    kScratchHint = rwMEMHINTDUR_FUNCTION | rwID_MATERIALMODULE,
};

// Stream record sizes: the header is four 32-bit words (format, triangles, vertices, targets);
// each target is six words, a bounding sphere and then its positions and normals flags.
constexpr RwUInt32 kStoredHeader = 16;
constexpr RwUInt32 kStoredTarget = 24;

// A nonzero count in bits 16 to 23 wins; otherwise TEXTURED2 gives 2, TEXTURED gives 1 and neither
// gives 0. Example: format 0x00030000 gives 3.
RwInt32 SetCount(RwUInt32 format) {
    const RwInt32 stored = static_cast<RwInt32>((format >> 16) & 0xFF);
    if (stored == 0 && (format & rpGEOMETRYTEXTURED2) != 0) return 2;
    if (stored != 0) return stored;
    return (format & rpGEOMETRYTEXTURED) != 0 ? 1 : 0;
}

bool Native(RwUInt32 flags) { return (flags & rpGEOMETRYNATIVE) != 0; }

// Example: a non-native geometry with normals and 100 vertices, with 12-byte RwV3d, needs the
// record plus 1200 bytes of positions and 1200 of normals per target.
size_t TargetSize(const RpGeometry* geometry) {
    size_t size = sizeof(RpMorphTarget);
    if (!Native(geometry->flags)) {
        size += sizeof(RwV3d) * static_cast<size_t>(geometry->numVertices);
        if ((geometry->flags & rpGEOMETRYNORMALS) != 0) size += sizeof(RwV3d) * static_cast<size_t>(geometry->numVertices);
    }
    return size;
}

// Ignores the reference count. The lock destroys the mesh, plugin destructors run while all arrays
// still exist, and the last free releases the block that also holds the colours, coordinates and
// triangles.
void FreeGeometry(RpGeometry* geometry) {
    if (geometry->repEntry != nullptr) RwResourcesFreeEntry(geometry->repEntry);
    RpGeometryLock(geometry, rpGEOMETRYLOCKALL);
    RwPluginRegistryDestructObject(&geometryTKList, geometry);
    if (geometry->morphTarget != nullptr) RwFree(geometry->morphTarget);
    RpMaterialListDestroy(&geometry->matList);
    RwFree(geometry);
}

// A native geometry gets an empty builder. Otherwise each triangle is added under the first list
// index of its material, with texture, raster and pipeline ranks given in order of first use. On
// any failure the builder is destroyed here and null returned.
RpMeshHeader* BuildMesh(RpGeometry* geometry) {
    const bool native = Native(geometry->flags);
    RpMeshBuilder* builder = RpMeshBuilderCreate(native ? 0 : static_cast<RwUInt32>(geometry->numTriangles));
    if (builder == nullptr) return nullptr;
    const RpMaterialList& list = geometry->matList;
    const RwInt32 count = list.numMaterials;
    if (count > 0 && !native) {
        // Per list entry: its first index (one index per material keeps the mesh sort strict),
        // and the first-seen positions of its texture, raster and pipeline.
        const size_t n = static_cast<size_t>(count);
        // Pointer arrays come first so the 16-bit arrays after them stay aligned. Example: four
        // entries on a 64-bit build take 96 + 32 = 128 bytes.
        void* scratch = RwMalloc(3 * n * sizeof(void*) + 4 * n * sizeof(RwUInt16), kScratchHint);
        if (scratch == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            RpMeshBuilderDestroy(builder);
            return nullptr;
        }
        void** textures = static_cast<void**>(scratch);
        void** rasters = textures + n;
        void** pipelines = rasters + n;
        RwUInt16* first = reinterpret_cast<RwUInt16*>(pipelines + n);
        RwUInt16* texIdx = first + n;
        RwUInt16* rasIdx = texIdx + n;
        RwUInt16* pipeIdx = rasIdx + n;
        RwUInt16 numTextures = 0, numRasters = 0, numPipelines = 0;
        // first[i] is the lowest entry holding the same material pointer: a list {A, B, A} gives
        // {0, 1, 0}. texIdx of 0xFFFF marks an entry not yet ranked.
        for (size_t i = 0; i < n; ++i) {
            first[i] = static_cast<RwUInt16>(i);
            for (size_t j = 0; j < i; ++j) {
                if (list.materials[j] == list.materials[i]) {
                    first[i] = static_cast<RwUInt16>(j);
                    break;
                }
            }
            texIdx[i] = 0xFFFF;
        }
        // Returns the slot of item, appending it if absent; a null texture or raster is ranked
        // like any pointer. Each entry appends at most once per array, so used never exceeds n.
        auto position = [](void** array, RwUInt16& used, void* item) {
            for (RwUInt16 k = 0; k < used; ++k) {
                if (array[k] == item) return k;
            }
            array[used] = item;
            return used++;
        };
        bool ok = true;
        for (RwInt32 t = 0; ok && t < geometry->numTriangles; ++t) {
            const RpTriangle& tri = geometry->triangles[t];
            // A triangle must name an entry: the create default 0xFFFF names none.
            if (tri.matIndex >= count) {
                RwErrorSetCommon(E_RW_BADPARAM);
                ok = false;
                break;
            }
            // Ranks are cached under the first index, so the three searches run once per distinct
            // material.
            const RwUInt16 m = first[tri.matIndex];
            if (texIdx[m] == 0xFFFF) {
                RpMaterial* material = list.materials[m];
                RwTexture* texture = material->texture;
                texIdx[m] = position(textures, numTextures, texture);
                rasIdx[m] = position(rasters, numRasters, texture != nullptr ? texture->raster : nullptr);
                pipeIdx[m] = position(pipelines, numPipelines, material->pipeline);
            }
            ok = RpMeshBuilderAddTriangle(builder, list.materials[m], tri.vertIndex[0], tri.vertIndex[1],
                                          tri.vertIndex[2], m, texIdx[m], rasIdx[m], pipeIdx[m]) != nullptr;
        }
        RwFree(scratch);
        if (!ok) {
            RpMeshBuilderDestroy(builder);
            return nullptr;
        }
    }
    // The strip flag picks triangle strips over triangle lists.
    RpMeshHeader* header = RpMeshHeaderBuild(builder, (geometry->flags & rpGEOMETRYTRISTRIP) != 0);
    if (header == nullptr) RpMeshBuilderDestroy(builder);
    return header;
}

// A zero length succeeds without touching the stream. Callers bound the length by the struct
// length, so the 32-bit narrowing keeps it.
bool ReadWords(RwStream* stream, void* data, RwUInt64 bytes) {
    return bytes == 0 || RwStreamReadInt32(stream, static_cast<RwInt32*>(data), static_cast<RwUInt32>(bytes)) != nullptr;
}

// Stream order: pre-lit colours at 4 bytes per vertex, each texture-coordinate set at 8 bytes per
// vertex, then triangles at 8 bytes each. Callers use it only for non-native geometries with
// vertices, so the arrays exist.
bool ReadVertexData(RwStream* stream, RpGeometry* geometry) {
    const RwUInt32 v = static_cast<RwUInt32>(geometry->numVertices);
    if (geometry->preLitLum != nullptr && RwStreamRead(stream, geometry->preLitLum, 4 * v) != 4 * v) return false;
    for (RwInt32 s = 0; s < geometry->numTexCoordSets; ++s) {
        if (!ReadWords(stream, geometry->texCoords[s], 8ull * v)) return false;
    }
    // Triangles in runs: one stream read per run rather than per triangle.
    constexpr RwInt32 kRun = 512;
    // The run buffer is 512 triangles of four 16-bit words, 4 KB, on the stack.
    RwUInt16 stored[kRun * 4];
    for (RwInt32 first = 0; first < geometry->numTriangles; first += kRun) {
        const RwInt32 n = std::min(kRun, geometry->numTriangles - first);
        const RwUInt32 bytes = 8u * static_cast<RwUInt32>(n);
        if (RwStreamRead(stream, stored, bytes) != bytes) return false;
        for (RwInt32 i = 0; i < n; ++i) {
            const RwUInt16* s = stored + 4 * i;
            // Only vertex indices are checked here; a bad material index fails later in BuildMesh
            // at unlock. Example: stored words {5, 7, 2, 9} become vertices {7, 5, 9} with
            // material 2.
            if (s[0] >= v || s[1] >= v || s[3] >= v) return false;
            geometry->triangles[first + i] = {{s[1], s[0], s[3]}, s[2]};
        }
    }
    return true;
}

// Morph targets, each at most what is left of the struct.
bool ReadTargets(RwStream* stream, RpGeometry* geometry, RwUInt64 left, RwInt32 count) {
    // One position or normal array in the stream: 12 bytes per vertex.
    const RwUInt64 arrayBytes = 12ull * static_cast<RwUInt32>(geometry->numVertices);
    for (RwInt32 i = 0; i < count; ++i) {
        RwInt32 record[6];
        // Every record and array is charged against what the struct still holds before it is read,
        // so a target cannot read past its chunk.
        if (left < kStoredTarget || !ReadWords(stream, record, kStoredTarget)) return false;
        left -= kStoredTarget;
        RpMorphTarget& target = geometry->morphTarget[i];
        std::memcpy(&target.boundingSphere, record, sizeof(RwSphere));
        const bool positions = record[4] != 0;
        const bool normals = record[5] != 0;
        // Flags for arrays the geometry does not have would write where nothing was allocated.
        if ((positions || normals) && Native(geometry->flags)) return false;
        // Positions exist on every non-native target, but normals only when the geometry has the
        // normals flag.
        if (normals && target.normals == nullptr) return false;
        const RwUInt64 need = (positions ? arrayBytes : 0) + (normals ? arrayBytes : 0);
        if (need > left) return false;
        left -= need;
        if (positions && !ReadWords(stream, target.verts, arrayBytes)) return false;
        if (normals && !ReadWords(stream, target.normals, arrayBytes)) return false;
    }
    // Unread struct bytes are skipped so the stream ends at the chunk that follows the struct.
    return left == 0 || RwStreamSkip(stream, static_cast<RwUInt32>(left)) != nullptr;
}

}  // namespace

// Negative counts fail without setting an error. The geometry starts with a reference count of 1
// and one zeroed morph target. Triangles start with vertices 0, 0, 0 and material 0xFFFF, which
// BuildMesh rejects until a material is set.
RpGeometry* RpGeometryCreate(RwInt32 numVerts, RwInt32 numTriangles, RwUInt32 format) {
    if (numVerts < 0 || numTriangles < 0) return nullptr;
    if (numVerts > rpGEOMETRYMAXVERTICES) {
        RpWorldErrorSet(E_RP_GEOMETRYTOOMANYVERTICES);
        return nullptr;
    }
    const RwInt32 sets = SetCount(format);
    if (sets > rwMAXTEXTURECOORDS) {
        RwErrorSetCommon(E_RW_BADPARAM);  // the record has eight arrays
        return nullptr;
    }
    // Bits 0x04 and 0x80 are left out of the mask, so the texture flags come from the set count
    // alone. Example: a stored count of 3 sets TEXTURED2 and clears TEXTURED.
    const RwUInt32 flags = (format & 0x0F000000u) | (format & 0x7Bu) |
                           (sets == 1 ? static_cast<RwUInt32>(rpGEOMETRYTEXTURED) : 0u) |
                           (sets > 1 ? static_cast<RwUInt32>(rpGEOMETRYTEXTURED2) : 0u);
    const bool native = Native(flags);
    const size_t v = static_cast<size_t>(numVerts);
    const size_t t = static_cast<size_t>(numTriangles);
    size_t size = static_cast<size_t>(geometryTKList.sizeOfStruct);
    // Offsets into one block. Example: 10 vertices, pre-lit, two sets of 8-byte RwTexCoords: 40
    // bytes of colours after the record, then 160 of coordinates, then the triangles.
    const size_t prelitAt = size;
    if (!native && (flags & rpGEOMETRYPRELIT) != 0) size += 4 * v;
    const size_t setsAt = size;
    if (!native) size += static_cast<size_t>(sets) * v * sizeof(RwTexCoords);
    const size_t trianglesAt = size;
    if (!native) size += t * sizeof(RpTriangle);
    RwUInt8* block = static_cast<RwUInt8*>(RwMalloc(size, kGeometryHint));
    if (block == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    RpGeometry* geometry = reinterpret_cast<RpGeometry*>(block);
    RwObjectInitialize(&geometry->object, rpGEOMETRY, 0);
    geometry->flags = flags;
    geometry->lockedSinceLastInst = 0;
    geometry->refCount = 1;
    geometry->numTriangles = numTriangles;
    geometry->numVertices = numVerts;
    geometry->numMorphTargets = 0;
    geometry->numTexCoordSets = sets;
    RpMaterialListInitialise(&geometry->matList);
    geometry->triangles = nullptr;
    geometry->preLitLum = nullptr;
    for (RwTexCoords*& set : geometry->texCoords) set = nullptr;
    geometry->mesh = nullptr;
    geometry->repEntry = nullptr;
    geometry->morphTarget = nullptr;
    if (!native) {
        // With no vertices the colour and coordinate pointers stay null even when flagged.
        if ((flags & rpGEOMETRYPRELIT) != 0 && v > 0) geometry->preLitLum = reinterpret_cast<RwRGBA*>(block + prelitAt);
        for (RwInt32 s = 0; v > 0 && s < sets; ++s) {
            geometry->texCoords[s] = reinterpret_cast<RwTexCoords*>(block + setsAt) + static_cast<size_t>(s) * v;
        }
        if (t > 0) {
            geometry->triangles = reinterpret_cast<RpTriangle*>(block + trianglesAt);
            for (size_t i = 0; i < t; ++i) geometry->triangles[i] = {{0, 0, 0}, 0xFFFF};
        }
    }
    // Plugins are not yet constructed, so a failure frees the block directly.
    if (RpGeometryAddMorphTargets(geometry, 1) < 0) {
        RwFree(block);
        return nullptr;
    }
    if (!RwPluginRegistryConstructObject(&geometryTKList, geometry)) {
        RwFree(geometry->morphTarget);
        RwFree(block);
        return nullptr;
    }
    return geometry;
}

// No vertices, triangles or texture coordinates; the single target's sphere sits at the origin
// with the given radius.
RpGeometry* RpGeometryCreateEmpty(RwReal radius) {
    RpGeometry* geometry = RpGeometryCreate(0, 0, 0);
    if (geometry != nullptr) geometry->morphTarget[0].boundingSphere = {{0.0f, 0.0f, 0.0f}, radius};
    return geometry;
}

// All records come first, then each target's arrays in target order. Returns the index of the
// first new target (the old count), or -1 when count is not positive or memory runs out. Example:
// one target, adding two, 100 vertices and no normals: the block grows to three records and three
// 1200-byte arrays.
RwInt32 RpGeometryAddMorphTargets(RpGeometry* geometry, RwInt32 count) {
    if (count <= 0) return -1;
    const RwInt32 old = geometry->numMorphTargets;
    const size_t each = TargetSize(geometry);
    const size_t total = static_cast<size_t>(old + count);
    const size_t headers = sizeof(RpMorphTarget);
    const size_t dataEach = each - headers;
    RwUInt8* block = static_cast<RwUInt8*>(geometry->morphTarget != nullptr
                                               ? RwRealloc(geometry->morphTarget, total * each, kGeometryHint)
                                               : RwMalloc(total * each, kGeometryHint));
    if (block == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return -1;
    }
    // The old vertex data moves up past the new target records.
    if (old > 0 && dataEach > 0) {
        std::memmove(block + total * headers, block + static_cast<size_t>(old) * headers,
                     static_cast<size_t>(old) * dataEach);
    }
    RpMorphTarget* targets = reinterpret_cast<RpMorphTarget*>(block);
    RwUInt8* data = block + total * headers;
    const bool normals = (geometry->flags & rpGEOMETRYNORMALS) != 0;
    const size_t arrayBytes = sizeof(RwV3d) * static_cast<size_t>(geometry->numVertices);
    // The block may have moved, so every target's array pointers are recomputed; old targets keep
    // their parent and sphere.
    for (size_t i = 0; i < total; ++i) {
        if (i >= static_cast<size_t>(old)) {
            targets[i].parentGeom = geometry;
            targets[i].boundingSphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
        }
        targets[i].verts = nullptr;
        targets[i].normals = nullptr;
        if (!Native(geometry->flags)) {
            targets[i].verts = reinterpret_cast<RwV3d*>(data);
            data += arrayBytes;
            if (normals) {
                targets[i].normals = reinterpret_cast<RwV3d*>(data);
                data += arrayBytes;
            }
        }
    }
    // Only the new targets' arrays are zeroed; the moved data stays.
    if (!Native(geometry->flags)) {
        std::memset(block + total * headers + static_cast<size_t>(old) * dataEach, 0,
                    static_cast<size_t>(count) * dataEach);
    }
    geometry->morphTarget = targets;
    geometry->numMorphTargets = static_cast<RwInt32>(total);
    return old;
}

// Frees only when the count is 1 or less; otherwise it just drops a reference. Returns TRUE in
// both cases.
RwBool RpGeometryDestroy(RpGeometry* geometry) {
    if (geometry->refCount > 1) {
        --geometry->refCount;
        return TRUE;
    }
    FreeGeometry(geometry);
    return TRUE;
}

// Lock bits accumulate in lockedSinceLastInst. A polygon lock drops the mesh so the next unlock
// rebuilds it.
RpGeometry* RpGeometryLock(RpGeometry* geometry, RwUInt16 lockMode) {
    geometry->lockedSinceLastInst = static_cast<RwUInt16>(geometry->lockedSinceLastInst | lockMode);
    if ((lockMode & rpGEOMETRYLOCKPOLYGONS) != 0 && geometry->mesh != nullptr) {
        RpMeshHeaderDestroy(geometry->mesh);
        geometry->mesh = nullptr;
    }
    return geometry;
}

// An existing mesh, such as one read from a mesh chunk, is kept. Null when the build fails, for
// example when a triangle names no material.
RpGeometry* RpGeometryUnlock(RpGeometry* geometry) {
    if (geometry->mesh != nullptr) return geometry;
    geometry->mesh = BuildMesh(geometry);
    return geometry->mesh != nullptr ? geometry : nullptr;
}

// The indices are not checked against the vertex count.
RpGeometry* RpGeometryTriangleSetVertexIndices(RpGeometry* geometry, RpTriangle* triangle, RwUInt16 v0,
                                               RwUInt16 v1, RwUInt16 v2) {
    triangle->vertIndex[0] = v0;
    triangle->vertIndex[1] = v1;
    triangle->vertIndex[2] = v2;
    return geometry;
}

// A null material stores 0xFFFF, which BuildMesh rejects. Otherwise an existing entry is reused or
// the material appended; null if appending fails.
RpGeometry* RpGeometryTriangleSetMaterial(RpGeometry* geometry, RpTriangle* triangle, RpMaterial* material) {
    if (material == nullptr) {
        triangle->matIndex = 0xFFFF;
        return geometry;
    }
    RwInt32 index = RpMaterialListFindMaterialIndex(&geometry->matList, material);
    if (index < 0) index = RpMaterialListAppendMaterial(&geometry->matList, material);
    if (index < 0) return nullptr;
    triangle->matIndex = static_cast<RwUInt16>(index);
    return geometry;
}

// The centre is the middle of the bounding box and the radius is the farthest vertex from it,
// widened by 0.1%. Example: vertices (0,0,0) and (2,0,0) give centre (1,0,0) and radius 1.001. No
// vertices or no positions give a zero sphere.
RpMorphTarget* RpMorphTargetCalcBoundingSphere(RpMorphTarget* morphTarget, RwSphere* sphere) {
    const RpGeometry* geometry = morphTarget->parentGeom;
    const RwInt32 n = geometry->numVertices;
    if (n <= 0 || morphTarget->verts == nullptr) {
        *sphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
        return morphTarget;
    }
    RwBBox box;
    RwBBoxCalculate(&box, morphTarget->verts, n);
    const RwV3d centre = {(box.sup.x + box.inf.x) * 0.5f, (box.sup.y + box.inf.y) * 0.5f,
                          (box.sup.z + box.inf.z) * 0.5f};
    RwReal largest = 0.0f;
    for (RwInt32 i = 0; i < n; ++i) {
        RwV3d d;
        RwV3dSub(&d, &morphTarget->verts[i], &centre);
        const RwReal squared = RwV3dDotProduct(&d, &d);
        if (squared > largest) largest = squared;
    }
    sphere->center = centre;
    sphere->radius = (largest > 0.0f ? std::sqrt(largest) : 0.0f) * 1.001f;
    return morphTarget;
}

RpGeometry* RpGeometryStreamRead(RwStream* stream) {
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return nullptr;
    RwInt32 header[4];
    // The counts are checked against the struct, so the struct must lie in the stream.
    if (length < kStoredHeader || length > RwStreamGetBytesLeft(stream) ||
        RwStreamReadInt32(stream, header, kStoredHeader) == nullptr) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    const RwUInt32 format = static_cast<RwUInt32>(header[0]);
    const RwInt32 numTriangles = header[1];
    const RwInt32 numVertices = header[2];
    const RwInt32 numTargets = header[3];
    const RwInt32 sets = SetCount(format);
    const bool native = Native(format);
    // Everything the counts promise must lie in the struct before anything is allocated.
    const RwUInt64 v = static_cast<RwUInt32>(numVertices);
    // Example: 10 vertices, pre-lit, one set, 4 triangles, one target: 16 + 24 + 40 + 80 + 32 =
    // 192 bytes. Negative counts cast to huge unsigned values, and the checks below reject them as
    // well.
    RwUInt64 need = kStoredHeader + kStoredTarget * static_cast<RwUInt64>(static_cast<RwUInt32>(numTargets));
    if (!native && v > 0) {
        need += ((format & rpGEOMETRYPRELIT) != 0 ? 4 * v : 0) + 8 * v * static_cast<RwUInt32>(sets) +
                8ull * static_cast<RwUInt32>(numTriangles);
    }
    // Every triangle index must be below the vertex count, so triangles need vertices.
    const bool triangleWithoutVertices = !native && v == 0 && numTriangles > 0;
    if (numTriangles < 0 || numVertices < 0 || numTargets < 0 || sets > rwMAXTEXTURECOORDS || need > length ||
        triangleWithoutVertices) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    RpGeometry* geometry = RpGeometryCreate(numVertices, numTriangles, format);
    if (geometry == nullptr) return nullptr;
    // Create already made one target. A count of 0 still leaves that one, and ReadTargets then
    // reads none.
    bool ok = numTargets <= 1 || RpGeometryAddMorphTargets(geometry, numTargets - 1) >= 0;
    RwUInt64 used = kStoredHeader;
    if (ok && !native && v > 0) {
        ok = ReadVertexData(stream, geometry);
        // used covers the header and vertex data; the rest, target records included, goes to
        // ReadTargets.
        used = need - kStoredTarget * static_cast<RwUInt32>(numTargets);
    }
    ok = ok && ReadTargets(stream, geometry, length - used, numTargets);
    if (ok) {
        ok = RwStreamFindChunk(stream, rwID_MATLIST, nullptr, nullptr) &&
             RpMaterialListStreamRead(stream, &geometry->matList) != nullptr;
    }
    ok = ok && RwPluginRegistryReadExtensions(&geometryTKList, stream, geometry);
    // Extensions come before the unlock, so a mesh chunk they read is kept rather than rebuilt.
    ok = ok && RpGeometryUnlock(geometry) != nullptr;
    if (!ok) {
        RwErrorSetCommon(E_RW_READ);
        // The reference count is still 1 and the plugins are constructed, so a full free is right
        // here.
        FreeGeometry(geometry);
        return nullptr;
    }
    return geometry;
}

RwInt32 RpGeometryRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                 RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&geometryTKList, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpGeometryRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                       RwPluginDataChunkWriteCallBack writeCB,
                                       RwPluginDataChunkGetSizeCallBack getSizeCB) {
    return RwPluginRegistrySetStreamCallbacks(&geometryTKList, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpGeometryGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&geometryTKList, pluginID); }

// The two trailing arguments are ignored; the vertex count goes along with the material list.
RwStream* RpGeometryMeshRead(RwStream* stream, RwInt32 length, void* object, RwInt32, RwInt32) {
    RpGeometry* geometry = static_cast<RpGeometry*>(object);
    // A second mesh chunk replaces the first rather than losing it.
    if (geometry->mesh != nullptr) {
        RpMeshHeaderDestroy(geometry->mesh);
        geometry->mesh = nullptr;
    }
    geometry->mesh = RpMeshStreamRead(stream, length, geometry, &geometry->matList, geometry->numVertices);
    return geometry->mesh != nullptr ? stream : nullptr;
}

RwStream* RpGeometryMeshWrite(RwStream* stream, RwInt32, const void* object, RwInt32, RwInt32) {
    const RpGeometry* geometry = static_cast<const RpGeometry*>(object);
    return RpMeshStreamWrite(geometry->mesh, geometry, stream, &geometry->matList) != nullptr ? stream : nullptr;
}

// A geometry without a mesh reports size 0.
RwInt32 RpGeometryMeshSize(const void* object, RwInt32, RwInt32) {
    const RpGeometry* geometry = static_cast<const RpGeometry*>(object);
    return geometry->mesh != nullptr ? RpMeshStreamGetSize(geometry->mesh, geometry) : 0;
}
