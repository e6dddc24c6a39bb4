/*
 * Loads the five seed clumps made by ModelExtraClumps through the world fixture's reader. Each one
 * must come back carrying what it was built with: user-data arrays, a collision tree with or
 * without an entry map, or a triangle-strip mesh. The fixture attaches the collision and user-data
 * plug-ins so that those extensions are read.
 */
#include "tools/clumpwriter/ModelExtras.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/world/RpAtomic.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpMesh.h"
#include "engine/world/RpUserData.h"
#include "tests/support/WorldFixture.h"
#include "tools/clumpwriter/ClumpWriter.h"

namespace {

class ModelExtras : public test::WorldFixture {
protected:
    void AttachPlugins() override {
        WorldFixture::AttachPlugins();
        ASSERT_TRUE(RpCollisionPluginAttach());
        ASSERT_TRUE(RpUserDataPluginAttach());
    }
};

// Each call overwrites the result, so the geometry returned is that of the last atomic the
// iteration visits.
RpGeometry* FirstGeometry(RpClump* clump) {
    RpGeometry* geometry = nullptr;
    RpClumpForAllAtomics(clump, [](RpAtomic* atomic, void* data) {
        *static_cast<RpGeometry**>(data) = atomic->geometry;
        return atomic;
    }, &geometry);
    return geometry;
}

// Each seed reads back with what it was made to carry.
TEST_F(ModelExtras, EverySeedReadsBackWithItsExtras) {
    std::vector<std::vector<RwUInt8>> seeds = clumpwriter::ModelExtraClumps(m_parts);
    ASSERT_EQ(seeds.size(), 5u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(seeds[i].empty());
        RpClump* clump = ReadClump(seeds[i]);
        ASSERT_NE(clump, nullptr);
        RpGeometry* geometry = FirstGeometry(clump);
        ASSERT_NE(geometry, nullptr);
        const RpCollisionData* tree = RpCollisionGeometryGetData(geometry);
        // Seed 0 holds user data; seeds 1 to 3 hold collision trees, and only seed 3's tree has no
        // map; seed 4 holds a triangle-strip mesh.
        switch (i) {
            case 0:
                EXPECT_EQ(RpUserDataGetList(rpUSERDATAFRAME, RpClumpGetFrame(clump))->numArrays, 2);
                EXPECT_EQ(RpUserDataGetList(rpUSERDATAGEOMETRY, geometry)->numArrays, 1);
                break;
            case 1:
            case 2:
            case 3:
                ASSERT_NE(tree, nullptr);
                EXPECT_GT(tree->numNodes, 0);
                EXPECT_EQ(tree->map != nullptr, i != 3);
                break;
            default:
                EXPECT_EQ(geometry->mesh->flags, static_cast<RwUInt32>(rpMESHHEADERTRISTRIP));
                break;
        }
        RpClumpDestroy(clump);
    }
}

}  // namespace
