// Cel shading on the GL back end (llvmpipe, offscreen): a sphere under the scene's point light
// shows the light ramp's three bands and the outline ramp's black rim, a skinned model is posed
// by the cel program, and a device below shader version 1.1 draws both plainly lit.
#include "present/CAtomic.h"

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/CWoolrun.h"
#include "engine/core/RwBuiltInLogo.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Skin.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"
#include "engine/world/RtAnim.h"
#include "present/CModel.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/ArgbPng.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/ModelTree.h"
#include "tools/modelwriter/ModelText.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kCrop = 320;  // the middle of the picture, where the model is
constexpr RwRGBA kMaterial = {200, 100, 50, 255};
constexpr uint32_t kBackground = 0xFF282828u;

const char kSphere[] = "material paint 200 100 50\nbone b0 - 0 0 0\nsphere paint b0 0 0 0 10\n";
// Two bones along x; the clip turns the second 90 degrees about z over its second.
const char kBentBar[] =
    "skinned\nmaterial paint 200 100 50\nbone b0 - -10 0 0\nbone b1 b0 10 0 0\n"
    "box paint b0 5 0 0 10 4 4\nbox paint b1 5 0 0 10 4 4\n"
    "clip bend 1.0\nkey b1 0 0 0 0 10 0 0\nkey b1 1.0 0 0 90 10 0 0\n";

RpHAnimHierarchy* FindHierarchy(RwFrame* frame) {
    if (RpHAnimHierarchy* here = RpHAnimFrameGetHierarchy(frame)) return here;
    for (RwFrame* child = frame->child; child != nullptr; child = child->next) {
        if (RpHAnimHierarchy* below = FindHierarchy(child)) return below;
    }
    return nullptr;
}

