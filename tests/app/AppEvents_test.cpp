/*
 * Tests the application's event handler as the shell drives it: the answer for each event code,
 * the default client size, plug-in registration order, engine start and stop, command-line
 * arguments and dropped files. The weak Framework functions below write into the one
 * FrameworkFakes record that Fakes() returns, and each test reads that record to see what the
 * handler asked of the shell. SetUp clears that record and the event record, then writes a small
 * loadable level, bush01.wnl. TearDown stops the engine so no application outlives a test.
 * Plug-ins are attached in the AttachPlugins hook, and the fixture keeps the hook's answer for the
 * attach test.
 */
#include "app/AppEvents.h"

#include "app/CWoolrun.h"
#include "engine/world/RpClump.h"
#include "app/Framework.h"
#include "app/KeyboardMouseInput.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpDMorph.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpHAnim.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"
#include "engine/world/RpRandom.h"
#include "engine/world/RpSkin.h"
#include "engine/world/RpUserData.h"
#include "engine/world/RpWorld.h"
#include "engine/world/RtAnim.h"
#include "app/states/CStateWoolrunLevelEditorDoz2.h"
#include "game/editor/CDoz2.h"
#include "game/level/CBackgroundObject.h"
#include "game/level/CLevel.h"
#include "game/level/CPlaceableObject.h"
#include "tests/app/FrameworkFakes.h"
#include "tests/support/EventRecord.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/ModelTree.h"
#include "tests/support/SoundFiles.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The shell's side lives in app/Framework.cpp, written beside this work. Until it is merged these
// weak stand-ins serve the tests; the real definitions take their place without a clash.
FrameworkFakes& Fakes() {
    // A function-local static: one record for the whole program, built on first use. SetUp assigns
    // a fresh FrameworkFakes to it, so values from one test never reach the next.
    static FrameworkFakes fakes;
    return fakes;
}
// Clears only the client size; the quit flag, the counters and the recorded failures keep their
// values.
__attribute__((weak)) void FrameworkInitialiseGlobals() {
    Fakes().width = 0;
    Fakes().height = 0;
}
__attribute__((weak)) uint32_t FrameworkGetClientWidth() { return Fakes().width; }
__attribute__((weak)) uint32_t FrameworkGetClientHeight() { return Fakes().height; }
__attribute__((weak)) void FrameworkSetClientSize(uint32_t width, uint32_t height) {
    Fakes().width = width;
    Fakes().height = height;
}
__attribute__((weak)) void FrameworkSetQuit() { Fakes().quit = true; }
__attribute__((weak)) bool FrameworkIsQuitting() { return Fakes().quit; }
// Returns 1 on success and 0 once a test sets engineStartFails. The failure text below follows the
// same flag, so a failed start can always explain itself.
__attribute__((weak)) uint32_t FrameworkEngineStart(HWND) { return Fakes().engineStartFails ? 0 : 1; }
__attribute__((weak)) const char* FrameworkEngineStartFailure() {
    return Fakes().engineStartFails ? "The engine could not be initialised." : nullptr;
}
__attribute__((weak)) void FrameworkEngineStop() { Fakes().engineStops += 1; }
// cursorShows is shows minus hides, so 0 means the calls balanced or none were made.
__attribute__((weak)) void FrameworkShowCursor(int show) { Fakes().cursorShows += show ? 1 : -1; }
__attribute__((weak)) void FrameworkErrorMessage(const char*) {}
__attribute__((weak)) void FrameworkStartFailure(const char* text) { Fakes().startFailures.push_back(text); }
// Only devices 0 and 1 are accepted; any higher device returns 0 and records nothing.
__attribute__((weak)) uint32_t AttachInputHandler(uint32_t device, FrameworkInputHandler handler) {
    if (device > 1) {
        return 0;
    }
    Fakes().handlers[device] = reinterpret_cast<void*>(handler);
    return 1;
}

