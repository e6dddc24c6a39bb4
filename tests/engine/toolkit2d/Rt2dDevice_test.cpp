/*
 * Checks the toolkit's device layer: which camera is bound, the user rectangle mapped onto its
 * view, tolerance and layer depth, and the 32-level matrix stack combined with the device matrix.
 * All but the first test run in ToolkitFixture, aliased Device, which binds m_camera on opening.
 * Apply maps user points through a device matrix into camera space.
 */
#include "engine/toolkit2d/Rt2d.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/toolkit2d/ToolkitFixture.h"

namespace {

using test::ToolkitFixture;
using Device = ToolkitFixture;

// There is no fixture here, so nothing is open, and each call must refuse or return zero.
TEST(DeviceClosed, AClosedToolkitAnswersEveryCallWithZero) {
    ASSERT_FALSE(Rt2dToolkitIsOpen());
    EXPECT_FALSE(Rt2dDeviceBindCamera(nullptr));
    EXPECT_FALSE(Rt2dMatrixStackPush());
    EXPECT_FALSE(Rt2dMatrixStackPop());
    EXPECT_EQ(Rt2dMatrixStackGetDepth(), 0);
    EXPECT_EQ(Rt2dMatrixStackGetCurrent(), nullptr);
    EXPECT_EQ(Rt2dBrushCreate(), nullptr);
    EXPECT_EQ(Rt2dPathCreate(), nullptr);
    EXPECT_EQ(Rt2dShapeCreate(), nullptr);
    EXPECT_EQ(Rt2dFontLoad("any"), nullptr);
}

TEST_F(Device, OpeningTakesTheViewsShapeAsTheRectangle) {
    RwReal x, y, w, h;
    ASSERT_TRUE(Rt2dDeviceGetRect(&x, &y, &w, &h));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_FLOAT_EQ(w, 4.0f / 3.0f);
    EXPECT_EQ(h, 1.0f);
    EXPECT_EQ(Rt2dDeviceGetCamera(), m_camera);
}

TEST_F(Device, TheRectangleCoversTheViewAndKeepsTheStack) {
    // Depth 31 is the deepest the stack goes, so SetRect is checked at both ends of the stack.
    for (int depth : {0, 31}) {
        SCOPED_TRACE(depth);
        Rt2dMatrixStackIdentity();
        while (Rt2dMatrixStackGetDepth() < depth) {
            ASSERT_TRUE(Rt2dMatrixStackPush());
        }
        Rt2dMatrixStackTranslate(3.0f, 4.0f);
        // This is a copy, so the check after SetRect compares against the old contents rather than
        // the same memory.
        const RwMatrix before = *Rt2dMatrixStackGetCurrent();
        ASSERT_TRUE(Rt2dDeviceSetRect(0.0f, 0.0f, 1024.0f, 768.0f));
        EXPECT_EQ(Rt2dMatrixStackGetDepth(), depth);
        EXPECT_EQ(std::memcmp(&before, Rt2dMatrixStackGetCurrent(), sizeof(RwMatrix)), 0);
        Rt2dMatrixStackIdentity();
        const RwMatrix device = *Rt2dMatrixStackGetDeviceMatrix();
        // Camera x grows to the left of the screen: the lower-left corner is (+vw/2, -vh/2).
        // Lengths pass through the table square roots: within 1e-3 of the exact values.
        const RwV3d lowerLeft = Apply(device, 0.0f, 0.0f), upperRight = Apply(device, 1024.0f, 768.0f);
        EXPECT_NEAR(lowerLeft.x, 0.5f, 1e-4f);
        EXPECT_NEAR(lowerLeft.y, -0.375f, 1e-4f);
        EXPECT_NEAR(upperRight.x, -0.5f, 1e-4f);
        EXPECT_NEAR(upperRight.y, 0.375f, 1e-4f);
        // Pop fails at depth 0, so this empties the stack for the next pass.
        while (Rt2dMatrixStackPop()) {
        }
    }
}

TEST_F(Device, ToleranceIsSquaredInUserUnits) {
    struct Row {
        int rasterWidth;
        RwReal pixels;
        RwReal expected;
    };
    // Each expected value is the pixel tolerance in user units, squared. On a 1024 raster one unit
    // is one pixel, so 32 gives 1024 and 0.5 gives 0.25. On a 2048 raster, 32 pixels are 16 units,
    // which gives 256.
    const Row rows[] = {{1024, 32.0f, 1024.0f}, {1024, 0.5f, 0.25f}, {2048, 32.0f, 256.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rasterWidth);
        RwCamera* camera = MakeCamera(row.rasterWidth, row.rasterWidth * 3 / 4, 0.5f, 0.375f);
        ASSERT_TRUE(Rt2dDeviceBindCamera(camera));
        Rt2dDeviceSetRect(0.0f, 0.0f, 1024.0f, 768.0f);
        ASSERT_TRUE(Rt2dSetTolerance(row.pixels));
        EXPECT_NEAR(Rt2dGetTolerance2(), row.expected, row.expected * 1e-3f);
    }
    // Both refusals return false and keep the last row's 256 and a layer depth of 1.
    EXPECT_FALSE(Rt2dSetTolerance(0.0f));
    EXPECT_FALSE(Rt2dDeviceSetLayerDepth(-1.0f));
    EXPECT_NEAR(Rt2dGetTolerance2(), 256.0f, 0.3f) << "refused values keep the old ones";
    EXPECT_EQ(Rt2dDeviceGetLayerDepth(), 1.0f);
}

TEST_F(Device, TheStackHoldsThirtyTwoMatrices) {
    Rt2dDeviceSetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    EXPECT_FALSE(Rt2dMatrixStackPop()) << "depth 0";
    EXPECT_EQ(Rt2dMatrixStackGetDepth(), 0);
    for (int i = 0; i < 31; ++i) {
        ASSERT_TRUE(Rt2dMatrixStackPush());
    }
    RwMatrix* top = Rt2dMatrixStackGetCurrent();
    // A push at the limit fails, and the current pointer stays the same.
    EXPECT_FALSE(Rt2dMatrixStackPush()) << "depth 31";
    EXPECT_EQ(Rt2dMatrixStackGetDepth(), 31);
    EXPECT_EQ(Rt2dMatrixStackGetCurrent(), top);
    while (Rt2dMatrixStackPop()) {
    }

    const RwV3d origin = Apply(*Rt2dMatrixStackGetDeviceMatrix(), 0.0f, 0.0f);
    ASSERT_TRUE(Rt2dMatrixStackPush());
    // The scale comes before the translate, so the 10-unit move becomes 20 device units, which
    // lands at -20/1024 in camera x.
    Rt2dMatrixStackScale(2.0f, 2.0f);
    Rt2dMatrixStackTranslate(10.0f, 0.0f);
    const RwV3d moved = Apply(*Rt2dMatrixStackGetDeviceMatrix(), 0.0f, 0.0f);
    RwV2d xStep;
    Rt2dMatrixStackPop();
    Rt2dDeviceGetPixelSteps(&xStep, nullptr, nullptr);
    EXPECT_NEAR(moved.x - origin.x, -20.0f / 1024.0f, 1e-6f) << "20 device units (one unit is one pixel here)";
    EXPECT_NEAR(xStep.x, 1.0f, 1e-4f);
}

// Counts calls to the camera's original end-update hook, to show that the hook the toolkit
// installs chains to it.
int g_endUpdates = 0;
RwCamera* CountEndUpdate(RwCamera* camera) {
    ++g_endUpdates;
    return camera;
}

TEST_F(Device, BindingACamera) {
    RwCamera* second = MakeCamera(640, 480, 0.5f, 0.5f);
    second->endUpdate = CountEndUpdate;
    ASSERT_TRUE(Rt2dDeviceBindCamera(second));
    RwCameraEndUpdateFunc installed = second->endUpdate;
    EXPECT_NE(installed, CountEndUpdate);
    // Rebinding leaves the installed hook as it is, so the original still runs only once per call.
    ASSERT_TRUE(Rt2dDeviceBindCamera(second)) << "the same camera twice";
    EXPECT_EQ(second->endUpdate, installed);
    g_endUpdates = 0;
    EXPECT_EQ(second->endUpdate(second), second);
    EXPECT_EQ(g_endUpdates, 1) << "the camera's own end-update runs once";

    // A camera with no raster is refused. The 640 by 480 binding stays, and its rectangle follows
    // the square 0.5 by 0.5 view, not the raster.
    RwCamera* noRaster = MakeCamera(0, 0, 0.5f, 0.5f);
    EXPECT_FALSE(Rt2dDeviceBindCamera(noRaster));
    EXPECT_EQ(Rt2dDeviceGetCamera(), second) << "the old binding stays";
    RwReal x, y, w, h;
    Rt2dDeviceGetRect(&x, &y, &w, &h);
    EXPECT_EQ(w, 1.0f) << "a square view";
    EXPECT_EQ(h, 1.0f);

    // Binding null returns false yet clears the camera, and the device matrix stays available.
    EXPECT_FALSE(Rt2dDeviceBindCamera(nullptr));
    EXPECT_EQ(Rt2dDeviceGetCamera(), nullptr);
    EXPECT_NE(Rt2dMatrixStackGetDeviceMatrix(), nullptr) << "drawing goes on without a camera";
}

}  // namespace
