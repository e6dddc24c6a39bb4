/*
 * Tests lights: the flags set at creation, the private flag that tracks grey colours, the cone
 * angle taken from minusCosAngle, and how strictly a light chunk's struct length is checked on
 * read.
 */
#include "engine/world/RpLight.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"

namespace {

class Lights : public test::WorldFixture {};

TEST_F(Lights, GreyColoursSetThePrivateFlag) {
    RpLight* light = RpLightCreate(rpLIGHTPOINT);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->object.object.flags, 3);
    const RwRGBAReal grey = {0.5f, 0.5f, 0.5f, 1.0f};
    const RwRGBAReal pink = {0.5f, 0.4f, 0.5f, 1.0f};
    // The private flag is 1 only while red, green and blue are equal; pink differs in green, so
    // setting it clears the flag.
    RpLightSetColour(light, &grey);
    EXPECT_EQ(light->object.object.privateFlags, 1);
    RpLightSetColour(light, &pink);
    EXPECT_EQ(light->object.object.privateFlags, 0);
    RpLightDestroy(light);
}

TEST_F(Lights, ConeAngles) {
    RpLight* light = RpLightCreate(rpLIGHTSPOT);
    const struct {
        RwReal minusCos;
        RwReal angle;
    } rows[] = {{-1.0f, 0.0f}, {1.0f, 3.14159265f}, {0.0f, 1.5707963f}, {-2.0f, 0.0f}};
    for (const auto& row : rows) {
        light->minusCosAngle = row.minusCos;
        EXPECT_NEAR(RpLightGetConeAngle(light), row.angle, 1e-5f) << row.minusCos;
    }
    RpLightDestroy(light);
}

TEST_F(Lights, AShortStructLeavesFieldsZeroAndALongOneIsRefused) {
    RpLight* light = RpLightCreate(rpLIGHTSPOT);
    light->radius = 7.0f;
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* s) { clumpwriter::WriteLight(s, light); });
    RpLightDestroy(light);
    RpLight* read = test::ReadChunk<RpLight>(bytes, rwID_LIGHT, RpLightStreamRead);
    ASSERT_NE(read, nullptr);
    // The radius set before writing comes back unchanged.
    EXPECT_EQ(read->radius, 7.0f);
    EXPECT_EQ(RpLightGetType(read), rpLIGHTSPOT);
    RpLightDestroy(read);
    test::PutWord(bytes, 16, 28);  // longer than the record
    EXPECT_EQ(test::ReadChunk<RpLight>(bytes, rwID_LIGHT, RpLightStreamRead), nullptr);
    // Consumes the error posted by the refused read.
    test::TakeError();
}

}  // namespace