namespace {

class AppEvents : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        testsupport::ResetEventRecord();
        Fakes() = FrameworkFakes();
        // ParseText turns the text map into a level description, and the level writer saves it as
        // a level file, so command-line tests have one that loads.
        const char level[] = "legend: # = 12\nmap:\n.S.\n###\n";
        SaveBytes("bush01.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(level).level));
    }
    void TearDown() override {
        // Stopping here destroys any application a test started, even one whose assertions failed
        // partway.
        AppHandleEngineStop();
        testsupport::ResetEventRecord();
        DataFolderTest::TearDown();
    }
    // As the shell does it, between the engine's initialise and open.
    void AttachPlugins() override {
        // Clearing the record first leaves only the events of the attach itself in it.
        testsupport::ResetEventRecord();
        m_attachAnswer = AppHandlePluginAttach();
    }
    // The client size is set before the start event because the application takes its width from
    // the shell; EngineStartMakesTheApplicationAndStopEndsIt checks the 1024.
    CWoolrun* Started() {
        Fakes().width = 1024;
        Fakes().height = 768;
        EXPECT_EQ(AppEventHandler(kEventEngineStart, nullptr), kEventHandled);
        return CWoolrun::PeekInstance();
    }

    // Starts as a failure, so a hook that never ran fails
    // PluginsAttachInOrderAndTheFirstFailureFails.
    uint32_t m_attachAnswer = kEventFailed;
};

TEST_F(AppEvents, AnswerTable) {
    struct Row {
        uint32_t code;
        uint32_t answer;
    };
    // Codes the application leaves to the shell; an argument of a numbered event is never needed here.
    const Row rows[] = {
        {kEventResize, kEventHandled},     {4, kEventNotHandled},          {7, kEventNotHandled},
        {9, kEventNotHandled},             {11, kEventNotHandled},         {14, kEventNotHandled},
        {kEventTerminate, kEventNotHandled}, {kEventQuit, kEventNotHandled}, {kEventPreInitArg, kEventNotHandled},
        {kEventActivate, kEventNotHandled}, {kEventAttachInput, kEventHandled}, {kEventAttachPlugins, kEventHandled},
        {kEventIdle, kEventHandled},       {kEventEngineStop, kEventHandled}, {kEventInitialise, kEventHandled},
        {kEventFileLoad, kEventHandled},   {999, kEventNotHandled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // Only the file-load event gets an argument, a model path; every other code gets null.
        void* parameter = row.code == kEventFileLoad ? const_cast<char*>("C:\\x\\001.dff") : nullptr;
        EXPECT_EQ(AppEventHandler(row.code, parameter), row.answer);
    }
}

TEST_F(AppEvents, InitialiseSetsTheDefaultClientSize) {
    Fakes().width = 640;
    EXPECT_EQ(AppEventHandler(kEventInitialise, nullptr), kEventHandled);
    EXPECT_EQ(Fakes().width, 1024u);
    EXPECT_EQ(Fakes().height, 768u);
}

TEST_F(AppEvents, PluginsAttachInOrderAndTheFirstFailureFails) {
    // A larger offset means a block registered later, so each EXPECT_GT and EXPECT_LT below checks
    // registration order. The ids 0xA00 and 0xA01 are those of the game's blocks.
    ASSERT_EQ(m_attachAnswer, kEventHandled);
    // The game's own blocks come last: its atomic, clump and geometry wrappers.
    EXPECT_GT(RpAtomicGetPluginOffset(0xA00), RpAtomicGetPluginOffset(rwID_PRTSTDPLUGIN));
    EXPECT_GE(RpClumpGetPluginOffset(0xA01), 0);
    EXPECT_GT(RpGeometryGetPluginOffset(0xA01), RpGeometryGetPluginOffset(rwID_USERDATAPLUGIN));
    // The animation plug-ins are real: registered, the skin's blocks before the delta morph's.
    for (RwUInt32 id : {rwID_SKINPLUGIN, rwID_RTANIMPLUGIN, rwID_HANIMPLUGIN, rwID_DMORPHPLUGIN}) {
        EXPECT_GE(RwEngineGetPluginOffset(id), 0) << id;
    }
    EXPECT_LT(RpAtomicGetPluginOffset(rwID_SKINPLUGIN), RpAtomicGetPluginOffset(rwID_DMORPHPLUGIN));
    EXPECT_LT(RpGeometryGetPluginOffset(rwID_SKINPLUGIN), RpGeometryGetPluginOffset(rwID_DMORPHPLUGIN));
    // The particle plug-ins are the engine's own: the tank registers first, on the engine and atomics.
    EXPECT_GE(RwEngineGetPluginOffset(rwID_PTANKPLUGIN), 0);
    EXPECT_GE(RwEngineGetPluginOffset(rwID_PRTSTDPLUGIN), 0);
    EXPECT_GE(RpAtomicGetPluginOffset(rwID_PTANKPLUGIN), 0);
    EXPECT_GT(RpAtomicGetPluginOffset(rwID_PRTSTDPLUGIN), RpAtomicGetPluginOffset(rwID_PTANKPLUGIN));
    // The engine's own plug-ins, registered in their turn: blocks come in registration order.
    const RwInt32 random = RwEngineGetPluginOffset(rwID_RANDOMPLUGIN);
    const RwInt32 userData = RwEngineGetPluginOffset(rwID_USERDATAPLUGIN);
    EXPECT_GT(random, RwEngineGetPluginOffset(rwID_WORLDPLUGIN));
    EXPECT_GT(RwEngineGetPluginOffset(rwID_COLLISPLUGIN), random);
    EXPECT_GT(userData, RwEngineGetPluginOffset(rwID_COLLISPLUGIN));
    EXPECT_LT(RpGeometryGetPluginOffset(rwID_COLLISPLUGIN), RpGeometryGetPluginOffset(rwID_USERDATAPLUGIN));
    EXPECT_GE(RwTextureGetPluginOffset(rwID_USERDATAPLUGIN), 0);
    // Taken before the second attach so the offsets can be compared after it.
    const RwInt32 wrapper = RpAtomicGetPluginOffset(0xA00);
    ASSERT_EQ(AppHandlePluginAttach(), kEventHandled);  // attached once: a second call changes nothing
    EXPECT_EQ(RwEngineGetPluginOffset(rwID_USERDATAPLUGIN), userData);
    EXPECT_EQ(RpAtomicGetPluginOffset(0xA00), wrapper);
}

TEST_F(AppEvents, EngineStartMakesTheApplicationAndStopEndsIt) {
    CWoolrun* application = Started();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->GetWidth(), 1024u);
    EXPECT_EQ(Fakes().cursorShows, 0);
    // The device caps the application sees report no DEC3N declaration type.
    EXPECT_EQ(RwD3D9GetCaps()->DeclTypes & D3DDTCAPS_DEC3N, 0u);
    EXPECT_EQ(AppEventHandler(kEventEngineStop, nullptr), kEventHandled);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
    EXPECT_EQ(Fakes().engineStops, 1);
}

