// The device system on the recording device: the adapter's video modes merged into the list,
// the requests and what they leave alone, and the sub-system requests.
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwRaster.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "tests/support/EngineFixture.h"

namespace {

// The adapter of the mode tables: a 1024 x 768 X8R8G8B8 desktop at 60 Hz offering R5G6B5
// 640 x 480 at 60, X8R8G8B8 800 x 600 at 60 and 1024 x 768 at 60 and 85.
plat::D3d9TestAdapter DescribedAdapter() {
    plat::D3d9TestAdapter a;
    a.caps = plat::D3d9DefaultCaps();
    a.modes = {{D3DFMT_R5G6B5, {{640, 480, 60, D3DFMT_R5G6B5}}},
               {D3DFMT_X8R8G8B8,
                {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 85, D3DFMT_X8R8G8B8}}}};
    return a;
}

// The engine is only initialised here, so each test can describe its adapters before the open
// builds the mode list.
class DeviceSystem : public test::EngineFixture {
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

    // The count starts at -1, so an answer that never writes it fails the comparison with
    // numModes. The entries are copied straight out of the device state.
    std::vector<RwD3D9VideoModeEntry> Modes() {
        RwInt32 count = -1;
        EXPECT_TRUE(RwD3D9DeviceSystem(rwDEVICESYSTEMGETNUMMODES, &count, nullptr, 0));
        const RwD3D9DeviceState* state = RwD3D9GetDeviceState();
        EXPECT_EQ(count, state->numModes);
        return std::vector<RwD3D9VideoModeEntry>(state->modes, state->modes + state->numModes);
    }
};

// Flags as the list stores them: the windowed desktop entry carries 0 and full-screen entries
// carry 1.
struct ModeRow {
    RwUInt32 width, height, refresh, format, flags;
};

void ExpectModes(const std::vector<RwD3D9VideoModeEntry>& got, const std::vector<ModeRow>& want) {
    // ASSERT stops the comparison on a size mismatch, so the indexed reads below stay inside both
    // vectors.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(got[i].width, want[i].width);
        EXPECT_EQ(got[i].height, want[i].height);
        EXPECT_EQ(got[i].refreshRate, want[i].refresh);
        EXPECT_EQ(got[i].format, want[i].format);
        EXPECT_EQ(got[i].flags, want[i].flags);
    }
}

