// Device start and stop on the recording device: presentation parameters, the depth-stencil
// choice, the vertex-processing flags, the capability copy, and the order of the start and stop.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9DeviceReset.h"
#include "tests/support/EngineFixture.h"

namespace {

// The engine is only initialised here, so each test can install its adapters before opening and
// starting it.
class DeviceStart : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    bool Open() { return InitEngine() && OpenEngine(); }

    // Sends request 2 alone (and 3 when it started), so a refused device still shows its parameters.
    bool StartAndStop() {
        // The test reads the presentation parameters after this returns, so they must outlive the
        // stop. A refused start skips the stop.
        const bool started = RwD3D9DeviceSystem(rwDEVICESYSTEMSTART, nullptr, nullptr, 0) != 0;
        if (started) RwD3D9DeviceSystem(rwDEVICESYSTEMSTOP, nullptr, nullptr, 0);
        return started;
    }
};

// The last CreateDevice's vertex-processing flags, from the trace ("adapter, type, flags").
std::string CreateDeviceFlags() {
    // Keeps the argument string of the last CreateDevice in the trace and returns the text after
    // its final ", ". For example "0, 1, 64" gives "64". At least one CreateDevice must be in the
    // trace.
    std::string args;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == "IDirect3D9::CreateDevice") args = call.args;
    }
    return args.substr(args.rfind(", ") + 2);
}

