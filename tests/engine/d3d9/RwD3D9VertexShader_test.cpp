// The vertex-shader cache and the driver's shader state, on the recording device.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <d3dx9.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/d3d9/RwD3D9Lights.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9ShaderTransform.h"
#include "engine/d3d9/RwD3D9VertexShader.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/WorldFixture.h"

namespace {

// A constant register of the recording device, read back by running a one-point program on its
// interpreter that copies the register to a texture coordinate (never clamped).
std::vector<float> ConstantRegister(UINT reg) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    const std::string text = "vs_2_0\ndcl_position0 v0\nmov oPos, v0\nmov oT0, c[" + std::to_string(reg) + "]\n";
    LPD3DXBUFFER tokens = nullptr;
    std::vector<float> value;
    // If assembly fails, the vector comes back empty. Callers check its size, or pad it, before
    // reading it.
    if (FAILED(D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, 0, &tokens, nullptr))) return value;
    IDirect3DVertexShader9* shader = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // The single float4 position matches the program's only input, dcl_position0.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    device->CreateVertexShader(static_cast<const DWORD*>(tokens->GetBufferPointer()), &shader);
    device->CreateVertexDeclaration(elements, &declaration);
    tokens->Release();
    if (shader != nullptr && declaration != nullptr) {
        const float point[4] = {0, 0, 0, 1};
        device->SetVertexShader(shader);
        device->SetVertexDeclaration(declaration);
        // Output capture is switched on just for this one draw and switched off again after it.
        plat::D3d9RecordVertexOutputs(true);
        // EndScene is called only when BeginScene succeeded, so a failed BeginScene is never
        // paired with an EndScene.
        const bool scene = SUCCEEDED(device->BeginScene());
        device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, sizeof(point));
        if (scene) device->EndScene();
        const std::vector<float>& out = plat::D3d9RecordedVertexOutputs();
        // Floats 12 to 15 of the capture are taken as oT0, and only when the capture holds the
        // expected number of floats; otherwise the result stays empty.
        if (out.size() == size_t(plat::kD3d9CapturedFloats)) value.assign(out.begin() + 12, out.begin() + 16);
        plat::D3d9RecordVertexOutputs(false);
        // The shader and declaration are unbound before they are released, so later engine draws
        // do not start with them bound.
        device->SetVertexShader(nullptr);
        device->SetVertexDeclaration(nullptr);
    }
    if (shader != nullptr) shader->Release();
    if (declaration != nullptr) declaration->Release();
    return value;
}

// Runs the shader cache and shader state on the recording device. Each test calls Start itself, so
// caps can be limited before the engine starts.
class VertexShaders : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Test controls are reset after the engine fixture is up, so each test begins with no
        // recorded calls and default caps.
        plat::D3d9ResetTestControls();
    }
    void TearDown() override {
        // The cache is emptied before the engine shuts down, because cached shaders keep the
        // device alive.
        RwD3D9VertexShaderCacheEmpty();
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // Starts on the default caps, or on caps reporting this shader version and depth.
    bool Start(DWORD version = 0xFFFF, INT flowDepth = 0) {
        // 0xFFFF means "keep the default caps". Otherwise the high byte is the major version and
        // the low byte the minor: 0x0101 gives vs_1_1.
        if (version != 0xFFFF) {
            D3DCAPS9 caps = plat::D3d9DefaultCaps();
            caps.VertexShaderVersion = D3DVS_VERSION(version >> 8, version & 0xFF);
            caps.VS20Caps.DynamicFlowControlDepth = flowDepth;
            // If the caps cannot be limited, Start returns false and the engine is not started.
            if (!plat::D3d9LimitCaps(caps)) return false;
        }
        if (!StartEngine()) return false;
        // State init reads the device caps, so it must come after StartEngine.
        RwD3D9VertexShaderStateInit();
        return true;
    }
    // The cache stamps each entry with this frame counter on use, and the least-recently-used test
    // relies on that stamp.
    void SetFrame(RwUInt16 frame) { RwEngineInstance->renderFrame = frame; }
};

