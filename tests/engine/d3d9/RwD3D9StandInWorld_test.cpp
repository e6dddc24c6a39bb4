#include <gtest/gtest.h>

#include <vector>

#include "engine/d3d9/RwD3D9StandIn.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpWorld.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"

namespace {

using test::CountingMemory;

class StandInWorld : public test::WorldFixture {};

TEST_F(StandInWorld, AttachRegistersTheDriversBlocksAndPipelines) {
    EXPECT_GE(RpLightGetPluginOffset(rwID_D3D9LIGHTEXTENSION), 0);
    EXPECT_GE(RpGeometryGetPluginOffset(rwID_D3D9EXTRAFLAGS), 0);
    EXPECT_GE(RwEngineGetPluginOffset(rwID_D3D9WORLDMODULE), 0);
    EXPECT_NE(RwD3D9GetDefaultAtomicPipeline(), nullptr);
    EXPECT_NE(RwD3D9GetDefaultWorldSectorPipeline(), nullptr);
    EXPECT_NE(RwD3D9GetDefaultAtomicPipeline(), RwD3D9GetDefaultWorldSectorPipeline());
}

TEST_F(StandInWorld, NativeDataIsNeverWrittenAndFailsToRead) {
    RpGeometry* geometry = clumpwriter::MakeGridGeometry(2);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(RwD3D9NativeGeometryGetSize(geometry), 0);
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* s) { clumpwriter::WriteGeometry(s, geometry); });
    RpGeometryDestroy(geometry);
    // An offset at or past the end of the bytes would mean the geometry chunk holds no binary mesh
    // chunk to relabel.
    const size_t mesh = test::ChunkOffset(bytes, rwID_BINMESHPLUGIN);
    ASSERT_LT(mesh, bytes.size());
    test::PutWord(bytes, mesh, rwID_NATIVEDATAPLUGIN);  // the same bytes, now claimed as native data
    const long before = CountingMemory::Live();
    EXPECT_EQ(test::ReadChunk<RpGeometry>(bytes, rwID_GEOMETRY, RpGeometryStreamRead), nullptr);
    // The live allocation count is back where it was, so the failed read freed everything it
    // allocated.
    EXPECT_EQ(CountingMemory::Live(), before);
    // Takes the error that the failed read left behind.
    test::TakeError();
}

}  // namespace