class CelShadingGl : public testsupport::LevelTest {
protected:
    // Vertex shaders of this version and this many constant registers for the device (0: as GL
    // has them).
    virtual DWORD ShaderVersion() const { return 0; }
    virtual DWORD Constants() const { return 0; }

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend("gl");
        if (ShaderVersion() != 0 || Constants() != 0) {
            D3DCAPS9 caps = plat::D3d9DefaultCaps();
            if (ShaderVersion() != 0) caps.VertexShaderVersion = ShaderVersion();
            if (Constants() != 0) caps.MaxVertexShaderConst = Constants();
            ASSERT_TRUE(plat::D3d9LimitCaps(caps));
        }
        m_window = d3d9test::OpenWindow("sdl2", kWidth, kHeight);
        ASSERT_NE(m_window, nullptr);
        LevelTest::SetUp();
        RwBuiltInLogoDestroy();
        ASSERT_TRUE(m_model.Initialise());
        ASSERT_TRUE(m_model.LoadCelShadingTextures("data/nothing/", "001"));  // the built-in ramps
    }
    // The shader is there before the application starts: the interface's models compile it then,
    // and a program that failed to compile is not tried again.
    void PrepareDataFolder() override { testsupport::InstallCelShader(m_directory / "data"); }
    void TearDown() override {
        DestroyModel();
        if (m_animation != nullptr) RtAnimAnimationDestroy(m_animation);
        m_model.Release();
        plat::D3d9GlCaptureWindow(false);
        LevelTest::TearDown();
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend(nullptr);
        plat::SelectUserBackend("headless");
        plat::ResetUserLayer();
    }

    // The wrappers before the atomics they point into.
    void DestroyModel() {
        for (CAtomic* wrapper : m_wrappers) delete wrapper;
        m_wrappers.clear();
        if (m_clump != nullptr) {
            RpWorldRemoveClump(m_pApplication->GetWorld(), m_clump);
            RpClumpDestroy(m_clump);
        }
        m_clump = nullptr;
    }

    // The model in the application's world, every atomic wrapped and cel shading initialised;
    // a skinned model takes its first clip half-way.
    void Load(const char* text) {
        modelwriter::ModelText model;
        modelwriter::TextError error;
        ASSERT_TRUE(modelwriter::ParseModelText(text, model, error)) << error.reason;
        m_clump = modelwriter::BuildClump(model);
        ASSERT_NE(m_clump, nullptr);
        RpHAnimHierarchy* hierarchy = FindHierarchy(RpClumpGetFrame(m_clump));
        if (model.skinned) {
            ASSERT_NE(hierarchy, nullptr);
            RpHAnimHierarchySetFlags(hierarchy, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES | rpHANIMHIERARCHYUPDATELTMS |
                                                    rpHANIMHIERARCHYLOCALSPACEMATRICES);
            RpHAnimHierarchyAttach(hierarchy);
            m_animation = modelwriter::BuildClip(model, model.clips[0]);
            ASSERT_NE(m_animation, nullptr);
            RtAnimInterpolatorSetAnimation(hierarchy->currentAnim, m_animation);
            RtAnimInterpolatorAddTime(hierarchy->currentAnim, 0.5f);
            RpHAnimHierarchyUpdateMatrices(hierarchy);
        }
        struct Walk {
            CelShadingGl* test;
            RpHAnimHierarchy* hierarchy;
        } walk = {this, hierarchy};
        RpClumpForAllAtomics(m_clump, [](RpAtomic* atomic, void* data) {
            Walk* w = static_cast<Walk*>(data);
            // As the stream reader leaves a skinned atomic: on the driver's skin pipeline.
            if (RpSkinGeometryGetSkin(RpAtomicGetGeometry(atomic)) != nullptr) {
                RpSkinAtomicSetHAnimHierarchy(atomic, w->hierarchy);
                RpSkinAtomicSetPipeline(atomic, 1);
            }
            RpAtomicGetGeometry(atomic)->flags |= rpGEOMETRYLIGHT;
            CAtomic* wrapper = new CAtomic();
            w->test->m_wrappers.push_back(wrapper);
            EXPECT_TRUE(wrapper->Initialise(atomic));
            EXPECT_TRUE(wrapper->InitialiseCelShading(&w->test->m_model));
            return atomic;
        }, &walk);
        RpWorldAddClump(m_pApplication->GetWorld(), m_clump);
    }

    // The world drawn by a camera 120 units in front of the model, the scene's point light up
    // and to the right of it; the middle of what the window shows.
    testsupport::ArgbPicture Draw() {
        RpWorld* world = m_pApplication->GetWorld();
        RpLight* light = m_pApplication->GetPointLight();
        const RwV3d lightAt = {30.0f, 30.0f, 40.0f};
        RwFrameTranslate(RpLightGetFrame(light), &lightAt, rwCOMBINEREPLACE);
        RwFrameUpdateObjects(RpLightGetFrame(light));

        RwCamera* camera = RwCameraCreate();
        RwFrame* frame = RwFrameCreate();
        RwRaster* raster = RwRasterCreate(kWidth, kHeight, 0, rwRASTERTYPECAMERA);
        RwRaster* depth = RwRasterCreate(kWidth, kHeight, 0, rwRASTERTYPEZBUFFER);
        RwCameraSetFrame(camera, frame);
        RwCameraSetRaster(camera, raster);
        RwCameraSetZRaster(camera, depth);
        const RwV2d view = {0.5f, 0.375f};
        RwCameraSetViewWindow(camera, &view);
        RwCameraSetNearClipPlane(camera, 1.0f);
        RwCameraSetFarClipPlane(camera, 1000.0f);
        const RwV3d yAxis = {0, 1, 0};
        const RwV3d eye = {0, 0, 120.0f};
        RwMatrixRotate(RwFrameGetMatrix(frame), &yAxis, 180.0f, rwCOMBINEREPLACE);
        RwMatrixTranslate(RwFrameGetMatrix(frame), &eye, rwCOMBINEPOSTCONCAT);
        RwFrameUpdateObjects(frame);
        RpWorldAddCamera(world, camera);

        plat::D3d9GlCaptureWindow(true);
        const RwRGBA grey = {40, 40, 40, 255};
        RwCameraClear(camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        if (RwCameraBeginUpdate(camera) != nullptr) {
            RpWorldRender(world);
            CAtomic::RenderDeferred();
            RwCameraEndUpdate(camera);
            RwCameraShowRaster(camera, nullptr, 0);
        }
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(plat::D3d9GlWindowPicture(&pixels, &width, &height));
        testsupport::ArgbPicture picture;
        if (width == kWidth && height == kHeight) {
            picture.width = picture.height = kCrop;
            for (int y = 0; y < kCrop; ++y) {
                for (int x = 0; x < kCrop; ++x) {
                    picture.pixels.push_back(pixels[size_t(y + (kHeight - kCrop) / 2) * kWidth + size_t(x + (kWidth - kCrop) / 2)]);
                }
            }
        }
        RpWorldRemoveCamera(world, camera);
        RwCameraSetRaster(camera, nullptr);
        RwCameraSetZRaster(camera, nullptr);
        RwCameraSetFrame(camera, nullptr);
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
        RwRasterDestroy(raster);
        RwRasterDestroy(depth);
        return picture;
    }

    static ::testing::AssertionResult Golden(const testsupport::ArgbPicture& picture, const std::string& name) {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return testsupport::MatchesGolden(picture, std::string(WOOLRUN_SOURCE_DIR) + "/tests/present/golden/" + name + ".png",
                                          std::string(WOOLRUN_BUILD_DIR) + "/test-output/present/" + info->name(), 2);
    }

    CModel m_model;
    RpClump* m_clump = nullptr;
    RtAnimAnimation* m_animation = nullptr;
    std::vector<CAtomic*> m_wrappers;
};

