#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwBuiltInLogo.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9StandIn.h"
#include "tests/support/D3d9Trace.h"
#include "tests/support/ImageFiles.h"

#include <plat/D3d9Test.h>

namespace {

// The draws that reached the device since the trace was cleared, and a vertex of the last.
size_t Draws() { return test::CallArgs("DrawPrimitive").size(); }
// Falls back to a default vertex when the last draw had fewer vertices than asked for, so a
// missing draw shows up as failed comparisons instead of an out-of-range read.
RwIm2DVertex Vertex(size_t i) {
    const std::vector<RwIm2DVertex> drawn = test::LastRingVertices<RwIm2DVertex>();
    return i < drawn.size() ? drawn[i] : RwIm2DVertex{};
}

class Logo : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RwD3D9StandInResetTextureSettings();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        RwD3D9StandInResetTextureSettings();
    }
};

TEST_F(Logo, TheTextureModuleMakesItFromTheStoredPicture) {
    ASSERT_TRUE(StartEngine());
    RwRaster* logo = RwBuiltInLogoGetRaster();
    ASSERT_NE(logo, nullptr);
    // With the default policy the raster keeps the stored picture's size.
    ASSERT_EQ(logo->width, rwLOGOWIDTH);
    ASSERT_EQ(logo->height, rwLOGOHEIGHT);
    RwImage* image = RwImageCreateWithPixels(rwLOGOWIDTH, rwLOGOHEIGHT, 32);
    ASSERT_NE(RwImageSetFromRaster(image, logo), nullptr);
    for (int y = 0; y < rwLOGOHEIGHT; ++y) {
        // The stored picture is stepped 512 bytes a row while the image uses its own stride, so
        // the first 512 bytes of every row are compared separately.
        ASSERT_EQ(std::memcmp(image->cpPixels + y * image->stride, RwBuiltInLogoGetPixels() + y * 512, 512), 0) << "row " << y;
    }
    RwImageDestroy(image);
    ShutDown();
    EXPECT_EQ(RwBuiltInLogoGetRaster(), nullptr) << "gone with the texture module";
}

TEST_F(Logo, TakesTheSizeTheDriverWants) {
    RwD3D9StandInGetTextureSettings()->policy = rwD3D9STANDINFORMATOTHERSIZE;
    RwD3D9StandInGetTextureSettings()->otherWidth = 64;
    RwD3D9StandInGetTextureSettings()->otherHeight = 32;
    ASSERT_TRUE(StartEngine());
    ASSERT_NE(RwBuiltInLogoGetRaster(), nullptr);
    EXPECT_EQ(RwBuiltInLogoGetRaster()->width, 64);
    EXPECT_EQ(RwBuiltInLogoGetRaster()->height, 32);
}

TEST_F(Logo, ARefusedFormatMeansNoLogoButTheEngineRuns) {
    RwD3D9StandInGetTextureSettings()->policy = rwD3D9STANDINFORMATREFUSE;
    // The engine still starts with the format refused; only the logo is missing.
    ASSERT_TRUE(StartEngine());
    EXPECT_EQ(RwBuiltInLogoGetRaster(), nullptr);
    RwRaster* frame = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    // Without a logo raster the render call returns false and reaches no draw.
    EXPECT_FALSE(RwBuiltInLogoRenderView(frame, 1.0f, 1.0f, 1.0f));
    RwRasterDestroy(frame);
}

// A draw outside a camera update needs a scene of its own.
struct Scene {
    // BeginScene on construction and EndScene on destruction bracket every draw in the enclosing
    // scope.
    Scene() { RwD3D9GetCurrentD3DDevice()->BeginScene(); }
    ~Scene() { RwD3D9GetCurrentD3DDevice()->EndScene(); }
};

