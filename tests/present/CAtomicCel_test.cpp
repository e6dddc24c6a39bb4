// Cel shading on the recording device: which atomics take the cel pipelines, what one cel draw
// sends and in what order, the skinned node's vertex layout, and the fallbacks that keep the
// default draw.
#include "present/CAtomic.h"

#include <plat/D3d9Test.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/CWoolrun.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwResources.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9VertexBuffer.h"
#include "engine/d3d9/RwD3D9World.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpSkin.h"
#include "present/CLevelCamera.h"
#include "present/CModel.h"
#include "tests/support/D3d9Trace.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/ModelTree.h"
#include "tools/modelwriter/ModelText.h"

namespace {

// A sphere of one material; skinned, `bones` bones in a chain, one small box on each, the
// sphere on the root.
std::string SphereText(int bones, bool skinned) {
    std::string text = skinned ? "skinned\n" : "";
    text += "material paint 200 100 50\nbone b0 - 0 0 0\n";
    for (int b = 1; b < bones; ++b) {
        text += "bone b" + std::to_string(b) + " b" + std::to_string(b - 1) + " 0 1 0\n";
    }
    text += "sphere paint b0 0 0 0 10\n";
    for (int b = 1; b < bones; ++b) text += "box paint b" + std::to_string(b) + " 12 0 0 1 1 1\n";
    return text;
}

RpClump* BuildModel(const std::string& text) {
    modelwriter::ModelText model;
    modelwriter::TextError error;
    EXPECT_TRUE(modelwriter::ParseModelText(text, model, error)) << error.line << ": " << error.reason;
    return modelwriter::BuildClump(model);
}

RpAtomic* FirstAtomic(RpClump* clump) {
    RpAtomic* first = nullptr;
    RpClumpForAllAtomics(clump, [](RpAtomic* a, void* data) {
        RpAtomic** out = static_cast<RpAtomic**>(data);
        if (*out == nullptr) *out = a;
        return a;
    }, &first);
    return first;
}

class CelShading : public testsupport::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        ASSERT_TRUE(m_model.Initialise());
        ASSERT_TRUE(m_model.LoadCelShadingTextures("data/nothing/", "001"));  // the built-in ramps
    }
    // The shader is there before the application starts: the interface's models compile it then,
    // and a program that failed to compile is not tried again.
    virtual bool WithShaderFile() const { return true; }
    void PrepareDataFolder() override {
        if (WithShaderFile()) testsupport::InstallCelShader(m_directory / "data");
    }
    void TearDown() override {
        for (CAtomic* wrapper : m_wrappers) delete wrapper;
        for (RpClump* clump : m_clumps) RpClumpDestroy(clump);
        m_model.Release();
        LevelTest::TearDown();
        plat::D3d9ResetTestControls();
    }

    // A wrapped atomic of a new model, cel shading initialised.
    CAtomic* Wrap(RpClump* clump) {
        m_clumps.push_back(clump);
        CAtomic* wrapper = new CAtomic();
        m_wrappers.push_back(wrapper);
        EXPECT_TRUE(wrapper->Initialise(FirstAtomic(clump)));
        EXPECT_TRUE(wrapper->InitialiseCelShading(&m_model));
        return wrapper;
    }
    // Draws the wrapped atomics inside the level camera's update; the trace holds those draws.
    // `between` runs after each draw, before the camera ends (whose logo sets states of its own).
    void Draw(const std::vector<CAtomic*>& wrappers, const std::function<void(size_t)>& between = nullptr) {
        CLevelCamera* camera = m_pApplication->GetLevelCamera();
        camera->SetTarget(0.0f, 0.0f, -200.0f);
        ASSERT_TRUE(camera->BeginUpdate());
        plat::D3d9ClearCalls();
        for (size_t i = 0; i < wrappers.size(); ++i) {
            wrappers[i]->Render();
            if (between) between(i);
        }
        camera->EndUpdate();
    }

    CModel m_model;
    std::vector<RpClump*> m_clumps;
    std::vector<CAtomic*> m_wrappers;
};

