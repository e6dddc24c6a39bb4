// The caches' bypass for benchmarks: while on, a set that the caches would keep from the device
// reaches it, and a camera begin drops the instanced resource entries; off again, the caches
// keep repeats back as before.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "tests/support/EngineFixture.h"

namespace {

// SetUp resets the test controls before the engine starts, then clears the recorded calls, so
// counts cover only the test's own sets. TearDown, which runs even after a failed test, turns the
// bypass off first.
class CacheBypass : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
        ASSERT_TRUE(StartEngine());
        plat::D3d9ClearCalls();
    }
    void TearDown() override {
        RwD3D9SetCacheBypass(FALSE);
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
};

// Each set made twice: once with the caches, once without.
TEST_F(CacheBypass, RepeatedSetsReachTheDeviceOnlyWhileBypassed) {
    // Each row pairs the recorded device call's name with a function that makes that set once.
    struct Row {
        const char* call;
        void (*set)();
    };
    const Row rows[] = {
        {"SetRenderState", [] {
             RwD3D9SetRenderState(D3DRS_ZENABLE, 0);
             // The flush sends any queued state, so the set reaches the device inside the counted
             // window.
             RwD3D9RenderStateFlush();
         }},
        {"SetTextureStageState", [] {
             RwD3D9SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
             RwD3D9RenderStateFlush();
         }},
        {"SetSamplerState", [] { RwD3D9SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); }},
        {"SetVertexShader", [] { RwD3D9SetVertexShader(nullptr); }},
        {"SetIndices", [] { RwD3D9SetIndices(nullptr); }},
        {"SetStreamSource", [] { RwD3D9SetStreamSource(0, nullptr, 0, 0); }},
        {"SetFVF", [] { RwD3D9SetFVF(D3DFVF_XYZ); }},
        {"SetTransform", [] { RwD3D9SetTransformWorld(nullptr); }},
    };
    // The cached pass runs first; the loop ends with the bypass still on, which is checked below.
    for (bool bypass : {false, true}) {
        RwD3D9SetCacheBypass(bypass);
        for (const Row& row : rows) {
            // The first set primes the caches with this value. After the calls are cleared, the
            // identical second set is counted: 0 when cached, 1 when bypassed.
            row.set();  // now known to the caches
            plat::D3d9ClearCalls();
            row.set();
            EXPECT_EQ(plat::D3d9CallCount(row.call), bypass ? 1u : 0u) << row.call << (bypass ? " bypassed" : "");
        }
    }
    EXPECT_TRUE(RwD3D9GetCacheBypass());
    RwD3D9SetCacheBypass(FALSE);
    EXPECT_FALSE(RwD3D9GetCacheBypass());
}

TEST_F(CacheBypass, ACameraBeginDropsTheResourceEntriesWhileBypassed) {
    RwCamera* camera = RwCameraCreate();
    RwFrame* frame = RwFrameCreate();
    RwRaster* raster = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA);
    RwCameraSetFrame(camera, frame);
    RwCameraSetRaster(camera, raster);
    for (bool bypass : {false, true}) {
        RwD3D9SetCacheBypass(bypass);
        RwResEntry* entry = nullptr;
        // The entry's own address is passed, so the test sees entry become null when a camera
        // begin drops it.
        ASSERT_NE(RwResourcesAllocateEntry(&entry, &entry, 16, nullptr), nullptr);
        ASSERT_NE(RwCameraBeginUpdate(camera), nullptr);
        RwCameraEndUpdate(camera);
        EXPECT_EQ(entry == nullptr, bypass) << (bypass ? "bypassed" : "cached");
        // Only the cached pass still holds the entry, and it must be freed here.
        if (entry != nullptr) RwResourcesFreeEntry(entry);
    }
    // Raster and frame are detached from the camera before any of the three is destroyed.
    RwCameraSetRaster(camera, nullptr);
    RwCameraSetFrame(camera, nullptr);
    RwCameraDestroy(camera);
    RwFrameDestroy(frame);
    RwRasterDestroy(raster);
}

}  // namespace
