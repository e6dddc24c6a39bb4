// The shader transform state: the composed matrix for the constants and object-space directions,
// points and lengths, under identity, scaled and rigid worlds.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cmath>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Camera.h"
#include "engine/d3d9/RwD3D9ShaderTransform.h"
#include "tests/support/EngineFixture.h"

namespace {

// Row-major 4x4 product: out[r][c] is the sum over k of a[r][k] * b[k][c]. For the row vectors
// D3D9 matrices use, a is applied before b, so Product(world, viewProjection) places a point in
// the world first.
D3DMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    }
    return out;
}

// got[r][c] must match want[c][r], because the getter under test hands back the transpose of the
// composed matrix. The 1e-4 tolerance is looser than the 1e-5 used for vectors because a 4x4
// product adds more rounding.
void ExpectTransposed(const D3DMATRIX& got, const D3DMATRIX& want) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[c][r], 1e-4f) << r << "," << c;
    }
}

void ExpectNear(const RwV3d& got, const RwV3d& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// Each test starts with a running engine and a camera that has a frame and a 64x64 camera raster.
// The camera has already done one begin/end update from (0, 0, -10), so view and projection
// matrices exist before any test reads them.
class ShaderTransform : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
        ASSERT_TRUE(StartEngine());
        m_camera = RwCameraCreate();
        m_frame = RwFrameCreate();
        m_raster = RwRasterCreate(64, 64, 0, rwRASTERTYPECAMERA);
        RwCameraSetFrame(m_camera, m_frame);
        RwCameraSetRaster(m_camera, m_raster);
        Begin({0.0f, 0.0f, -10.0f});
    }
    void TearDown() override {
        // The world matrix is cleared first so that no test's world carries into the next one. The
        // raster and frame are then detached from the camera before any of the three objects is
        // destroyed.
        RwD3D9VertexShaderSetWorldMatrix(nullptr);
        RwCameraSetRaster(m_camera, nullptr);
        RwCameraSetFrame(m_camera, nullptr);
        RwCameraDestroy(m_camera);
        RwFrameDestroy(m_frame);
        RwRasterDestroy(m_raster);
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // rwCOMBINEREPLACE makes the position absolute, so calling Begin twice does not add up the
    // moves. The begin/end pair is the step that refreshes the view matrix this fixture reads.
    void Begin(const RwV3d& at) {
        RwFrameTranslate(m_frame, &at, rwCOMBINEREPLACE);
        ASSERT_NE(RwCameraBeginUpdate(m_camera), nullptr);
        RwCameraEndUpdate(m_camera);
    }
    // The view matrix comes first and the projection second. This is the reference that the
    // composed matrix is checked against.
    static D3DMATRIX ViewProjection() { return Product(*RwD3D9GetViewMatrix(), *RwD3D9GetProjectionMatrix()); }

    RwCamera* m_camera = nullptr;
    RwFrame* m_frame = nullptr;
    RwRaster* m_raster = nullptr;
};

// With a null world the composed matrix is just view times projection. Points and directions come
// back unchanged, and a length of 4 stays exactly 4.
TEST_F(ShaderTransform, WithoutAWorldEverythingPassesThrough) {
    RwD3D9VertexShaderSetWorldMatrix(nullptr);
    D3DMATRIX out;
    RwD3D9VertexShaderGetWorldViewProjTransposed(&out);
    ExpectTransposed(out, ViewProjection());
    const RwV3d v = {1.0f, -2.0f, 3.0f};
    RwV3d p, d;
    RwD3D9VertexShaderTransformPoint(&p, &v);
    RwD3D9VertexShaderTransformDirection(&d, &v);
    ExpectNear(p, v);
    ExpectNear(d, v);
    RwReal length = 0.0f;
    RwD3D9VertexShaderScaleLength(4.0f, &length);
    EXPECT_EQ(length, 4.0f);

    // A new camera begin drops the product: a moved camera gives another matrix.
    Begin({0.0f, 5.0f, -10.0f});
    // ViewProjection() now reads the view from y = 5. A product cached from the first camera
    // position would therefore fail this check.
    RwD3D9VertexShaderGetWorldViewProjTransposed(&out);
    ExpectTransposed(out, ViewProjection());
}

