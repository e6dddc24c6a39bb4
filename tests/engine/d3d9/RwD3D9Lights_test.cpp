// Hardware lights on the recording device: indices, the device limit, the templates, ambient
// sums and what a failed allocation leaves.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <vector>

#include "engine/core/RwFrame.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9Lights.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "tests/support/WorldFixture.h"

namespace {

using test::CountingMemory;

// Each test starts from reset device test controls and an opened light list. Every light made
// through Make stays in m_lights until Forget or TearDown destroys it. TearDown clears the current
// world, takes each light out of m_world before destroying the world, and then destroys the lights
// themselves.
class HardwareLights : public test::WorldFixture {
protected:
    void SetUp() override {
        plat::D3d9ResetTestControls();
        WorldFixture::SetUp();
        RwD3D9LightsOpen();
    }
    void TearDown() override {
        RwEngineInstance->curWorld = nullptr;
        if (m_world != nullptr) {
            for (RpLight* light : m_lights) RpWorldRemoveLight(m_world, light);
            RpWorldDestroy(m_world);
        }
        for (RpLight* light : m_lights) Destroy(light);
        WorldFixture::TearDown();
        plat::D3d9ResetTestControls();
    }

    // The colour (0.5, 0.25, 1.0) set here is what the ambient test expects back as the ambient
    // sum of a single light. The light's frame belongs to the light and is freed by Destroy.
    RpLight* Make(RwInt32 type, RwReal radius = 10.0f) {
        RpLight* light = RpLightCreate(type);
        RwFrame* frame = RwFrameCreate();
        RpLightSetFrame(light, frame);
        RpLightSetRadius(light, radius);
        const RwRGBAReal colour = {0.5f, 0.25f, 1.0f, 1.0f};
        RpLightSetColour(light, &colour);
        m_lights.push_back(light);
        return light;
    }
    // The frame is detached from the light before the frame is destroyed, and the light is
    // destroyed last.
    static void Destroy(RpLight* light) {
        RwFrame* frame = RpLightGetFrame(light);
        RpLightSetFrame(light, nullptr);
        RwFrameDestroy(frame);
        RpLightDestroy(light);
    }
    // The light is dropped from m_lights first, so TearDown does not destroy it a second time.
    void Forget(RpLight* light) {
        for (size_t i = 0; i < m_lights.size(); ++i) {
            if (m_lights[i] == light) m_lights.erase(m_lights.begin() + static_cast<long>(i));
        }
        Destroy(light);
    }
    // A world set as the engine's current world is cleared and destroyed by TearDown.
    RpWorld* World() {
        RwBBox box = {{100.0f, 100.0f, 100.0f}, {-100.0f, -100.0f, -100.0f}};
        m_world = RpWorldCreate(&box);
        RwEngineInstance->curWorld = m_world;
        return m_world;
    }
    // Reads the cached D3DRS_LIGHTING state; it starts at 0, so a get that writes nothing reads as
    // off.
    static RwUInt32 Lighting() {
        RwUInt32 on = 0;
        RwD3D9GetRenderState(D3DRS_LIGHTING, &on);
        return on;
    }

