// The skin pipeline on the GL back end: a posed skinned model drawn by the generated vertex
// shader and, on caps without pixel shaders, blended on the processor, gives the same picture.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>
#include <plat/Test.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/RwBuiltInLogo.h"
#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Skin.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RpWorldRender.h"
#include "tests/platform/d3d9/D3d9Fixture.h"
#include "tests/support/AnimationFixture.h"
#include "tools/clumpwriter/AnimatedModels.h"

namespace {

// Side in pixels of both the window and the camera raster. The comparison indexes pixels as y *
// kSize + x, so each captured picture must hold kSize * kSize values, which is 16384 here.
constexpr int kSize = 128;

// Searches depth first for a frame that carries a hierarchy. The given frame is tried before its
// children, and children are tried in sibling order. The result is null when no frame in the
// subtree has one.
RpHAnimHierarchy* FindHierarchy(RwFrame* frame) {
    if (RpHAnimHierarchy* here = RpHAnimFrameGetHierarchy(frame)) return here;
    for (RwFrame* child = frame->child; child != nullptr; child = child->next) {
        if (RpHAnimHierarchy* below = FindHierarchy(child)) return below;
    }
    return nullptr;
}

class SkinGl : public test::EngineFixture {
protected:
    void AttachPlugins() override { ASSERT_TRUE(test::AttachAnimationPlugins()); }
    void SetUp() override {
        // Both variables are set before the fixture starts the engine, so SDL opens its offscreen
        // video driver and GL renders in software. The third argument overwrites any value already
        // in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        EngineFixture::SetUp();
    }
    void TearDown() override {
        // The engine goes down first. The test controls, the back-end choice and the user layer
        // are then put back, so the next test starts on defaults.
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend(nullptr);
        plat::ResetUserLayer();
    }

