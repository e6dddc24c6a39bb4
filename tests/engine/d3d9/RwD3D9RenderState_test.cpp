// The render-state cache on the recording device, counted on the call trace: what reaches the
// device and when, the engine states and their tables, the alpha-blending and z rules, the
// material, the start values and the re-sending after a Reset.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"
#include "tests/support/EngineFixture.h"

namespace {

// Engine state calls take their value as a pointer, so integers are cast through uintptr_t.
void* Value(uintptr_t v) { return reinterpret_cast<void*>(v); }

// "SetRenderState 7, 1" for each state call of the trace, in order.
std::vector<std::string> StateCalls() {
    std::vector<std::string> calls;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        // Trace names carry the interface before "::"; only the method after the last colon is
        // compared and printed, so calls of other methods such as CreateTexture or Reset are left
        // out.
        const std::string method = call.name.substr(call.name.rfind(':') + 1);
        if (method == "SetRenderState" || method == "SetSamplerState" || method == "SetTextureStageState" ||
            method == "SetTexture" || method == "SetMaterial") {
            calls.push_back(method + " " + call.args);
        }
    }
    return calls;
}

// Reads the engine's cache, not the device. The sentinel shows through if the getter writes
// nothing, and a refused read fails the test.
RwUInt32 Cached(RwUInt32 state) {
    RwUInt32 value = 0xDEADBEEFu;
    EXPECT_TRUE(RwD3D9GetRenderState(state, &value));
    return value;
}

// The recording device holds only what has been sent, so this differs from Cached until a flush.
DWORD OnDevice(D3DRENDERSTATETYPE state) {
    DWORD value = 0xDEADBEEFu;
    RwD3D9GetCurrentD3DDevice()->GetRenderState(state, &value);
    return value;
}

// Textures made through Texture are destroyed before the engine fixture's tear down.
class RenderState : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
    }
    void TearDown() override {
        for (RwTexture* texture : textures_) RwTextureDestroy(texture);
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // Starts on the default device, or on one whose caps are changed first.
    void Start(const std::function<void(D3DCAPS9&)>& caps = nullptr) {
        // A single test adapter with the default caps, changed by the callback, replaces the
        // default device before the engine starts.
        if (caps) {
            plat::D3d9TestAdapter adapter;
            adapter.caps = plat::D3d9DefaultCaps();
            caps(adapter.caps);
            plat::D3d9SetTestAdapters({adapter});
        }
        ASSERT_TRUE(StartEngine());
        // The trace is cleared after the start so each test counts only its own calls.
        plat::D3d9ClearCalls();
    }
    RwTexture* Texture(RwInt32 format) {
        // A 4 by 4 texture raster of the given format; the texture is kept for the tear down.
        RwRaster* raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE | format);
        EXPECT_NE(raster, nullptr);
        RwTexture* texture = RwTextureCreate(raster);
        textures_.push_back(texture);
        return texture;
    }
    std::vector<RwTexture*> textures_;
};

TEST_F(RenderState, TheQueueSendsEachRealChangeOnceAtTheFlush) {
    Start();
    // Changed and changed back before the flush: nothing.
    RwD3D9SetRenderState(D3DRS_ZENABLE, 0);
    RwD3D9SetRenderState(D3DRS_ZENABLE, 1);
    // Set twice: queued once, the last value sent.
    RwD3D9SetRenderState(D3DRS_FILLMODE, 2);
    RwD3D9SetRenderState(D3DRS_FILLMODE, 1);
    RwD3D9SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    EXPECT_TRUE(StateCalls().empty()) << "nothing before the flush";
    EXPECT_TRUE(RwD3D9RenderStateQueued(D3DRS_FILLMODE));
    RwD3D9RenderStateFlush();
    // FILLMODE is render state 8, and stage 1's COLOROP (type 1) takes MODULATE, 4. ZENABLE ends
    // where the device already was, so it is not sent at all.
    const std::vector<std::string> want = {"SetRenderState 8, 1", "SetTextureStageState 1, 1, 4"};
    EXPECT_EQ(StateCalls(), want);
    EXPECT_EQ(OnDevice(D3DRS_FILLMODE), 1u);
    EXPECT_FALSE(RwD3D9RenderStateQueued(D3DRS_FILLMODE));

    // What the device already holds never goes again; samplers go at once, once.
    plat::D3d9ClearCalls();
    // The device already holds FILLMODE 1 and stage 1's MODULATE, so neither goes again. The
    // sampler state (MIPMAPLODBIAS, type 8) is sent on the first set without waiting for a flush.
    // The repeated set and the second flush add nothing.
    RwD3D9SetRenderState(D3DRS_FILLMODE, 1);
    RwD3D9SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    RwD3D9SetSamplerState(2, D3DSAMP_MIPMAPLODBIAS, 3);
    RwD3D9SetSamplerState(2, D3DSAMP_MIPMAPLODBIAS, 3);
    RwD3D9RenderStateFlush();
    RwD3D9RenderStateFlush();
    EXPECT_EQ(StateCalls(), std::vector<std::string>{"SetSamplerState 2, 8, 3"});
}

