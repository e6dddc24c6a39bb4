/*
 * Tests the CWoolrun application singleton on a headless platform: the order of its initialise
 * steps, failures partway through, the lights in its world, the state changes of the first frames,
 * rendering, level loading, pad motors, title music and release. Each test gets the instance from
 * GetInstance. TearDown destroys it and resets the sound layer and the event record, so each test
 * starts clean. SetUp writes the same intro level under two names, intro/intro.wnl and farm01.wnl.
 * Most checks read the event record, where sound calls and, once asked for, file opens are kept as
 * text lines.
 */
#include "app/CWoolrun.h"

#include "app/states/CStateWoolrunCongrats.h"
#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunIntro.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelEditorDoz2.h"
#include "app/states/CStateWoolrunLevelIntro.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "app/states/CStateWoolrunLevelPaused.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "app/states/CStateWoolrunProfile.h"
#include "engine/toolkit2d/Rt2d.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"
#include "game/common/CTimer.h"
#include "game/common/CEvent.h"
#include "game/common/CEventManager.h"
#include "game/input/CPlayerInput.h"
#include "game/input/CXInputController.h"
#include "game/level/CLevel.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIManager.h"
#include "gui/screens/CGUIIntro.h"
#include "present/CLevelCamera.h"
#include "tests/app/FrameworkFakes.h"
#include "tests/support/EventRecord.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundFiles.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <functional>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The intro level (demo theme, 12 columns, five minutes) and one playable level.
const char kIntro[] =
    "theme: demo\n"
    "time: 5:00\n"
    "legend: # = 12\n"
    "map:\n"
    "S...........\n"
    "############\n";

// Adds recording of sound events to the data-folder fixture; the intro level it saves has 12
// columns, which sets the camera framing checked below.
class Application : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        testsupport::ResetEventRecord();
        testsupport::CopySoundEventsToRecord();
        const levelwriter::LevelDescription intro = testsupport::ParseText(kIntro).level;
        SaveBytes("intro/intro.wnl", levelwriter::WriteLevelFile(intro));
        SaveBytes("farm01.wnl", levelwriter::WriteLevelFile(intro));
    }
    void TearDown() override {
        CWoolrun::DestroyInstance();
        testsupport::ResetEventRecord();
        plat::ResetSoundLayer();
        DataFolderTest::TearDown();
    }
    // GetInstance makes the singleton on its first call and returns the same one after that, until
    // DestroyInstance.
    CWoolrun* Make() { return CWoolrun::GetInstance(); }
    // Keeps, in recorded order, every recorded event that appears in names, duplicates included.
    // So Only(names) == names holds only when each listed event occurred exactly as often as
    // listed and in the listed order, whatever else was recorded between them.
    std::vector<std::string> Only(const std::vector<std::string>& names) {
        std::vector<std::string> kept;
        for (const std::string& call : testsupport::RecordedEvents()) {
            if (std::find(names.begin(), names.end(), call) != names.end()) {
                kept.push_back(call);
            }
        }
        return kept;
    }
};

// Sound events and the files the presentation layer reads ("file: <path>").
const std::vector<std::string> kInitialiseOrder = {
    "file: data/texturedictionaries/guipitxd.rws",  // the model manager's GUI dictionary
    "sound: System_Create",
    "sound: sink null",
    "sound: createChannelGroup mfx",
    "sound: createStream 1 sound_music_title",
    "sound: createStream 2 sound_music_intro",
    "sound: createStream 3 sound_music_outro",
    "sound: createStream 4 sound_music_finished",
    "file: data/texturedictionaries/demothemepitxd.rws",  // the Intro state's Enter loads the intro level
    "file: data/models/demotheme/sky/002.rws",  // its sky box: the wedge, the cylinder, each file
    "file: data/models/demotheme/sky/002.rws",  // read twice (counted, then loaded)
    "file: data/models/demotheme/sky/001.rws",
    "file: data/models/demotheme/sky/001.rws",
};