TEST_F(VertexShaders, CountsRegistersBelowTheBones) {
    ASSERT_TRUE(Start());
    struct Case {
        RwD3D9VertexShaderDescriptor descriptor;
        RwUInt32 count;
    };
    // An empty descriptor needs 5 registers, and each feature adds its own. Three directional
    // lights at 2 each make 6, two spots at 4 each make 8, and the spots' group adds 1, giving 20.
    const Case cases[] = {
        {0, 5},
        {0x50, 17},                        // five point lights: 10 + 2 group registers
        {0x3 | 0x200, 5 + 6 + 8 + 1},      // three directional, two spots in one group
        {0x00800000 | 0x01000000, 7},      // material colour and linear fog
        {0x00010000 | (11u << 26), 5 + 1 + 6},
    };
    for (const Case& c : cases) EXPECT_EQ(RwD3D9VertexShaderCountRegisters(c.descriptor), c.count) << std::hex << c.descriptor;
}

TEST_F(VertexShaders, StateInitReadsTheShaderVersion) {
    struct Case {
        DWORD version;
        INT flowDepth;
        RwUInt32 level;
    };
    // vs_2_0 gives level 20, or 25 when DynamicFlowControlDepth is nonzero. vs_1_1 gives level 10,
    // and no shader version gives level 0.
    const Case cases[] = {{0x0200, 0, 20}, {0x0200, 1, 25}, {0x0101, 0, 10}, {0x0000, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " depth " << c.flowDepth);
        // Controls are reset on every pass, because Start limits the caps for that pass only.
        plat::D3d9ResetTestControls();
        ASSERT_TRUE(Start(c.version, c.flowDepth));
        EXPECT_EQ(RwD3D9VertexShaderGetLevel(), c.level);
        if (c.level == 10) {
            EXPECT_EQ(RwD3D9GetCaps()->DeclTypes & 0x3Eu, 0u) << "packed types cleared";
        }
        if (c.level != 0) {
            EXPECT_EQ(RwD3D9VertexShaderGetRegisterLimit(), 256u);
        }
        RwD3D9VertexShaderRecord record;
        // Descriptor 0x10 (one point light) yields a shader only when the level is nonzero.
        IDirect3DVertexShader9* shader = RwD3D9VertexShaderCacheFind(0x10, &record);
        EXPECT_EQ(shader != nullptr, c.level != 0);
        RwD3D9VertexShaderCacheEmpty();  // a cached shader would keep the device alive
        // Shutting down lets the next case start the engine on its own caps.
        ShutDown();
    }
}

TEST_F(VertexShaders, FindsFromTheCacheAndGeneratesOncePerDescriptor) {
    ASSERT_TRUE(Start());
    // Clearing the call log means the CreateVertexShader count covers only this test's finds.
    plat::D3d9ClearCalls();
    RwD3D9VertexShaderRecord first;
    RwD3D9VertexShaderRecord again;
    const RwD3D9VertexShaderDescriptor skinned = 0x1 | 0x1000 | 0x00640000;
    IDirect3DVertexShader9* shader = RwD3D9VertexShaderCacheFind(skinned, &first);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(RwD3D9VertexShaderCacheFind(0x20, &again) != nullptr, true);
    // A second lookup of the same descriptor returns the cached shader without creating another,
    // and it refills the record: the bones sit at register 7.
    EXPECT_EQ(RwD3D9VertexShaderGetForDescriptor(nullptr, skinned, &again), shader);
    EXPECT_EQ(again.bones, 7);
    // Two creations: one for the skinned descriptor and one for 0x20.
    EXPECT_EQ(plat::D3d9CallCount("CreateVertexShader"), 2u);

    // A descriptor that makes no program is cached as null, not tried again.
    const RwD3D9VertexShaderDescriptor none = 0x000A0000;  // five weights
    // The failed descriptor is looked up twice. Both lookups give null, and its null entry brings
    // the cache to three entries.
    EXPECT_EQ(RwD3D9VertexShaderCacheFind(none, &again), nullptr);
    EXPECT_EQ(RwD3D9VertexShaderCacheFind(none, &again), nullptr);
    RwInt32 count = 0;
    RwD3D9VertexShaderCacheEntries(&count);
    EXPECT_EQ(count, 3);
}