// Past the arrays: refused, nothing written, nothing sent; the last entry of each still works.
TEST_F(RenderState, OutOfRangeStatesStagesAndTypesAreRefused) {
    Start();
    RwUInt32 sentinel = 0x5A5A5A5Au;
    EXPECT_FALSE(RwD3D9SetRenderState(210, 1));
    EXPECT_FALSE(RwD3D9SetRenderState(0xFFFFFFFFu, 1));
    EXPECT_FALSE(RwD3D9GetRenderState(210, &sentinel));
    EXPECT_FALSE(RwD3D9SetTextureStageState(8, D3DTSS_COLOROP, 1));
    EXPECT_FALSE(RwD3D9SetTextureStageState(0, 33, 1));
    EXPECT_FALSE(RwD3D9GetTextureStageState(0, 33, &sentinel));
    EXPECT_FALSE(RwD3D9SetSamplerState(8, D3DSAMP_ADDRESSU, 1));
    EXPECT_FALSE(RwD3D9SetSamplerState(0, 14, 1));
    EXPECT_FALSE(RwD3D9GetSamplerState(0, 14, &sentinel));
    EXPECT_FALSE(RwD3D9SetTexture(nullptr, 8));
    EXPECT_EQ(RwD3D9GetStageRaster(8), nullptr);
    EXPECT_EQ(sentinel, 0x5A5A5A5Au);
    EXPECT_FALSE(RwD3D9EngineRenderStateSet(17, nullptr)) << "the fog density is read through the pointer";
    RwD3D9RenderStateFlush();
    EXPECT_TRUE(StateCalls().empty());

    // Render state 209, stage 7 with type 32 and sampler type 13 are the last entries of their
    // arrays.
    EXPECT_TRUE(RwD3D9SetRenderState(209, 1));
    EXPECT_TRUE(RwD3D9SetTextureStageState(7, 32, 1));
    EXPECT_TRUE(RwD3D9SetSamplerState(7, 13, 1));
    RwD3D9RenderStateFlush();
    EXPECT_EQ(StateCalls().size(), 3u);
}