TEST_F(Application, InitialiseRunsItsStepsInOrder) {
    // Adds "file: <path>" lines to the record for each file opened, which kInitialiseOrder depends
    // on.
    RecordFileOpens();
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    EXPECT_EQ(Only(kInitialiseOrder), kInitialiseOrder);
    EXPECT_EQ(application->GetLevelFileName(), "intro/intro.wnl");
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunIntro>());
    EXPECT_TRUE(application->GetLevelCamera()->IsMenuView());
    EXPECT_FALSE(application->GetLevel()->IsHalted());
    // The interface: the curtain closed and held over the intro screen, the toolkit open.
    EXPECT_EQ(testsupport::DumpGuiManager(*application->GetGUIManager()),
              "curtain held timer 0.000 scale 12.000\n"
              "current CGUIIntro\n"
              "pending none\n"
              "shared background 0 half curtain 0 sound -1\n");
    EXPECT_TRUE(Rt2dToolkitIsOpen());
    EXPECT_TRUE(application->IsCelShading());
    // The framing size follows the level width: 12 columns times 0.75 gives 9.
    EXPECT_EQ(application->GetLevelCamera()->m_fFramingSize, 12 * 0.75f);
    EXPECT_EQ(application->GetNumLevels(), 1u);  // the level list counted the level files
    ASSERT_NE(application->GetController(), nullptr);
    // The player input listens: a key reaches it.
    application->GetEventManager()->DispatchEvent(CKeyDownEvent(kKeyBackspace));
    EXPECT_EQ(application->GetGUIManager()->GetCurrentGUISound(), CGUIManager::kSoundSelect) << "the manager's Back";
}

TEST_F(Application, EachFramePollsThePad) {
    plat::SelectPadBackend("headless");
    // The fourth value in the pad state drives the left stick's X axis, as the check after Update
    // shows.
    plat::HeadlessPad(0, {0, 0, 0, 32767, 0, 0, 0});
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    // The pad is read only by Update, so right after Initialise the stick still reads 0.
    EXPECT_EQ(application->GetController()->GetLeftStickX(), 0.0f);
    application->Update();
    // The expected value, 24767 / 24768 × 32768, is about 32766.7, not the raw 32767: the
    // controller reshapes the axis rather than copying it.
    EXPECT_EQ(application->GetController()->GetLeftStickX(), 24767.0f / 24768.0f * 32768.0f);
}