    // Starts the engine on GL (processor: caps without pixel shaders), draws the walking model
    // half a second in, and returns the picture; the engine is shut down again.
    std::vector<uint32_t> Draw(bool processor, bool* usedShader) {
        // Controls are reset and GL is selected before the window opens and the engine starts. The
        // caps limit must also be in place by then, because the engine reads the caps when it
        // starts.
        plat::D3d9ResetTestControls();
        plat::SelectD3d9Backend("gl");
        if (processor) {
            D3DCAPS9 caps = plat::D3d9DefaultCaps();
            // A pixel shader version of 0.0 is the one change that separates the two draws. The
            // test expects it to turn the skin's vertex shader flag off.
            caps.PixelShaderVersion = D3DPS_VERSION(0, 0);
            EXPECT_TRUE(plat::D3d9LimitCaps(caps));
        }
        m_window = d3d9test::OpenWindow("sdl2", kSize, kSize);
        std::vector<uint32_t> pixels;
        // On a failed window or engine start the empty vector comes back, and the size assertions
        // in the test report it.
        if (m_window == nullptr || !StartEngine()) return pixels;
        RwBuiltInLogoDestroy();
        // Window capture stays on only between here and the end of Draw, where it is switched off
        // before shutdown.
        plat::D3d9GlCaptureWindow(true);

        RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
        RpWorld* world = RpWorldCreate(&box);
        RwCamera* camera = RwCameraCreate();
        RwFrame* cameraFrame = RwFrameCreate();
        RwRaster* raster = RwRasterCreate(kSize, kSize, 0, rwRASTERTYPECAMERA);
        RwCameraSetFrame(camera, cameraFrame);
        RwCameraSetRaster(camera, raster);
        const RwV3d yAxis = {0, 1, 0};
        const RwV3d eye = {0, 1.0f, 6.0f};
        // The rotation replaces the matrix, and the translation is then post-concatenated. The
        // camera is turned half round about Y and then moved to (0, 1, 6), so it looks back
        // towards the origin where the model stands.
        RwMatrixRotate(RwFrameGetMatrix(cameraFrame), &yAxis, 180.0f, rwCOMBINEREPLACE);
        RwMatrixTranslate(RwFrameGetMatrix(cameraFrame), &eye, rwCOMBINEPOSTCONCAT);
        RwFrameUpdateObjects(cameraFrame);
        RpWorldAddCamera(world, camera);
        std::vector<RpLight*> lights;
        for (RwInt32 type : {rpLIGHTAMBIENT, rpLIGHTDIRECTIONAL}) {
            RpLight* light = RpLightCreate(type);
            // The ambient light is a 0.3 grey and the directional light a warm 0.7/0.6/0.5. Both
            // get a frame turned 150 degrees about Y, but only the directional light takes a
            // direction from it.
            const RwRGBAReal colour = type == rpLIGHTAMBIENT ? RwRGBAReal{0.3f, 0.3f, 0.3f, 1} : RwRGBAReal{0.7f, 0.6f, 0.5f, 1};
            RpLightSetColour(light, &colour);
            RwFrame* frame = RwFrameCreate();
            RwMatrixRotate(RwFrameGetMatrix(frame), &yAxis, 150.0f, rwCOMBINEREPLACE);
            RwFrameUpdateObjects(frame);
            RpLightSetFrame(light, frame);
            RpWorldAddLight(world, light);
            lights.push_back(light);
        }

        // The built clump is written to bytes and loaded back, and only the loaded copy is drawn.
        // The built one is destroyed as soon as its bytes exist.
        RpClump* made = clumpwriter::MakeSkinnedClump();
        std::vector<RwUInt8> file = clumpwriter::ModelFileBytes({made}, {});
        RpClumpDestroy(made);
        test::LoadedModel model = test::LoadModelFile(file);
        RtAnimAnimation* walk = clumpwriter::MakeAnimation(clumpwriter::SkinnedWalkKeys(), 2.0f);
        // An empty load leaves both the clump and the hierarchy null. EXPECT_NE records that
        // without returning, so Draw still runs its cleanup and returns no pixels.
        RpClump* clump = model.clumps.empty() ? nullptr : model.clumps[0];
        RpHAnimHierarchy* h = clump != nullptr ? FindHierarchy(RpClumpGetFrame(clump)) : nullptr;
        EXPECT_NE(h, nullptr);
        if (h != nullptr && walk != nullptr) {
            // Each atomic is tied to the found hierarchy and given the light flag. Without that
            // flag the two lights would not shade the geometry.
            RpClumpForAllAtomics(clump, [](RpAtomic* a, void* data) {
                RpSkinAtomicSetHAnimHierarchy(a, static_cast<RpHAnimHierarchy*>(data));
                a->geometry->flags |= rpGEOMETRYLIGHT;
                return a;
            }, h);
            // The flags are set before Attach and select local-space bone matrices, the same setup
            // the recording-device tests use in Pose.
            RpHAnimHierarchySetFlags(h, rpHANIMHIERARCHYUPDATEMODELLINGMATRICES | rpHANIMHIERARCHYUPDATELTMS |
                                            rpHANIMHIERARCHYLOCALSPACEMATRICES);
            RpHAnimHierarchyAttach(h);
            RtAnimInterpolatorSetAnimation(h->currentAnim, walk);
            // The walk lasts 2 seconds and this is 0.5 seconds into it. The matrices are brought
            // up to that time before the world is rendered, so the pose is what gets drawn.
            RtAnimInterpolatorAddTime(h->currentAnim, 0.5f);
            RpHAnimHierarchyUpdateMatrices(h);
            RpWorldAddClump(world, clump);

            const RwRGBA grey = {40, 40, 40, 255};
            // The clear colour is 40 per channel, which is 0x28. The test treats exactly 0x282828
            // as background.
            RwCameraClear(camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
            if (RwCameraBeginUpdate(camera) != nullptr) {
                RpWorldRender(world);
                RwCameraEndUpdate(camera);
                RwCameraShowRaster(camera, nullptr, 0);
            }
            // The flag is read only after the render, because the pipeline settles the path when
            // it draws. If no atomic has a skin, *usedShader keeps the caller's value.
            RpClumpForAllAtomics(clump, [](RpAtomic* a, void* data) {
                if (const RpSkin* skin = RpSkinGeometryGetSkin(a->geometry)) *static_cast<bool*>(data) = skin->useVertexShader;
                return a;
            }, usedShader);
            int width = 0, height = 0;
            // The picture is taken after ShowRaster, which presents the camera raster to the
            // captured window.
            EXPECT_TRUE(plat::D3d9GlWindowPicture(&pixels, &width, &height));
            // The clump leaves the world before model.Destroy frees it.
            RpWorldRemoveClump(world, clump);
        }
        model.Destroy();
        if (walk != nullptr) RtAnimAnimationDestroy(walk);
        // Each light leaves the world and is unhooked from its frame before that frame and the
        // light are destroyed. The camera below is unhooked from its raster and frame in the same
        // way.
        for (RpLight* light : lights) {
            RpWorldRemoveLight(world, light);
            RwFrame* frame = RpLightGetFrame(light);
            RpLightSetFrame(light, nullptr);
            RwFrameDestroy(frame);
            RpLightDestroy(light);
        }
        RpWorldRemoveCamera(world, camera);
        RwCameraSetRaster(camera, nullptr);
        RwCameraSetFrame(camera, nullptr);
        RwCameraDestroy(camera);
        RwFrameDestroy(cameraFrame);
        RwRasterDestroy(raster);
        RpWorldDestroy(world);
        plat::D3d9GlCaptureWindow(false);
        ShutDown();
        DestroyWindow(m_window);
        m_window = nullptr;
        return pixels;
    }
};

TEST_F(SkinGl, TheShaderAndTheProcessorDrawTheSamePose) {
    // The flags start on opposite values (false here, true for the processor draw). Each
    // expectation therefore passes only if Draw actually wrote the flag.
    bool shader = false;
    const std::vector<uint32_t> onCard = Draw(false, &shader);
    EXPECT_TRUE(shader) << "GL takes the generated shader";
    bool processorShader = true;
    const std::vector<uint32_t> onProcessor = Draw(true, &processorShader);
    EXPECT_FALSE(processorShader) << "without pixel shaders the processor blends";
    // Both pictures must be complete before indexing. An empty vector from a failed start stops
    // the test here.
    ASSERT_EQ(onCard.size(), static_cast<size_t>(kSize * kSize));
    ASSERT_EQ(onProcessor.size(), onCard.size());

    // The model covers part of the picture; off its silhouette (pixels whose neighbours all
    // agree on being model or background) the two agree within 2/255 per channel.
    const auto background = [](uint32_t p) { return (p & 0xFFFFFFu) == 0x282828u; };
    size_t model = 0, compared = 0, wrong = 0;
    // The one-pixel border is skipped so the 3x3 neighbourhood of every pixel tested stays inside
    // the picture.
    for (int y = 1; y < kSize - 1; ++y) {
        for (int x = 1; x < kSize - 1; ++x) {
            const size_t i = static_cast<size_t>(y * kSize + x);
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const size_t j = static_cast<size_t>((y + dy) * kSize + x + dx);
                    // A pixel counts as edge when any neighbour differs from it in being
                    // background, in either picture. This keeps a silhouette that lands one pixel
                    // differently on the two paths out of the comparison.
                    edge |= background(onCard[j]) != background(onCard[i]) ||
                            background(onProcessor[j]) != background(onProcessor[i]);
                }
            }
            // The model count uses the shader picture only. It is taken before the edge skip, so
            // silhouette pixels count too.
            if (!background(onCard[i])) ++model;
            if (edge) continue;
            ++compared;
            // Shifts 0, 8 and 16 compare the three colour bytes. The break makes a pixel with
            // several bad channels count once.
            for (int shift : {0, 8, 16}) {
                const int a = static_cast<int>((onCard[i] >> shift) & 0xFF);
                const int b = static_cast<int>((onProcessor[i] >> shift) & 0xFF);
                if (std::abs(a - b) > 2) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    EXPECT_GT(model, 200u) << "the model is in the picture";
    EXPECT_EQ(wrong, 0u) << "of " << compared << " pixels off the silhouette";
}

}  // namespace