TEST_F(AppEvents, FailedEngineStartFailsAndTellsWhy) {
    Fakes().engineStartFails = true;
    EXPECT_EQ(AppEventHandler(kEventEngineStart, nullptr), kEventFailed);
    EXPECT_EQ(CWoolrun::PeekInstance(), nullptr);
    // The handler prefixes "Error initializing the engine. " to the shell's own failure text and
    // passes the whole line to FrameworkStartFailure.
    EXPECT_EQ(Fakes().startFailures,
              (std::vector<std::string>{"Error initializing the engine. The engine could not be initialised."}));
}

TEST_F(AppEvents, CommandLine) {
    CWoolrun* application = Started();
    // Outside editor mode any argument, even one that looks like a switch, is taken as the level
    // file name.
    char vms[] = "-vms";
    EXPECT_EQ(AppEventHandler(kEventCommandLine, vms), kEventNotHandled);
    EXPECT_EQ(application->GetLevelFileName(), "-vms");  // outside editor mode only the name changes
    EXPECT_FALSE(application->IsEditorMode());
    EXPECT_FALSE(Fakes().quit);

    // This switch turns on editor mode and leaves the level name as it was.
    char editor[] = "--Mtb0";
    EXPECT_EQ(AppEventHandler(kEventCommandLine, editor), kEventNotHandled);
    EXPECT_TRUE(application->IsEditorMode());
    EXPECT_EQ(application->GetLevelFileName(), "-vms");

    // Cleared so the record holds only what loading the editor level does.
    testsupport::ResetEventRecord();
    char level[] = "bush01.wnl";
    EXPECT_EQ(AppEventHandler(kEventCommandLine, level), kEventNotHandled);
    EXPECT_EQ(application->GetLevelFileName(), "bush01.wnl");
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunLevelEditorDoz2>());
    ASSERT_NE(application->GetLevel()->GetEditor(), nullptr);
    EXPECT_EQ(application->GetLevel()->GetEditor()->GetLevelFileName(), "bush01.wnl");
    EXPECT_FALSE(Fakes().quit);

    char missing[] = "missing.wnl";
    EXPECT_EQ(AppEventHandler(kEventCommandLine, missing), kEventNotHandled);
    EXPECT_TRUE(Fakes().quit);  // an editor level that cannot load ends the program
}