TEST_F(Application, AFailingStepStopsInitialise) {
    // Each step fails by its own means: a sound layer without a sink, a missing music file, a GUI
    // dictionary without the curtain. `seen` (a recorded call or a log line) shows the step was
    // reached once. (The level camera fails only when the engine refuses it: the allocation
    // failures below.)
    struct Step {
        const char* why;
        std::function<void()> fail;
        const char* seen;
    };
    const Step steps[] = {
        {"sound manager", [] { plat::SelectSoundSink("unavailable"); }, "sound: System_Create"},
        {"outro music",
         [this] { testsupport::RemoveGameSound(m_directory / "data", "audio/musicfx/sound_music_outro.mp3"); },
         "sound: createStream failed sound_music_outro"},
        {"GUI manager", [this] { testsupport::InstallGuiData(m_directory / "data", {"i_curtain"}); },
         "CGUIManager::Initialise() - FAILED: Could not create the curtain sprite i_curtain"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        // Each pass reinstalls sounds and GUI data and clears the record, so only this step's
        // failure is in place.
        testsupport::InstallGameSounds(m_directory / "data");
        testsupport::InstallGuiData(m_directory / "data");
        testsupport::ResetEventRecord();
        testsupport::LogCapture log;
        step.fail();
        CWoolrun* application = Make();
        EXPECT_FALSE(application->Initialise(nullptr, 1024, 768));
        // The marker can appear in the event record or in the log, so the two counts are added; a
        // total of 1 means the failing step was reached exactly once.
        EXPECT_EQ(testsupport::RecordedEventCount(step.seen) + std::count(log.GetLines().begin(), log.GetLines().end(), step.seen), 1);
        // Update and Render run over a half-made application to show a failed initialise leaves it
        // in a state that can still be driven.
        application->Update();  // a frame over what was made must not crash
        application->Render();
        CWoolrun::DestroyInstance();  // deletes what was made
    }
    testsupport::InstallGameSounds(m_directory / "data");
    testsupport::InstallGuiData(m_directory / "data");
    testsupport::ResetEventRecord();
    // Makes an allocation fail during the next Initialise; the failure is switched off again
    // straight after.
    test::CountingMemory::FailAllocation(1);  // the world's own block
    EXPECT_FALSE(Make()->Initialise(nullptr, 1024, 768));
    test::CountingMemory::FailAllocation(0);
    // The instance was not destroyed, so Make returns the same application, which holds no world.
    EXPECT_EQ(Make()->GetWorld(), nullptr);
    CWoolrun::DestroyInstance();
    // Takes the engine error the failed allocation left.
    test::TakeError();
}

TEST_F(Application, TheWorldHoldsTheSceneLights) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    RpWorld* world = application->GetWorld();
    ASSERT_NE(world, nullptr);
    std::vector<RwInt32> global;
    // The world's light lists link each light through its inWorld member, so subtracting
    // offsetof(RpLight, inWorld) from a link gives the light that holds it.
    for (RwLLLink* link = world->directionalLightList.next; link != &world->directionalLightList; link = link->next) {
        global.push_back(RpLightGetType(reinterpret_cast<RpLight*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RpLight, inWorld))));
    }
    EXPECT_EQ(global, (std::vector<RwInt32>{rpLIGHTDIRECTIONAL, rpLIGHTAMBIENT}));  // the newest first
    RpLight* point = application->GetPointLight();
    // The point light goes on the world's local light list, not the directional list walked above.
    ASSERT_EQ(world->lightList.next, &point->inWorld);
    EXPECT_EQ(RwFrameGetLTM(RpLightGetFrame(point))->pos.z, -1000.0f);
    // Only after the dirty frames are synced is the point light tied to world sectors; the first
    // tie must be the world's root sector.
    RwFrameSyncDirtyList();
    ASSERT_NE(point->WorldSectorsInLight.next, &point->WorldSectorsInLight);
    EXPECT_EQ(RpLightTieFromLightLink(point->WorldSectorsInLight.next)->sect,
              reinterpret_cast<RpWorldSector*>(world->rootSector));
}

TEST_F(Application, FirstUpdateLeavesIntroForLevelActiveAndSetsTheDebugLine) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    application->Update();
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunLevelActive>());
    EXPECT_EQ(application->GetGUIManager()->GetDebugText(0), "WN State: Woolrun: Level Active");
    ASSERT_NE(application->GetLevel()->GetTimer(), nullptr);
    EXPECT_FALSE(application->GetLevel()->GetTimer()->IsRunning());
    // The first Update only enters Level Active; the level's time limit starts on the second.
    application->Update();  // the level runs: its time limit starts
    EXPECT_TRUE(application->GetLevel()->GetTimer()->IsRunning());
}

// A screen that notes, while it draws, the toolkit's camera and matrix-stack depth.
class WatchingScreen : public CGUIFrameRoot {
public:
    // Draws nothing; it only records, each time it is drawn, the toolkit camera and matrix-stack
    // depth.
    void Render() override {
        cameras.push_back(Rt2dDeviceGetCamera());
        depths.push_back(Rt2dMatrixStackGetDepth());
    }
    std::vector<RwCamera*> cameras;
    std::vector<RwInt32> depths;
};