TEST_F(VertexShaders, AFullCacheDropsTheLeastRecentlyUsedAndStaysSorted) {
    ASSERT_TRUE(Start());
    // 256 descriptors (texture sets, fog, prelit, material colour and normal of an unlit
    // shader), each used at its own frame but for two that share the oldest frame.
    std::vector<RwD3D9VertexShaderDescriptor> made;
    // The eight bits of i are spread over texture sets (3 bits), fog (2), prelit, material colour
    // and normal. This gives 256 distinct descriptors, none with light bits set.
    for (RwUInt32 i = 0; i < 256; ++i) {
        const RwD3D9VertexShaderDescriptor d = (i & 7) << 12 | ((i >> 3) & 3) << 24 | ((i >> 5) & 1) * rwD3D9VSDESC_PRELIT |
                                               ((i >> 6) & 1) * rwD3D9VSDESC_MATERIALCOLOR |
                                               ((i >> 7) & 1) * rwD3D9VSDESC_NORMAL;
        // i = 0 and i = 1 share frame 5. The rest use 10 + i (12 to 265), so the first two are the
        // oldest.
        SetFrame(static_cast<RwUInt16>(i < 2 ? 5 : 10 + i));
        // A null record pointer is accepted when only the shader is wanted.
        RwD3D9VertexShaderCacheFind(d, nullptr);
        made.push_back(d);
    }
    RwInt32 count = 0;
    const RwD3D9VertexShaderCacheEntry* entries = RwD3D9VertexShaderCacheEntries(&count);
    ASSERT_EQ(count, 256);
    // Live device objects are counted with the cache full, so the later checks can show that one
    // shader was dropped and all of them were released.
    const size_t live = plat::D3d9LiveObjects();
    for (RwInt32 i = 0; i < count; ++i) ASSERT_NE(entries[i].shader, nullptr);

    SetFrame(1000);
    // Bit 0 (one directional light) is set in no earlier descriptor, so this lookup must create a
    // new entry. A full cache then has to drop one entry to make room.
    const RwD3D9VertexShaderDescriptor fresh = rwD3D9VSDESC_NORMAL | 0x1;
    RwD3D9VertexShaderCacheFind(fresh, nullptr);
    entries = RwD3D9VertexShaderCacheEntries(&count);
    EXPECT_EQ(count, 256);
    EXPECT_TRUE(std::is_sorted(entries, entries + count,
                               [](const auto& a, const auto& b) { return a.descriptor < b.descriptor; }));
    const auto holds = [&](RwD3D9VertexShaderDescriptor d) {
        return std::any_of(entries, entries + count, [d](const auto& e) { return e.descriptor == d; });
    };
    // Of the two at frame 5, the first in descriptor order goes.
    const RwD3D9VertexShaderDescriptor tieFirst = std::min(made[0], made[1]);
    const RwD3D9VertexShaderDescriptor tieSecond = std::max(made[0], made[1]);
    EXPECT_FALSE(holds(tieFirst));
    EXPECT_TRUE(holds(tieSecond));
    EXPECT_TRUE(holds(fresh));
    // The live-object count is unchanged: one shader was created and the dropped one released.
    EXPECT_EQ(plat::D3d9LiveObjects(), live) << "the dropped shader was released";

    RwD3D9VertexShaderCacheEmpty();
    RwD3D9VertexShaderCacheEntries(&count);
    EXPECT_EQ(count, 0);
    // Emptying the cache releases all 256 shaders.
    EXPECT_EQ(plat::D3d9LiveObjects(), live - 256);
}

TEST_F(VertexShaders, MaterialColourGoesToItsRegisterScaled) {
    ASSERT_TRUE(Start());
    RwD3D9VertexShaderRecord record;
    // Filling the record with 0xFF marks every slot as having no register.
    std::memset(&record, 0xFF, sizeof(record));
    const RwUInt8 colour[4] = {255, 0, 51, 255};
    plat::D3d9ClearCalls();
    // With materialColor at 0xFF, nothing is sent to the device.
    RwD3D9VertexShaderSetMaterialColour(colour, &record);
    EXPECT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF"), 0u) << "no register, no call";
    // With a register set, exactly one upload goes to register 9.
    record.materialColor = 9;
    RwD3D9VertexShaderSetMaterialColour(colour, &record);
    ASSERT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF"), 1u);
    EXPECT_EQ(plat::D3d9Calls().back().args.substr(0, 2), "9,");
    const std::vector<float> sent = ConstantRegister(9);
    ASSERT_EQ(sent.size(), 4u);
    // Each channel is divided by 255: 255 gives 1, 0 gives 0 and 51 gives 0.2.
    EXPECT_FLOAT_EQ(sent[0], 1.0f);
    EXPECT_EQ(sent[1], 0.0f);
    EXPECT_NEAR(sent[2], 0.2f, 1e-6f) << "51 / 255";
    EXPECT_FLOAT_EQ(sent[3], 1.0f);
}

}  // namespace

