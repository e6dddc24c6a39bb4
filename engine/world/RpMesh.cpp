/*
 * Turns a builder's triangles into a mesh header that groups them by material, and reads, writes
 * and sizes mesh chunks. A builder is created, filled with RpMeshBuilderAddTriangle and handed to
 * RpMeshHeaderBuild, which sorts and groups the triangles or passes them to the strip method, and
 * which destroys the builder only on success. A built or read header is one allocation holding the
 * header, its mesh array and the 16-bit indices the meshes point into, so RpMeshHeaderDestroy
 * frees it whole. Each engine's module block holds a serial counter and the tables between header
 * flags and primitive types, while the builder free list is shared by all open engines and counted
 * by opens.
 */
#include "engine/world/RpMesh.h"
#include "engine/world/RpMesh_p.h"

#include <algorithm>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpWorld.h"

namespace {

enum : RwUInt32 {
    kHeaderHint = rwMEMHINTDUR_EVENT | rwID_MESHMODULE,
    kBuilderListHint = rwMEMHINTDUR_GLOBAL | rwID_MESHMODULE,
    kBuilderArrayHint = rwMEMHINTFLAG_RESIZABLE | rwMEMHINTDUR_EVENT | rwID_MESHMODULE,
    kScratchHint = rwMEMHINTDUR_FUNCTION | rwID_MESHMODULE,
};

// Set in a geometry's or world's flags when its mesh chunks carry counts and material indices but
// no index data.
constexpr RwUInt32 kNativeFlag = 0x1000000;
// Indices move through a 256-entry stack buffer, converting between the 32-bit words stored and
// the 16-bit values held.
constexpr RwUInt32 kIndexRun = 256;
// Three 32-bit words: flags, mesh count and total index count.
constexpr RwUInt32 kStoredHeader = 12;

struct MeshGlobals {
    RwUInt16 serial;
    RwFreeList* stripNodes;  // while a strip build runs
    RwUInt8 flagsToPrim[17];
    RwUInt8 primToFlags[7];
};
static_assert(sizeof(MeshGlobals) <= rpMESHMODULEGLOBALSSIZE, "the mesh module block");

// -1 until RpMeshModuleOpen stores the offset; Globals reads the engine's block at it.
RwInt32 s_offset = -1;
// Counts open engines, so the shared builder list is made on the first open and destroyed on the
// last close.
RwInt32 s_opens = 0;
RwFreeList* s_builders = nullptr;  // shared by every open engine
// Shared header for builders with no triangles; RpMeshHeaderDestroy never frees it.
RpMeshHeader s_emptyHeader = {0, 0, 0, 0, 0};

RpMeshStripMethod s_stripMethod = RpMeshHeaderBuildStrips;
// Handed unchanged to each strip call; null whenever the default method is set.
void* s_stripData = nullptr;

MeshGlobals* Globals() {
    return reinterpret_cast<MeshGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_offset);
}

// Post-increment from the 1 set at open; 16-bit, so it wraps after 65535.
RwUInt16 NextSerial() { return Globals()->serial++; }

bool Transparent(const RpMaterial* material) {
    // A null material sorts as opaque.
    if (material == nullptr) return false;
    if (material->color.alpha < 255) return true;
    if (material->texture != nullptr && material->texture->raster != nullptr) {
        // Only the low four bits of the raster format are tested.
        const RwUInt8 code = material->texture->raster->format & 0x0F;
        return code == 1 || code == 3 || code == 5;  // 1555, 4444, 8888
    }
    return false;
}

// Opaque before transparent, then raster, pipeline, texture and material index. Builders give
// each material one index (one of its list positions), so the order is a strict weak ordering and
// a material's triangles stay together even when it sits at two list indices; the pointer
// settles what a caller's indices leave tied.
}  // namespace

