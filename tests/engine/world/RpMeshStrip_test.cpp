/*
 * Tests the triangle strip builder. The Strips fixture creates three materials, and Build feeds
 * triangles through an RpMeshBuilder, runs RpMeshStripBuild with the given options and destroys
 * the builder. A strip is judged correct by decoding it: Decode turns a strip back into its
 * non-degenerate triangles, fixing the winding of odd ones. Expected gives the input triangles of
 * one material, and the two must be the same sorted multiset in the same winding. Seeded random
 * grids and soups exercise the builder heavily. Other tests cover replacing the strip method,
 * reading a strip-flagged geometry without a mesh chunk, and building sector meshes in a world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpMesh_p.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"

namespace {

using test::CountingMemory;
using Tri = std::array<RwUInt16, 3>;

class Strips : public test::WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        for (RpMaterial*& m : m_materials) m = RpMaterialCreate();
    }
    void TearDown() override {
        for (RpMaterial* m : m_materials) RpMaterialDestroy(m);
        WorldFixture::TearDown();
    }

    // The strip build of the triangles (material i of each) with the options.
    RpMeshHeader* Build(const std::vector<Tri>& tris, const std::vector<int>& materials,
                        RpMeshStripOptions options = {FALSE, TRUE, FALSE}) {
        RpMeshBuilder* builder = RpMeshBuilderCreate(static_cast<RwUInt32>(tris.size()));
        for (size_t t = 0; t < tris.size(); ++t) {
            const int m = materials.empty() ? 0 : materials[t];
            // The material index passed is the position in m_materials, matching the pointer given
            // beside it.
            RpMeshBuilderAddTriangle(builder, m_materials[m], tris[t][0], tris[t][1], tris[t][2],
                                     static_cast<RwUInt16>(m), 0, 0, 0);
        }
        RpMeshHeader* header = RpMeshStripBuild(builder, &options);
        // The builder is destroyed here because RpMeshStripBuild doesn't consume it.
        RpMeshBuilderDestroy(builder);
        return header;
    }

    RpMaterial* m_materials[3] = {nullptr, nullptr, nullptr};
};

// Copies the mesh's numIndices indices into a vector for comparison.
std::vector<RwUInt16> Indices(const RpMesh& mesh) { return {mesh.indices, mesh.indices + mesh.numIndices}; }

// A triangle's cyclic rotation with its smallest index first: the same winding compares equal.
Tri Canonical(Tri t) {
    while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
    return t;
}
bool Distinct(const Tri& t) { return t[0] != t[1] && t[1] != t[2] && t[0] != t[2]; }

// The triangles a strip draws, odd ones turned back, those with a repeated index dropped.
std::vector<Tri> Decode(const std::vector<RwUInt16>& strip) {
    std::vector<Tri> out;
    for (size_t k = 0; k + 2 < strip.size(); ++k) {
        // Odd triangles in a strip are wound backwards, so their first two indices are swapped.
        // Strip 0,1,2,3 decodes to {0,1,2} and {2,1,3}.
        const Tri t = k % 2 == 0 ? Tri{strip[k], strip[k + 1], strip[k + 2]} : Tri{strip[k + 1], strip[k], strip[k + 2]};
        // Triangles with a repeated index come from joins between strips and are dropped. Real
        // duplicates stay, so a triangle given twice must be drawn twice.
        if (Distinct(t)) out.push_back(Canonical(t));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Tri> Expected(const std::vector<Tri>& tris, const std::vector<int>& materials, int m) {
    std::vector<Tri> out;
    for (size_t t = 0; t < tris.size(); ++t) {
        // Input triangles with a repeated index are left out, because the decoder can't tell them
        // from joins.
        if ((materials.empty() ? 0 : materials[t]) == m && Distinct(tris[t])) out.push_back(Canonical(tris[t]));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Strips, TheSmallCases) {
    struct Case {
        const char* why;
        std::vector<Tri> tris;
        // An empty strip means only the decoded triangles are checked.
        std::vector<RwUInt16> strip;  // empty: only the decoded triangles are checked
    };
    const Case cases[] = {
        {"one triangle", {{0, 1, 2}}, {0, 1, 2}},
        {"two sharing edge 1-2", {{0, 1, 2}, {2, 1, 3}}, {}},
        {"two sharing an edge the same way", {{0, 1, 2}, {1, 2, 3}}, {}},
        {"a third on a shared edge", {{0, 1, 2}, {2, 1, 3}, {1, 2, 4}}, {}},
        {"a repeated index between real ones", {{6, 8, 5}, {8, 6, 8}, {6, 7, 8}, {4, 5, 8}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RpMeshHeader* header = Build(c.tris, {});
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->flags, static_cast<RwUInt32>(rpMESHHEADERTRISTRIP));
        ASSERT_EQ(header->numMeshes, 1);
        const std::vector<RwUInt16> strip = Indices(RpMeshHeaderGetMeshes(header)[0]);
        if (!c.strip.empty()) {
            EXPECT_EQ(strip, c.strip);
        }
        EXPECT_EQ(Decode(strip), Expected(c.tris, {}, 0));
        RpMeshHeaderDestroy(header);
    }
    RpMeshHeader* pair = Build({{0, 1, 2}, {2, 1, 3}}, {});
    // {0,1,2} and {2,1,3} decode exactly from 0,1,2,3.
    EXPECT_EQ(RpMeshHeaderGetMeshes(pair)[0].numIndices, 4u);  // one strip, no joins
    RpMeshHeaderDestroy(pair);
    RpMeshHeader* same = Build({{0, 1, 2}, {1, 2, 3}}, {});
    EXPECT_GT(RpMeshHeaderGetMeshes(same)[0].numIndices, 6u);  // not neighbours: joined by degenerates
    RpMeshHeaderDestroy(same);
    RpMeshHeader* groups = Build({{0, 1, 2}, {3, 4, 5}}, {0, 1});
    EXPECT_EQ(groups->numMeshes, 2);
    // Two materials give two meshes of three indices each.
    EXPECT_EQ(groups->totalIndicesInMesh, 6u);
    RpMeshHeaderDestroy(groups);
}

// Grids, soups with edges shared three ways and the same way, duplicates and repeated indices,
// in up to three materials.
std::vector<Tri> RandomMesh(std::mt19937& rng, int kind, std::vector<int>* materials) {
    std::vector<Tri> tris;
    if (kind == 0) {
        // A grid side of 2-13 vertices, at most 169 vertices, fits RwUInt16. Each cell is split
        // along the v to u+1 diagonal, and the shuffle hides the grid order from the builder.
        const int side = 2 + static_cast<int>(rng() % 12);
        for (int y = 0; y + 1 < side; ++y) {
            for (int x = 0; x + 1 < side; ++x) {
                const RwUInt16 v = static_cast<RwUInt16>(y * side + x);
                const RwUInt16 r = static_cast<RwUInt16>(v + 1);
                const RwUInt16 u = static_cast<RwUInt16>(v + side);
                tris.push_back({v, r, static_cast<RwUInt16>(u + 1)});
                tris.push_back({v, static_cast<RwUInt16>(u + 1), u});
            }
        }
        std::shuffle(tris.begin(), tris.end(), rng);
    } else {
        // Soups use 4-15 vertices and 1-60 triangles. Three in four triangles are forced to have
        // distinct indices; the rest may repeat an index.
        const int vertices = 4 + static_cast<int>(rng() % 12);
        const int count = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < count; ++i) {
            Tri t = {static_cast<RwUInt16>(rng() % vertices), static_cast<RwUInt16>(rng() % vertices),
                     static_cast<RwUInt16>(rng() % vertices)};
            if (rng() % 4 != 0) {
                while (t[1] == t[0]) t[1] = static_cast<RwUInt16>(rng() % vertices);
                while (t[2] == t[0] || t[2] == t[1]) t[2] = static_cast<RwUInt16>(rng() % vertices);
            }
            tris.push_back(t);
            if (rng() % 8 == 0) tris.push_back(t);  // a duplicate
        }
    }
    // Kind 0 always uses material 0, kind 1 uses 0-1 and kind 2 uses 0-2.
    for (size_t t = 0; t < tris.size(); ++t) materials->push_back(static_cast<int>(rng() % (1 + kind)));
    return tris;
}

TEST_F(Strips, EveryStripDrawsExactlyItsGroupsTrianglesInTheirWinding) {
    // A fixed seed makes every failing trial repeat exactly.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<int> materials;
        const std::vector<Tri> tris = RandomMesh(rng, trial % 3, &materials);
        for (RwBool trials : {FALSE, TRUE}) {
            RpMeshHeader* header = Build(tris, materials, {trials, TRUE, FALSE});
            // The two builds differ only in the third option, and they must give identical
            // indices.
            RpMeshHeader* linear = Build(tris, materials, {trials, TRUE, TRUE});
            ASSERT_NE(header, nullptr);
            ASSERT_NE(linear, nullptr);
            RwUInt32 total = 0;
            for (RwUInt16 m = 0; m < header->numMeshes; ++m) {
                const RpMesh& mesh = RpMeshHeaderGetMeshes(header)[m];
                // The mesh's material is found by pointer among the fixture's materials, which
                // turns it back into the index used in materials.
                const int material = static_cast<int>(std::find(m_materials, m_materials + 3, mesh.material) - m_materials);
                ASSERT_EQ(Decode(Indices(mesh)), Expected(tris, materials, material));
                // The hashed edge search finds the very edge the newest-first list finds.
                ASSERT_EQ(Indices(mesh), Indices(RpMeshHeaderGetMeshes(linear)[m]));
                total += mesh.numIndices;
            }
            // The header's total must equal the sum of its meshes' index counts.
            EXPECT_EQ(total, header->totalIndicesInMesh);
            RpMeshHeaderDestroy(header);
            RpMeshHeaderDestroy(linear);
        }
    }
}

TEST_F(Strips, TheDefaultMethodIsTheStripBuilderAndLeavesNothingBehind) {
    // A method that always returns null makes the next strip build fail.
    RpMeshSetTriStripMethod([](RpMeshBuilder*, void*) -> RpMeshHeader* { return nullptr; }, nullptr);
    RpMeshBuilder* refused = RpMeshBuilderCreate(1);
    RpMeshBuilderAddTriangle(refused, m_materials[0], 0, 1, 2, 0, 0, 0, 0);
    EXPECT_EQ(RpMeshHeaderBuild(refused, TRUE), nullptr);  // the builder survives a failed build
    // Passing null brings back the default strip method.
    RpMeshSetTriStripMethod(nullptr, nullptr);
    // The count is taken after the failed build, with the builder still alive.
    const long before = CountingMemory::Live();
    RpMeshHeader* header = RpMeshHeaderBuild(refused, TRUE);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->flags, static_cast<RwUInt32>(rpMESHHEADERTRISTRIP));
    RpMeshHeaderDestroy(header);
    EXPECT_EQ(CountingMemory::Live(), before - 2);  // the builder's entry and array went with it
}

TEST_F(Strips, StripFlaggedGeometryWithoutAMeshChunkBuildsStrips) {
    RpGeometry* g = clumpwriter::MakeGridGeometry(4);
    ASSERT_NE(g, nullptr);
    RpMaterial* second = RpMaterialCreate();
    RpMaterialListAppendMaterial(&g->matList, second);
    RpMaterialDestroy(second);
    // Every third triangle moves to the second material, so the read must produce two meshes.
    for (RwInt32 t = 0; t < g->numTriangles; t += 3) g->triangles[t].matIndex = 1;
    g->flags |= rpGEOMETRYTRISTRIP;
    RpMeshHeader* mesh = g->mesh;
    g->mesh = nullptr;  // written without its mesh chunk
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* stream) { clumpwriter::WriteGeometry(stream, g); });
    // The mesh is put back so destroying g frees it.
    g->mesh = mesh;
    // ChunkOffset gives the byte count when no chunk of that id exists, which confirms the mesh
    // chunk is missing.
    EXPECT_EQ(test::ChunkOffset(bytes, rwID_BINMESHPLUGIN), bytes.size());
    // With no mesh chunk to read, the read has to build the strips itself from the flagged
    // geometry.
    RpGeometry* read = test::ReadChunk<RpGeometry>(bytes, rwID_GEOMETRY, RpGeometryStreamRead);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->mesh, nullptr);
    EXPECT_EQ(read->mesh->flags, static_cast<RwUInt32>(rpMESHHEADERTRISTRIP));
    EXPECT_EQ(read->mesh->numMeshes, 2);
    RwUInt32 total = 0;
    std::vector<Tri> decoded;
    for (RwUInt16 m = 0; m < read->mesh->numMeshes; ++m) {
        const RpMesh& each = RpMeshHeaderGetMeshes(read->mesh)[m];
        total += each.numIndices;
        for (const Tri& t : Decode(Indices(each))) decoded.push_back(t);
    }
    EXPECT_EQ(total, read->mesh->totalIndicesInMesh);
    std::sort(decoded.begin(), decoded.end());
    std::vector<Tri> tris;
    for (RwInt32 t = 0; t < g->numTriangles; ++t) {
        tris.push_back({g->triangles[t].vertIndex[0], g->triangles[t].vertIndex[1], g->triangles[t].vertIndex[2]});
    }
    // The two meshes together must draw every grid triangle once; Expected with no materials takes
    // all of them.
    EXPECT_EQ(decoded, Expected(tris, {}, 0));
    RpGeometryDestroy(read);
    RpGeometryDestroy(g);
}

TEST_F(Strips, AWorldFlaggedForStripsGetsStripMeshesInItsSectors) {
    RwBBox box = {{10, 10, 10}, {-10, -10, -10}};
    RpWorld* world = RpWorldCreate(&box);
    ASSERT_NE(world, nullptr);
    RpMaterial* m = RpMaterialCreate();
    RpMaterialListAppendMaterial(&world->matList, m);
    RpMaterialDestroy(m);
    world->flags |= 1;
    // The new world's root sector is filled in by hand as a sector with vertices and polygons.
    RpWorldSector* sector = reinterpret_cast<RpWorldSector*>(world->rootSector);
    sector->numVertices = 4;
    sector->numPolygons = 2;
    sector->vertices = static_cast<RwV3d*>(RwMalloc(sizeof(RwV3d) * 4, 0));
    sector->polygons = static_cast<RpPolygon*>(RwMalloc(sizeof(RpPolygon) * 2, 0));
    const RwV3d corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::memcpy(sector->vertices, corners, sizeof(corners));
    // The two polygons share edge 1-2 in opposite directions, like the pair case, so one
    // four-index strip covers them.
    sector->polygons[0] = {{0, 1, 2}, 0};
    sector->polygons[1] = {{2, 1, 3}, 0};
    // The sector's existing mesh is destroyed so the build makes a new one.
    RpMeshHeaderDestroy(sector->mesh);
    sector->mesh = nullptr;
    ASSERT_EQ(RpWorldSectorsBuildMeshes(world), world);
    EXPECT_EQ(sector->mesh->flags, static_cast<RwUInt32>(rpMESHHEADERTRISTRIP));
    EXPECT_EQ(RpMeshHeaderGetMeshes(sector->mesh)[0].numIndices, 4u);
    RpWorldDestroy(world);
}

}  // namespace
