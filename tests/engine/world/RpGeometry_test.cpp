/*
 * Tests how geometries are created, locked, meshed and streamed, with every case run against the
 * world fixture. Creation is driven by a table: each row gives a vertex count and a format word,
 * and the loop checks whether a geometry was made, how many texture coordinate sets it got and
 * which set flags it kept. The mesh tests lock the triangles and unlock to rebuild the mesh
 * header, then check that a failed build leaves geometry->mesh null. The strip test uses
 * CountingMemory to fail each allocation of the build in turn and checks that the live count goes
 * back to its value before the unlock. The chunk test writes a grid geometry, reads it back and
 * writes it again, and expects the same bytes.
 */
#include "engine/world/RpGeometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"

namespace {

using test::CountingMemory;
using test::TakeError;

// Adds nothing to WorldFixture; it only groups these tests under one name.
class Geometries : public test::WorldFixture {};

TEST_F(Geometries, CreateLimitsAndTextureCoordinateSets) {
    // One expected outcome per row; when made is false the loop continues before sets and setFlags
    // are read.
    struct Row {
        const char* why;
        RwInt32 vertices;
        RwUInt32 format;
        bool made;
        RwInt32 sets;
        RwUInt32 setFlags;  // flags & (0x04 | 0x80)
    };
    // The last four rows read bits 16-23 of the format word as the set count: 0x00030004 asks for
    // three sets even though 0x04 is present, and the result carries the 0x80 flag. Nine sets is
    // more than the eight the record holds, so creation fails.
    const Row rows[] = {
        {"most vertices", 65535, 0, true, 0, 0},
        {"one too many", 65536, 0, false, 0, 0},
        {"negative", -1, 0, false, 0, 0},
        {"0x04: one set", 3, rpGEOMETRYTEXTURED, true, 1, rpGEOMETRYTEXTURED},
        {"0x80 alone: two sets", 3, rpGEOMETRYTEXTURED2, true, 2, rpGEOMETRYTEXTURED2},
        {"count in bits 16-23 wins", 3, 0x00030004, true, 3, rpGEOMETRYTEXTURED2},
        {"eight sets", 3, 0x00080000, true, 8, rpGEOMETRYTEXTURED2},
        {"nine sets: the record has eight", 3, 0x00090000, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Each row asks for one triangle, so triangles[0] exists whenever a geometry is made.
        RpGeometry* geometry = RpGeometryCreate(row.vertices, 1, row.format);
        ASSERT_EQ(geometry != nullptr, row.made);
        if (geometry == nullptr) continue;
        EXPECT_EQ(geometry->numTexCoordSets, row.sets);
        EXPECT_EQ(geometry->flags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2), row.setFlags);
        // Every requested set gets an array of its own, not just the first one.
        for (RwInt32 s = 0; s < row.sets; ++s) EXPECT_NE(geometry->texCoords[s], nullptr);
        // A new triangle starts with material index 0xFFFF; ATriangleNamingNoMaterialFailsTheBuild
        // shows that a mesh build refuses this index until a material is set.
        EXPECT_EQ(geometry->triangles[0].matIndex, 0xFFFF);
        RpGeometryDestroy(geometry);
    }
    // The overflowing create is repeated after the loop because the nine-set row also fails. This
    // call makes the too-many-vertices error the latest one for TakeError to return.
    RpGeometryCreate(65536, 1, 0);
    const RwError error = TakeError();
    EXPECT_EQ(error.pluginID, rwID_WORLDPLUGIN);
    EXPECT_EQ(error.errorCode, E_RP_GEOMETRYTOOMANYVERTICES);
}

TEST_F(Geometries, ANativeGeometryHasNoVertexOrTriangleArrays) {
    // The native flag wins over the requested prelight, normals and the two texture sets
    // (0x00020000 in bits 16-23): none of those arrays is allocated.
    RpGeometry* geometry = RpGeometryCreate(10, 4, rpGEOMETRYNATIVE | rpGEOMETRYPRELIT | rpGEOMETRYNORMALS | 0x00020000);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->triangles, nullptr);
    EXPECT_EQ(geometry->preLitLum, nullptr);
    EXPECT_EQ(geometry->texCoords[0], nullptr);
    EXPECT_EQ(geometry->morphTarget[0].verts, nullptr);
    EXPECT_EQ(geometry->morphTarget[0].normals, nullptr);
    ASSERT_NE(RpGeometryUnlock(geometry), nullptr);  // nothing to build from
    // With no triangles to build from, the unlock installs the shared empty header instead of
    // allocating one.
    EXPECT_EQ(geometry->mesh, RpMeshGetEmptyHeader());
    RpGeometryDestroy(geometry);
}