TEST_F(Application, RenderDrawsTheInterfaceOnlyWhenTheLevelCameraBegins) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    application->Update();  // Level Active: the level renders too
    WatchingScreen screen;
    // The manager now draws this screen; it is forgotten before the test ends, because the screen
    // lives on the stack.
    application->GetGUIManager()->SetCurrentFrame(&screen);
    // The interface drew on the interface camera with one matrix pushed, popped after it.
    application->Render();
    EXPECT_EQ(screen.cameras, (std::vector<RwCamera*>{application->GetInterfaceCamera()->GetRwCamera()}));
    EXPECT_EQ(screen.depths, (std::vector<RwInt32>{1}));
    // The matrix pushed for the interface was popped again, leaving the stack empty.
    EXPECT_EQ(Rt2dMatrixStackGetDepth(), 0);

    // A level camera that can't begin (its raster gone) draws no interface.
    RwCamera* camera = application->GetLevelCamera()->GetRwCamera();
    RwRaster* raster = RwCameraGetRaster(camera);
    // Without a raster the camera cannot begin; the raster is put back right after, so later
    // renders work.
    RwCameraSetRaster(camera, nullptr);
    application->Render();
    RwCameraSetRaster(camera, raster);
    test::TakeError();
    // Still one entry: the failed frame did not draw the interface.
    EXPECT_EQ(screen.cameras.size(), 1u);
    EXPECT_EQ(Rt2dMatrixStackGetDepth(), 0);
    application->GetGUIManager()->ForgetFrame(&screen);
}

TEST_F(Application, LoadLevel) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    application->GetStateMachine()->ChangeState(CStateWoolrunMainMenu::GetInstance());
    // Taken after the change to Main Menu, so the editor load can be checked for not changing
    // state again.
    CState<CWoolrun>* previous = application->GetStateMachine()->GetPreviousState();

    application->SetLevelFileName("farm01.wnl");
    EXPECT_TRUE(application->LoadLevel());  // without a decoration file
    EXPECT_FALSE(application->GetLevel()->IsReleased());
    application->SetLevelFileName("missing.wnl");
    // A missing file fails the load and releases the level; the state stays Main Menu.
    EXPECT_FALSE(application->LoadLevel());
    EXPECT_TRUE(application->GetLevel()->IsReleased());  // the failed load left nothing behind
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunMainMenu>());

    testsupport::ResetEventRecord();
    application->SetLevelFileName("farm01.wnl");
    application->SetEditorMode(true);
    // In editor mode a successful load enters the level editor state.
    EXPECT_TRUE(application->LoadLevel());
    EXPECT_TRUE(application->GetStateMachine()->IsInState<CStateWoolrunLevelEditorDoz2>());
    EXPECT_EQ(application->GetStateMachine()->GetPreviousState(), previous);  // no change: no Exit either
}

TEST_F(Application, MotorsKeepTheOtherSpeed) {
    // A pad is plugged in before the application is made, so Initialise can find it.
    plat::HeadlessPad(0, {0, 0, 0, 0, 0, 0, 0});
    CWoolrun* application = Make();
    application->SetLeftMotor(1.0f);  // no pad controller yet: nothing happens
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    application->SetRightMotor(0.5f);
    application->SetLeftMotor(1.0f);
    // Speeds are scaled to 0..65535 and truncated: 1.0 gives 65535, and 0.5 gives 32767 (32767.5
    // cut down). Setting one motor keeps the other's speed.
    EXPECT_EQ(application->GetController()->GetLeftMotorSpeed(), 65535);
    EXPECT_EQ(application->GetController()->GetRightMotorSpeed(), 32767);
    EXPECT_EQ(plat::HeadlessPadGetMotors().right, 32767);
    plat::HeadlessPadUnplug(0);
    // With no pad plugged in, a new speed is not taken, and the stored speeds stay.
    application->SetLeftMotor(0.0f);  // unplugged: the speeds stay
    EXPECT_EQ(application->GetController()->GetLeftMotorSpeed(), 65535);
    plat::HeadlessPad(0, {0, 0, 0, 0, 0, 0, 0});
    // With the pad back, StopVibration sets both speeds to 0.
    application->StopVibration();
    EXPECT_EQ(application->GetController()->GetLeftMotorSpeed(), 0);
    EXPECT_EQ(application->GetController()->GetRightMotorSpeed(), 0);
}