// Adapter with two 1024 x 768 X8R8G8B8 modes, at 60 and 85 Hz. Its checks accept only an X8R8G8B8
// display with an A8R8G8B8 back buffer, and only depth formats in the given set. The desktop
// format can vary, so a 16-bit desktop can be tried.
plat::D3d9TestAdapter AcceptingDepth(std::set<D3DFORMAT> depths, D3DFORMAT desktop = D3DFMT_X8R8G8B8) {
    plat::D3d9TestAdapter a;
    a.caps = plat::D3d9DefaultCaps();
    a.desktop = {1024, 768, 60, desktop};
    a.modes = {{D3DFMT_X8R8G8B8, {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 85, D3DFMT_X8R8G8B8}}}};
    a.checkDeviceType = [](D3DDEVTYPE, D3DFORMAT display, D3DFORMAT back, BOOL) {
        return display == D3DFMT_X8R8G8B8 && back == D3DFMT_A8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    // The set is captured by value, so the lambda stays valid after the argument is gone. A format
    // passes only when the usage asks for depth-stencil and the set holds it.
    a.checkDeviceFormat = [depths](D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT format) {
        return (usage & D3DUSAGE_DEPTHSTENCIL) && depths.count(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    a.checkDepthStencilMatch = [depths](D3DFORMAT, D3DFORMAT, D3DFORMAT depth) {
        return depths.count(depth) ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    return a;
}

TEST_F(DeviceStart, PresentationAndDepthFormatsFollowTheAdapter) {
    struct Case {
        const char* why;
        std::set<D3DFORMAT> depths;
        D3DFORMAT desktop;
        RwInt32 mode;  // -1: the desktop mode
        D3DFORMAT backBuffer;
        D3DFORMAT depth;
        RwBool stencil;
        D3DSWAPEFFECT swap;
        UINT refresh;
    };
    // Cases per adapter: when D24S8 is offered it is taken first; when no check passes, the choice
    // falls back to D16 without stencil. A 16-bit desktop gives an R5G6B5 back buffer and D16.
    // Mode 1 is full screen at 1024 x 768 and 85 Hz.
    const Case cases[] = {
        {"D24S8 first", {D3DFMT_D24S8, D3DFMT_D24X8}, D3DFMT_X8R8G8B8, -1, D3DFMT_A8R8G8B8, D3DFMT_D24S8, TRUE,
         D3DSWAPEFFECT_COPY, 0},
        {"only D24X4S4", {D3DFMT_D24X4S4}, D3DFMT_X8R8G8B8, -1, D3DFMT_A8R8G8B8, D3DFMT_D24X4S4, TRUE,
         D3DSWAPEFFECT_COPY, 0},
        {"only D24X8", {D3DFMT_D24X8}, D3DFMT_X8R8G8B8, -1, D3DFMT_A8R8G8B8, D3DFMT_D24X8, FALSE, D3DSWAPEFFECT_COPY, 0},
        {"no 32-bit depth: D15S1", {D3DFMT_D15S1}, D3DFMT_X8R8G8B8, -1, D3DFMT_A8R8G8B8, D3DFMT_D15S1, TRUE,
         D3DSWAPEFFECT_COPY, 0},
        {"nothing passes: D16", {}, D3DFMT_X8R8G8B8, -1, D3DFMT_A8R8G8B8, D3DFMT_D16, FALSE, D3DSWAPEFFECT_COPY, 0},
        {"16-bit desktop", {D3DFMT_D24S8}, D3DFMT_R5G6B5, -1, D3DFMT_R5G6B5, D3DFMT_D16, FALSE, D3DSWAPEFFECT_COPY, 0},
        {"full screen at 85", {D3DFMT_D24S8}, D3DFMT_X8R8G8B8, 1, D3DFMT_A8R8G8B8, D3DFMT_D24S8, TRUE,
         D3DSWAPEFFECT_FLIP, 85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Reset for each case, since each case installs its own adapter and shuts the engine down.
        plat::D3d9ResetTestControls();
        plat::D3d9SetTestAdapters({AcceptingDepth(c.depths, c.desktop)});
        ASSERT_TRUE(Open());
        if (c.mode >= 0) {
            ASSERT_TRUE(RwEngineSetVideoMode(c.mode));
        }
        const bool started = StartAndStop();
        const D3DPRESENT_PARAMETERS& p = *RwD3D9GetPresentParameters();
        EXPECT_EQ(p.BackBufferFormat, c.backBuffer);
        EXPECT_EQ(p.AutoDepthStencilFormat, c.depth);
        EXPECT_EQ(RwD3D9DeviceHasStencil(), c.stencil);
        EXPECT_EQ(p.SwapEffect, c.swap);
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, c.refresh);
        // Windowed, the device is given 0 and writes back the client area it took; one that refused
        // the parameters (a format it does not serve) leaves the 0. Full screen, the mode's size.
        const UINT width = c.swap == D3DSWAPEFFECT_FLIP || started ? 1024u : 0u;
        EXPECT_EQ(p.BackBufferWidth, width);
        EXPECT_EQ(p.BackBufferHeight, width * 3 / 4);
        EXPECT_EQ(p.Windowed, c.swap == D3DSWAPEFFECT_COPY ? TRUE : FALSE);
        EXPECT_EQ(p.BackBufferCount, 1u);
        EXPECT_EQ(p.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));
        EXPECT_TRUE(p.EnableAutoDepthStencil);
        EXPECT_EQ(p.hDeviceWindow, m_window);
        // Shuts down so that the next case opens against its own adapter.
        ShutDown();
    }
}

TEST_F(DeviceStart, VertexProcessingAndTheStreamOffsetQuirk) {
    struct Case {
        const char* why;
        DWORD devCaps;
        DWORD vendor, device;
        const char* flags;
        bool streamOffsets;
    };
    const DWORD hwtl = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // The flags are compared as the decimal text from the trace. Only the exact vendor and device
    // pair of the quirk case loses the stream-offset bit in the copied caps. The next device id of
    // the same vendor keeps it.
    const Case cases[] = {
        {"pure device", hwtl | D3DDEVCAPS_PUREDEVICE, 0, 0, "80", true},
        {"hardware transform and lighting", hwtl, 0, 0, "64", true},
        {"software", 0, 0, 0, "32", true},
        {"the adapter without usable stream offsets", hwtl, 0x1002, 0x5157, "64", false},
        {"another device of the vendor", hwtl, 0x1002, 0x5158, "64", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        plat::D3d9ResetTestControls();
        plat::D3d9TestAdapter a;
        a.caps = plat::D3d9DefaultCaps();
        // Both transform-and-lighting bits are cleared from the defaults before the case's bits
        // are set, so each case alone decides them.
        a.caps.DevCaps = (a.caps.DevCaps & ~static_cast<DWORD>(hwtl | D3DDEVCAPS_PUREDEVICE)) | c.devCaps;
        // Every adapter reports stream offsets, so a false result can only come from the driver's
        // quirk.
        a.caps.DevCaps2 |= D3DDEVCAPS2_STREAMOFFSET;
        a.vendorId = c.vendor;
        a.deviceId = c.device;
        plat::D3d9SetTestAdapters({a});
        ASSERT_TRUE(Open());
        StartAndStop();
        EXPECT_EQ(CreateDeviceFlags(), c.flags);
        EXPECT_EQ((RwD3D9GetCaps()->DevCaps2 & D3DDEVCAPS2_STREAMOFFSET) != 0, c.streamOffsets);
        ShutDown();
    }
    // The default caps: hardware transform and lighting, no pure device.
    plat::D3d9ResetTestControls();
    ASSERT_TRUE(StartEngine());
    EXPECT_EQ(CreateDeviceFlags(), "64");
}

TEST_F(DeviceStart, AFailingCreateDeviceFailsTheStartAndKeepsNothing) {
    ASSERT_TRUE(Open());
    // Counted after the open, so the failed start must free everything it allocated.
    const long live = test::CountingMemory::Live();
    // Device creation is made to fail with D3DERR_INVALIDCALL.
    plat::D3d9InjectCreateFailure(plat::D3d9Kind::Device, 1, D3DERR_INVALIDCALL);
    EXPECT_FALSE(RwEngineStart());
    EXPECT_EQ(RwD3D9GetCurrentD3DDevice(), nullptr);
    EXPECT_FALSE(RwD3D9GetDeviceState()->started);
    EXPECT_EQ(test::CountingMemory::Live(), live);
    // The engine stays opened and does not reach the started state.
    EXPECT_EQ(RwEngineInstance->engineStatus, rwENGINESTATUSOPENED);
}

TEST_F(DeviceStart, StartOpensAndStopClosesInOrder) {
    ASSERT_TRUE(Open());
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RwEngineStart());
    // The render-state defaults went out on the new device.
    EXPECT_GT(plat::D3d9CallCount("IDirect3DDevice9::SetRenderState"), 0u);
    // During the start, the texture calls total eight.
    EXPECT_EQ(plat::D3d9CallCount("IDirect3DDevice9::SetTexture"), 8u);
    EXPECT_TRUE(RwD3D9GetDeviceState()->started);
    EXPECT_EQ(RwD3D9GetDeviceState()->current.width, 1024u) << "the client's size";
    EXPECT_NE(RwD3D9GetBackBufferSurface(), nullptr);
    EXPECT_NE(RwD3D9GetDepthStencilSurface(), nullptr);
    // Ring buffers are matched by their exact argument text, so other vertex buffers do not count.
    size_t ring = 0;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        if (call.name == "IDirect3DDevice9::CreateVertexBuffer" && call.args == "262144, 520, 0, 0") ++ring;
    }
    EXPECT_EQ(ring, 4u) << "the start makes the ring: four dynamic default-pool buffers";
    EXPECT_EQ(plat::D3d9CallCount("CreateIndexBuffer"), 2u) << "immediate-mode 2D and 3D";
    // A declaration shared twice: the stop gives back both references.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_TRUE(RwD3D9CreateVertexDeclaration(elements, &declaration));
    // A second create of the same list adds a second reference to the same object.
    ASSERT_TRUE(RwD3D9CreateVertexDeclaration(elements, &declaration));
    // Cleared so that the trace covers only the stop.
    plat::D3d9ClearCalls();
    ASSERT_TRUE(RwEngineStop());
    EXPECT_EQ(RwD3D9GetCurrentD3DDevice(), nullptr);
    EXPECT_EQ(RwD3D9GetDeviceState()->modes, nullptr);
    // Everything unbound before the device goes, and the device released to nothing.
    std::vector<std::string> unbinds;
    for (const plat::D3d9Call& call : plat::D3d9Calls()) {
        // Strips the interface prefix, so "IDirect3DDevice9::SetTexture" becomes "SetTexture". The
        // rfind at position 0 below is a starts-with test.
        const std::string name = call.name.substr(call.name.rfind(':') + 1);
        if (name.rfind("Set", 0) == 0) unbinds.push_back(name);
    }
    // Immediate mode closes first and unbinds its index buffer; then the stop unbinds everything.
    std::vector<std::string> wantUnbinds = {"SetIndices"};
    wantUnbinds.insert(wantUnbinds.end(), 8, "SetTexture");
    wantUnbinds.push_back("SetIndices");
    wantUnbinds.insert(wantUnbinds.end(), 4, "SetStreamSource");
    for (const char* name : {"SetPixelShader", "SetVertexDeclaration", "SetVertexShader"}) wantUnbinds.push_back(name);
    EXPECT_EQ(unbinds, wantUnbinds);
    // The recording device's log names objects still alive, or released too often, when the device
    // goes.
    EXPECT_FALSE(plat::D3d9LogHolds("alive: ")) << "an object outlived the device";
    EXPECT_FALSE(plat::D3d9LogHolds("released past 0"));
    EXPECT_EQ(plat::D3d9LiveObjects(), 0u) << "the stop leaves nothing of the device alive";
}

}  // namespace