bool RpMeshTriangleBefore(const RpBuildMeshTriangle* a, const RpBuildMeshTriangle* b) {
    // Equal materials compare false both ways, so their triangles form one equivalent run.
    if (a->material == b->material) return false;
    const bool ta = Transparent(a->material);
    const bool tb = Transparent(b->material);
    // With differing transparency, a comes first only when b is the transparent one.
    if (ta != tb) return tb;
    if (a->rasterIndex != b->rasterIndex) return a->rasterIndex < b->rasterIndex;
    if (a->pipelineIndex != b->pipelineIndex) return a->pipelineIndex < b->pipelineIndex;
    if (a->textureIndex != b->textureIndex) return a->textureIndex < b->textureIndex;
    if (a->matIndex != b->matIndex) return a->matIndex < b->matIndex;
    return a->material < b->material;
}

RwUInt16 RpMeshNextSerial(void) { return NextSerial(); }
// The address of the per-engine slot, so a strip builder can store and clear its node list there.
RwFreeList** RpMeshStripNodeList(void) { return &Globals()->stripNodes; }

namespace {

// Passes of vertex-disjoint triangles, each taken greedily in order.
bool Reorder(RpMesh* mesh) {
    // Fewer than two triangles leave nothing to reorder.
    const RwUInt32 triangles = mesh->numIndices / 3;
    if (triangles < 2) return true;
    RwUInt32 m = 0;
    // The OR of all indices is at least the largest one, so a bit table sized from it covers every
    // vertex; example: indices 5 and 9 OR to 13, giving (13 + 32) / 8 = 5 bytes.
    for (RwUInt32 i = 0; i < triangles * 3; ++i) m |= mesh->indices[i];
    const size_t bitBytes = (static_cast<size_t>(m) + 32) / 8;
    const size_t copyBytes = sizeof(RwUInt16) * triangles * 3;
    RwUInt8* scratch = static_cast<RwUInt8*>(RwMalloc(copyBytes + bitBytes, kScratchHint));
    if (scratch == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return false;
    }
    RwUInt16* copy = reinterpret_cast<RwUInt16*>(scratch);
    RwUInt8* marks = scratch + copyBytes;
    // The original order is read from the copy while out rewrites the mesh's own index array in
    // place.
    std::memcpy(copy, mesh->indices, copyBytes);
    RwUInt32 taken = 0;
    RwUInt16* out = mesh->indices;
    // Each pass scans from first, which advances over triangles already taken.
    RwUInt32 first = 0;  // no triangle before it is left
    while (taken < triangles) {
        // Each pass starts with no vertex marked, so the first remaining triangle is always taken
        // and every pass makes progress.
        std::memset(marks, 0, bitBytes);
        for (RwUInt32 t = first; t < triangles; ++t) {
            RwUInt16* tri = copy + t * 3;
            // 0xFFFF in all three corners marks a triangle taken in an earlier pass.
            if (tri[0] == 0xFFFF && tri[1] == 0xFFFF && tri[2] == 0xFFFF) continue;
            auto marked = [&](RwUInt16 v) { return (marks[v >> 3] & (1u << (v & 7))) != 0; };
            // A triangle sharing a vertex with one taken this pass waits for a later pass.
            // Example: with (0,1,2), (2,3,4), (5,6,7), the first pass takes the first and third,
            // and the second takes (2,3,4).
            if (marked(tri[0]) || marked(tri[1]) || marked(tri[2])) continue;
            for (int k = 0; k < 3; ++k) {
                marks[tri[k] >> 3] = static_cast<RwUInt8>(marks[tri[k] >> 3] | (1u << (tri[k] & 7)));
                *out++ = tri[k];
                tri[k] = 0xFFFF;
            }
            ++taken;
        }
        // Skips the run of taken triangles at the front, so later passes do not rescan them.
        while (first < triangles && copy[first * 3] == 0xFFFF && copy[first * 3 + 1] == 0xFFFF &&
               copy[first * 3 + 2] == 0xFFFF) {
            ++first;
        }
    }
    RwFree(scratch);
    return true;
}

// Sorts pointers to the builder's triangles with RpMeshTriangleBefore, then writes one mesh per
// run of equal material.
RpMeshHeader* BuildLists(RpMeshBuilder* builder) {
    const RwUInt32 n = builder->count;
    RpBuildMeshTriangle** sorted =
        static_cast<RpBuildMeshTriangle**>(RwMalloc(sizeof(RpBuildMeshTriangle*) * n, kScratchHint));
    if (sorted == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    for (RwUInt32 i = 0; i < n; ++i) sorted[i] = &builder->triangles[i];
    std::sort(sorted, sorted + n, RpMeshTriangleBefore);
    RwUInt32 groups = 0;
    for (RwUInt32 i = 0; i < n; ++i) {
        // Counting runs of equal material gives the mesh count; the sort keeps each material in
        // one run.
        if (i == 0 || sorted[i]->material != sorted[i - 1]->material) ++groups;
    }
    // numMeshes is 16 bits, so more than 65535 runs is refused.
    if (groups > 0xFFFF) {
        RwFree(sorted);
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // One block: the header, then the meshes, then 3 indices per triangle.
    const size_t bytes = sizeof(RpMeshHeader) + sizeof(RpMesh) * groups + sizeof(RwUInt16) * 3 * n;
    RpMeshHeader* header = static_cast<RpMeshHeader*>(RwMalloc(bytes, kHeaderHint));
    if (header == nullptr) {
        RwFree(sorted);
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    header->flags = rpMESHHEADERTRILIST;
    header->numMeshes = static_cast<RwUInt16>(groups);
    header->serialNum = NextSerial();
    header->totalIndicesInMesh = 3 * n;
    header->firstMeshOffset = 0;
    RpMesh* meshes = RpMeshHeaderGetMeshes(header);
    // Index storage starts right after the last mesh.
    RwUInt16* place = reinterpret_cast<RwUInt16*>(meshes + groups);
    // One before the first mesh, so the first triangle's pre-increment lands on meshes[0].
    RpMesh* mesh = meshes - 1;
    for (RwUInt32 i = 0; i < n; ++i) {
        if (i == 0 || sorted[i]->material != sorted[i - 1]->material) {
            ++mesh;
            mesh->indices = place;
            mesh->numIndices = 0;
            mesh->material = sorted[i]->material;
        }
        for (int k = 0; k < 3; ++k) *place++ = sorted[i]->vertIndex[k];
        mesh->numIndices += 3;
    }
    RwFree(sorted);
    for (RwUInt32 g = 0; g < groups; ++g) {
        // On a failed reorder the whole header is freed; the builder is untouched and still the
        // caller's.
        if (!Reorder(&meshes[g])) {
            RwFree(header);
            return nullptr;
        }
    }
    return header;
}

// Only geometry and world objects are checked; a null object or any other type counts as
// non-native.
bool NativeObject(const void* object) {
    const RwObject* header = static_cast<const RwObject*>(object);
    if (header == nullptr) return false;
    if (header->type == rpGEOMETRY) return (static_cast<const RpGeometry*>(object)->flags & kNativeFlag) != 0;
    if (header->type == rpWORLD) return (static_cast<const RpWorld*>(object)->flags & kNativeFlag) != 0;
    return false;
}

}  // namespace

void* RpMeshModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    s_offset = offset;
    MeshGlobals* g = reinterpret_cast<MeshGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    // The engine's block is zeroed, so flag values without a table entry map to primitive type 0.
    std::memset(g, 0, sizeof(*g));
    if (s_opens == 0) {
        // Made only by the first open, 50 builders per block; a failure here leaves s_opens
        // unchanged.
        s_builders = RwFreeListCreate(static_cast<RwInt32>(sizeof(RpMeshBuilder)), 50, sizeof(void*), kBuilderListHint);
        if (s_builders == nullptr) return nullptr;
    }
    ++s_opens;
    g->serial = 1;
    g->flagsToPrim[rpMESHHEADERTRILIST] = 3;
    g->flagsToPrim[rpMESHHEADERTRISTRIP] = 4;
    g->flagsToPrim[rpMESHHEADERTRIFAN] = 5;
    g->flagsToPrim[rpMESHHEADERLINELIST] = 1;
    g->flagsToPrim[rpMESHHEADERPOLYLINE] = 2;
    g->flagsToPrim[rpMESHHEADERPOINTLIST] = 6;
    // Indexed by primitive type 1 to 6; slot 0 is unused.
    const RwUInt8 toFlags[7] = {0, 4, 8, 0, 1, 2, 16};
    std::memcpy(g->primToFlags, toFlags, sizeof(toFlags));
    return instance;
}

void* RpMeshModuleClose(void* instance, RwInt32, RwInt32) {
    // The shared list survives until the last open engine closes.
    if (s_opens > 0 && --s_opens == 0 && s_builders != nullptr) {
        RwFreeListDestroy(s_builders);
        s_builders = nullptr;
    }
    return instance;
}

RwInt32 RpMeshHeaderGetPrimType(const RpMeshHeader* header) {
    // Flag values of 17 or more fall outside the table and give 0.
    return header->flags < 17 ? Globals()->flagsToPrim[header->flags] : 0;
}

RwUInt32 RpMeshPrimTypeToFlags(RwInt32 primType) {
    // Types outside 1 to 6 give 0.
    return primType >= 1 && primType <= 6 ? Globals()->primToFlags[primType] : 0;
}

RpMeshBuilder* RpMeshBuilderCreate(RwUInt32 numTriangles) {
    RpMeshBuilder* builder = static_cast<RpMeshBuilder*>(RwEngineFreeListAlloc(s_builders, kBuilderListHint));
    if (builder == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    builder->capacity = 0;
    builder->count = 0;
    builder->triangles = nullptr;
    // A zero count allocates nothing; the first add then grows the array.
    if (numTriangles > 0) {
        builder->triangles = static_cast<RpBuildMeshTriangle*>(
            RwMalloc(sizeof(RpBuildMeshTriangle) * numTriangles, kBuilderArrayHint));
        if (builder->triangles == nullptr) {
            RwEngineFreeListFree(s_builders, builder);
            RwErrorSetCommon(E_RW_NOMEM);
            return nullptr;
        }
        builder->capacity = numTriangles;
    }
    return builder;
}

RpMeshBuilder* RpMeshBuilderAddTriangle(RpMeshBuilder* builder, RpMaterial* material, RwUInt16 v0, RwUInt16 v1,
                                        RwUInt16 v2, RwUInt16 matIndex, RwUInt16 textureIndex,
                                        RwUInt16 rasterIndex, RwUInt16 pipelineIndex) {
    // Growth is by exactly one triangle, so adds beyond the created size reallocate each time.
    if (builder->count == builder->capacity) {
        const size_t bytes = sizeof(RpBuildMeshTriangle) * (builder->count + 1);
        void* grown = builder->triangles != nullptr ? RwRealloc(builder->triangles, bytes, kBuilderArrayHint)
                                                    : RwMalloc(bytes, kBuilderArrayHint);
        if (grown == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return nullptr;
        }
        builder->triangles = static_cast<RpBuildMeshTriangle*>(grown);
        builder->capacity = builder->count + 1;
    }
    builder->triangles[builder->count++] = {{v0, v1, v2}, material, matIndex, textureIndex, rasterIndex, pipelineIndex};
    return builder;
}

// Frees the triangle array and returns the builder to the shared list.
RwBool RpMeshBuilderDestroy(RpMeshBuilder* builder) {
    if (builder->triangles != nullptr) RwFree(builder->triangles);
    RwEngineFreeListFree(s_builders, builder);
    return TRUE;
}

RpMeshHeader* RpMeshGetEmptyHeader(void) { return &s_emptyHeader; }

void RpMeshSetTriStripMethod(RpMeshStripMethod method, void* data) {
    // A null method restores RpMeshHeaderBuildStrips and clears its data.
    s_stripMethod = method != nullptr ? method : RpMeshHeaderBuildStrips;
    s_stripData = method != nullptr ? data : nullptr;
}

RpMeshHeader* RpMeshHeaderBuild(RpMeshBuilder* builder, RwBool strips) {
    RpMeshHeader* header = nullptr;
    // No triangles yields the shared empty header, never an allocation.
    if (builder->count == 0) {
        header = &s_emptyHeader;
    } else if (strips) {
        header = s_stripMethod(builder, s_stripData);
    } else {
        header = BuildLists(builder);
    }
    // The builder is consumed only on success; after a null return the caller still owns it and
    // must destroy it.
    if (header != nullptr) RpMeshBuilderDestroy(builder);
    return header;
}

RwBool RpMeshHeaderDestroy(RpMeshHeader* header) {
    // Only the shared header is kept: a read one with no meshes may hold the same zero fields.
    if (header == nullptr || header == &s_emptyHeader) return TRUE;
    RwFree(header);
    return TRUE;
}

RpMeshHeader* RpMeshHeaderForAllMeshes(RpMeshHeader* header, RpMeshCallBack callback, void* data) {
    RpMesh* meshes = RpMeshHeaderGetMeshes(header);
    for (RwUInt32 i = 0; i < header->numMeshes; ++i) {
        // A callback returning null stops the walk early.
        if (callback(&meshes[i], header, data) == nullptr) break;
    }
    return header;
}

RpMeshHeader* RpMeshStreamRead(RwStream* stream, RwInt32 binaryLength, const void* object,
                               const RpMaterialList* matList, RwInt32 numVertices) {
    // Flags, mesh count and total indices, in that order.
    RwUInt32 stored[3];
    // The counts are checked against the chunk, so the chunk must lie in the stream.
    if (binaryLength < static_cast<RwInt32>(kStoredHeader) ||
        static_cast<RwUInt64>(binaryLength) > RwStreamGetBytesLeft(stream) ||
        RwStreamReadInt32(stream, reinterpret_cast<RwInt32*>(stored), sizeof(stored)) == nullptr) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    const bool native = NativeObject(object);
    const RwUInt64 meshes = stored[1];
    const RwUInt64 total = stored[2];
    // The bytes the counts require: 12, plus 8 per mesh, plus 4 per index unless native. Example:
    // 2 meshes and 30 indices need 12 + 16 + 120 = 148 bytes.
    const RwUInt64 need = kStoredHeader + 8 * meshes + (native ? 0 : 4 * total);
    if (meshes > 0xFFFF || need > static_cast<RwUInt64>(binaryLength)) {
        RwErrorSetCommon(E_RW_READ);  // counts the chunk cannot hold
        return nullptr;
    }
    // Native headers get no index storage.
    const size_t bytes = sizeof(RpMeshHeader) + sizeof(RpMesh) * meshes + (native ? 0 : sizeof(RwUInt16) * total);
    RpMeshHeader* header = static_cast<RpMeshHeader*>(RwMalloc(bytes, kHeaderHint));
    if (header == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    header->flags = stored[0];
    header->numMeshes = static_cast<RwUInt16>(meshes);
    header->serialNum = NextSerial();
    header->totalIndicesInMesh = static_cast<RwUInt32>(total);
    header->firstMeshOffset = 0;
    RpMesh* mesh = RpMeshHeaderGetMeshes(header);
    RwUInt16* place = reinterpret_cast<RwUInt16*>(mesh + meshes);
    RwUInt64 used = 0;
    bool ok = true;
    for (RwUInt64 m = 0; ok && m < meshes; ++m, ++mesh) {
        RwInt32 pair[2];
        // Each mesh starts with its index count and its material list index.
        ok = RwStreamReadInt32(stream, pair, sizeof(pair)) != nullptr;
        if (!ok) break;
        const RwUInt32 count = static_cast<RwUInt32>(pair[0]);
        used += count;
        // Checking the running sum against total before reading the indices keeps place inside the
        // storage allocated for total.
        ok = pair[1] >= 0 && matList != nullptr && pair[1] < matList->numMaterials && used <= total;
        if (!ok) {
            RwErrorSetCommon(E_RW_READ);
            break;
        }
        mesh->numIndices = count;
        mesh->material = matList->materials[pair[1]];
        // Native meshes carry no index pointer.
        mesh->indices = native ? nullptr : place;
        for (RwUInt32 done = 0; !native && ok && done < count;) {
            RwUInt32 run[kIndexRun];
            const RwUInt32 n = std::min(kIndexRun, count - done);
            ok = RwStreamReadInt32(stream, reinterpret_cast<RwInt32*>(run), n * 4) != nullptr;
            for (RwUInt32 i = 0; ok && i < n; ++i) {
                // Each index must be below numVertices, or the read fails.
                ok = run[i] < static_cast<RwUInt32>(numVertices);
                *place++ = static_cast<RwUInt16>(run[i]);
            }
            if (!ok) RwErrorSetCommon(E_RW_READ);
            done += n;
        }
    }
    // A total the meshes do not add up to would be written back as a chunk of another size.
    if (ok && used != total) {
        RwErrorSetCommon(E_RW_READ);
        ok = false;
    }
    if (!ok) {
        RwFree(header);
        return nullptr;
    }
    return header;
}

const RpMeshHeader* RpMeshStreamWrite(const RpMeshHeader* header, const void* object, RwStream* stream,
                                      const RpMaterialList* matList) {
    const bool native = NativeObject(object);
    const RwInt32 stored[3] = {static_cast<RwInt32>(header->flags), header->numMeshes,
                               static_cast<RwInt32>(header->totalIndicesInMesh)};
    if (RwStreamWriteInt32(stream, stored, sizeof(stored)) == nullptr) return nullptr;
    const RpMesh* meshes = RpMeshHeaderGetMeshes(const_cast<RpMeshHeader*>(header));
    for (RwUInt32 m = 0; m < header->numMeshes; ++m) {
        const RpMesh& mesh = meshes[m];
        // Found by searching the list from the end; a material not in the list is written as index
        // 0.
        RwInt32 index = matList != nullptr ? RpMaterialListFindMaterialIndex(matList, mesh.material) : -1;
        const RwInt32 pair[2] = {static_cast<RwInt32>(mesh.numIndices), index < 0 ? 0 : index};
        if (RwStreamWriteInt32(stream, pair, sizeof(pair)) == nullptr) return nullptr;
        // Native objects write only the counts and the material indices.
        for (RwUInt32 done = 0; !native && done < mesh.numIndices;) {
            RwInt32 run[kIndexRun];
            const RwUInt32 n = std::min(kIndexRun, mesh.numIndices - done);
            // Each 16-bit index is widened to a 32-bit word.
            for (RwUInt32 i = 0; i < n; ++i) run[i] = mesh.indices[done + i];
            if (RwStreamWriteInt32(stream, run, n * 4) == nullptr) return nullptr;
            done += n;
        }
    }
    return header;
}

// Matches what RpMeshStreamWrite emits: 12 + 8 per mesh, plus 4 per index unless native. Example:
// 2 meshes and 30 indices give 12 + 4 × (30 + 4) = 148.
RwInt32 RpMeshStreamGetSize(const RpMeshHeader* header, const void* object) {
    if (NativeObject(object)) return static_cast<RwInt32>(kStoredHeader + 8 * header->numMeshes);
    return static_cast<RwInt32>(kStoredHeader + 4 * (header->totalIndicesInMesh + 2 * header->numMeshes));
}
