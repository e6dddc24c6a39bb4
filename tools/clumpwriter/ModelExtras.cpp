/*
 * Builds the clump seeds that carry the model extras: the fixture clump with user data, 6 x 6
 * grids with collision trees, and a strip-flagged grid whose mesh header is dropped. Each clump is
 * built by the fixture calls, decorated, turned into bytes with ClumpBytes and destroyed before
 * the next one is made. For the grid with a map, WithOldFormTree then edits the written bytes.
 * FindChunk locates the geometry list and its first geometry, the collision sub-chunk is swapped
 * for the older form, and the two enclosing chunk lengths are mended.
 */
#include "tools/clumpwriter/ModelExtras.h"

#include <cstring>

#include "engine/core/RwStream.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpMesh.h"
#include "tools/clumpwriter/ClumpWriter.h"
#include "tools/clumpwriter/CollisionBuilder.h"
#include "tools/clumpwriter/UserDataWriter.h"

namespace clumpwriter {

namespace {

// The first chunk header of that type with the library's stamp at or after `from`.
size_t FindChunk(const std::vector<uint8_t>& bytes, RwUInt32 type, size_t from = 0) {
    // Headers are tested only at 4-byte steps from `from`. A match needs the type word and the
    // third word to equal this build's stamp; the length word is not checked. Returning
    // bytes.size() means none was found, which callers test with >=.
    const RwUInt32 stamp = RwChunkStampEncode(rwLIBRARYVERSION, rwLIBRARYBUILD);
    for (size_t at = from; at + 12 <= bytes.size(); at += 4) {
        RwUInt32 words[3];
        std::memcpy(words, bytes.data() + at, sizeof(words));
        if (words[0] == type && words[2] == stamp) return at;
    }
    return bytes.size();
}

// The first geometry of a clump (list layout) with its collision sub-chunk in the older form.
std::vector<uint8_t> WithOldFormTree(std::vector<uint8_t> clump, const RpCollisionData* tree) {
    const size_t list = FindChunk(clump, rwID_GEOMETRYLIST);
    const size_t at = FindChunk(clump, rwID_GEOMETRY, list);
    // Starting the geometry search at the list's offset makes it return a geometry after the list
    // header. When the list is missing, that search starts at the end, so both offsets equal the
    // size and one test covers both cases.
    if (list >= clump.size() || at >= clump.size()) return {};
    auto word = [&](size_t offset) {
        uint32_t w;
        std::memcpy(&w, clump.data() + offset, 4);
        return w;
    };
    auto put = [&](size_t offset, uint32_t w) { std::memcpy(clump.data() + offset, &w, 4); };
    // A chunk spans its 12-byte header plus the body length held in its second word.
    const size_t length = 12 + word(at + 4);
    std::vector<uint8_t> geometry(clump.begin() + static_cast<long>(at), clump.begin() + static_cast<long>(at + length));
    if (!ReplaceGeometryExtension(geometry, rwID_COLLISPLUGIN, OldFormCollisionBody(tree))) return {};
    const long delta = static_cast<long>(geometry.size()) - static_cast<long>(length);
    clump.erase(clump.begin() + static_cast<long>(at), clump.begin() + static_cast<long>(at + length));
    clump.insert(clump.begin() + static_cast<long>(at), geometry.begin(), geometry.end());
    // Only two enclosing lengths are mended: the clump chunk whose header is at offset 0, and the
    // geometry list. Both headers lie before `at`, so the splice did not move them. For example, a
    // 600-byte geometry that becomes 560 bytes gives a delta of -40, and both length words drop by
    // 40.
    put(4, static_cast<uint32_t>(static_cast<long>(word(4)) + delta));
    put(list + 4, static_cast<uint32_t>(static_cast<long>(word(list + 4)) + delta));
    return clump;
}

}  // namespace

std::vector<std::vector<uint8_t>> ModelExtraClumps(const FixtureParts& parts) {
    std::vector<std::vector<uint8_t>> out;
    if (RpClump* clump = MakeFixtureClump(parts)) {
        RwFrame* root = RpClumpGetFrame(clump);
        AddIntUserData(rpUSERDATAFRAME, root, "ids", {1, 2, 3});
        AddStringUserData(rpUSERDATAFRAME, root, nullptr, {"wool", nullptr});
        RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void*) {
            // Geometry A sits on two atomics. Testing for an empty list gives it one weights array
            // rather than two, and geometry B gets its own.
            if (RpUserDataGetList(rpUSERDATAGEOMETRY, atomic->geometry)->numArrays == 0) {  // shared geometry
                AddRealUserData(rpUSERDATAGEOMETRY, atomic->geometry, "weights", {0.5f});
            }
            return atomic;
        }, nullptr);
        out.push_back(ClumpBytes(clump, GeometryLayout::List));
        RpClumpDestroy(clump);
    }
    // Both grids are written, but only the one with a map also gets the older stored form, which
    // describes trees that have a map.
    for (bool map : {true, false}) {
        if (RpClump* grid = MakeGridClump(1, 6)) {
            RpGeometry* geometry = nullptr;
            RpClumpForAllAtomics(grid, [](RpAtomic* atomic, void* data) {
                *static_cast<RpGeometry**>(data) = atomic->geometry;
                return atomic;
            }, &geometry);
            // A limit of 4 triangles per leaf over the 50 triangles of a 6 x 6 grid forces branch
            // nodes.
            if (geometry != nullptr && BuildGeometryCollision(geometry, {map, 4, false})) {
                const std::vector<uint8_t> bytes = ClumpBytes(grid, GeometryLayout::List);
                out.push_back(bytes);
                if (map) out.push_back(WithOldFormTree(bytes, RpCollisionGeometryGetData(geometry)));
            }
            RpClumpDestroy(grid);
        }
    }
    if (RpClump* grid = MakeGridClump(1, 5)) {
        RpClumpForAllAtomics(grid, [](RpAtomic* atomic, void*) {
            // The strip flag is set and the mesh header dropped before the bytes are made, so the
            // geometry is written promising strips with no mesh chunk.
            atomic->geometry->flags |= rpGEOMETRYTRISTRIP;
            RpMeshHeaderDestroy(atomic->geometry->mesh);
            atomic->geometry->mesh = nullptr;  // the reader builds the strips
            return atomic;
        }, nullptr);
        out.push_back(ClumpBytes(grid, GeometryLayout::List));
        RpClumpDestroy(grid);
    }
    return out;
}


}  // namespace clumpwriter