namespace {

// The constants the vertex-shader path writes, in a world with lights on the recording device.
class ShaderConstants : public test::WorldFixture {
protected:
    // Sets up a lit world, with lights, a clump and optionally a camera. The vertex-shader
    // lighting and fog calls write their constants into m_constants or onto the device.
    void SetUp() override {
        plat::D3d9ResetTestControls();
        WorldFixture::SetUp();
        // The lights module and shader state are opened after the world fixture, and before the
        // world and clump are made.
        RwD3D9LightsOpen();
        RwD3D9VertexShaderStateInit();
        RwBBox box = {{100.0f, 100.0f, 100.0f}, {-100.0f, -100.0f, -100.0f}};
        m_world = RpWorldCreate(&box);
        RwEngineInstance->curWorld = m_world;
        m_clump = MakeFixture();
        ASSERT_NE(m_clump, nullptr);
        m_atomic = FirstAtomic(m_clump);
        // Normals plus the light flag make the atomic lit, so the lighting callback writes light
        // registers for it.
        m_atomic->geometry->flags = rpGEOMETRYNORMALS | rpGEOMETRYLIGHT;
        RwD3D9VertexShaderSetWorldMatrix(nullptr);
    }
    void TearDown() override {
        RwEngineInstance->curWorld = nullptr;
        RwEngineInstance->curCamera = nullptr;
        // Lights leave the world before it is destroyed. Each light's frame is then detached and
        // destroyed before the light itself.
        for (RpLight* light : m_lights) RpWorldRemoveLight(m_world, light);
        RpWorldDestroy(m_world);
        for (RpLight* light : m_lights) {
            RwFrame* frame = RpLightGetFrame(light);
            RpLightSetFrame(light, nullptr);
            RwFrameDestroy(frame);
            RpLightDestroy(light);
        }
        RpClumpDestroy(m_clump);
        if (m_camera != nullptr) RwCameraDestroy(m_camera);
        RwD3D9VertexShaderCacheEmpty();
        WorldFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // The callback stores the atomic and returns null, which ends the walk after the first atomic.
    static RpAtomic* FirstAtomic(RpClump* clump) {
        RpAtomic* first = nullptr;
        RpClumpForAllAtomics(
            clump,
            [](RpAtomic* a, void* data) {
                *static_cast<RpAtomic**>(data) = a;
                return static_cast<RpAtomic*>(nullptr);
            },
            &first);
        return first;
    }
    // The default radius of 1000 reaches the whole ±100 world box. The flags let the light act on
    // both atomics and the world.
    RpLight* Add(RwInt32 type, RwRGBAReal colour, RwReal radius = 1000.0f) {
        RpLight* light = RpLightCreate(type);
        RpLightSetFrame(light, RwFrameCreate());
        RpLightSetRadius(light, radius);
        RpLightSetColour(light, &colour);
        RpLightSetFlags(light, rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD);
        RpWorldAddLight(m_world, light);
        m_lights.push_back(light);
        return light;
    }
    RpWorldSector* Sector() const { return reinterpret_cast<RpWorldSector*>(m_world->rootSector); }

    RpWorld* m_world = nullptr;
    RpClump* m_clump = nullptr;
    RpAtomic* m_atomic = nullptr;
    RwCamera* m_camera = nullptr;
    std::vector<RpLight*> m_lights;
    // Room for 256 registers of four floats each, starting at zero. m_constants[0] stands for c4,
    // as the upload that starts at 4 shows.
    RwReal m_constants[4 * 256] = {};
};

TEST_F(ShaderConstants, AmbientAndUpToFifteenDirectionalLights) {
    Add(rpLIGHTAMBIENT, {0.5f, 0.25f, 1.0f, 1.0f});
    for (int i = 0; i < 16; ++i) Add(rpLIGHTDIRECTIONAL, {0.1f * i, 0.0f, 0.0f, 1.0f});
    // The descriptor starts with every light count at 15. The callback rewrites it from the lights
    // it actually writes.
    RwD3D9VertexShaderDescriptor descriptor = 0xFFF;
    const RwReal* end = RwD3D9VertexShaderLightingCallback(m_atomic, rwD3D9INSTANCEATOMIC, m_constants, &descriptor);
    EXPECT_EQ(descriptor, 15u) << "sixteen directional lights are cut to fifteen";
    // One ambient register plus two per directional light (direction, then colour) gives 31
    // registers, with the end pointer just past them.
    EXPECT_EQ((end - m_constants) / 4, 1 + 2 * 15);
    EXPECT_FLOAT_EQ(m_constants[0], 0.5f);
    EXPECT_FLOAT_EQ(m_constants[2], 1.0f);
    // The ambient's fourth float is 1 for geometry that is not prelit.
    EXPECT_FLOAT_EQ(m_constants[3], 1.0f) << "not prelit";
    EXPECT_FLOAT_EQ(m_constants[4 + 2], 1.0f) << "a light's direction is its frame's at";
    EXPECT_FLOAT_EQ(m_constants[4 + 7], 0.0f) << "colours end in 0";

    // Scaled by the material's factors, then c4 to the block's end in one upload.
    const RwReal secondColour = m_constants[4 + 4 + 8];
    const RwReal secondDirection = m_constants[4 + 4 + 6];
    plat::D3d9ClearCalls();
    // Ambient is scaled by 2 (0.5 becomes 1.0) and light colours by 0.5, while directions stay as
    // they were. The upload is one call: 31 registers from c4.
    EXPECT_TRUE(RwD3D9VertexShaderScaleLightColours(m_constants, descriptor, 2.0f, 0.5f));
    EXPECT_FLOAT_EQ(m_constants[0], 1.0f);
    EXPECT_FLOAT_EQ(m_constants[4 + 4 + 8], 0.5f * secondColour);
    EXPECT_FLOAT_EQ(m_constants[4 + 4 + 6], secondDirection) << "directions are not scaled";
    ASSERT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF"), 1u);
    EXPECT_EQ(plat::D3d9Calls().back().args.substr(0, 5), "4, 31");
}

TEST_F(ShaderConstants, UnlitOrPrelitGeometryStopsAtTheAmbient) {
    Add(rpLIGHTDIRECTIONAL, {1, 1, 1, 1});
    // Prelit geometry without the light flag gets only the ambient register, with a fourth float
    // of 0 and no lights in the descriptor.
    m_atomic->geometry->flags = rpGEOMETRYNORMALS | rpGEOMETRYPRELIT;
    RwD3D9VertexShaderDescriptor descriptor = 0;
    const RwReal* end = RwD3D9VertexShaderLightingCallback(m_atomic, rwD3D9INSTANCEATOMIC, m_constants, &descriptor);
    EXPECT_EQ(end, m_constants + 4) << "ends at c5";
    EXPECT_EQ(descriptor, 0u);
    EXPECT_FLOAT_EQ(m_constants[3], 0.0f) << "prelit";
}

TEST_F(ShaderConstants, SpotConesOfASector) {
    RpLight* hard = Add(rpLIGHTSPOT, {1, 1, 1, 1}, 20.0f);
    hard->minusCosAngle = -0.5f;
    RpLight* soft = Add(rpLIGHTSPOTSOFT, {1, 1, 1, 1}, 20.0f);
    soft->minusCosAngle = -0.5f;  // 60 degrees
    RwFrameSyncDirtyList();  // local lights are tied to the sectors they reach when their frames sync
    // The world carries the lit flags here, because the sector is lit through the world rather
    // than through an atomic.
    m_world->flags = rpGEOMETRYNORMALS | rpGEOMETRYLIGHT;
    RwD3D9VertexShaderDescriptor descriptor = 0;
    // 0xFF is passed as the instance type when lighting a sector rather than an atomic.
    const RwReal* end = RwD3D9VertexShaderLightingCallback(Sector(), 0xFF, m_constants, &descriptor);
    ASSERT_EQ(RwD3D9VSDescSpot(descriptor), 2u);
    // The block is the ambient, one register of inverse radii, and four registers per spot: 1 + 1
    // + 8.
    ASSERT_EQ((end - m_constants) / 4, 1 + 1 + 4 * 2);
    // c5: inverse radii; then per light position, direction, cone, colour.
    EXPECT_FLOAT_EQ(m_constants[4], 1.0f / 20.0f);
    // The cone is each spot's third register: float 16 for the first spot and float 32 for the
    // second.
    const RwReal* cones[2] = {m_constants + 4 * (2 + 2), m_constants + 4 * (2 + 4 + 2)};
    for (const RwReal* cone : cones) {
        // The two spots may come in either order, so a hard cone is recognised by its large first
        // float.
        const bool isHard = cone[0] > 100.0f;
        if (isHard) {
            RwUInt32 bits;
            std::memcpy(&bits, &cone[0], sizeof(bits));
            EXPECT_EQ(bits, 0x4479FFFFu);
            // In both cone kinds, the second float is minusCosAngle times the first. With a cosine
            // of 0.5, the soft cone gets 1 / (1 − 0.5) = 2 and −0.5 × 2 = −1.
            EXPECT_FLOAT_EQ(cone[1], -0.5f * cone[0]);
        } else {
            EXPECT_NEAR(cone[0], 2.0f, 1e-5f);
            EXPECT_NEAR(cone[1], -1.0f, 1e-5f);
        }
        EXPECT_FLOAT_EQ(cone[2], 0.5f);
    }
}

TEST_F(ShaderConstants, FogRegistersFromTheCameraOrTheDensity) {
    m_camera = RwCameraCreate();
    RwCameraSetFarClipPlane(m_camera, 100.0f);
    RwCameraSetFogDistance(m_camera, 50.0f);
    RwEngineInstance->curCamera = m_camera;
    RwD3D9VertexShaderRecord record;
    std::memset(&record, 0xFF, sizeof(record));
    // Only the fog slot gets a register (9); every other slot stays FF.
    record.fogConstants = 9;
    const auto sent = [&]() {
        const std::vector<plat::D3d9Call>& calls = plat::D3d9Calls();
        return calls.empty() ? std::string() : calls.back().args;
    };
    // The register is padded to four floats with −9, so a failed read-back fails the expectations
    // instead of reading out of range.
    const auto c9 = [] {
        std::vector<float> v = ConstantRegister(9);
        v.resize(4, -9.0f);
        return v;
    };
    plat::D3d9ClearCalls();
    // Fog mode 1 (bits 24 and up) is linear. It writes one register at c9.
    RwD3D9VertexShaderSetFogConstants(1u << 24, &record);
    ASSERT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF"), 1u);
    EXPECT_EQ(sent().substr(0, 4), "9, 1");
    // Linear, far 100, fog 50: fog = 2 - z / 50.
    const std::vector<float> linear = c9();
    // With far plane 100 and fog distance 50, fog = (100 − z) / 50 = 2 − 0.02 z, so c9 holds
    // (−0.02, 2, 0, 1).
    EXPECT_FLOAT_EQ(linear[0], -0.02f);
    EXPECT_FLOAT_EQ(linear[1], 2.0f);
    EXPECT_EQ(linear[2], 0.0f);
    EXPECT_EQ(linear[3], 1.0f);
    const RwReal density = 0.5f;
    RwUInt32 bits;
    std::memcpy(&bits, &density, sizeof(bits));
    // The density goes in through the render state as the raw bits of a float.
    RwD3D9SetRenderState(D3DRS_FOGDENSITY, bits);
    RwD3D9VertexShaderSetFogConstants(2u << 24, &record);
    EXPECT_EQ(plat::D3d9CallCount("SetVertexShaderConstantF"), 2u);
    // Exponential: the density over ln 2, as the shader raises 2.
    const std::vector<float> exponential = c9();
    // Mode 2 is exponential: 0.5 / ln 2 ≈ 0.7213475, because the shader raises 2 rather than e.
    EXPECT_NEAR(exponential[0], 0.7213475f, 1e-6f);
    EXPECT_EQ(exponential[1], 0.0f);
    EXPECT_EQ(exponential[2], 0.0f);
    EXPECT_EQ(exponential[3], 1.0f);
}

}  // namespace