TEST_F(RenderState, EngineStatesTranslateAndRefuseWhatTheyDoNotKnow) {
    Start();
    struct Row {
        const char* why;
        RwInt32 state;
        uintptr_t value;
        bool setOk;
        bool getOk;
        uintptr_t got;
        RwUInt32 d3dState;  // 0: none to look at
        RwUInt32 d3dValue;
    };
    // Rows run in order and share one cache, so a failed set leaves the previous row's value to be
    // read back. Addressing 5 keeps 3, shade mode 3 keeps flat, and cull mode 4 keeps
    // counter-clockwise. Perspective accepts 1, refuses 0, and can never be read. Without table
    // fog caps, exponential fog goes to the vertex fog mode. Fog enabled on such a device reports
    // success but reads back 0 and leaves FOGENABLE off. The border colour goes to sampler stage 0
    // and is checked after the loop.
    const Row rows[] = {
        {"state 0", 0, 1, false, false, 0, 0, 0},
        {"state 18", 18, 1, false, false, 0, 0, 0},
        {"state 19", 19, 1, false, false, 0, 0, 0},
        {"state 31", 31, 1, false, false, 0, 0, 0},
        {"perspective asked for", 5, 1, true, false, 0, 0, 0},
        {"perspective refused", 5, 0, false, false, 0, 0, 0},
        {"addressing both", 2, 3, true, true, 3, 0, 0},
        {"addressing past the table", 3, 5, false, true, 3, 0, 0},
        {"flat shading", 7, 1, true, true, 1, D3DRS_SHADEMODE, D3DSHADE_FLAT},
        {"shade mode past the table", 7, 3, false, true, 1, D3DRS_SHADEMODE, D3DSHADE_FLAT},
        {"exponential fog, by vertex without table fog", 16, 2, true, true, 2, D3DRS_FOGVERTEXMODE, D3DFOG_EXP},
        {"fog type past the table", 16, 4, false, true, 2, D3DRS_FOGTABLEMODE, D3DFOG_NONE},
        {"fog on without fog caps: success, still off", 14, 1, true, true, 0, D3DRS_FOGENABLE, FALSE},
        {"fog colour", 15, 0x00FF8000u, true, true, 0x00FF8000u, D3DRS_FOGCOLOR, 0x00FF8000u},
        {"counter-clockwise culling", 20, 3, true, true, 3, D3DRS_CULLMODE, D3DCULL_CCW},
        {"cull mode past the table", 20, 4, false, true, 3, D3DRS_CULLMODE, D3DCULL_CCW},
        {"stencil mask", 27, 0x0F, true, true, 0x0F, D3DRS_STENCILMASK, 0x0F},
        {"stencil function", 25, 3, true, true, 3, D3DRS_STENCILFUNC, D3DCMP_EQUAL},
        {"source blend", 10, 2, true, true, 2, D3DRS_SRCBLEND, 2},
        {"alpha reference", 30, 0x80, true, true, 0x80, D3DRS_ALPHAREF, 0x80},
        {"border colour", 13, 0xFF00FF00u, true, true, 0xFF00FF00u, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(RwD3D9EngineRenderStateSet(r.state, Value(r.value)) != 0, r.setOk);
        void* got = Value(0x77);
        EXPECT_EQ(RwD3D9EngineRenderStateGet(r.state, &got) != 0, r.getOk);
        if (r.getOk) {
            EXPECT_EQ(got, Value(r.got));
        }
        if (r.d3dState != 0) {
            EXPECT_EQ(Cached(r.d3dState), r.d3dValue);
        }
    }
    RwUInt32 border = 0;
    RwD3D9GetSamplerState(0, D3DSAMP_BORDERCOLOR, &border);
    EXPECT_EQ(border, 0xFF00FF00u);

    // Addressing U and V apart: state 2 reads 0 and fails.
    ASSERT_TRUE(RwD3D9EngineRenderStateSet(3, Value(1)));
    void* got = Value(0x77);
    EXPECT_FALSE(RwD3D9EngineRenderStateGet(2, &got));
    EXPECT_EQ(got, nullptr);

    // The fog density goes by pointer, as the float's bits.
    const RwReal density = 0.5f;
    ASSERT_TRUE(RwD3D9EngineRenderStateSet(17, const_cast<RwReal*>(&density)));
    // 0.5f is 0x3F000000 in IEEE single precision, so the cache holds the float's bit pattern and
    // the get rebuilds the same float.
    EXPECT_EQ(Cached(D3DRS_FOGDENSITY), 0x3F000000u);
    RwReal read = 0.0f;
    ASSERT_TRUE(RwD3D9EngineRenderStateGet(17, &read));
    EXPECT_EQ(read, 0.5f);
}

TEST_F(RenderState, FogFollowsTheFogCaps) {
    // With table and W fog caps, fog type 3 goes to the table mode as EXP2 and the vertex mode is
    // set to none. This is the reverse of the default device, where exponential fog went by
    // vertex.
    Start([](D3DCAPS9& caps) { caps.RasterCaps |= D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG; });
    ASSERT_TRUE(RwD3D9EngineRenderStateSet(14, Value(1)));
    ASSERT_TRUE(RwD3D9EngineRenderStateSet(16, Value(3)));
    RwD3D9RenderStateFlush();
    EXPECT_EQ(OnDevice(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(OnDevice(D3DRS_FOGTABLEMODE), static_cast<DWORD>(D3DFOG_EXP2));
    EXPECT_EQ(OnDevice(D3DRS_FOGVERTEXMODE), static_cast<DWORD>(D3DFOG_NONE));
    void* on = nullptr;
    RwD3D9EngineRenderStateGet(14, &on);
    EXPECT_EQ(on, Value(1));
}

TEST_F(RenderState, ZTestAndZWriteShareTheZEnable) {
    Start();
    struct Step {
        const char* why;
        RwInt32 state;
        uintptr_t value;
        RwUInt32 zFunc, zWrite, zEnable;
    };
    // Steps build on each other. ZENABLE stays on while either z-test or z-write is on. Turning
    // z-test off changes ZFUNC to ALWAYS rather than clearing ZENABLE, and turning it back on
    // restores LESSEQUAL.
    const Step steps[] = {
        {"z-test off with z-write on: always passes, z stays on", 6, 0, D3DCMP_ALWAYS, 1, 1},
        {"then z-write off: z off", 8, 0, D3DCMP_ALWAYS, 0, 0},
        {"z-write back on", 8, 1, D3DCMP_ALWAYS, 1, 1},
        {"z-test on", 6, 1, D3DCMP_LESSEQUAL, 1, 1},
        {"z-write off with z-test on: z stays on", 8, 0, D3DCMP_LESSEQUAL, 0, 1},
        {"z-test off with z-write off: z off", 6, 0, D3DCMP_ALWAYS, 0, 0},
        {"z-test on with z-write off: z on", 6, 1, D3DCMP_LESSEQUAL, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        ASSERT_TRUE(RwD3D9EngineRenderStateSet(s.state, Value(s.value)));
        RwD3D9RenderStateFlush();
        EXPECT_EQ(OnDevice(D3DRS_ZFUNC), s.zFunc);
        EXPECT_EQ(OnDevice(D3DRS_ZWRITEENABLE), s.zWrite);
        EXPECT_EQ(OnDevice(D3DRS_ZENABLE), s.zEnable);
    }
}

TEST_F(RenderState, BlendingFollowsVertexAndRasterAlpha) {
    Start();
    RwTexture* opaque = Texture(rwRASTERFORMAT888);
    RwTexture* alpha = Texture(rwRASTERFORMAT8888);
    struct Step {
        const char* why;
        std::function<void()> act;
        RwUInt32 blend, test;
    };
    // Steps build on each other. Blending is on when the bound raster has alpha or vertex alpha is
    // on. The alpha test is on only while blending and while the alpha function is not ALWAYS (8);
    // GREATER (5) turns it back on. A raster set through engine state 1 counts as bound for this
    // rule.
    const Step steps[] = {
        {"a texture with alpha: blending, and the alpha test (function 5)", [&] { RwD3D9SetTexture(alpha, 0); }, 1, 1},
        {"an opaque texture with vertex alpha off: no blending", [&] { RwD3D9SetTexture(opaque, 0); }, 0, 0},
        {"alpha function 8 with blending off", [] { RwD3D9EngineRenderStateSet(29, Value(D3DCMP_ALWAYS)); }, 0, 0},
        {"alpha texture, function 8: no alpha test", [&] { RwD3D9SetTexture(alpha, 0); }, 1, 0},
        {"function 5 while blending", [] { RwD3D9EngineRenderStateSet(29, Value(D3DCMP_GREATER)); }, 1, 1},
        {"vertex alpha on, opaque texture: still blending", [&] {
             RwD3D9EngineRenderStateSet(12, Value(1));
             RwD3D9SetTexture(opaque, 0);
         }, 1, 1},
        {"no texture, vertex alpha on", [] { RwD3D9SetTexture(nullptr, 0); }, 1, 1},
        {"vertex alpha off", [] { RwD3D9EngineRenderStateSet(12, Value(0)); }, 0, 0},
        {"a raster with alpha through engine state 1", [&] { RwD3D9EngineRenderStateSet(1, alpha->raster); }, 1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        s.act();
        RwD3D9RenderStateFlush();
        EXPECT_EQ(OnDevice(D3DRS_ALPHABLENDENABLE), s.blend);
        EXPECT_EQ(OnDevice(D3DRS_ALPHATESTENABLE), s.test);
    }
    void* raster = nullptr;
    RwD3D9EngineRenderStateGet(1, &raster);
    EXPECT_EQ(raster, alpha->raster);
    // Binding what is bound never reaches the device.
    plat::D3d9ClearCalls();
    RwD3D9SetTexture(alpha, 0);
    RwD3D9BindRasterTexture(alpha->raster, 0);
    EXPECT_EQ(plat::D3d9CallCount("SetTexture"), 0u);
    RwD3D9SetTexture(nullptr, 0);
    EXPECT_EQ(plat::D3d9CallCount("SetTexture"), 1u);
}

TEST_F(RenderState, TheFilterTableGivesEachModesSamplerFilters) {
    struct Mode {
        RwUInt32 minMag, mip;
    };
    // Filter numbers are D3DTEXF values: 0 none, 1 point, 2 linear, 3 anisotropic. Each mode gives
    // one min and mag filter and one mip filter.
    const Mode table[rwD3D9TEXTUREFILTERMODES] = {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2},
                                                  {3, 0}, {3, 0}, {3, 0}, {3, 1}, {3, 1}, {3, 2}, {3, 2}};
    for (bool anisotropicMag : {false, true}) {
        SCOPED_TRACE(anisotropicMag ? "anisotropic magnification" : "no anisotropic magnification");
        Start([&](D3DCAPS9& caps) {
            if (anisotropicMag) caps.TextureFilterCaps |= D3DPTFILTERCAPS_MAGFANISOTROPIC;
        });
        RwTexture* texture = Texture(rwRASTERFORMAT8888);
        for (RwUInt32 mode = 0; mode < rwD3D9TEXTUREFILTERMODES; ++mode) {
            SCOPED_TRACE(mode);
            RwUInt32 minMag = 99, mip = 99;
            ASSERT_TRUE(RwD3D9TextureFilterModes(mode, &minMag, &mip));
            EXPECT_EQ(minMag, table[mode].minMag);
            EXPECT_EQ(mip, table[mode].mip);
            // The low byte is the filter mode, bits 8 to 11 are the U addressing and bits 12 to 15
            // the V addressing. Here U gets 3 (D3DTADDRESS_CLAMP) and V gets 2
            // (D3DTADDRESS_MIRROR).
            texture->filterAddressing = mode | 0x3 << 8 | 0x2 << 12;
            RwD3D9SetTexture(texture, 1);
            RwUInt32 min = 99, mag = 99, mipSent = 99;
            RwD3D9GetSamplerState(1, D3DSAMP_MINFILTER, &min);
            RwD3D9GetSamplerState(1, D3DSAMP_MAGFILTER, &mag);
            RwD3D9GetSamplerState(1, D3DSAMP_MIPFILTER, &mipSent);
            EXPECT_EQ(min, table[mode].minMag);
            // Without the anisotropic magnification cap, an anisotropic mode's mag filter drops to
            // linear (2), while the min filter stays anisotropic.
            EXPECT_EQ(mag, table[mode].minMag == 3 && !anisotropicMag ? 2u : table[mode].minMag);
            EXPECT_EQ(mipSent, table[mode].mip);
        }
        RwUInt32 u = 0, v = 0;
        RwD3D9GetSamplerState(1, D3DSAMP_ADDRESSU, &u);
        RwD3D9GetSamplerState(1, D3DSAMP_ADDRESSV, &v);
        EXPECT_EQ(u, static_cast<RwUInt32>(D3DTADDRESS_CLAMP));
        EXPECT_EQ(v, static_cast<RwUInt32>(D3DTADDRESS_MIRROR));
        EXPECT_FALSE(RwD3D9TextureFilterModes(rwD3D9TEXTUREFILTERMODES, nullptr, nullptr));
        // Engine state 9 takes the same table on stage 0.
        ASSERT_TRUE(RwD3D9EngineRenderStateSet(9, Value(12)));
        RwUInt32 mip = 0;
        RwD3D9GetSamplerState(0, D3DSAMP_MIPFILTER, &mip);
        EXPECT_EQ(mip, 2u);
        EXPECT_FALSE(RwD3D9EngineRenderStateSet(9, Value(14)));
        // Each pass unbinds stage 1, destroys its textures and shuts down, so the next pass starts
        // a fresh device with other caps.
        RwD3D9SetTexture(nullptr, 1);
        for (RwTexture* t : textures_) RwTextureDestroy(t);
        textures_.clear();
        ShutDown();
        plat::D3d9ResetTestControls();
    }
}

TEST_F(RenderState, MaterialLightingFollowsModulationAndPrelighting) {
    Start();
    RwD3D9SetAmbientLightColour(0.2f, 0.4f, 0.6f);
    // 0.003921569 is about 1/255, so k is the ambient coefficient 0.25 per colour step and s the
    // diffuse 0.5 per colour step; the third surface property, 0.5, is the one that scales the
    // diffuse.
    const RwReal k = 0.25f * 0.003921569f;
    const RwReal s = 0.5f * 0.003921569f;
    struct Row {
        const char* why;
        RwUInt32 flags;
        RwRGBA colour;
        RwReal ambientCoefficient;
        RwUInt32 ambient, colourVertex, ambientSource, emissiveSource;
        D3DCOLORVALUE diffuse, materialAmbient, emissive;
    };
    // Unmodulated, the diffuse is a 0.5 grey and the material ambient is 0.25 times the light,
    // e.g. 0.05 red. Modulating white with coefficient 1 gives the light itself. Pre-lit
    // modulation packs the colour into the ambient render state as ARGB 0x806432C8 and moves
    // colour times light times k into the emissive, e.g. red 100 * 0.2 * 0.25 / 255, about 0.0196.
    // Unlit modulation puts that product in the material ambient instead.
    const Row rows[] = {
        {"not modulating", rpGEOMETRYPRELIT, {100, 50, 200, 128}, 0.25f, 0xFFFFFFFFu, 1, 0, 1,
         {0.5f, 0.5f, 0.5f, 1.0f}, {0.05f, 0.1f, 0.15f, 1.0f}, {0, 0, 0, 1.0f}},
        {"modulating white, ambient coefficient exactly 1", rpGEOMETRYMODULATEMATERIALCOLOR, {255, 255, 255, 255},
         1.0f, 0xFFFFFFFFu, 0, 0, 0, {0.5f, 0.5f, 0.5f, 1.0f}, {0.2f, 0.4f, 0.6f, 1.0f}, {0, 0, 0, 1.0f}},
        {"modulating, pre-lit", rpGEOMETRYMODULATEMATERIALCOLOR | rpGEOMETRYPRELIT, {100, 50, 200, 128}, 0.25f,
         0x806432C8u, 1, 1, 0, {100 * s, 50 * s, 200 * s, 128 * 0.003921569f}, {0, 0, 0, 1.0f},
         {100 * 0.2f * k, 50 * 0.4f * k, 200 * 0.6f * k, 1.0f}},
        {"modulating, unlit", rpGEOMETRYMODULATEMATERIALCOLOR, {100, 50, 200, 128}, 0.25f, 0xFFFFFFFFu, 0, 0, 0,
         {100 * s, 50 * s, 200 * s, 128 * 0.003921569f}, {100 * 0.2f * k, 50 * 0.4f * k, 200 * 0.6f * k, 1.0f},
         {0, 0, 0, 1.0f}},
    };
    auto expectColour = [](const D3DCOLORVALUE& got, const D3DCOLORVALUE& want) {
        EXPECT_FLOAT_EQ(got.r, want.r);
        EXPECT_FLOAT_EQ(got.g, want.g);
        EXPECT_FLOAT_EQ(got.b, want.b);
        EXPECT_FLOAT_EQ(got.a, want.a);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const RpMaterialSurfaceProperties props = {r.ambientCoefficient, 0.0f, 0.5f};
        plat::D3d9ClearCalls();
        ASSERT_TRUE(RwD3D9SetMaterialLighting(&props, &r.colour, r.flags));
        EXPECT_EQ(plat::D3d9CallCount("SetMaterial"), 1u);
        EXPECT_EQ(Cached(D3DRS_AMBIENT), r.ambient);
        EXPECT_EQ(Cached(D3DRS_COLORVERTEX), r.colourVertex);
        EXPECT_EQ(Cached(D3DRS_AMBIENTMATERIALSOURCE), r.ambientSource);
        EXPECT_EQ(Cached(D3DRS_EMISSIVEMATERIALSOURCE), r.emissiveSource);
        const D3DMATERIAL9& m = *RwD3D9GetMaterial();
        expectColour(m.Diffuse, r.diffuse);
        expectColour(m.Ambient, r.materialAmbient);
        expectColour(m.Emissive, r.emissive);
        expectColour(m.Specular, {0, 0, 0, 1.0f});
        EXPECT_EQ(m.Power, 0.0f);
        // The same inputs again: nothing reaches the device.
        plat::D3d9ClearCalls();
        // The textured flag alone does not change the material, so the cached one is kept.
        EXPECT_TRUE(RwD3D9SetMaterialLighting(&props, &r.colour, r.flags | rpGEOMETRYTEXTURED));
        EXPECT_EQ(plat::D3d9CallCount("SetMaterial"), 0u);
    }
    // Another ambient light is another material.
    const RpMaterialSurfaceProperties props = {0.25f, 0.0f, 0.5f};
    const RwRGBA colour = {100, 50, 200, 128};
    // The ambient light enters the material's colours, so a new light with the same inputs sends a
    // new material.
    RwD3D9SetAmbientLightColour(1.0f, 1.0f, 1.0f);
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RwD3D9SetMaterialLighting(&props, &colour, rpGEOMETRYMODULATEMATERIALCOLOR));
    EXPECT_EQ(plat::D3d9CallCount("SetMaterial"), 1u);
}

// The start's values, in the order they reach the default device (no fog or dither caps, linear
// filtering).
TEST_F(RenderState, TheStartSendsItsValuesInOrder) {
    // The trace is cleared between opening and starting, so only the start's own calls are
    // compared.
    ASSERT_TRUE(InitEngine() && OpenEngine());
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RwEngineStart());
    std::vector<std::string> want;
    // Every stage is unbound and gets seven sampler states. 4278190080 is 0xFF000000, the border
    // colour.
    for (int stage = 0; stage < 8; ++stage) {
        const std::string s = std::to_string(stage) + ", ";
        want.push_back("SetTexture " + s + "null");
        for (const char* sampler : {"6, 2", "5, 2", "7, 0", "1, 1", "2, 1", "4, 4278190080", "10, 1"}) {
            want.push_back("SetSamplerState " + s + sampler);
        }
    }
    for (const char* state :
         {"28, 0", "35, 0", "140, 3", "9, 2", "23, 4", "14, 1", "7, 1", "52, 0", "53, 1", "54, 1", "55, 1", "56, 8",
          "57, 0", "58, 4294967295", "59, 4294967295", "19, 5", "20, 6", "25, 5", "24, 0", "27, 0", "15, 0", "137, 0",
          "22, 2", "145, 0", "146, 0", "147, 0", "29, 0", "142, 0", "139, 4294967295", "143, 0"}) {
        want.push_back(std::string("SetRenderState ") + state);
    }
    // Stages 1 to 7 get their colour and alpha operations disabled (D3DTOP_DISABLE is 1) before
    // stage 0 gets its own four states.
    for (int stage = 1; stage < 8; ++stage) {
        want.push_back("SetTextureStageState " + std::to_string(stage) + ", 1, 1");
        want.push_back("SetTextureStageState " + std::to_string(stage) + ", 4, 1");
    }
    for (const char* state : {"0, 1, 3", "0, 3, 0", "0, 4, 3", "0, 6, 0"}) {
        want.push_back(std::string("SetTextureStageState ") + state);
    }
    EXPECT_EQ(StateCalls(), want);
}

TEST_F(RenderState, AResetSendsEverythingAgain) {
    Start();
    RwTexture* alpha = Texture(rwRASTERFORMAT8888);
    // Filter mode 2 with U and V both clamped, so after the Reset stage 0 gets ADDRESSU (type 1)
    // set to CLAMP (3) again.
    alpha->filterAddressing = 2 | D3DTADDRESS_CLAMP << 8 | D3DTADDRESS_CLAMP << 12;
    // Engine states that survive the Reset, a fog range a camera queued, a sampler the device holds.
    ASSERT_TRUE(RwD3D9EngineRenderStateSet(6, Value(0)));
    ASSERT_TRUE(RwD3D9EngineRenderStateSet(20, Value(3)));
    ASSERT_TRUE(RwD3D9EngineRenderStateSet(12, Value(1)));
    ASSERT_TRUE(RwD3D9EngineRenderStateSet(3, Value(3)));
    RwD3D9SetRenderState(D3DRS_FOGSTART, 0x40A00000u);
    RwD3D9SetSamplerState(3, D3DSAMP_MIPMAPLODBIAS, 7);
    RwD3D9SetTexture(alpha, 0);
    RwD3D9RenderStateFlush();

    plat::D3d9InjectLost(0);  // the next test answers not-reset
    plat::D3d9ClearCalls();
    RwD3D9DeviceReset();
    ASSERT_EQ(plat::D3d9CallCount("Reset"), 1u);
    const std::vector<std::string> after = StateCalls();
    auto sent = [&](const std::string& call) {
        for (const std::string& c : after) {
            if (c == call) return true;
        }
        return false;
    };
    // Each expected call follows from a state set above. ZFUNC (23) is ALWAYS because z-test is
    // off. CULLMODE (22) is 3. FOGSTART (36) is 1084227584, the bits of 5.0f. ALPHABLENDENABLE
    // (27) and ALPHATESTENABLE (15) are on because vertex alpha is on. AMBIENT (139) is all ones.
    for (const char* call : {"SetRenderState 139, 4294967295", "SetRenderState 23, 8", "SetRenderState 7, 1",
                             "SetRenderState 22, 3", "SetRenderState 36, 1084227584", "SetRenderState 27, 1",
                             "SetRenderState 15, 1", "SetSamplerState 0, 1, 3", "SetTexture 0, null"}) {
        EXPECT_TRUE(sent(call)) << call;
    }
    EXPECT_EQ(RwD3D9GetStageRaster(0), nullptr) << "the stages are unbound";
    EXPECT_EQ(OnDevice(D3DRS_AMBIENT), 0xFFFFFFFFu);
    EXPECT_EQ(OnDevice(D3DRS_FOGSTART), 0x40A00000u);
    void* zTest = Value(1);
    RwD3D9EngineRenderStateGet(6, &zTest);
    EXPECT_EQ(zTest, nullptr) << "the engine's own states survive";

    // Every sampler state reaches the device again on first use; so does a material.
    plat::D3d9ClearCalls();
    // After the Reset the cache no longer trusts the device's samplers or stages, so the same
    // sampler value and the same texture each go out once more.
    RwD3D9SetSamplerState(3, D3DSAMP_MIPMAPLODBIAS, 7);
    RwD3D9SetTexture(alpha, 0);
    EXPECT_EQ(plat::D3d9CallCount("SetSamplerState"), 1u);
    EXPECT_EQ(plat::D3d9CallCount("SetTexture"), 1u);
}

}  // namespace