TEST_F(CelShading, ARigidDrawSendsItsConstantsRampsAndStatesInOrder) {
    CAtomic* sphere = Wrap(BuildModel(SphereText(1, false)));
    ASSERT_EQ(sphere->GetKind(), CAtomic::kCelRigid);
    EXPECT_EQ(sphere->GetRwAtomic()->pipeline, CAtomic::GetCelPipeline(false));
    // Sampler values unlike the cel draw's, so that both its settings and the restore show.
    for (RwUInt32 stage = 0; stage < 2; ++stage) {
        RwD3D9SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        RwD3D9SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        RwD3D9SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        RwD3D9SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    RwD3D9SetRenderState(D3DRS_LIGHTING, TRUE);
    RwD3D9RenderStateFlush();
    Draw({sphere}, [](size_t) {
        const std::vector<std::string> order = test::CallsAmong(
            {"SetVertexShaderConstantF", "SetVertexShader", "SetSamplerState", "DrawIndexedPrimitive"});
        std::vector<std::string> expected = {"SetVertexShaderConstantF", "SetVertexShader"};
        expected.insert(expected.end(), 8, "SetSamplerState");
        expected.push_back("DrawIndexedPrimitive");
        expected.insert(expected.end(), 8, "SetSamplerState");
        EXPECT_EQ(order, expected);
        EXPECT_EQ(test::CallArgs("SetVertexShaderConstantF"), std::vector<std::string>{"0, 7"});
        const std::vector<std::string> samplers = test::CallArgs("SetSamplerState");
        ASSERT_EQ(samplers.size(), 16u);
        EXPECT_EQ(std::vector<std::string>(samplers.begin(), samplers.begin() + 8),
                  (std::vector<std::string>{"0, 5, 1", "0, 6, 1", "0, 1, 3", "0, 2, 1", "1, 5, 1", "1, 6, 1",
                                            "1, 1, 3", "1, 2, 1"}));
        EXPECT_EQ(std::vector<std::string>(samplers.begin() + 8, samplers.end()),
                  (std::vector<std::string>{"0, 5, 2", "0, 6, 2", "0, 1, 1", "0, 2, 3", "1, 5, 2", "1, 6, 2",
                                            "1, 1, 1", "1, 2, 3"}));
        // The draw's flush turned the fixed-function lighting off; it waits to come back on.
        const std::vector<std::string> calls = test::CallsAmong({"SetRenderState", "DrawIndexedPrimitive"});
        const std::vector<std::string> states = test::CallArgs("SetRenderState");
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(calls.back(), "DrawIndexedPrimitive");
        EXPECT_NE(std::find(states.begin(), states.end(), "137, 0"), states.end());
        RwUInt32 lighting = 0;
        RwD3D9GetRenderState(D3DRS_LIGHTING, &lighting);
        EXPECT_EQ(lighting, 1u);
        // Both stages modulate: the light ramp by the colour, the outline ramp by that.
        const RwUInt32 stages[6][3] = {{0, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
                                       {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
                                       {1, D3DTSS_COLOROP, D3DTOP_MODULATE}, {1, D3DTSS_COLORARG2, D3DTA_CURRENT}};
        for (const auto& stage : stages) {
            RwUInt32 value = 0;
            RwD3D9GetTextureStageState(stage[0], stage[1], &value);
            EXPECT_EQ(value, stage[2]) << stage[0] << " " << stage[1];
        }
        // The ramps were bound for the draw and are unbound after it.
        const std::vector<std::string> textures = test::CallArgs("SetTexture");
        ASSERT_EQ(textures.size(), 4u);
        EXPECT_EQ(textures[2], "0, null");
        EXPECT_EQ(textures[3], "1, null");
        EXPECT_EQ(RwD3D9GetStageRaster(0), nullptr);
        EXPECT_EQ(RwD3D9GetStageRaster(1), nullptr);
    });
}

TEST_F(CelShading, ASecondAtomicOfTheSameGeometrySendsOnlyItsConstantsAgain) {
    RpClump* clump = BuildModel(SphereText(1, false));
    CAtomic* first = Wrap(clump);
    CAtomic* second = Wrap(RpClumpClone(clump));
    ASSERT_EQ(RpAtomicGetGeometry(first->GetRwAtomic()), RpAtomicGetGeometry(second->GetRwAtomic()));
    Draw({first, second}, [](size_t i) {
        if (i == 0) {
            EXPECT_EQ(plat::D3d9CallCount("SetVertexDeclaration"), 1u);
            EXPECT_EQ(plat::D3d9CallCount("SetIndices"), 1u);
            plat::D3d9ClearCalls();
            return;
        }
        for (const char* call : {"SetVertexDeclaration", "SetIndices", "SetVertexShader"}) {
            EXPECT_EQ(plat::D3d9CallCount(call), 0u) << call;
        }
        EXPECT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF"), 1u);
        EXPECT_EQ(plat::D3d9CallCount("DrawIndexedPrimitive"), 1u);
    });
}

// Seven registers and three a bone, in one upload; past 83 bones the registers run out and the
// skin keeps the driver's skin pipeline.
TEST_F(CelShading, SkinsSendThreeRegistersABoneUpToEightyThree) {
    struct Row {
        int bones;
        int32_t kind;
        const char* constants;
    };
    for (const Row& row : {Row{20, CAtomic::kCelSkinned, "0, 67"}, Row{83, CAtomic::kCelSkinned, "0, 256"},
                           Row{84, CAtomic::kDefault, ""}}) {
        CAtomic* skinned = Wrap(BuildModel(SphereText(row.bones, true)));
        ASSERT_NE(RpSkinGeometryGetSkin(RpAtomicGetGeometry(skinned->GetRwAtomic())), nullptr);
        EXPECT_EQ(skinned->GetKind(), row.kind) << row.bones;
        Draw({skinned});
        EXPECT_EQ(test::LastCallArgs("SetVertexShaderConstantF"), row.constants) << row.bones;
        EXPECT_GE(plat::D3d9CallCount("DrawIndexedPrimitive"), 1u) << row.bones;
    }
}

// The skinned node's one stream: position, normal, weights and register offsets.
TEST_F(CelShading, TheSkinNodeWritesWeightsAndBoneRegisterOffsets) {
    RwD3D9Caps* caps = RwD3D9GetCaps();
    const DWORD declTypes = caps->DeclTypes;
    struct Row {
        bool dec3n;
        RwUInt32 stride;
        std::vector<WORD> offsets;
    };
    // The game clears DEC3N from the caps at start, so its skins take float normals (the recording
    // device offers no DEC3N declarations either).
    for (const Row& row : {Row{false, 44, {0, 12, 24, 40}}}) {
        caps->DeclTypes = row.dec3n ? (declTypes | D3DDTCAPS_DEC3N) : (declTypes & ~static_cast<DWORD>(D3DDTCAPS_DEC3N));
        CAtomic* skinned = Wrap(BuildModel(SphereText(6, true)));
        ASSERT_EQ(skinned->GetKind(), CAtomic::kCelSkinned);
        RpGeometry* geometry = RpAtomicGetGeometry(skinned->GetRwAtomic());
        RpSkin* skin = RpSkinGeometryGetSkin(geometry);
        skin->vertexBoneWeights[0] = {1.2f, 0.1f, 0.0f, 0.0f};
        reinterpret_cast<RwUInt8*>(&skin->vertexBoneIndices[0])[0] = 5;
        Draw({skinned});
        ASSERT_NE(geometry->repEntry, nullptr);
        auto* header = static_cast<RwD3D9InstanceHeader*>(RwResEntryGetData(geometry->repEntry));
        EXPECT_EQ(header->vertexStream[0].stride, row.stride);
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
        ASSERT_EQ(RwD3D9GetVertexDeclarationElements(header->vertexDeclaration, elements, MAXD3DDECLLENGTH + 1), 5u);
        const BYTE usages[4] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_BLENDWEIGHT,
                                D3DDECLUSAGE_BLENDINDICES};
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(elements[e].Offset, row.offsets[e]) << e;
            EXPECT_EQ(elements[e].Usage, usages[e]) << e;
        }
        EXPECT_EQ(elements[1].Type, row.dec3n ? D3DDECLTYPE_DEC3N : D3DDECLTYPE_FLOAT3);
        EXPECT_EQ(elements[3].Type, D3DDECLTYPE_D3DCOLOR);

        void* data = nullptr;
        IDirect3DVertexBuffer9* buffer = header->vertexStream[0].vertexBuffer;
        ASSERT_EQ(buffer->Lock(header->vertexStream[0].offset, row.stride, &data, D3DLOCK_READONLY), D3D_OK);
        float weights[4];
        std::memcpy(weights, static_cast<RwUInt8*>(data) + row.offsets[2], sizeof(weights));
        const RwUInt8* indices = static_cast<RwUInt8*>(data) + row.offsets[3];
        EXPECT_EQ(weights[0], 1.0f);
        EXPECT_EQ(weights[1], 0.0f);
        EXPECT_EQ(indices[0], 15) << "bone 5 is register offset 15";
        buffer->Unlock();
        EXPECT_EQ(skin->vertexBoneWeights[0].w0, 1.0f) << "the skin's own weights are mended";
        EXPECT_EQ(skin->vertexBoneWeights[0].w1, 0.0f);

        // A locked geometry is written again where it is: no second range of the shared buffer.
        RwD3D9VertexBufferStats before = {};
        RwD3D9VertexBufferGetStats(row.stride, &before);
        const RwUInt32 offset = header->vertexStream[0].offset;
        geometry->lockedSinceLastInst = rpGEOMETRYLOCKALL;
        Draw({skinned});
        RwD3D9VertexBufferStats after = {};
        RwD3D9VertexBufferGetStats(row.stride, &after);
        EXPECT_EQ(after.staticBuffers, before.staticBuffers);
        EXPECT_EQ(after.freeBlocks, before.freeBlocks);
        EXPECT_EQ(after.freeBytes, before.freeBytes);
        EXPECT_EQ(header->vertexStream[0].offset, offset);
        EXPECT_EQ(geometry->lockedSinceLastInst, 0);
    }
    caps->DeclTypes = declTypes;
}

TEST_F(CelShading, ANativeInstanceGeometryIsInstancedButNotDrawnByTheSkinNode) {
    CAtomic* skinned = Wrap(BuildModel(SphereText(3, true)));
    ASSERT_EQ(skinned->GetKind(), CAtomic::kCelSkinned);
    RpGeometry* geometry = RpAtomicGetGeometry(skinned->GetRwAtomic());
    geometry->flags |= rpGEOMETRYNATIVEINSTANCE;
    Draw({skinned});
    EXPECT_NE(geometry->repEntry, nullptr);
    EXPECT_EQ(plat::D3d9CallCount("DrawIndexedPrimitive"), 0u);
    EXPECT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF"), 0u);
    geometry->flags &= ~static_cast<RwUInt32>(rpGEOMETRYNATIVEINSTANCE);
}

// Where the device cannot cel-shade, atomics keep kind 0 and the default draw: no constants.
struct Fallback {
    const char* why;
    DWORD constants;       // 0: as the device has
    DWORD shaderVersion;   // 0: as the device has
    bool shaderFile;
    int32_t kind;
};

class CelFallback : public CelShading, public ::testing::WithParamInterface<Fallback> {
protected:
    void SetUp() override {
        if (GetParam().constants != 0 || GetParam().shaderVersion != 0) {
            D3DCAPS9 caps = plat::D3d9DefaultCaps();
            if (GetParam().constants != 0) caps.MaxVertexShaderConst = GetParam().constants;
            if (GetParam().shaderVersion != 0) caps.VertexShaderVersion = GetParam().shaderVersion;
            ASSERT_TRUE(plat::D3d9LimitCaps(caps));
        }
        CelShading::SetUp();
    }
    bool WithShaderFile() const override { return GetParam().shaderFile; }
};

TEST_P(CelFallback, KeepsTheDefaultDraw) {
    for (bool skinned : {false, true}) {
        CAtomic* atomic = Wrap(BuildModel(SphereText(3, skinned)));
        EXPECT_EQ(atomic->GetKind(), GetParam().kind == CAtomic::kDefault ? CAtomic::kDefault
                                     : skinned                            ? CAtomic::kCelSkinned
                                                                          : CAtomic::kCelRigid)
            << GetParam().why << (skinned ? ", skinned" : "");
        Draw({atomic});
        // A skin left to the driver's skin pipeline may upload constants of its own.
        if (!skinned) {
            EXPECT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF") > 0, GetParam().kind != CAtomic::kDefault)
                << GetParam().why;
        }
        EXPECT_GE(plat::D3d9CallCount("DrawIndexedPrimitive"), 1u) << GetParam().why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, CelFallback,
    ::testing::Values(Fallback{"the default device", 0, 0, true, CAtomic::kCelRigid},
                      Fallback{"255 constant registers", 255, 0, true, CAtomic::kDefault},
                      Fallback{"vertex shaders 1.0", 0, D3DVS_VERSION(1, 0), true, CAtomic::kDefault},
                      Fallback{"no shader file", 0, 0, false, CAtomic::kDefault}));

}  // namespace