int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// The colour times factor / 255 per channel, within 1.
bool IsBand(uint32_t p, int factor) {
    const int want[3] = {kMaterial.red * factor / 255, kMaterial.green * factor / 255, kMaterial.blue * factor / 255};
    const int shifts[3] = {16, 8, 0};
    for (int c = 0; c < 3; ++c) {
        if (std::abs(Channel(p, shifts[c]) - want[c]) > 1) return false;
    }
    return true;
}

TEST_F(CelShadingGl, TheSphereShowsThreeBandsAndABlackRim) {
    Load(kSphere);
    ASSERT_EQ(m_wrappers.size(), 1u);
    ASSERT_EQ(m_wrappers[0]->GetKind(), CAtomic::kCelRigid);
    const testsupport::ArgbPicture picture = Draw();
    ASSERT_EQ(picture.pixels.size(), size_t(kCrop * kCrop));
    size_t counts[5] = {};  // black, 127, 191, 255, anything else
    for (uint32_t p : picture.pixels) {
        if (p == kBackground) continue;
        if ((p & 0xFFFFFFu) == 0) ++counts[0];
        else if (IsBand(p, 127)) ++counts[1];
        else if (IsBand(p, 191)) ++counts[2];
        else if (IsBand(p, 255)) ++counts[3];
        else ++counts[4];
    }
    for (int k = 0; k < 4; ++k) EXPECT_GT(counts[k], 50u) << "band " << k;
    EXPECT_EQ(counts[4], 0u) << "pixels of no band";
    EXPECT_TRUE(Golden(picture, "cel-sphere"));
}

TEST_F(CelShadingGl, TheSkinnedBarIsPosedByTheCelProgram) {
    Load(kBentBar);
    ASSERT_EQ(m_wrappers.size(), 1u);
    ASSERT_EQ(m_wrappers[0]->GetKind(), CAtomic::kCelSkinned);
    const testsupport::ArgbPicture picture = Draw();
    ASSERT_EQ(picture.pixels.size(), size_t(kCrop * kCrop));
    // The second bone is turned 45 degrees up: the bar reaches well above the row it rests on,
    // and its outline is black.
    size_t above = 0, black = 0;
    for (int y = 0; y < kCrop / 2 - 30; ++y) {
        for (int x = 0; x < kCrop; ++x) above += picture.At(x, y) != kBackground;
    }
    for (uint32_t p : picture.pixels) black += (p & 0xFFFFFFu) == 0;
    EXPECT_GT(above, 100u);
    EXPECT_GT(black, 50u);
    EXPECT_TRUE(Golden(picture, "cel-skinned-bar"));
}

// Vertex shaders 1.0 (no cel program) or 255 constant registers (too few for cel shading): the
// fixed function and the driver's skin pipeline draw both models with the scene's lights, and
// there is no black rim; both devices draw the same pictures.
struct FallbackCaps {
    DWORD shaderVersion;
    DWORD constants;
};

class CelShadingFallbackGl : public CelShadingGl, public ::testing::WithParamInterface<FallbackCaps> {
protected:
    DWORD ShaderVersion() const override { return GetParam().shaderVersion; }
    DWORD Constants() const override { return GetParam().constants; }
};

INSTANTIATE_TEST_SUITE_P(Devices, CelShadingFallbackGl,
                         ::testing::Values(FallbackCaps{D3DVS_VERSION(1, 0), 0}, FallbackCaps{0, 255}));

TEST_P(CelShadingFallbackGl, BothModelsAreDrawnPlainlyLit) {
    struct Row {
        const char* text;
        const char* golden;
    };
    for (const Row& row : {Row{kSphere, "fallback-sphere"}, Row{kBentBar, "fallback-skinned-bar"}}) {
        Load(row.text);
        for (CAtomic* wrapper : m_wrappers) EXPECT_EQ(wrapper->GetKind(), CAtomic::kDefault) << row.golden;
        const testsupport::ArgbPicture picture = Draw();
        ASSERT_EQ(picture.pixels.size(), size_t(kCrop * kCrop));
        size_t covered = 0, black = 0;
        for (uint32_t p : picture.pixels) {
            covered += p != kBackground;
            black += (p & 0xFFFFFFu) == 0;
        }
        EXPECT_GT(covered, 1000u) << row.golden;
        EXPECT_EQ(black, 0u) << row.golden;
        EXPECT_TRUE(Golden(picture, row.golden));
        DestroyModel();
    }
}

}  // namespace
