// The world fixture with the particle plug-ins attached, a camera whose right axis is (0, 0, -1)
// and up axis (0, 1, 0) for render tests, and readers of a tank's quads.
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"
#include "tests/support/WorldFixture.h"

namespace test {

class ParticleFixture : public WorldFixture {
protected:
    void AttachPlugins() override;
    void TearDown() override;

    // Begins a camera update (the camera is made on first use); EndCamera ends it.
    void BeginCamera();
    void EndCamera();

    RwCamera* m_camera = nullptr;
};

// Corner k of quad i of a tank atomic's geometry, its colour packed as A R G B and its UV.
const RwV3d& Corner(const RpAtomic* tank, RwInt32 quad, RwInt32 k);
RwUInt32 CornerColour(const RpAtomic* tank, RwInt32 quad, RwInt32 k);
const RwTexCoords& CornerUV(const RpAtomic* tank, RwInt32 quad, RwInt32 k);

}  // namespace test
