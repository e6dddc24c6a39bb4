/*
 * Extends the world fixture with the particle-tank and standard-particle plug-ins and a 64 x 64
 * camera that is made on first use and taken apart before the world's own teardown. The corner
 * readers index a tank geometry's vertex, colour and UV arrays by quad and corner.
 */
#include "tests/support/ParticleFixture.h"

#include "engine/core/RwRaster.h"

namespace test {

void ParticleFixture::AttachPlugins() {
    WorldFixture::AttachPlugins();
    // Attached after the world's plug-ins; a failed attach stops the setup.
    ASSERT_TRUE(RpPTankPluginAttach());
    ASSERT_TRUE(RpPrtStdPluginAttach());
}

void ParticleFixture::TearDown() {
    // The raster and frame are read before the camera is destroyed and freed after it, and the
    // frame is detached first.
    if (m_camera != nullptr) {
        RwRaster* raster = RwCameraGetRaster(m_camera);
        RwFrame* frame = RwCameraGetFrame(m_camera);
        RwCameraSetFrame(m_camera, nullptr);
        RwCameraDestroy(m_camera);
        if (raster != nullptr) RwRasterDestroy(raster);
        if (frame != nullptr) RwFrameDestroy(frame);
        m_camera = nullptr;
    }
    WorldFixture::TearDown();
}

void ParticleFixture::BeginCamera() {
    if (m_camera == nullptr) {
        m_camera = RwCameraCreate();
        ASSERT_NE(m_camera, nullptr);
        RwFrame* frame = RwFrameCreate();
        RwMatrix* m = RwFrameGetMatrix(frame);
        m->right = {0.0f, 0.0f, -1.0f};
        m->up = {0.0f, 1.0f, 0.0f};
        m->at = {1.0f, 0.0f, 0.0f};
        // The axes are written straight into the matrix, so the frame is updated for the camera to
        // see them.
        RwFrameUpdateObjects(frame);
        RwCameraSetFrame(m_camera, frame);
        RwCameraSetRaster(m_camera, RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA));
    }
    // The camera stays between calls until TearDown, and each call begins a new update.
    ASSERT_NE(RwCameraBeginUpdate(m_camera), nullptr);
}

void ParticleFixture::EndCamera() { RwCameraEndUpdate(m_camera); }

const RwV3d& Corner(const RpAtomic* tank, RwInt32 quad, RwInt32 k) {
    // Each quad has four consecutive vertices in morph target 0: quad 2, corner 3 is vertex 11.
    return tank->geometry->morphTarget[0].verts[4 * quad + k];
}

RwUInt32 CornerColour(const RpAtomic* tank, RwInt32 quad, RwInt32 k) {
    const RwRGBA& c = tank->geometry->preLitLum[4 * quad + k];
    // Alpha 255, red 1, green 2 and blue 3 pack to 0xFF010203.
    return static_cast<RwUInt32>(c.alpha) << 24 | static_cast<RwUInt32>(c.red) << 16 |
           static_cast<RwUInt32>(c.green) << 8 | c.blue;
}

const RwTexCoords& CornerUV(const RpAtomic* tank, RwInt32 quad, RwInt32 k) {
    return tank->geometry->texCoords[0][4 * quad + k];
}

}  // namespace test
