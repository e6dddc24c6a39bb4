// The default atomic pipeline on the GL back end: a lit grid, written and read back, drawn under
// ambient, directional and point lights, against Direct3D 9's vertex lighting on the CPU with
// Gouraud shading between the vertices.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/RwBuiltInLogo.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Camera.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/D3d9Reference.h"
#include "tests/support/StreamBytes.h"
#include "tests/support/WorldFixture.h"

namespace {

using testsupport::RefColour;
using testsupport::RefLighting;
using testsupport::RefVertex;

// The window and camera raster are 128 pixels square. The grid has 9 vertices per side, so 8
// cells.
constexpr int kSize = 128;
constexpr int kSide = 9;

class WorldGl : public test::WorldFixture {
protected:
    void SetUp() override {
        // The SDL and software-GL settings, and the GL back end, must be chosen before the window
        // opens.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend("gl");
        m_window = d3d9test::OpenWindow("sdl2", kSize, kSize);
        ASSERT_NE(m_window, nullptr);
        WorldFixture::SetUp();
    }
    void TearDown() override {
        // Lights, then the clump, then the camera leave the world before the world is destroyed.
        // The camera drops its raster and frame before it is destroyed, and the raster and frame
        // go after it.
        for (RpLight* light : m_lights) {
            RpWorldRemoveLight(m_world, light);
            RwFrame* frame = RpLightGetFrame(light);
            RpLightSetFrame(light, nullptr);
            if (frame != nullptr) RwFrameDestroy(frame);
            RpLightDestroy(light);
        }
        if (m_atomic != nullptr) {
            RpWorldRemoveClump(m_world, m_clump);
            RpClumpDestroy(m_clump);
        }
        if (m_camera != nullptr) {
            RpWorldRemoveCamera(m_world, m_camera);
            RwCameraSetRaster(m_camera, nullptr);
            RwCameraSetFrame(m_camera, nullptr);
            RwCameraDestroy(m_camera);
            RwFrameDestroy(m_cameraFrame);
            RwRasterDestroy(m_raster);
        }
        if (m_world != nullptr) RpWorldDestroy(m_world);
        WorldFixture::TearDown();
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend(nullptr);
        plat::ResetUserLayer();
    }

    // Every light gets a radius of 10. Its frame is turned `turn` degrees about y, then moved to
    // `at`.
    RpLight* Light(RwInt32 type, RwRGBAReal colour, const RwV3d& at, RwReal turn) {
        RpLight* light = RpLightCreate(type);
        RpLightSetColour(light, &colour);
        RpLightSetRadius(light, 10.0f);
        RwFrame* frame = RwFrameCreate();
        const RwV3d yAxis = {0.0f, 1.0f, 0.0f};
        RwMatrixRotate(RwFrameGetMatrix(frame), &yAxis, turn, rwCOMBINEREPLACE);
        RwMatrixTranslate(RwFrameGetMatrix(frame), &at, rwCOMBINEPOSTCONCAT);
        RwFrameUpdateObjects(frame);
        RpLightSetFrame(light, frame);
        RpWorldAddLight(m_world, light);
        m_lights.push_back(light);
        return light;
    }

    // The value starts at 0, so a state the call does not fill reads as 0.
    RwUInt32 State(RwUInt32 state) {
        RwUInt32 value = 0;
        RwD3D9GetRenderState(state, &value);
        return value;
    }