TEST_F(Logo, DrawsOneFanInTheLowerLeftCornerAndRestoresTheStates) {
    ASSERT_TRUE(StartEngine());
    Scene scene;
    // Values the driver takes, each unlike what the logo sets.
    RwRaster* texture = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE);
    ASSERT_NE(texture, nullptr);
    const struct {
        RwInt32 state;
        void* value;
    } before[] = {{6, reinterpret_cast<void*>(1)},  {8, reinterpret_cast<void*>(1)},  {12, reinterpret_cast<void*>(1)},
                  {10, reinterpret_cast<void*>(2)}, {11, reinterpret_cast<void*>(3)}, {1, texture},
                  {9, reinterpret_cast<void*>(5)},  {20, reinterpret_cast<void*>(3)}, {3, reinterpret_cast<void*>(3)},
                  {4, reinterpret_cast<void*>(4)}};
    // All states are set before the trace is cleared, so only the logo's own device calls are
    // traced below.
    for (const auto& s : before) ASSERT_TRUE(RwRenderStateSet(s.state, s.value)) << "state " << s.state;
    RwRaster* frame = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    ASSERT_NE(frame, nullptr);
    plat::D3d9ClearCalls();
    // The last argument, 0.5, comes out as recipZ 2.0 on each vertex.
    ASSERT_TRUE(RwBuiltInLogoRenderView(frame, 1.0f, 0.75f, 0.5f));  // a 4:3 view window
    ASSERT_EQ(Draws(), 1u);
    EXPECT_EQ(test::LastCallArgs("DrawPrimitive"), "6, 0, 2") << "a fan of 4 vertices";
    const std::vector<std::string> stages = test::CallArgs("SetTextureStageState");
    EXPECT_NE(std::find(stages.begin(), stages.end(), "0, 1, 4"), stages.end()) << "modulated by the logo's texture";
    ASSERT_EQ(test::LastRingVertices<RwIm2DVertex>().size(), 4u);
    // At 768 high with a view window 0.75 high the logo covers 102 x 51 pixels, 16 from the left
    // and with its bottom 24 above the frame's bottom (744 = 768 - 24); vertices run top-left,
    // bottom-left, bottom-right, top-right with matching u, v.
    const RwReal corners[4][4] = {{16, 693, 0, 0}, {16, 744, 0, 1}, {118, 744, 1, 1}, {118, 693, 1, 0}};  // 102 x 51
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const RwIm2DVertex v = Vertex(static_cast<size_t>(i));
        EXPECT_EQ(v.x, corners[i][0]);
        EXPECT_EQ(v.y, corners[i][1]);
        EXPECT_EQ(v.u, corners[i][2]);
        EXPECT_EQ(v.v, corners[i][3]);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.recipZ, 2.0f);
        EXPECT_EQ(v.emissiveColor, 0xFFFFFFFFu);
    }
    // Each state set above must read back unchanged, the bound texture pointer included.
    for (const auto& s : before) {
        void* value = nullptr;
        RwRenderStateGet(s.state, &value);
        EXPECT_EQ(value, s.value) << "state " << s.state;
    }
    // The texture is unbound before it is destroyed so the render state keeps no pointer to a
    // freed raster.
    RwRenderStateSet(1, nullptr);
    RwRasterDestroy(texture);
    RwRasterDestroy(frame);
}

TEST_F(Logo, ShortFrameBuffersShrinkItOrDrawNothing) {
    ASSERT_TRUE(StartEngine());
    Scene scene;
    // r = height x 1 / (2 x 1024 x 0.75): at 49 high the logo is 1 high and 1 / r = 31 wide.
    struct Row { RwInt32 height; bool drawn; RwReal top; RwReal right; };
    // The rows straddle the smallest height that still draws: 48 and 20 draw nothing and return
    // false, 49 draws.
    const Row rows[] = {{48, false, 0, 0}, {20, false, 0, 0}, {49, true, 24, 47}, {60, true, 33, 118}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.height);
        plat::D3d9ClearCalls();
        RwRaster* frame = RwRasterCreate(1024, row.height, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
        EXPECT_EQ(RwBuiltInLogoRenderView(frame, 1.0f, 0.75f, 1.0f) != 0, row.drawn);
        EXPECT_EQ(Draws(), row.drawn ? 1u : 0u);
        if (row.drawn) {
            EXPECT_EQ(Vertex(0).y, row.top);
            EXPECT_EQ(Vertex(2).x, row.right);
        }
        RwRasterDestroy(frame);
    }
}

TEST_F(Logo, TheCamerasEndUpdateDrawsItOverItsFrameBuffer) {
    ASSERT_TRUE(StartEngine());
    RwCamera* camera = RwCameraCreate();
    ASSERT_NE(camera, nullptr);
    RwRaster* frame = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    RwCameraSetRaster(camera, frame);
    const RwV2d window = {1.0f, 0.75f};
    // The same 1024 x 768 raster and 1 x 0.75 window as the direct-render test, so the end update
    // puts the first vertex at the same (16, 693).
    RwCameraSetViewWindow(camera, &window);
    plat::D3d9ClearCalls();
    ASSERT_NE(RwCameraBeginUpdate(camera), nullptr);
    ASSERT_NE(RwCameraEndUpdate(camera), nullptr);
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(Vertex(0).x, 16.0f);
    EXPECT_EQ(Vertex(0).y, 693.0f);
    // Through the camera the depth handed over is the near clip plane, so recipZ is its reciprocal
    // rather than the 2.0 seen above.
    EXPECT_EQ(Vertex(0).recipZ, 1.0f / RwCameraGetNearClipPlane(camera));
    RwCameraDestroy(camera);
    RwRasterDestroy(frame);
}

}  // namespace
