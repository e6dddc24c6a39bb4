#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cstring>

#include "engine/core/RwBuiltInLogo.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwIm2D.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9StandIn.h"
#include "tests/support/D3d9Answers.h"
#include "tests/support/ImageFiles.h"

namespace {

class Logo : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
        RwD3D9StandInResetIm2DLog();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
};

TEST_F(Logo, TheTextureModuleMakesItFromTheStoredPicture) {
    ASSERT_TRUE(StartEngine());
    RwRaster* logo = RwBuiltInLogoGetRaster();
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->width, rwLOGOWIDTH);
    ASSERT_EQ(logo->height, rwLOGOHEIGHT);
    RwImage* image = RwImageCreateWithPixels(rwLOGOWIDTH, rwLOGOHEIGHT, 32);
    ASSERT_NE(RwImageSetFromRaster(image, logo), nullptr);
    for (int y = 0; y < rwLOGOHEIGHT; ++y) {
        ASSERT_EQ(std::memcmp(image->cpPixels + y * image->stride, RwBuiltInLogoGetPixels() + y * 512, 512), 0) << "row " << y;
    }
    RwImageDestroy(image);
    ShutDown();
    EXPECT_EQ(RwBuiltInLogoGetRaster(), nullptr) << "gone with the texture module";
}

TEST_F(Logo, TakesTheSizeTheDriverWants) {
    test::D3d9Answers squareOnly;
    squareOnly.squareOnly = true;
    test::UseD3d9Answers(squareOnly);
    ASSERT_TRUE(StartEngine());
    ASSERT_NE(RwBuiltInLogoGetRaster(), nullptr);
    EXPECT_EQ(RwBuiltInLogoGetRaster()->width, 64);
    EXPECT_EQ(RwBuiltInLogoGetRaster()->height, 64);
}

TEST_F(Logo, ARefusedFormatMeansNoLogoButTheEngineRuns) {
    test::D3d9Answers none;
    none.refuseTextures = true;
    test::UseD3d9Answers(none);
    ASSERT_TRUE(StartEngine());
    EXPECT_EQ(RwBuiltInLogoGetRaster(), nullptr);
    RwRaster* frame = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    EXPECT_FALSE(RwBuiltInLogoRenderView(frame, 1.0f, 1.0f, 1.0f));
    RwRasterDestroy(frame);
}

TEST_F(Logo, DrawsOneFanInTheLowerLeftCornerAndRestoresTheStates) {
    ASSERT_TRUE(StartEngine());
    const RwInt32 kept[] = {6, 8, 12, 10, 11, 1, 9, 20, 3, 4};
    for (RwInt32 state : kept) RwRenderStateSet(state, reinterpret_cast<void*>(static_cast<intptr_t>(100 + state)));
    RwRaster* frame = RwRasterCreate(1024, 768, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(RwBuiltInLogoRenderView(frame, 1.0f, 0.75f, 0.5f));  // a 4:3 view window
    const RwD3D9StandInIm2DLog* log = RwD3D9StandInGetIm2DLog();
    EXPECT_EQ(log->primitives, 1);
    EXPECT_EQ(log->lastType, rwPRIMTYPETRIFAN);
    EXPECT_EQ(log->lastCount, 4);
    EXPECT_EQ(log->lastTexture, RwBuiltInLogoGetRaster());
    const RwReal corners[4][4] = {{16, 693, 0, 0}, {16, 744, 0, 1}, {118, 744, 1, 1}, {118, 693, 1, 0}};  // 102 x 51
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const RwIm2DVertex* v = RwD3D9StandInIm2DVertex(i);
        EXPECT_EQ(v->x, corners[i][0]);
        EXPECT_EQ(v->y, corners[i][1]);
        EXPECT_EQ(v->u, corners[i][2]);
        EXPECT_EQ(v->v, corners[i][3]);
        EXPECT_EQ(v->z, 0.0f);
        EXPECT_EQ(v->recipZ, 2.0f);
        EXPECT_EQ(v->emissiveColor, 0xFFFFFFFFu);
    }
    for (RwInt32 state : kept) {
        void* value = nullptr;
        RwRenderStateGet(state, &value);
        EXPECT_EQ(value, reinterpret_cast<void*>(static_cast<intptr_t>(100 + state))) << "state " << state;
    }
    RwRasterDestroy(frame);
}

TEST_F(Logo, ShortFrameBuffersShrinkItOrDrawNothing) {
    ASSERT_TRUE(StartEngine());
    // r = height x 1 / (2 x 1024 x 0.75): at 49 high the logo is 1 high and 1 / r = 31 wide.
    struct Row { RwInt32 height; bool drawn; RwReal top; RwReal right; };
    const Row rows[] = {{48, false, 0, 0}, {20, false, 0, 0}, {49, true, 24, 47}, {60, true, 33, 118}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.height);
        RwD3D9StandInResetIm2DLog();
        RwRaster* frame = RwRasterCreate(1024, row.height, 0, rwRASTERTYPECAMERA | rwRASTERDONTALLOCATE);
        EXPECT_EQ(RwBuiltInLogoRenderView(frame, 1.0f, 0.75f, 1.0f) != 0, row.drawn);
        EXPECT_EQ(RwD3D9StandInGetIm2DLog()->primitives, row.drawn ? 1 : 0);
        if (row.drawn) {
            EXPECT_EQ(RwD3D9StandInIm2DVertex(0)->y, row.top);
            EXPECT_EQ(RwD3D9StandInIm2DVertex(2)->x, row.right);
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
    RwCameraSetViewWindow(camera, &window);
    ASSERT_NE(RwCameraBeginUpdate(camera), nullptr);
    ASSERT_NE(RwCameraEndUpdate(camera), nullptr);
    EXPECT_EQ(RwD3D9StandInGetIm2DLog()->primitives, 1);
    EXPECT_EQ(RwD3D9StandInIm2DVertex(0)->x, 16.0f);
    EXPECT_EQ(RwD3D9StandInIm2DVertex(0)->y, 693.0f);
    EXPECT_EQ(RwD3D9StandInIm2DVertex(0)->recipZ, 1.0f / RwCameraGetNearClipPlane(camera));
    RwCameraDestroy(camera);
    RwRasterDestroy(frame);
}

}  // namespace