TEST_F(DeviceSystem, MergesTheAdaptersModesAfterTheWindowedDesktop) {
    struct Case {
        const char* why;
        bool described;
        D3DFORMAT desktop;
        std::vector<ModeRow> want;
    };
    // Described adapter: 1024 x 768 is listed at 60 and 85 Hz and collapses to one entry at 85.
    // Entry 0 is the windowed desktop at its own 60 Hz. A2B10G10R10 is none of the adapter's
    // formats, so no windowed entry is made and the full-screen modes start at entry 0.
    const Case cases[] = {
        {"default adapter: the desktop windowed and full screen", false, D3DFMT_X8R8G8B8,
         {{1024, 768, 60, D3DFMT_X8R8G8B8, 0}, {1024, 768, 60, D3DFMT_X8R8G8B8, 1}}},
        {"described adapter: one entry per size and format at its highest rate", true, D3DFMT_X8R8G8B8,
         {{1024, 768, 60, D3DFMT_X8R8G8B8, 0},
          {640, 480, 60, D3DFMT_R5G6B5, 1},
          {800, 600, 60, D3DFMT_X8R8G8B8, 1},
          {1024, 768, 85, D3DFMT_X8R8G8B8, 1}}},
        {"unlisted desktop format: the first full-screen mode is entry 0", true, D3DFMT_A2B10G10R10,
         {{640, 480, 60, D3DFMT_R5G6B5, 1}, {800, 600, 60, D3DFMT_X8R8G8B8, 1}, {1024, 768, 85, D3DFMT_X8R8G8B8, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        plat::D3d9ResetTestControls();
        if (c.described) {
            plat::D3d9TestAdapter a = DescribedAdapter();
            a.desktop.Format = c.desktop;
            plat::D3d9SetTestAdapters({a});
        }
        ASSERT_TRUE(Open());
        std::vector<RwD3D9VideoModeEntry> modes = Modes();
        if (!c.described) {
            // The default adapter's refresh rate is its own: compare the rest.
            for (size_t i = 0; i < modes.size() && i < c.want.size(); ++i) modes[i].refreshRate = c.want[i].refresh;
        }
        ExpectModes(modes, c.want);
        ShutDown();
    }
}

// The list is sized from a count taken as it is built: a list made for an adapter with few modes
// is never filled with a larger adapter's.
TEST_F(DeviceSystem, TheListIsSizedFromTheAdapterItIsBuiltFor) {
    // Small ends up with 2 entries: the windowed desktop and one full-screen 1024 x 768 mode.
    // Large gets four more modes in its X8R8G8B8 list, giving 4 + 4 = 8 entries.
    plat::D3d9TestAdapter small = DescribedAdapter();
    small.modes = {{D3DFMT_X8R8G8B8, {{1024, 768, 60, D3DFMT_X8R8G8B8}}}};
    plat::D3d9TestAdapter large = DescribedAdapter();
    for (UINT width : {1280u, 1400u, 1600u, 1920u}) {
        large.modes[1].modes.push_back({width, 1024, 60, D3DFMT_X8R8G8B8});
    }
    plat::D3d9SetTestAdapters({small, large});
    ASSERT_TRUE(Open());
    ASSERT_EQ(Modes().size(), 2u);
    // Switching to the large adapter rebuilds the list, and its allocated size grows to the full
    // 8.
    ASSERT_TRUE(RwEngineSetSubSystem(1));
    EXPECT_EQ(RwD3D9GetDeviceState()->totalModes, 8);
    const std::vector<RwD3D9VideoModeEntry> modes = Modes();
    ASSERT_EQ(modes.size(), 8u);
    EXPECT_EQ(modes.back().width, 1920u);
    // Switching back rebuilds the list for the small adapter, and it gives 2 entries again.
    ASSERT_TRUE(RwEngineSetSubSystem(0));
    EXPECT_EQ(Modes().size(), 2u);
}

TEST_F(DeviceSystem, ModeInformationGivesDepthAndRasterFormat) {
    plat::D3d9SetTestAdapters({DescribedAdapter()});
    ASSERT_TRUE(Open());
    struct Case {
        RwInt32 index;
        RwInt32 width, height, depth, flags, refresh, format;
    };
    // The depth comes from the format: R5G6B5 gives 16 bits and rwRASTERFORMAT565, X8R8G8B8 gives
    // 32 bits and rwRASTERFORMAT888. Index 3 is full screen at 85 Hz.
    const Case cases[] = {
        {0, 1024, 768, 32, 0, 60, rwRASTERFORMAT888},
        {1, 640, 480, 16, 1, 60, rwRASTERFORMAT565},
        {3, 1024, 768, 32, 1, 85, rwRASTERFORMAT888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        RwVideoMode mode = {};
        ASSERT_NE(RwEngineGetVideoModeInfo(&mode, c.index), nullptr);
        EXPECT_EQ(mode.width, c.width);
        EXPECT_EQ(mode.height, c.height);
        EXPECT_EQ(mode.depth, c.depth);
        EXPECT_EQ(static_cast<RwInt32>(mode.flags), c.flags);
        EXPECT_EQ(mode.refRate, c.refresh);
        EXPECT_EQ(mode.format, c.format);
    }
    // Using a mode copies its refresh rate, depth and flags into the current mode.
    ASSERT_TRUE(RwEngineSetVideoMode(3));
    EXPECT_EQ(RwEngineGetCurrentVideoMode(), 3);
    const RwD3D9VideoMode& current = RwD3D9GetDeviceState()->current;
    EXPECT_EQ(current.refreshRate, 85u);
    EXPECT_EQ(current.depth, 32);
    EXPECT_EQ(current.flags, 1u);
}

TEST_F(DeviceSystem, CloseFreesTheListAndTheNextCountRebuildsIt) {
    plat::D3d9SetTestAdapters({DescribedAdapter()});
    ASSERT_TRUE(Open());
    EXPECT_EQ(Modes().size(), 4u);
    // Close frees the list and sets the count to zero. Reopening with the same parameters leaves
    // it empty until the next count request rebuilds it.
    ASSERT_TRUE(RwD3D9DeviceSystem(rwDEVICESYSTEMCLOSE, nullptr, nullptr, 0));
    EXPECT_EQ(RwD3D9GetDeviceState()->modes, nullptr);
    EXPECT_EQ(RwD3D9GetDeviceState()->numModes, 0);
    ASSERT_TRUE(RwD3D9DeviceSystem(rwDEVICESYSTEMOPEN, nullptr, &m_openParams, 0));
    EXPECT_EQ(Modes().size(), 4u);
}

// Unhandled requests and refused ones leave their output as it was.
TEST_F(DeviceSystem, RequestsAnswerOrRefuseLeavingTheirOutputAlone) {
    plat::D3d9SetTestAdapters({DescribedAdapter()});
    ASSERT_TRUE(Open());
    ASSERT_EQ(Modes().size(), 4u);
    // Every word of out is filled with the sentinel, so any write by a refused request shows up,
    // even one longer than a single value.
    const RwInt32 kSentinel = 0x5A5A5A5A;
    struct Case {
        const char* why;
        RwInt32 request;
        RwInt32 integer;
    };
    // Unhandled request codes, focus with no device, and indices outside the range are all
    // refused. Mode indices run from 0 to 3 and the only adapter is 0.
    const Case refused[] = {
        {"9 not handled", 9, 0},
        {"18 not handled", 18, 0},
        {"20 not handled", 20, 0},
        {"21 not handled", 21, 0},
        {"23 not handled", 23, 0},
        {"8 without a device", rwDEVICESYSTEMFOCUS, 1},
        {"6 below the list", rwDEVICESYSTEMGETMODEINFO, -1},
        {"6 past the list", rwDEVICESYSTEMGETMODEINFO, 4},
        {"7 past the list", rwDEVICESYSTEMUSEMODE, 4},
        {"16 past the adapters", rwDEVICESYSTEMSETSUBSYSTEM, 1},
        {"16 below the adapters", rwDEVICESYSTEMSETSUBSYSTEM, -1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        RwInt32 out[8];
        for (RwInt32& word : out) word = kSentinel;
        EXPECT_FALSE(RwD3D9DeviceSystem(c.request, out, nullptr, c.integer));
        for (RwInt32 word : out) EXPECT_EQ(word, kSentinel);
        // A refused request also leaves the chosen mode, the adapter and the list size as they
        // were.
        EXPECT_EQ(RwD3D9GetDeviceState()->currentMode, 0);
        EXPECT_EQ(RwD3D9GetDeviceState()->adapter, 0u);
        EXPECT_EQ(RwD3D9GetDeviceState()->numModes, 4);
    }

    RwUInt16 query[2] = {0xAAAA, 0xAAAA};
    // The query answer is written as a single 16-bit value, so the next half-word keeps its fill.
    ASSERT_TRUE(RwD3D9DeviceSystem(rwDEVICESYSTEMQUERY, query, nullptr, 0));
    EXPECT_EQ(query[0], 2);
    EXPECT_EQ(query[1], 0xAAAA) << "a 16-bit answer";

    RwInt32 size = 0;
    ASSERT_TRUE(RwD3D9DeviceSystem(rwDEVICESYSTEMGETMAXTEXTURESIZE, &size, nullptr, 0));
    // The answer is the larger of the caps' maximum texture width and height.
    EXPECT_EQ(size, static_cast<RwInt32>(std::max(plat::D3d9DefaultCaps().MaxTextureWidth,
                                                  plat::D3d9DefaultCaps().MaxTextureHeight)));

    // A second open would lose the first Direct3D object.
    IDirect3D9* first = RwD3D9GetDeviceState()->d3d;
    EXPECT_FALSE(RwD3D9DeviceSystem(rwDEVICESYSTEMOPEN, nullptr, &m_openParams, 0));
    EXPECT_EQ(RwD3D9GetDeviceState()->d3d, first);
}

TEST_F(DeviceSystem, SubSystemNamesAreCutToTheirField) {
    plat::D3d9TestAdapter a = DescribedAdapter();
    // A 100-character description must be cut to fit the name field.
    a.description = std::string(100, 'n');
    plat::D3d9SetTestAdapters({a, DescribedAdapter()});
    ASSERT_TRUE(Open());
    EXPECT_EQ(RwEngineGetNumSubSystems(), 2);
    RwSubSystemInfo info;
    // The fill is 'x', so a name left without a terminator would run into it and fail the
    // comparison.
    std::memset(&info, 'x', sizeof(info));
    ASSERT_NE(RwEngineGetSubSystemInfo(&info, 0), nullptr);
    // The name keeps 79 characters, then its terminator.
    EXPECT_EQ(std::string(info.name), std::string(79, 'n'));
    ASSERT_NE(RwEngineGetSubSystemInfo(&info, 1), nullptr);
    EXPECT_STREQ(info.name, "test adapter");

    // Selecting the second adapter rebuilds the list, giving that adapter's four modes.
    ASSERT_TRUE(RwEngineSetSubSystem(1));
    EXPECT_EQ(RwEngineGetCurrentSubSystem(), 1);
    EXPECT_EQ(RwEngineGetNumVideoModes(), 4);
}

TEST_F(DeviceSystem, StandardFunctionsFillTheDriversSlotsAndZeroTheRest) {
    ASSERT_TRUE(Open());
    RwStandardFunc table[rwSTANDARDNUMOFSTANDARD] = {};
    ASSERT_TRUE(RwD3D9DeviceSystem(rwDEVICESYSTEMSTANDARDS, table, nullptr, rwSTANDARDNUMOFSTANDARD));
    // Matches the engine's own table, so the engine fills its slots through this same request.
    EXPECT_EQ(table[rwSTANDARDCAMERABEGINUPDATE], RwEngineInstance->stdFunc[rwSTANDARDCAMERABEGINUPDATE]);
    for (RwInt32 slot : {rwSTANDARDCAMERABEGINUPDATE, rwSTANDARDCAMERAENDUPDATE, rwSTANDARDRASTERSHOWRASTER,
                         rwSTANDARDCAMERACLEAR}) {
        // The driver's own functions fill these slots, so none of them equals the fallback held in
        // the NA slot.
        EXPECT_NE(table[slot], table[rwSTANDARDNASTANDARD]) << slot;
    }
    for (RwInt32 slot : {rwSTANDARDNASTANDARD, rwSTANDARDHINTRENDERF2B}) {
        ASSERT_NE(table[slot], nullptr);
        // The NA slot and the F2B hint slot hold a function that returns false.
        EXPECT_FALSE(table[slot](nullptr, nullptr, 0)) << slot;
    }
    // Only the slots below the count are written.
    RwStandardFunc small[4] = {nullptr, nullptr, nullptr, nullptr};
    // With a count of 2, only slots 0 and 1 are written.
    ASSERT_TRUE(RwD3D9DeviceSystem(rwDEVICESYSTEMSTANDARDS, small, nullptr, 2));
    EXPECT_NE(small[1], nullptr);
    EXPECT_EQ(small[2], nullptr);
}

TEST_F(DeviceSystem, ChoosingAModeIsRefusedWhileStarted) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(RwEngineStart());
    // A started device refuses a change of mode.
    EXPECT_FALSE(RwD3D9DeviceSystem(rwDEVICESYSTEMUSEMODE, nullptr, nullptr, 0));
    EXPECT_TRUE(RwD3D9DeviceSystem(rwDEVICESYSTEMFOCUS, nullptr, nullptr, 1)) << "windowed: nothing to do";
    RwUInt32 memory = 0;
    // With the device started, the texture memory answer is above zero.
    EXPECT_TRUE(RwD3D9DeviceSystem(rwDEVICESYSTEMGETTEXMEMSIZE, &memory, nullptr, 0));
    EXPECT_GT(memory, 0u);
}

}  // namespace
