/*
 * Tests the explosion effect on its own. Start places the cel-shaded model and the particle
 * emitter at a point and begins at scale 0.01. Each Update moves the scale linearly toward 4.0
 * over one second, and the first update past one second removes the model and stops the emitter. A
 * second test shows that Initialise fails when the cloud model file is missing.
 */
#include "game/abilities/CTNTExplosion.h"

#include "present/CModelReference.h"
#include "present/CParticleReference.h"
#include "tests/support/ModelTree.h"
#include "tests/game/tiles/TileTestSupport.h"

#include <gtest/gtest.h>

namespace {

class Explosion : public TileObjects {};

TEST_F(Explosion, GrowsForASecondThenVanishes) {
    CTNTExplosion explosion;
    ASSERT_TRUE(explosion.Initialise());
    EXPECT_TRUE(explosion.GetModelReference()->IsCelShaded());
    const RwV3d position = {40.0f, 80.0f, -30.0f};
    explosion.Start(&position);
    EXPECT_TRUE(explosion.IsActive());
    EXPECT_EQ(explosion.GetScale(), 0.01f);
    EXPECT_TRUE(explosion.GetModelReference()->IsInWorld());
    EXPECT_TRUE(explosion.GetParticleReference()->IsEmitting());
    EXPECT_EQ(explosion.GetParticleReference()->GetPosition()->z, -30.0f);
    explosion.Update(0.5f);
    // At 0.5 s the scale is halfway between the start and full size: 0.005 + 2.0 = 2.005.
    EXPECT_FLOAT_EQ(explosion.GetScale(), 0.5f * 0.01f + 0.5f * 4.0f);
    explosion.Update(0.5f);  // time 1.0: full size, still there
    EXPECT_FLOAT_EQ(explosion.GetScale(), 4.0f);
    EXPECT_TRUE(explosion.IsActive());
    // At exactly 1.0 s the explosion is still active; any step past that ends it.
    explosion.Update(0.01f);
    EXPECT_FALSE(explosion.IsActive());
    EXPECT_FALSE(explosion.GetModelReference()->IsInWorld());
    EXPECT_FALSE(explosion.GetParticleReference()->IsEmitting());
}

// Its cloud model missing from the data; the other parts are made whatever the data holds.
TEST_F(Explosion, AMissingModelFailsInitialise) {
    testsupport::RemoveModelTreeFile(m_directory / "data", "models/characters/fightcloud/001.rws");
    CTNTExplosion explosion;
    EXPECT_FALSE(explosion.Initialise());
}

}  // namespace
