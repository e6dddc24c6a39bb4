/*
 * Tests the engine's life cycle and its queries against the D3D9 recording device. The fixture
 * drives init, open and start through EngineFixture helpers. Plugin callbacks log their calls to
 * g_log, and RefusingSystem can be placed in the device record to make one driver request fail
 * while the rest pass to the real function. SetUp saves that real function; TearDown puts it back
 * and clears the refused request before the base tear-down, so a refusing driver never outlives
 * its test. CountingMemory's live count is compared before and after failing steps to show that
 * they give back what they took.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::CountingMemory;
using test::EngineFixture;
using test::TakeError;

// Cleared in SetUp; each plugin callback appends one entry, so tests can compare the exact order
// of calls.
std::vector<std::string> g_log;

// Returning the instance reports success to the engine.
void* OpenA(void* instance, RwInt32, RwInt32) { g_log.push_back("open A"); return instance; }
void* CloseA(void* instance, RwInt32, RwInt32) { g_log.push_back("close A"); return instance; }
void* OpenB(void* instance, RwInt32, RwInt32) { g_log.push_back("open B"); return instance; }
void* CloseB(void* instance, RwInt32, RwInt32) { g_log.push_back("close B"); return instance; }
// Returning nullptr reports the open as failed.
void* OpenFails(void* instance, RwInt32, RwInt32) { g_log.push_back("open fails"); (void)instance; return nullptr; }

// A driver whose answer to one request is "no".
RwInt32 g_refusedRequest = -1;
RwSystemFunc g_realSystem = nullptr;
// Only g_refusedRequest is refused, and -1 is kept there when nothing should be refused. Every
// other request goes to the saved driver function with its arguments unchanged.
RwBool RefusingSystem(RwInt32 request, void* out, void* inOut, RwInt32 integer) {
    if (request == g_refusedRequest) {
        return FALSE;
    }
    return g_realSystem(request, out, inOut, integer);
}

class Engine : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        g_log.clear();
        // Read after the base SetUp from the device record, which RefusingSystem may later
        // replace.
        g_realSystem = RwD3D9GetDeviceRecord()->fpSystem;
    }
    void TearDown() override {
        // Restored before the base tear-down so that shutting the engine down talks to the real
        // driver.
        RwD3D9GetDeviceRecord()->fpSystem = g_realSystem;
        g_refusedRequest = -1;
        EngineFixture::TearDown();
    }
};

TEST_F(Engine, LifeCycleStepsThroughItsStatuses) {
    // Each step gives the engine status and the open count expected right after it; the count is 1
    // from open until close.
    struct Step { const char* name; RwBool (*run)(Engine*); RwUInt32 status; RwInt32 openCount; };
    const Step steps[] = {
        {"init", [](Engine* e) -> RwBool { return e->InitEngine(); }, rwENGINESTATUSINITED, 0},
        {"open", [](Engine* e) -> RwBool { return e->OpenEngine(); }, rwENGINESTATUSOPENED, 1},
        {"start", [](Engine*) { return RwEngineStart(); }, rwENGINESTATUSSTARTED, 1},
        {"stop", [](Engine*) { return RwEngineStop(); }, rwENGINESTATUSOPENED, 1},
        {"close", [](Engine*) { return RwEngineClose(); }, rwENGINESTATUSINITED, 0},
        {"term", [](Engine*) { return RwEngineTerm(); }, rwENGINESTATUSIDLE, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_TRUE(step.run(this));
        EXPECT_EQ(RwEngineInstance->engineStatus, step.status);
        EXPECT_EQ(RwEngineGetOpenCount(), step.openCount);
    }
    EXPECT_EQ(RwEngineGetVersion(), 0x37002);
}

TEST_F(Engine, CoreModulesRegisterInTheirFixedOrder) {
    ASSERT_TRUE(InitEngine());
    // IDs in the order the core registers them. Their offsets must never fall and must all lie
    // past RwGlobals; EXPECT_GE lets neighbours share an offset.
    const RwUInt32 order[] = {0x40F, 0x401, 0x40D, 0x402, 0x403, 0x404, 0x405,
                              0x406, 0x407, 0x408, 0x409, 0x412, 0x40A, 0x40B};
    RwInt32 previous = -1;
    for (RwUInt32 id : order) {
        SCOPED_TRACE(id);
        RwInt32 offset = RwEngineGetPluginOffset(id);
        EXPECT_GE(offset, static_cast<RwInt32>(sizeof(RwGlobals)));
        EXPECT_GE(offset, previous);
        previous = offset;
    }
}

TEST_F(Engine, PluginsOpenInRegistrationOrderAndCloseInReverse) {
    ASSERT_TRUE(InitEngine());
    // Two 4-byte plugins are registered between init and open. Their opens run at start and their
    // closes at stop, the second one closed first.
    ASSERT_GE(RwEngineRegisterPlugin(4, 0xF001, OpenA, CloseA), 0);
    ASSERT_GE(RwEngineRegisterPlugin(4, 0xF002, OpenB, CloseB), 0);
    ASSERT_TRUE(OpenEngine());
    ASSERT_TRUE(RwEngineStart());
    ASSERT_TRUE(RwEngineStop());
    EXPECT_EQ(g_log, (std::vector<std::string>{"open A", "open B", "close B", "close A"}));
}

TEST_F(Engine, APluginRegisteredAfterOpenIsRefused) {
    ASSERT_TRUE(InitEngine());
    ASSERT_TRUE(OpenEngine());
    // After open, registration returns -1 and records E_RW_PLUGININIT under plugin ID 0.
    EXPECT_EQ(RwEngineRegisterPlugin(4, 0xF001, OpenA, CloseA), -1);
    RwError error = TakeError();
    EXPECT_EQ(error.pluginID, 0u);
    EXPECT_EQ(error.errorCode, E_RW_PLUGININIT);
}

TEST_F(Engine, AFailingModuleOpenUndoesTheOpensBeforeIt) {
    ASSERT_TRUE(InitEngine());
    ASSERT_GE(RwEngineRegisterPlugin(4, 0xF001, OpenA, CloseA), 0);
    // The second plugin's open fails, so start fails. The first plugin is closed, the failing
    // plugin's close never runs, the status stays opened and the live count returns to its value
    // before start.
    ASSERT_GE(RwEngineRegisterPlugin(4, 0xF003, OpenFails, CloseB), 0);
    ASSERT_TRUE(OpenEngine());
    long before = CountingMemory::Live();
    EXPECT_FALSE(RwEngineStart());
    EXPECT_EQ(g_log, (std::vector<std::string>{"open A", "open fails", "close A"}));
    EXPECT_EQ(RwEngineInstance->engineStatus, rwENGINESTATUSOPENED);
    EXPECT_EQ(CountingMemory::Live(), before) << "the core modules' opens were not undone";
}

// Each allocation of a step fails in turn: the step fails, leaves the status it found and
// gives back everything it took; then the step is run again with that allocation allowed.
TEST_F(Engine, EveryFailedAllocationUnwindsItsStep) {
    struct Step { const char* name; RwBool (*run)(Engine*); RwUInt32 statusBefore; };
    const Step steps[] = {
        {"init", [](Engine* e) -> RwBool { return e->InitEngine(); }, rwENGINESTATUSIDLE},
        {"open", [](Engine* e) -> RwBool { return e->OpenEngine(); }, rwENGINESTATUSINITED},
        {"start", [](Engine*) { return RwEngineStart(); }, rwENGINESTATUSOPENED},
    };
    for (const Step& step : steps) {
        // nth counts allocations from 1. FailAllocation(nth) makes that allocation fail, and
        // FailAllocation(0) turns failing off before any check. The loop ends at the first nth the
        // step survives, leaving the step done so the next step starts from there; 200 caps a step
        // that never succeeds.
        for (long nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(step.name) + " failing allocation " + std::to_string(nth));
            long live = CountingMemory::Live();
            CountingMemory::FailAllocation(nth);
            RwBool done = step.run(this);
            CountingMemory::FailAllocation(0);
            if (done) {
                break;
            }
            EXPECT_EQ(RwEngineInstance->engineStatus, step.statusBefore);
            EXPECT_EQ(CountingMemory::Live(), live);
            ASSERT_LT(nth, 200);
        }
    }
    // Drains the error left by the failed attempts.
    TakeError();
}

TEST_F(Engine, ARefusingDriverLeavesTheStepBefore) {
    // Each row names a driver request to refuse and the step that it breaks. A refusal inside open
    // leaves the engine inited, with the live count and the open count back where they were; a
    // refused start leaves the engine opened.
    struct Row { const char* why; RwInt32 request; RwBool (*run)(Engine*); RwUInt32 statusAfter; };
    const Row rows[] = {
        {"register refused", rwDEVICESYSTEMREGISTER, [](Engine* e) -> RwBool { return e->OpenEngine(); },
         rwENGINESTATUSINITED},
        {"open refused", rwDEVICESYSTEMOPEN, [](Engine* e) -> RwBool { return e->OpenEngine(); },
         rwENGINESTATUSINITED},
        {"standard functions refused", rwDEVICESYSTEMSTANDARDS, [](Engine* e) -> RwBool { return e->OpenEngine(); },
         rwENGINESTATUSINITED},
        {"start refused", rwDEVICESYSTEMSTART, [](Engine* e) -> RwBool { return e->OpenEngine() && RwEngineStart(); },
         rwENGINESTATUSOPENED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(InitEngine());
        long live = CountingMemory::Live();
        g_refusedRequest = row.request;
        // Installed after InitEngine, so only open and start see the refusing driver.
        RwD3D9GetDeviceRecord()->fpSystem = RefusingSystem;
        EXPECT_FALSE(row.run(this));
        EXPECT_EQ(RwEngineInstance->engineStatus, row.statusAfter);
        if (row.statusAfter == rwENGINESTATUSINITED) {
            EXPECT_EQ(CountingMemory::Live(), live) << "the instance was not freed";
            EXPECT_EQ(RwEngineGetOpenCount(), 0);
        }
        // The real driver is back before ShutDown, and a live count of 0 after it shows the row
        // leaked nothing.
        RwD3D9GetDeviceRecord()->fpSystem = g_realSystem;
        g_refusedRequest = -1;
        ShutDown();
        EXPECT_EQ(CountingMemory::Live(), 0);
        TakeError();
    }
}

TEST_F(Engine, WrongStateAndNullArgumentsAreRecorded) {
    // Open before init records E_RW_BADENGINESTATE. After init a null parameter block records
    // E_RW_NULLP, and start before open fails.
    EXPECT_FALSE(RwEngineOpen(&m_openParams));
    EXPECT_EQ(TakeError().errorCode, E_RW_BADENGINESTATE);
    ASSERT_TRUE(InitEngine());
    EXPECT_FALSE(RwEngineOpen(nullptr));
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    EXPECT_FALSE(RwEngineStart());
    ASSERT_TRUE(OpenEngine());
    EXPECT_FALSE(RwEngineTerm()) << "terminated while an instance is open";
    EXPECT_EQ(RwEngineInstance->engineStatus, rwENGINESTATUSOPENED);
}

TEST_F(Engine, ASecondInitLeavesTheLiveInstanceAlone) {
    ASSERT_TRUE(StartEngine(0, 0x300000));
    RwGlobals* live = RwEngineInstance;
    RwGlobals before;
    // A byte copy of the live globals: the refused second init, made with other flags, must leave
    // every byte as it was.
    std::memcpy(&before, live, sizeof(before));
    EXPECT_FALSE(RwEngineInit(nullptr, rwENGINEINITNOFREELISTS, 77));
    EXPECT_EQ(RwEngineInstance, live);
    EXPECT_EQ(std::memcmp(&before, live, sizeof(before)), 0);
    // The engine still works on its own hooks.
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(RwStreamClose(stream, nullptr));
}

TEST_F(Engine, RunsWithoutFreeLists) {
    // Started with rwENGINEINITNOFREELISTS; opening and closing a memory stream shows the engine
    // still serves ordinary requests.
    ASSERT_TRUE(StartEngine(rwENGINEINITNOFREELISTS, 0x1000));
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(RwStreamClose(stream, nullptr));
}

TEST_F(Engine, SubSystemsAndVideoModes) {
    RwSubSystemInfo info;
    ASSERT_TRUE(InitEngine());
    ASSERT_TRUE(OpenEngine());
    // The recording device's one adapter; past it the driver writes an empty name.
    EXPECT_EQ(RwEngineGetNumSubSystems(), 1);
    // Index 1 lies past the one adapter, yet it still returns the info, with an empty name.
    ASSERT_EQ(RwEngineGetSubSystemInfo(&info, 0), &info);
    EXPECT_STREQ(info.name, "recording device");
    ASSERT_EQ(RwEngineGetSubSystemInfo(&info, 1), &info);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(RwEngineGetCurrentSubSystem(), 0);
    EXPECT_TRUE(RwEngineSetSubSystem(0));
    // Selecting subsystem 1 fails, and the error is recorded under plugin ID 1.
    EXPECT_FALSE(RwEngineSetSubSystem(1));
    RwError error = TakeError();
    EXPECT_EQ(error.pluginID, 1u);
    EXPECT_EQ(error.errorCode, 24u) << "the driver refused it: the core records the unhandled request";

    // The desktop, windowed, and its size full screen.
    ASSERT_EQ(RwEngineGetNumVideoModes(), 2);
    RwVideoMode mode;
    ASSERT_EQ(RwEngineGetVideoModeInfo(&mode, 0), &mode);
    EXPECT_EQ(mode.width, 1024);
    EXPECT_EQ(mode.height, 768);
    EXPECT_EQ(mode.depth, 32);
    EXPECT_EQ(mode.flags & rwVIDEOMODEEXCLUSIVE, 0u);
    ASSERT_EQ(RwEngineGetVideoModeInfo(&mode, 1), &mode);
    EXPECT_EQ(mode.flags & rwVIDEOMODEEXCLUSIVE, rwVIDEOMODEEXCLUSIVE);
    // Index 2 is past both modes, so the query gives nullptr; setting mode 2 likewise fails, and
    // its error is drained below.
    EXPECT_EQ(RwEngineGetVideoModeInfo(&mode, 2), nullptr);
    EXPECT_EQ(RwEngineGetCurrentVideoMode(), 0);
    EXPECT_TRUE(RwEngineSetVideoMode(0));
    EXPECT_FALSE(RwEngineSetVideoMode(2));
    TakeError();
}

TEST_F(Engine, TheDeviceRecordIsCopiedAtOpen) {
    ASSERT_TRUE(StartEngine());
    // dOpenDevice is read after start: gamma 1 and a z range from 0 to 1.
    const RwDevice& device = RwEngineInstance->dOpenDevice;
    EXPECT_EQ(device.gammaCorrection, 1.0f);
    EXPECT_EQ(device.zBufferNear, 0.0f);
    EXPECT_EQ(device.zBufferFar, 1.0f);
    void* got = nullptr;
    // A render state written through the copied record reads back the same value.
    EXPECT_TRUE(device.fpRenderStateSet(20, reinterpret_cast<void*>(3)));  // cull mode
    EXPECT_TRUE(device.fpRenderStateGet(20, &got));
    EXPECT_EQ(got, reinterpret_cast<void*>(3));
    EXPECT_FALSE(RwEngineInstance->stdFunc[0](nullptr, nullptr, 0)) << "slot 0 serves nothing";
    EXPECT_FALSE(RwEngineInstance->stdFunc[22](nullptr, nullptr, 0)) << "the front-to-back hint is not taken";
    EXPECT_FALSE(RwEngineInstance->stdFunc[rwSTANDARDRASTERRENDER](nullptr, nullptr, 0)) << "unbuilt slots must fail";
    // Caps reported by the recording device: 256 vertex shader constants and no DEC3N declaration
    // type.
    EXPECT_EQ(RwD3D9GetCaps()->MaxVertexShaderConst, 256u);
    EXPECT_EQ(RwD3D9GetCaps()->DeclTypes & D3DDTCAPS_DEC3N, 0u);
}

}  // namespace