// The world scales by 2 and then translates by (4, 0, 0), so a world point equals 2 * object + (4,
// 0, 0). Working back from (6, 2, -2) gives ((6 - 4) / 2, 2 / 2, -2 / 2) = (1, 1, -1).
TEST_F(ShaderTransform, AScaledWorldHalvesPointsAndLengthsButNotDirections) {
    RwMatrix world;
    RwMatrixSetIdentity(&world);
    const RwV3d two = {2.0f, 2.0f, 2.0f};
    RwMatrixScale(&world, &two, rwCOMBINEREPLACE);
    const RwV3d move = {4.0f, 0.0f, 0.0f};
    RwMatrixTranslate(&world, &move, rwCOMBINEPOSTCONCAT);
    RwD3D9VertexShaderSetWorldMatrix(&world);
    const RwV3d point = {6.0f, 2.0f, -2.0f};
    RwV3d p;
    RwD3D9VertexShaderTransformPoint(&p, &point);
    ExpectNear(p, {1.0f, 1.0f, -1.0f});
    const RwV3d up = {0.0f, 1.0f, 0.0f};
    RwV3d d;
    RwD3D9VertexShaderTransformDirection(&d, &up);
    // The direction must come back as the unit up vector. It must not be the (0, 0.5, 0) that
    // applying the plain inverse scale would give.
    ExpectNear(d, up);
    RwReal length = 0.0f;
    // A world length of 10 becomes 10 / 2 = 5 in the object. The 0.01 tolerance leaves room for an
    // approximate scale factor.
    RwD3D9VertexShaderScaleLength(10.0f, &length);
    EXPECT_NEAR(length, 5.0f, 0.01f) << "a world length is half as long in the object";
    D3DMATRIX out;
    RwD3D9VertexShaderGetWorldViewProjTransposed(&out);
    // This is the same world in D3D layout: 2 down the diagonal, with the translation (4, 0, 0, 1)
    // in the last row.
    const D3DMATRIX w = {{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 4, 0, 0, 1}}};
    ExpectTransposed(out, Product(w, ViewProjection()));
}

TEST_F(ShaderTransform, ARigidWorldInvertsExactly) {
    RwMatrix world;
    RwMatrixSetIdentity(&world);
    const RwV3d axis = {0.0f, 1.0f, 0.0f};
    RwMatrixRotate(&world, &axis, 90.0f, rwCOMBINEREPLACE);
    const RwV3d move = {1.0f, 2.0f, 3.0f};
    RwMatrixTranslate(&world, &move, rwCOMBINEPOSTCONCAT);
    // The two low flag bits being set show the rotate-then-translate result is marked orthonormal.
    // That sends the world down the rigid inverse path.
    ASSERT_EQ(world.flags & 3u, 3u) << "orthonormal";
    RwD3D9VertexShaderSetWorldMatrix(&world);
    const RwV3d local = {1.0f, 0.0f, 0.0f};
    RwV3d placed;
    RwV3dTransformPoint(&placed, &local, &world);
    RwV3d back;
    // (1, 0, 0) is placed by the world and then taken back to object space, which must return
    // exactly the starting point.
    RwD3D9VertexShaderTransformPoint(&back, &placed);
    ExpectNear(back, local);
    D3DMATRIX inverse;
    RwD3D9VertexShaderGetInverseWorldMatrix(&inverse);
    EXPECT_NEAR(inverse.m[3][3], 1.0f, 1e-6f);
    RwReal length = 0.0f;
    RwD3D9VertexShaderScaleLength(3.0f, &length);
    // A rigid world has no scale, so the length must come back exactly equal, not merely near.
    EXPECT_EQ(length, 3.0f);
}

}  // namespace