TEST_F(Geometries, NewMorphTargetsKeepTheFirstTargetsData) {
    RpGeometry* geometry = RpGeometryCreate(3, 1, rpGEOMETRYNORMALS);
    ASSERT_NE(geometry, nullptr);
    for (RwInt32 v = 0; v < 3; ++v) {
        geometry->morphTarget[0].verts[v] = {static_cast<RwReal>(v), 1.0f, 2.0f};
        geometry->morphTarget[0].normals[v] = {0.0f, static_cast<RwReal>(v), 1.0f};
    }
    // With one target present, adding two returns 1 and leaves three targets.
    EXPECT_EQ(RpGeometryAddMorphTargets(geometry, 2), 1);
    EXPECT_EQ(geometry->numMorphTargets, 3);
    for (RwInt32 v = 0; v < 3; ++v) {
        EXPECT_EQ(geometry->morphTarget[0].verts[v].x, static_cast<RwReal>(v));
        EXPECT_EQ(geometry->morphTarget[0].normals[v].y, static_cast<RwReal>(v));
        // The new targets start zeroed; target 0 is not copied into them.
        EXPECT_EQ(geometry->morphTarget[2].verts[v].x, 0.0f);
    }
    EXPECT_EQ(geometry->morphTarget[2].parentGeom, geometry);
    RpGeometryDestroy(geometry);
}

// Points at x = 0 and x = 2 give centre 1 and half-distance 1; the expected radius 1.001 is that
// distance made 0.1% larger.
TEST_F(Geometries, BoundingSphereOfTwoPoints) {
    // Zero triangles is accepted; only vertices are needed for a bounding sphere.
    RpGeometry* geometry = RpGeometryCreate(2, 0, 0);
    ASSERT_NE(geometry, nullptr);
    geometry->morphTarget[0].verts[0] = {0.0f, 0.0f, 0.0f};
    geometry->morphTarget[0].verts[1] = {2.0f, 0.0f, 0.0f};
    RwSphere sphere;
    RpMorphTargetCalcBoundingSphere(&geometry->morphTarget[0], &sphere);
    EXPECT_FLOAT_EQ(sphere.center.x, 1.0f);
    EXPECT_FLOAT_EQ(sphere.radius, 1.001f);
    RpGeometryDestroy(geometry);
}

TEST_F(Geometries, MeshesAreBuiltOnceAndRebuiltAfterATriangleLock) {
    RpGeometry* geometry = clumpwriter::MakeGridGeometry(3);
    ASSERT_NE(geometry, nullptr);
    RpMeshHeader* mesh = geometry->mesh;
    ASSERT_NE(mesh, nullptr);
    // 24 indices are eight triangles, all in one material, so one mesh holds them.
    EXPECT_EQ(mesh->numMeshes, 1);
    EXPECT_EQ(mesh->totalIndicesInMesh, 24u);
    RpGeometryUnlock(geometry);
    // An unlock with no polygon lock keeps the header pointer it already has.
    EXPECT_EQ(geometry->mesh, mesh);  // already there: not built again
    // A polygon lock throws the mesh away, so the next unlock has to build it again.
    RpGeometryLock(geometry, rpGEOMETRYLOCKPOLYGONS);
    EXPECT_EQ(geometry->mesh, nullptr);
    ASSERT_NE(RpGeometryUnlock(geometry), nullptr);
    EXPECT_NE(geometry->mesh, nullptr);
    RpGeometryDestroy(geometry);
}