    std::vector<RpLight*> m_lights;
    RpWorld* m_world = nullptr;
};

// The device allows 8 active lights, so the ten lights listed take indices 0 to 9 and only 0 to 7
// are enabled. Listing just 8 and 9 for the next apply disables the first eight and enables those
// two. An identical apply after that sends no calls at all.
TEST_F(HardwareLights, OnlyTheFirstLightsUpToTheDeviceLimitAreEnabled) {
    ASSERT_EQ(RwD3D9GetCaps()->MaxActiveLights, 8u);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(RwD3D9LightSetDirectional(Make(rpLIGHTDIRECTIONAL)));
    RwD3D9LightsApply(TRUE);
    for (RwUInt32 i = 0; i < 10; ++i) EXPECT_EQ(RwD3D9GetLightEnable(i), i < 8 ? TRUE : FALSE) << i;
    EXPECT_EQ(Lighting(), 1u);
    // The next object lit by the last two only: the first eight go off, the two come on.
    RwD3D9LightSetDirectional(m_lights[8]);
    RwD3D9LightSetDirectional(m_lights[9]);
    // Clearing the call record here makes the counts below cover only this apply.
    plat::D3d9ClearCalls();
    RwD3D9LightsApply(TRUE);
    for (RwUInt32 i = 0; i < 10; ++i) EXPECT_EQ(RwD3D9GetLightEnable(i), i >= 8 ? TRUE : FALSE) << i;
    // 10 = eight LightEnable calls to turn lights off plus two to turn lights on.
    EXPECT_EQ(plat::D3d9CallCount("LightEnable"), 10u);
    // The same again: nothing reaches the device.
    RwD3D9LightSetDirectional(m_lights[8]);
    RwD3D9LightSetDirectional(m_lights[9]);
    plat::D3d9ClearCalls();
    RwD3D9LightsApply(TRUE);
    EXPECT_EQ(plat::D3d9CallCount("LightEnable") + plat::D3d9CallCount("SetLight"), 0u);
}

// A world whose only light is ambient turns lighting on without enabling any device light. The
// ambient sum equals that single light's colour.
TEST_F(HardwareLights, AmbientAloneLightsWithNoDeviceLight) {
    RpWorld* world = World();
    RpLight* ambient = Make(rpLIGHTAMBIENT);
    RpLightSetFlags(ambient, rpLIGHTLIGHTWORLD);
    RpWorldAddLight(world, ambient);
    EXPECT_TRUE(RwD3D9LightsEnableForSector(rpLIGHTLIGHTWORLD));
    plat::D3d9ClearCalls();
    RwD3D9LightsApply(TRUE);
    EXPECT_EQ(Lighting(), 1u);
    EXPECT_EQ(plat::D3d9CallCount("LightEnable"), 0u);
    const RwRGBAReal sum = *RwD3D9LightsGetAmbient();
    EXPECT_EQ(sum.red, 0.5f);
    EXPECT_EQ(sum.green, 0.25f);
    EXPECT_EQ(sum.blue, 1.0f);
    // Lights for atomics only do not count for a sector.
    EXPECT_FALSE(RwD3D9LightsEnableForSector(rpLIGHTLIGHTATOMICS));
    // With lighting off, the cached D3DRS_LIGHTING state reads 0.
    RwD3D9LightsApply(FALSE);
    EXPECT_EQ(Lighting(), 0u);
}

// The expected cone angles equal 2 * acos(-minusCosAngle): 2 * acos(0) = pi for the hard spot and
// 2 * acos(0.5) = 2.0944 for the soft one. The hard spot's Theta sits 0.001 below Phi, while the
// soft spot's Theta is 0. The point light's Range is its radius of 10, and its position is the
// frame's translation.
TEST_F(HardwareLights, LocalLightsFillTheTemplate) {
    RpLight* spot = Make(rpLIGHTSPOT, 20.0f);
    spot->minusCosAngle = 0.0f;  // a cone of 90 degrees
    RpLight* soft = Make(rpLIGHTSPOTSOFT, 20.0f);
    soft->minusCosAngle = -0.5f;  // 60 degrees
    RpLight* point = Make(rpLIGHTPOINT, 10.0f);
    const RwV3d place = {0.0f, 2.0f, 0.0f};
    RwFrameTranslate(RpLightGetFrame(point), &place, rwCOMBINEREPLACE);
    ASSERT_TRUE(RwD3D9LightSetLocal(spot));
    ASSERT_TRUE(RwD3D9LightSetLocal(soft));
    ASSERT_TRUE(RwD3D9LightSetLocal(point));
    D3DLIGHT9 light;
    ASSERT_TRUE(RwD3D9GetLight(static_cast<RwUInt32>(RwD3D9LightGetExtension(spot)->index), &light));
    EXPECT_EQ(light.Type, D3DLIGHT_SPOT);
    EXPECT_FLOAT_EQ(light.Phi, 3.1415927f);
    EXPECT_FLOAT_EQ(light.Theta, 3.1405928f);
    EXPECT_EQ(light.Falloff, 1.0f);
    ASSERT_TRUE(RwD3D9GetLight(static_cast<RwUInt32>(RwD3D9LightGetExtension(soft)->index), &light));
    EXPECT_FLOAT_EQ(light.Phi, 2.0943952f);
    EXPECT_EQ(light.Theta, 0.0f);
    ASSERT_TRUE(RwD3D9GetLight(static_cast<RwUInt32>(RwD3D9LightGetExtension(point)->index), &light));
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(light.Position.y, 2.0f);
    EXPECT_EQ(light.Range, 10.0f);
    EXPECT_EQ(light.Attenuation0, 1.0f);
    EXPECT_EQ(light.Attenuation1, 0.0f);
    EXPECT_FLOAT_EQ(light.Attenuation2, 0.05f);
    // A zero radius or a non-local light type is refused by RwD3D9LightSetLocal.
    EXPECT_FALSE(RwD3D9LightSetLocal(Make(rpLIGHTPOINT, 0.0f))) << "no radius, no light";
    EXPECT_FALSE(RwD3D9LightSetLocal(Make(rpLIGHTAMBIENT))) << "not a local kind";
}

// First and second get indices 0 and 1. Freeing index 0 lets the next light take 0 again. Once
// every indexed light is gone, numbering starts again from 0.
TEST_F(HardwareLights, IndicesAreReusedAndStartOverWhenAllAreFree) {
    RpLight* first = Make(rpLIGHTDIRECTIONAL);
    RpLight* second = Make(rpLIGHTDIRECTIONAL);
    RwD3D9LightSetDirectional(first);
    RwD3D9LightSetDirectional(second);
    EXPECT_EQ(RwD3D9LightGetExtension(second)->index, 1);
    Forget(first);
    RpLight* third = Make(rpLIGHTDIRECTIONAL);
    RwD3D9LightSetDirectional(third);
    EXPECT_EQ(RwD3D9LightGetExtension(third)->index, 0) << "the freed index";
    Forget(second);
    Forget(third);
    RpLight* fresh = Make(rpLIGHTDIRECTIONAL);
    RwD3D9LightSetDirectional(fresh);
    EXPECT_EQ(RwD3D9LightGetExtension(fresh)->index, 0) << "the last indexed light gone: from 0 again";
    // A copy never shares its source's index.
    RpLight* copy = Make(rpLIGHTDIRECTIONAL);
    // The plugin offset of the D3D9 light extension is what the copy callback is given to find the
    // extension inside each light.
    const RwInt32 offset = RpLightGetPluginOffset(rwID_D3D9LIGHTEXTENSION);
    RwD3D9LightGetExtension(fresh)->quadratic = 2.0f;
    RwD3D9LightExtensionCopy(copy, fresh, offset, static_cast<RwInt32>(sizeof(RwD3D9LightExtension)));
    // The copy takes the source's other extension fields, such as quadratic, but its own index is
    // -1.
    EXPECT_EQ(RwD3D9LightGetExtension(copy)->index, -1);
    EXPECT_EQ(RwD3D9LightGetExtension(copy)->quadratic, 2.0f);
}

// With allocation made to fail, the set call returns false and no SetLight reaches the device.
// After failure is switched off, the same light can be set.
TEST_F(HardwareLights, NoRoomToListALightLeavesItUnset) {
    RpLight* light = Make(rpLIGHTDIRECTIONAL);
    plat::D3d9ClearCalls();
    CountingMemory::FailAllocation(1);
    EXPECT_FALSE(RwD3D9LightSetDirectional(light));
    CountingMemory::FailAllocation(0);
    EXPECT_EQ(plat::D3d9CallCount("SetLight"), 0u);
    EXPECT_TRUE(RwD3D9LightSetDirectional(light)) << "the next try";
}

}  // namespace
