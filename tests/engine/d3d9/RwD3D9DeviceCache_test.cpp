// The driver's caches on the recording device: what reaches the device, what is kept from it,
// and indices past the arrays.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cstring>

#include "engine/core/RwMatrix.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "tests/support/EngineFixture.h"

namespace {

// Each test starts from a started engine with an empty call trace, so every count below covers
// only the test's own calls. Test controls are reset before the start and after the teardown, so
// an injected adapter or failure cannot reach the next test.
class Caches : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
        ASSERT_TRUE(StartEngine());
        plat::D3d9ClearCalls();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
};

// Builds a zeroed directional light whose diffuse red comes from the argument, so lights that
// differ only in red, or only in fields the cache ignores, can be compared.
D3DLIGHT9 Directional(float red) {
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof(light));
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {red, 0.5f, 0.25f, 1.0f};
    light.Direction = {0.0f, -1.0f, 0.0f};
    return light;
}

TEST_F(Caches, TransformsReachTheDeviceOnlyWhenTheyChange) {
    RwMatrix moved;
    RwMatrixSetIdentity(&moved);
    moved.pos = {1.0f, 2.0f, 3.0f};
    moved.flags &= ~0x20000u;  // no longer the identity
    // Each step holds the running SetTransform count expected after it. A repeat of the same world
    // adds nothing. Null is sent once after a moved world and is held back when repeated.
    struct Step {
        const char* why;
        const RwMatrix* world;
        size_t calls;  // SetTransform calls so far
    };
    const Step steps[] = {
        {"a new world", &moved, 1},
        {"the same world again", &moved, 1},
        {"null after a moved world", nullptr, 2},
        {"null again", nullptr, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        EXPECT_TRUE(RwD3D9SetTransformWorld(s.world));
        EXPECT_EQ(plat::D3d9CallCount("SetTransform"), s.calls);
    }
    // rwD3D9TRANSFORMSTATES is one past the last cached state, so the call is refused and the
    // count stays at the 2 left by the steps.
    EXPECT_FALSE(RwD3D9SetTransform(rwD3D9TRANSFORMSTATES, nullptr)) << "past the cache";
    EXPECT_EQ(plat::D3d9CallCount("SetTransform"), 2u);
}

TEST_F(Caches, CachedObjectsAndTheirEdges) {
    // A declaration makes the device forget its FVF: the same FVF must be sent again.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_TRUE(RwD3D9CreateVertexDeclaration(elements, &declaration));
    RwD3D9SetFVF(D3DFVF_XYZ);
    RwD3D9SetFVF(D3DFVF_XYZ);
    RwD3D9SetVertexDeclaration(declaration);
    RwD3D9SetFVF(D3DFVF_XYZ);
    // Two SetFVF calls reach the device: the first XYZ, and XYZ again after the declaration. The
    // repeat before the declaration is answered from the cache.
    EXPECT_EQ(plat::D3d9CallCount("SetFVF"), 2u);
    EXPECT_EQ(plat::D3d9CallCount("SetVertexDeclaration"), 1u);

    // Lights: an index never set enables with no call; specular alone does not count.
    EXPECT_TRUE(RwD3D9EnableLight(3, TRUE));
    EXPECT_EQ(plat::D3d9CallCount("LightEnable"), 0u);
    D3DLIGHT9 light = Directional(1.0f);
    ASSERT_TRUE(RwD3D9SetLight(0, &light));
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(RwD3D9SetLight(0, &light));
    // Only specular changed, so the cache still matches the first light and the count stays at 1.
    // The change to diffuse red below does reach the device.
    EXPECT_EQ(plat::D3d9CallCount("SetLight"), 1u);
    light.Diffuse.r = 0.5f;
    ASSERT_TRUE(RwD3D9SetLight(0, &light));
    EXPECT_EQ(plat::D3d9CallCount("SetLight"), 2u);
    EXPECT_TRUE(RwD3D9EnableLight(0, TRUE));
    EXPECT_TRUE(RwD3D9EnableLight(0, TRUE));
    // The second enable of light 0 matches the cached state, so LightEnable is called once in all.
    EXPECT_EQ(plat::D3d9CallCount("LightEnable"), 1u);

    // Streams past the four the cache holds are refused.
    RwD3D9SetStreamSource(rwD3D9STREAMS, nullptr, 0, 0);
    EXPECT_EQ(plat::D3d9CallCount("SetStreamSource"), 0u);
    RwD3D9SetStreamSource(0, nullptr, 0, 0);
    RwD3D9SetStreamSource(0, nullptr, 0, 0);
    // A null buffer at offset 0 and stride 0 is sent once; the identical repeat is held back.
    EXPECT_EQ(plat::D3d9CallCount("SetStreamSource"), 1u);
    // The declaration is unbound before it is deleted, so the cached binding no longer names it.
    RwD3D9SetVertexDeclaration(nullptr);
    RwD3D9DeleteVertexDeclaration(declaration);
}

// Identical element lists share one declaration object, with one reference for each create. The
// object is released only at the last delete, and the kept copy of the list lets a later create
// build a new object.
TEST_F(Caches, OneDeclarationPerElementList) {
    // A list none of the driver's own modules holds.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* first = nullptr;
    IDirect3DVertexDeclaration9* second = nullptr;
    ASSERT_TRUE(RwD3D9CreateVertexDeclaration(elements, &first));
    ASSERT_TRUE(RwD3D9CreateVertexDeclaration(elements, &second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(plat::D3d9CallCount("CreateVertexDeclaration"), 1u);
    // Taken while both references are still held.
    const size_t live = plat::D3d9LiveObjects();
    RwD3D9DeleteVertexDeclaration(first);
    EXPECT_EQ(plat::D3d9LiveObjects(), live) << "one reference left";
    RwD3D9DeleteVertexDeclaration(second);
    EXPECT_EQ(plat::D3d9LiveObjects(), live - 1) << "released";
    IDirect3DVertexDeclaration9* third = nullptr;
    ASSERT_TRUE(RwD3D9CreateVertexDeclaration(elements, &third));
    EXPECT_EQ(plat::D3d9CallCount("CreateVertexDeclaration"), 2u) << "made again from the kept copy";
    // The stop releases what is left.
}

}  // namespace