    RpWorld* m_world = nullptr;
    RwCamera* m_camera = nullptr;
    RwFrame* m_cameraFrame = nullptr;
    RwRaster* m_raster = nullptr;
    RpClump* m_clump = nullptr;
    RpAtomic* m_atomic = nullptr;
    std::vector<RpLight*> m_lights;
};

// The rows right, up, at and pos become the matrix rows with a w column of 0, 0, 0, 1. This suits
// row vectors, as used by Project and RefMultiply.
D3DMATRIX FromRw(const RwMatrix& m) {
    return {{{m.right.x, m.right.y, m.right.z, 0.0f, m.up.x, m.up.y, m.up.z, 0.0f, m.at.x, m.at.y, m.at.z, 0.0f,
              m.pos.x, m.pos.y, m.pos.z, 1.0f}}};
}

// A point through a row-vector matrix, divided by w.
void Project(const D3DMATRIX& m, float x, float y, float z, float* sx, float* sy) {
    // Normalised device x and y run from −1 to 1 and map to 0..kSize, with y flipped. For example,
    // X / W = 0 lands at pixel 64.
    const float X = x * m._11 + y * m._21 + z * m._31 + m._41;
    const float Y = x * m._12 + y * m._22 + z * m._32 + m._42;
    const float W = x * m._14 + y * m._24 + z * m._34 + m._44;
    *sx = (X / W + 1.0f) * 0.5f * kSize;
    *sy = (1.0f - Y / W) * 0.5f * kSize;
}

TEST_F(WorldGl, ALitGridMatchesVertexLightingWithGouraudShading) {
    RwBBox box = {{100.0f, 100.0f, 100.0f}, {-100.0f, -100.0f, -100.0f}};
    m_world = RpWorldCreate(&box);
    ASSERT_NE(m_world, nullptr);
    // The camera at z = 10 looking back down -z at the grid's face.
    m_camera = RwCameraCreate();
    m_cameraFrame = RwFrameCreate();
    m_raster = RwRasterCreate(kSize, kSize, 0, rwRASTERTYPECAMERA);
    RwCameraSetFrame(m_camera, m_cameraFrame);
    RwCameraSetRaster(m_camera, m_raster);
    const RwV3d yAxis = {0.0f, 1.0f, 0.0f};
    const RwV3d eye = {0.0f, 0.0f, 10.0f};
    // A 180° turn about y makes the camera look down −z; it is then moved to z = 10.
    RwMatrixRotate(RwFrameGetMatrix(m_cameraFrame), &yAxis, 180.0f, rwCOMBINEREPLACE);
    RwMatrixTranslate(RwFrameGetMatrix(m_cameraFrame), &eye, rwCOMBINEPOSTCONCAT);
    RwFrameUpdateObjects(m_cameraFrame);
    RpWorldAddCamera(m_world, m_camera);

    // The grid with lighting, as the stream gives it back, centred on the origin.
    RpGeometry* made = clumpwriter::MakeGridGeometry(kSide);
    ASSERT_NE(made, nullptr);
    // The grid is written to a stream and read back, so the draw uses the geometry as the stream
    // reader builds it.
    made->flags |= rpGEOMETRYLIGHT;
    std::vector<RwUInt8> bytes = test::WrittenBytes([made](RwStream* s) { clumpwriter::WriteGeometry(s, made); });
    RpGeometryDestroy(made);
    RpGeometry* grid = test::ReadChunk<RpGeometry>(bytes, rwID_GEOMETRY, RpGeometryStreamRead);
    ASSERT_NE(grid, nullptr);
    m_clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(m_clump, root);
    m_atomic = RpAtomicCreate();
    RpAtomicSetFrame(m_atomic, root);
    RpAtomicSetGeometry(m_atomic, grid, 0);
    // The atomic keeps its own reference, so the read geometry can be released here.
    RpGeometryDestroy(grid);
    RpClumpAddAtomic(m_clump, m_atomic);
    const RwV3d centre = {-4.0f, -4.0f, 0.0f};
    // The grid's vertices run from 0 to 8, so moving by −4 centres it on the origin.
    RwFrameTranslate(root, &centre, rwCOMBINEREPLACE);
    RpWorldAddClump(m_world, m_clump);

    Light(rpLIGHTAMBIENT, {0.2f, 0.15f, 0.1f, 1.0f}, {0, 0, 0}, 0.0f);
    Light(rpLIGHTDIRECTIONAL, {0.5f, 0.6f, 0.3f, 1.0f}, {0, 0, 0}, 160.0f);  // shining in along -z, a little +x
    Light(rpLIGHTPOINT, {0.6f, 0.3f, 0.5f, 1.0f}, {2.0f, 1.0f, 3.0f}, 0.0f);

    const RwRGBA black = {0, 0, 0, 255};
    ASSERT_NE(RwCameraClear(m_camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ), nullptr);
    ASSERT_NE(RwCameraBeginUpdate(m_camera), nullptr);
    RpWorldRender(m_world);
    // The reference takes the state the draw left: transforms, material, lights and sources.
    RefLighting ref;
    ref.world = FromRw(*RwFrameGetLTM(root));
    ref.view = *RwD3D9GetViewMatrix();
    const D3DMATRIX projection = *RwD3D9GetProjectionMatrix();
    ref.material = *RwD3D9GetMaterial();
    for (RwUInt32 i = 0; i < 8; ++i) {
        D3DLIGHT9 light;
        // Only enabled lights that can be read back go to the reference. The ambient arrives
        // through D3DRS_AMBIENT instead, so two lights are expected.
        if (RwD3D9GetLightEnable(i) && RwD3D9GetLight(i, &light)) ref.lights.push_back(light);
    }
    ref.ambient = State(D3DRS_AMBIENT);
    ref.colourVertex = State(D3DRS_COLORVERTEX) != 0;
    ref.diffuseSource = State(D3DRS_DIFFUSEMATERIALSOURCE);
    ref.ambientSource = State(D3DRS_AMBIENTMATERIALSOURCE);
    ref.emissiveSource = State(D3DRS_EMISSIVEMATERIALSOURCE);
    ref.localViewer = State(D3DRS_LOCALVIEWER) != 0;
    ref.normalise = State(D3DRS_NORMALIZENORMALS) != 0;
    EXPECT_EQ(State(D3DRS_LIGHTING), 1u);
    // Read before the end of the update, where the built-in logo is drawn over the corner.
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(plat::D3d9ReadBackBuffer(RwD3D9GetCurrentD3DDevice(), &pixels, &width, &height));
    RwCameraEndUpdate(m_camera);
    ASSERT_NE(RwCameraShowRaster(m_camera, nullptr, 0), nullptr);
    ASSERT_EQ(ref.lights.size(), 2u) << "the directional and the point light";
    ASSERT_EQ(width, kSize);
    ASSERT_EQ(height, kSize);

    // Lit colours of the vertices, then each pixel mapped back onto the grid (its plane faces the
    // camera, so the mapping is affine) and shaded between its triangle's corners.
    std::vector<RefColour> lit(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            RefVertex v;
            v.position = {static_cast<float>(x), static_cast<float>(y), 0.0f};
            v.normal = {0.0f, 0.0f, 1.0f};
            // Vertex colours are saturated before they are interpolated.
            RefColour c = testsupport::RefLight(ref, v);
            for (double* channel : {&c.r, &c.g, &c.b}) *channel = std::min(1.0, std::max(0.0, *channel));
            lit[static_cast<size_t>(y * kSide + x)] = c;
        }
    }
    // World × view × projection maps grid corners (0, 0) and (8, 8) to pixels. Those give the
    // affine map from pixels back to the grid.
    const D3DMATRIX wvp = testsupport::RefMultiply(testsupport::RefMultiply(ref.world, ref.view), projection);
    float x0, y0, x1, y1;
    Project(wvp, 0.0f, 0.0f, 0.0f, &x0, &y0);
    Project(wvp, kSide - 1.0f, kSide - 1.0f, 0.0f, &x1, &y1);
    const float cells = kSide - 1.0f;
    size_t compared = 0, wrong = 0;
    int worst = 0;
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            // Direct3D 9 samples a pixel at its integer coordinates.
            const float gx = (static_cast<float>(px) - x0) / (x1 - x0) * cells;
            const float gy = (static_cast<float>(py) - y0) / (y1 - y0) * cells;
            // With 96 pixels across, the edge is 16 / 96 ≈ 0.17 grid units. Pixels that close to
            // the border are skipped, since rasterisation there may differ.
            const float edge = 2.0f * cells / std::fabs(x1 - x0);  // two pixels in grid units
            if (gx < edge || gy < edge || gx > cells - edge || gy > cells - edge) continue;  // off silhouettes
            const int cx = static_cast<int>(gx), cy = static_cast<int>(gy);
            const float fx = gx - cx, fy = gy - cy;
            auto at = [&](int x, int y) { return lit[static_cast<size_t>(y * kSide + x)]; };
            // Triangles (v, right, diagonal) below the diagonal, (v, diagonal, up) above it.
            RefColour c;
            const RefColour v = at(cx, cy), d = at(cx + 1, cy + 1);
            // Below the diagonal (fx ≥ fy) the corners are v, right and diagonal, with weights 1 −
            // fx, fx − fy and fy. For example, fx = 0.5 and fy = 0.25 gives 0.5, 0.25 and 0.25.
            const RefColour o = fx >= fy ? at(cx + 1, cy) : at(cx, cy + 1);
            const double a = fx >= fy ? fx - fy : fy - fx;  // weight of the off-diagonal corner
            const double b = fx >= fy ? fy : fx;            // of the diagonal corner
            c.r = v.r + a * (o.r - v.r) + b * (d.r - v.r);
            c.g = v.g + a * (o.g - v.g) + b * (d.g - v.g);
            c.b = v.b + a * (o.b - v.b) + b * (d.b - v.b);
            c.a = 1.0;
            const uint32_t want = testsupport::RefToArgb(c);
            const uint32_t got = pixels[static_cast<size_t>(py) * kSize + static_cast<size_t>(px)];
            int diff = 0;
            // Only the blue, green and red bytes are compared, and the largest channel difference
            // counts.
            for (int shift : {0, 8, 16}) {
                const int g = static_cast<int>((got >> shift) & 0xFF), w = static_cast<int>((want >> shift) & 0xFF);
                diff = std::max(diff, std::abs(g - w));
            }
            ++compared;
            worst = std::max(worst, diff);
            // A pixel is wrong only when a channel is off by more than 2.
            if (diff > 2) ++wrong;
        }
    }
    // Over 2000 compared pixels shows the grid filled most of the 128 × 128 picture.
    EXPECT_GT(compared, 2000u) << "the grid covers most of the picture";
    EXPECT_EQ(wrong, 0u) << "of " << compared << " pixels; worst difference " << worst;
}

}  // namespace
