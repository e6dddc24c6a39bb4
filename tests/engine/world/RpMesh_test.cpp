/*
 * Exercises mesh headers: building them from triangles, the shared empty header, grouping by
 * material, ordering opaque before transparent, reordering indices inside each mesh, the stream
 * size of native geometry, and freeing on reads that succeed or fail. Headers come straight from
 * an RpMeshBuilder or from a geometry unlock. Each test checks the result and then destroys what
 * it made. Most tests compare CountingMemory::Live before and after, so any block left behind
 * shows up as a changed count.
 */
#include "engine/world/RpMesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"

namespace {

using test::CountingMemory;

// An empty subclass, so each test below runs inside the WorldFixture environment.
class Meshes : public test::WorldFixture {};

// Copies numIndices entries starting at mesh.indices into a vector, so a whole index sequence can
// be compared with a single EXPECT_EQ.
std::vector<RwUInt16> Indices(const RpMesh& mesh) { return {mesh.indices, mesh.indices + mesh.numIndices}; }

TEST_F(Meshes, NoTrianglesGiveTheSharedEmptyHeader) {
    RpMeshBuilder* builder = RpMeshBuilderCreate(0);
    ASSERT_NE(builder, nullptr);
    // With zero triangles added, the build returns the single shared empty header rather than a
    // newly allocated one.
    RpMeshHeader* header = RpMeshHeaderBuild(builder, FALSE);
    EXPECT_EQ(header, RpMeshGetEmptyHeader());
    const long before = CountingMemory::Live();
    // Destroying the shared empty header must free nothing, so the live count stays at its earlier
    // value.
    RpMeshHeaderDestroy(header);
    EXPECT_EQ(CountingMemory::Live(), before);
}

// Serial numbers are 16 bits: one read header in 65536 has serial 0 and, with no meshes, all its
// fields zero, yet it is a block of its own that must be freed.
TEST_F(Meshes, EveryReadHeaderWithoutMeshesIsFreed) {
    // Twelve zero bytes, matching the length of 12 passed to the read below. They read as a header
    // with no meshes.
    const RwUInt32 stored[3] = {0, 0, 0};
    std::vector<RwUInt8> bytes(reinterpret_cast<const RwUInt8*>(stored), reinterpret_cast<const RwUInt8*>(stored + 3));
    long before = 0;
    bool sawZero = false;
    // The loop runs 0x10000 + 1 = 65537 reads, one more than the number of 16-bit serials, so the
    // serial wraps and one header is expected to get serial 0.
    for (int i = 0; i <= 0x10000; ++i) {
        if (i == 1) before = CountingMemory::Live();  // after the stream's own first blocks
        RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        RpMeshHeader* header = RpMeshStreamRead(stream, 12, nullptr, nullptr, 0);
        RwStreamClose(stream, nullptr);
        ASSERT_NE(header, nullptr);
        // A read header must be a block of its own and never the shared empty header, because the
        // destroy below has to free it.
        ASSERT_NE(header, RpMeshGetEmptyHeader());
        sawZero = sawZero || header->serialNum == 0;
        RpMeshHeaderDestroy(header);
    }
    EXPECT_TRUE(sawZero);
    // Every header from the second read onward was freed, so the live count is back at the
    // baseline taken at i == 1.
    EXPECT_EQ(CountingMemory::Live(), before);
}

TEST_F(Meshes, OpaqueMeshesComeFirstAndEachMeshIsReordered) {
    RpMaterial* clear = RpMaterialCreate();
    RpMaterial* opaque = RpMaterialCreate();
    // Alpha 128 makes this material transparent. The other material keeps its default colour and
    // is treated as opaque.
    clear->color.alpha = 128;
    RpMeshBuilder* builder = RpMeshBuilderCreate(2);
    // The transparent material has the lower indices, yet its mesh comes last.
    RpMeshBuilderAddTriangle(builder, clear, 8, 9, 10, 0, 0, 0, 0);
    RpMeshBuilderAddTriangle(builder, opaque, 0, 1, 2, 1, 1, 1, 1);
    RpMeshBuilderAddTriangle(builder, opaque, 2, 3, 4, 1, 1, 1, 1);
    RpMeshBuilderAddTriangle(builder, opaque, 5, 6, 7, 1, 1, 1, 1);
    RpMeshHeader* header = RpMeshHeaderBuild(builder, FALSE);
    ASSERT_NE(header, nullptr);
    // Two materials give two meshes. Four triangles of 3 indices each give 12 indices in total.
    ASSERT_EQ(header->numMeshes, 2);
    EXPECT_EQ(header->totalIndicesInMesh, 12u);
    const RpMesh* meshes = RpMeshHeaderGetMeshes(header);
    // The opaque mesh comes first even though the transparent triangle was added before any opaque
    // one.
    EXPECT_EQ(meshes[0].material, opaque);
    EXPECT_EQ(meshes[1].material, clear);
    // Vertex-disjoint passes: (2, 3, 4) shares vertex 2 with (0, 1, 2), so it waits.
    const std::vector<RwUInt16> reordered = {0, 1, 2, 5, 6, 7, 2, 3, 4};
    // Trace of the expected order. Pass one takes (0, 1, 2), skips (2, 3, 4) because it reuses
    // vertex 2, and takes (5, 6, 7). Pass two takes the leftover (2, 3, 4).
    EXPECT_EQ(Indices(meshes[0]), reordered);
    RpMeshHeaderDestroy(header);
    RpMaterialDestroy(clear);
    RpMaterialDestroy(opaque);
}

TEST_F(Meshes, AMaterialAtTwoListIndicesMakesOneMesh) {
    // A geometry with 9 vertices and 3 triangles. The material list gets m at index 0, n at index
    // 1 and m again at index 2.
    RpGeometry* geometry = RpGeometryCreate(9, 3, 0);
    RpMaterial* m = RpMaterialCreate();
    RpMaterial* n = RpMaterialCreate();
    RpMaterialListAppendMaterial(&geometry->matList, m);
    RpMaterialListAppendMaterial(&geometry->matList, n);
    RpMaterialListAppendMaterial(&geometry->matList, m);
    RpMaterialDestroy(m);
    RpMaterialDestroy(n);
    // Triangle t uses vertices 3t to 3t+2 and material list index t, so triangles 0 and 2 both
    // resolve to m.
    for (RwUInt16 t = 0; t < 3; ++t) {
        geometry->triangles[t] = {{static_cast<RwUInt16>(3 * t), static_cast<RwUInt16>(3 * t + 1),
                                   static_cast<RwUInt16>(3 * t + 2)},
                                  t};
    }
    // The unlock builds the mesh header. List indices 0 and 2 name the same material and merge, so
    // the result is 2 meshes rather than 3.
    ASSERT_NE(RpGeometryUnlock(geometry), nullptr);
    ASSERT_EQ(geometry->mesh->numMeshes, 2);
    const RpMesh* meshes = RpMeshHeaderGetMeshes(geometry->mesh);
    EXPECT_EQ(meshes[0].material, m);
    // The merged mesh for m holds triangles 0 and 2, which is 6 indices.
    EXPECT_EQ(meshes[0].numIndices, 6u);
    RpGeometryDestroy(geometry);
}

TEST_F(Meshes, ANativeObjectsMeshChunkCarriesNoIndices) {
    RpGeometry* geometry = RpGeometryCreate(4, 2, rpGEOMETRYNATIVE);
    RpMaterial* material = RpMaterialCreate();
    RpMaterialListAppendMaterial(&geometry->matList, material);
    RpMaterialDestroy(material);
    // The header is built by hand and attached to the geometry, so its meshes come from this
    // builder rather than from an unlock.
    RpMeshBuilder* builder = RpMeshBuilderCreate(2);
    RpMeshBuilderAddTriangle(builder, material, 0, 1, 2, 0, 0, 0, 0);
    RpMeshBuilderAddTriangle(builder, material, 1, 2, 3, 0, 0, 0, 0);
    geometry->mesh = RpMeshHeaderBuild(builder, FALSE);
    ASSERT_NE(geometry->mesh, nullptr);
    // A native geometry's mesh chunk is expected to be the 12-byte header plus 8 bytes for its
    // single mesh, with none of the 6 indices stored.
    EXPECT_EQ(RpMeshStreamGetSize(geometry->mesh, geometry), 12 + 8);
    std::vector<RwUInt8> bytes =
        test::WrittenBytes([&](RwStream* s) { RpMeshStreamWrite(geometry->mesh, geometry, s, &geometry->matList); });
    // The bytes actually written match the reported size of 20.
    EXPECT_EQ(bytes.size(), 20u);
    RpGeometryDestroy(geometry);
}

TEST_F(Meshes, AFailedStreamReadFreesItsHeader) {
    RpGeometry* geometry = clumpwriter::MakeGridGeometry(2);
    ASSERT_NE(geometry, nullptr);
    std::vector<RwUInt8> bytes =
        test::WrittenBytes([&](RwStream* s) { RpMeshStreamWrite(geometry->mesh, geometry, s, &geometry->matList); });
    // The write fills exactly the reported size, which lets the patch below address the stored
    // data from the end of the buffer.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(RpMeshStreamGetSize(geometry->mesh, geometry)));
    test::PutWord(bytes, bytes.size() - 4, 4);  // the last index names no vertex
    RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    // The baseline is taken after the stream is opened, so only blocks that the read itself
    // allocates and keeps could change the count.
    const long before = CountingMemory::Live();
    // The read is expected to reject the out-of-range index and return null after freeing the
    // header it had started to build.
    EXPECT_EQ(RpMeshStreamRead(stream, static_cast<RwInt32>(bytes.size()), geometry, &geometry->matList, 4), nullptr);
    EXPECT_EQ(CountingMemory::Live(), before);
    RwStreamClose(stream, nullptr);
    RpGeometryDestroy(geometry);
    // Consumes the error left behind by the failed read.
    test::TakeError();
}

}  // namespace