// An editor level stopped by a file of its theme names that file to the player, not the level;
// a level that is itself unreadable is named.
TEST_F(AppEvents, AnEditorLevelThatCannotLoadNamesTheFileThatStoppedIt) {
    namespace fs = std::filesystem;
    // The fixture's data folder, into which each case installs the sound and model files before
    // damaging one of them.
    const fs::path data = fs::current_path() / "data";
    const auto cutInHalf = [&](const char* relative) { testsupport::CutModelTreeFileInHalf(data, relative); };
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* file;
    };
    const Case cases[] = {
        {"damaged theme dictionary", [&] { cutInHalf("texturedictionaries/farmthemepitxd.rws"); },
         "data/texturedictionaries/farmthemepitxd.rws"},
        {"damaged particle dictionary", [&] { cutInHalf("texturedictionaries/particleeffectspitxd.rws"); },
         "data/texturedictionaries/particleeffectspitxd.rws"},
        {"missing ambience", [&] { testsupport::RemoveGameSound(data, "audio/musicfx/sound_ambience_farm.mp3"); },
         "data/audio/musicfx/sound_ambience_farm.mp3"},
        {"unreadable level", [&] { SaveBytes("bush01.wnl", {1, 2, 3}); }, "data/levels/bush01.wnl"},
    };
    // Sounds and models are installed again on every pass, so each case damages a complete tree
    // and sees only its own damage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::InstallGameSounds(data);
        testsupport::InstallModelTree(data);
        c.damage();
        // The failure list and the quit flag are shared by every pass, so they are cleared before
        // each start.
        Fakes().startFailures.clear();
        Fakes().quit = false;
        CWoolrun* application = Started();
        ASSERT_NE(application, nullptr);
        // Editor mode is set directly, so the only command-line argument is the level name.
        application->SetEditorMode(true);
        char level[] = "bush01.wnl";
        EXPECT_EQ(AppEventHandler(kEventCommandLine, level), kEventNotHandled);
        EXPECT_TRUE(Fakes().quit);
        // Exactly one failure line: the damaged file's path under data/, after a fixed prefix.
        EXPECT_EQ(Fakes().startFailures, (std::vector<std::string>{std::string("Missing or damaged data file: ") + c.file}));
        // Stops the engine so the next pass's Started makes a new application.
        AppHandleEngineStop();
    }
}

// In editor mode the folder in the dropped path picks the object list, and the file name's leading
// digits give the model index: "012tree" gives 12 and "7hill" gives 7. A file from the tiles
// folder adds nothing.
TEST_F(AppEvents, DroppedFilesBecomeDecorationsInEditorModeOnly) {
    CWoolrun* application = Started();
    char placeable[] = "C:\\data\\models\\placeable_decoration_objects\\012tree.dff";
    char background[] = "C:\\data\\models\\background_decoration_objects\\7hill.dff";
    char other[] = "C:\\data\\models\\tiles\\003.dff";
    // Dropped before editor mode is on, so no object is added.
    AppHandleFileLoad(placeable);
    application->SetEditorMode(true);
    CLevel* level = application->GetLevel();
    EXPECT_EQ(level->GetNumPlaceableObjects(), 0u);
    AppHandleFileLoad(placeable);
    AppHandleFileLoad(background);
    AppHandleFileLoad(other);
    ASSERT_EQ(level->GetNumPlaceableObjects(), 1u);
    ASSERT_EQ(level->GetNumBackgroundObjects(), 1u);
    EXPECT_EQ(level->GetPlaceableObject(0)->GetModelIndex(), 12);
    EXPECT_EQ(level->GetBackgroundObject(0)->GetModelIndex(), 7);
}

}  // namespace