TEST_F(Geometries, ATriangleNamingNoMaterialFailsTheBuild) {
    RpGeometry* geometry = clumpwriter::MakeGridGeometry(2);
    ASSERT_NE(geometry, nullptr);
    RpGeometryLock(geometry, rpGEOMETRYLOCKPOLYGONS);
    // No new lock is needed for the second index: a failed unlock leaves the mesh null, so the
    // next unlock tries the build again.
    for (RwUInt16 index : {RwUInt16{1}, RwUInt16{0xFFFF}}) {
        SCOPED_TRACE(index);
        geometry->triangles[1].matIndex = index;  // the list has one entry
        EXPECT_EQ(RpGeometryUnlock(geometry), nullptr);
        EXPECT_EQ(geometry->mesh, nullptr);
    }
    // Consumes the error the failed builds posted.
    TakeError();
    RpGeometryDestroy(geometry);
}

TEST_F(Geometries, AStripBuildFailsCleanly) {
    RpGeometry* geometry = RpGeometryCreate(3, 1, rpGEOMETRYTRISTRIP);
    RpMaterial* material = RpMaterialCreate();
    ASSERT_NE(geometry, nullptr);
    // Setting the material gives the geometry a reference of its own, so the test's reference can
    // be dropped at once.
    RpGeometryTriangleSetMaterial(geometry, &geometry->triangles[0], material);
    RpMaterialDestroy(material);
    RpGeometryTriangleSetVertexIndices(geometry, &geometry->triangles[0], 0, 1, 2);
    ASSERT_EQ(RpGeometryUnlock(geometry), geometry);  // free-list blocks settled by the first build
    EXPECT_EQ(geometry->mesh->flags, static_cast<RwUInt32>(rpMESHHEADERTRISTRIP));
    // Each allocation of the build fails in turn: the unlock fails and leaves nothing behind.
    for (long nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        // Caps the search, so a build that never succeeds fails the test instead of looping
        // forever.
        ASSERT_LT(nth, 40);
        RpGeometryLock(geometry, rpGEOMETRYLOCKPOLYGONS);
        // The count is taken after the lock, because the lock frees the old mesh and that must not
        // count as a leak.
        const long before = CountingMemory::Live();
        CountingMemory::FailAllocation(nth);
        RpGeometry* unlocked = RpGeometryUnlock(geometry);
        // The failure injection is switched off before anything else can allocate, including the
        // test's own checks.
        CountingMemory::FailAllocation(0);
        // Once nth is past the last allocation the build makes, the unlock succeeds and the search
        // ends.
        if (unlocked != nullptr) break;
        EXPECT_EQ(CountingMemory::Live(), before);
        EXPECT_EQ(geometry->mesh, nullptr);
        TakeError();
    }
    RpGeometryDestroy(geometry);
}

TEST_F(Geometries, AGeometryRoundTripsThroughItsChunk) {
    RpGeometry* geometry = clumpwriter::MakeGridGeometry(4);
    ASSERT_NE(geometry, nullptr);
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* s) { clumpwriter::WriteGeometry(s, geometry); });
    // The writer's size prediction must match the bytes it actually wrote.
    ASSERT_EQ(bytes.size(), clumpwriter::GeometrySize(geometry));
    RpGeometry* read = test::ReadChunk<RpGeometry>(bytes, rwID_GEOMETRY, RpGeometryStreamRead);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->numTriangles, geometry->numTriangles);
    for (RwInt32 t = 0; t < read->numTriangles; ++t) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(read->triangles[t].vertIndex[k], geometry->triangles[t].vertIndex[k]);
    }
    // Writing the read copy must give the same bytes, so the read keeps every field the writer
    // stores.
    EXPECT_EQ(test::WrittenBytes([&](RwStream* s) { clumpwriter::WriteGeometry(s, read); }), bytes);
    RpGeometryDestroy(read);
    RpGeometryDestroy(geometry);
}

}  // namespace