TEST_F(Application, TitleMusicStartsOnceAndQuitSetsTheShellsFlag) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    testsupport::ResetEventRecord();
    application->PlayTitleMusic();
    application->PlayTitleMusic();
    application->StopTitleMusic();
    application->StopTitleMusic();
    std::vector<std::string> plays;
    for (const std::string& call : testsupport::RecordedEvents()) {
        // Keeps only play, end and volume calls. Two plays give one playSound and two stops give
        // one end, so repeated calls while already playing or stopped do nothing.
        if (call.rfind("sound: playSound", 0) == 0 || call.rfind("sound: end", 0) == 0 ||
            call.find(" volume ") != std::string::npos) {
            plays.push_back(call);
        }
    }
    EXPECT_EQ(plays, (std::vector<std::string>{"sound: playSound 1 sound_music_title paused -> channel 0:1",
                                              "sound: channel 0:1 volume 0.5", "sound: end 0:1 sound_music_title"}));
    application->PlayTitleMusic();  // stopped: it starts again
    EXPECT_TRUE(application->GetSoundManager() != nullptr);
    // The second play opens a new channel, 0:2, and its last recorded call unpauses it.
    EXPECT_EQ(testsupport::RecordedEvents().back(), "sound: channel 0:2 paused 0");
    // The quit flag is shared by every test, so it is cleared before Quit is checked.
    Fakes().quit = false;
    application->Quit();
    EXPECT_TRUE(Fakes().quit);
}

TEST_F(Application, ReleaseFreesEverythingAndTheStates) {
    CWoolrun* application = Make();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    // The first release returns the blocks the free lists keep, so the count taken next is a
    // steady baseline.
    application->Release();  // a first round settles the free lists' blocks
    const long before = test::CountingMemory::Live();
    ASSERT_TRUE(application->Initialise(nullptr, 1024, 768));
    testsupport::ResetEventRecord();
    application->Release();
    EXPECT_EQ(application->GetLevel(), nullptr);
    EXPECT_EQ(application->GetStateMachine(), nullptr);
    EXPECT_EQ(CStateWoolrunIntro::PeekInstance(), nullptr);
    EXPECT_EQ(CGUIIntro::PeekInstance(), nullptr);
    // The live count is back at the baseline, so the second round freed everything it allocated.
    EXPECT_EQ(test::CountingMemory::Live(), before);  // the world, its lights and their frames too
    // Release runs again after everything is already gone.
    application->Release();  // twice is harmless
}

// No fixture: each state is made by its Instance() call, and the singletons are destroyed at the
// end.
TEST(ApplicationStates, DisplayNames) {
    struct Row {
        const CState<CWoolrun>* state;
        const char* name;
    };
    const Row rows[] = {
        {CStateWoolrunIntro::Instance(), "Woolrun: Intro"},
        {CStateWoolrunMainMenu::Instance(), "Woolrun: Main Menu"},
        {CStateWoolrunLevelSelection::Instance(), "Woolrun: Level Selection"},
        {CStateWoolrunLevelLoading::Instance(), "Woolrun: Level Loading"},
        {CStateWoolrunLevelPaused::Instance(), "Woolrun: Level Paused"},
        {CStateWoolrunProfile::Instance(), "Woolrun: Profile"},
        {CStateWoolrunController::Instance(), "Woolrun: Controller"},
        {CStateWoolrunLevelIntro::Instance(), "Woolrun: Level Intro"},
        {CStateWoolrunLevelActive::Instance(), "Woolrun: Level Active"},
        {CStateWoolrunLevelSummary::Instance(), "Woolrun: Level Summary"},
        {CStateWoolrunLevelEditorDoz2::Instance(), "Woolrun: Level Editor Doz2"},
        {CStateWoolrunOptions::Instance(), "Woolrun: Options"},
        {CStateWoolrunCredits::Instance(), "Woolrun: Credits"},
        {CStateWoolrunCongrats::Instance(), "Woolrun: Congrats"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.state->name, row.name);
    }
    // DestroySingletons destroys the state instances; the Congrats state, made above, is gone
    // afterwards.
    CWoolrun::GetInstance()->DestroySingletons();
    EXPECT_EQ(CStateWoolrunCongrats::PeekInstance(), nullptr);
    // GetInstance made the application just above, so it is destroyed here before the next test.
    CWoolrun::DestroyInstance();
}

}  // namespace
