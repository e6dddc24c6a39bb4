// Enter, Execute and Exit of every application state, over an initialised application with the
// intro level loaded, a playable level on disk and one profile.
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
#include "game/common/CTimer.h"
#include "game/input/CWNProfile.h"
#include "game/input/CXInputController.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"
#include "gui/CHUD.h"
#include "gui/screens/CGUICongrats.h"
#include "gui/screens/CGUIControllerHelp.h"
#include "gui/screens/CGUIIntro.h"
#include "gui/screens/CGUICredits.h"
#include "gui/screens/CGUILevelIntro.h"
#include "gui/screens/CGUILevelLoading.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUILevelSummaryScreen.h"
#include "gui/screens/CGUIOptions.h"
#include "gui/screens/CGUIPaused.h"
#include "gui/screens/CGUIProfile.h"
#include "gui/screens/CGUITitleScreen.h"
#include "present/CLevelCamera.h"
#include "tests/support/EventRecord.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/SoundFiles.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>
#include <plat/Test.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// Saved as intro/intro.wnl in SetUp; it is the level the Intro row expects after Enter, and its
// demo theme line is what the Level Active row "on the demo level" relies on for no HUD.
const char kIntro[] =
    "theme: demo\n"
    "time: 5:00\n"
    "legend: # = 12\n"
    "map:\n"
    "S.....\n"
    "######\n";
// Saved as farm01.wnl; it has no theme line and has a G cell, and LoadFarm and the loading test
// load it to get a level whose HUD the Level Active row can find.
const char kFarm[] =
    "time: 5:00\n"
    "legend: # = 12\n"
    "map:\n"
    "S...G.\n"
    "######\n";

class States : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        testsupport::CopySoundEventsToRecord();  // music plays and stops among the calls
        // File opens go into the event record; DictionaryReads counts them to tell when a level
        // has been set up.
        RecordFileOpens();
        // Both levels are written in the binary level format from parsed text before each test, so
        // no row depends on level files from elsewhere.
        SaveBytes("intro/intro.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(kIntro).level));
        SaveBytes("farm01.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(kFarm).level));
    }
    void TearDown() override {
        // The application singleton goes first so the next test's GetInstance builds a new one.
        CWoolrun::DestroyInstance();
        testsupport::ResetEventRecord();
        plat::ResetSoundLayer();
        DataFolderTest::TearDown();
    }
    // A fresh application in the Intro state, the motors running, the record empty.
    CWoolrun* Fresh(bool withProfile) {
        // Each row needs its own application: the previous instance is destroyed so GetInstance
        // here builds and initialises a new one.
        CWoolrun::DestroyInstance();
        testsupport::ResetEventRecord();
        CWoolrun* app = CWoolrun::GetInstance();
        // EXPECT rather than ASSERT because ASSERT can only be used in a function returning void,
        // and this one returns the application.
        EXPECT_TRUE(app->Initialise(nullptr, 1024, 768));
        if (withProfile) {
            // Only rows whose profile flag is set get one, named ABC; the Level Selection rows
            // depend on whether it is there.
            CWNProfile* profile = new CWNProfile();
            profile->Initialise();
            profile->SetName("ABC");
            app->SetProfile(profile);
        }
        // Both motors are set to 1 so that a MotorsOff check proves the state switched them off,
        // not that they were zero from the start.
        app->SetLeftMotor(1.0f);
        app->SetRightMotor(1.0f);
        // Initialise, the profile and the motors all leave events; clearing here means Calls
        // counts only what the row's before hook and phase do.
        testsupport::ResetEventRecord();
        return app;
    }
    // The frame the GUI manager has been asked to show next, compared with a screen's PeekInstance
    // or with the level's HUD.
    CGUIFrameRoot* Requested(CWoolrun* app) const { return app->GetGUIManager()->GetRequestedFrame(); }
    bool Camera(CWoolrun* app, float x, float y, float z) const {
        const RwV3d* at = app->GetLevelCamera()->GetPosition();
        // Exact float comparison; the rows only compare against positions the states set from
        // whole numbers, such as 0, 0, -1000.
        return at->x == x && at->y == y && at->z == z;
    }
    bool MotorsOff(CWoolrun* app) const {
        return app->GetController()->GetLeftMotorSpeed() == 0 && app->GetController()->GetRightMotorSpeed() == 0;
    }
    // Loads farm01.wnl as the Level Loading state would.
    bool LoadFarm(CWoolrun* app) {
        // The intro level is released before farm01.wnl is named and loaded.
        app->GetLevel()->Release();  // the intro level goes first, as behind the curtain
        app->SetLevelFileName("farm01.wnl");
        const bool loaded = app->LoadLevel();
        // Clearing after the load keeps the load's own events out of the row's check.
        testsupport::ResetEventRecord();
        // Returned so a before hook can ASSERT on it.
        return loaded;
    }
};

// Selects which of the state's Enter, Execute or Exit RunRows calls.
enum Phase { kEnter, kExecute, kExit };

struct Row {
    // Text given to SCOPED_TRACE, so a failure names its row.
    const char* why;
    // Called inside RunRows after Fresh and the before hook, so the state singleton is fetched
    // only when the row runs.
    CState<CWoolrun>* (*state)();
    Phase phase;
    bool profile;
    // Runs on the fresh application before the phase; check runs after it.
    std::function<void(States&, CWoolrun*)> before;
    std::function<void(States&, CWoolrun*)> check;
};

// Adapts each state's static GetInstance to the common function-pointer type a Row holds.
template <class S>
CState<CWoolrun>* Get() { return S::GetInstance(); }

// The before hook of rows that need no set-up.
void Nothing(States&, CWoolrun*) {}

}  // namespace

// Re-exports the protected helpers as public so the check lambdas at namespace scope can call them
// after casting States& to StatesTable&; the cast is valid because RunRows passes *this, which is
// a StatesTable.
class StatesTable : public States {
public:
    void RunRows();
    using States::Camera;
    using States::LoadFarm;
    using States::MotorsOff;
    using States::Requested;
};

namespace {

// An event in the test's record, or a music reference's play or stop as the sound layer's events tell it.
int Calls(const char* name) {
    // Maps each music reference the rows name to the sound file stem that appears in the sound
    // layer's event text.
    const std::pair<std::string, std::string> music[] = {{"TitleMusic", "sound_music_title"},
                                                         {"IntroMusic", "sound_music_intro"},
                                                         {"OutroMusic", "sound_music_outro"},
                                                         {"FinishedMusic", "sound_music_finished"}};
    const std::string call = name;
    for (const auto& [reference, name_stem] : music) {
        const std::string& stem = name_stem;  // a lambda may not capture a structured binding under clang 14
        // A name is a play or a stop of a listed reference only when it is that reference with
        // exactly one of these two suffixes.
        const bool play = call == reference + "::PlayLoopedNoPosition";
        const bool stop = call == reference + "::StopSound";
        if (play || stop) {
            const std::string prefix = play ? "sound: playSound " : "sound: end ";
            // Example: "TitleMusic::StopSound" counts events that start with "sound: end ",
            // contain " sound_music_title" and end with that stem; a play needs "sound: playSound
            // " and the stem with a space after it.
            return static_cast<int>(std::count_if(testsupport::RecordedEvents().begin(), testsupport::RecordedEvents().end(), [&](const std::string& c) {
                return c.rfind(prefix, 0) == 0 && c.find(" " + stem + (play ? " " : "")) != std::string::npos &&
                       (play || (c.size() >= stem.size() && c.compare(c.size() - stem.size(), stem.size(), stem) == 0));
            }));
        }
    }
    // Names outside the table are counted as exact entries in the test's record.
    return testsupport::RecordedEventCount(name);
}

// Rows run in order, each on the application Fresh builds.
const Row kRows[] = {
    {"Intro enters the intro level, menu view, running", Get<CStateWoolrunIntro>, kEnter, false, Nothing,
     [](States&, CWoolrun* app) {
         // Enter alone has to bring the intro level in: the file name, the menu view and a loaded,
         // running level.
         EXPECT_EQ(app->GetLevelFileName(), "intro/intro.wnl");
         EXPECT_TRUE(app->GetLevelCamera()->IsMenuView());
         EXPECT_FALSE(app->GetLevel()->IsHalted());
         EXPECT_FALSE(app->GetLevel()->IsReleased());
     }},
    {"Intro's Execute: Level Active", Get<CStateWoolrunIntro>, kExecute, false, Nothing,
     [](States&, CWoolrun* app) { EXPECT_TRUE(app->GetStateMachine()->IsInState<CStateWoolrunLevelActive>()); }},
    {"Main Menu: title, motors off, camera home, title music", Get<CStateWoolrunMainMenu>, kEnter, false,
     [](States&, CWoolrun*) { CGUIOptions::GetInstance()->SetReturnToPaused(); },
     [](States& t, CWoolrun* app) {
         auto& s = static_cast<StatesTable&>(t);
         EXPECT_TRUE(s.MotorsOff(app));
         EXPECT_EQ(s.Requested(app), CGUITitleScreen::PeekInstance());
         EXPECT_FALSE(app->GetLevelCamera()->IsMenuView());
         EXPECT_TRUE(s.Camera(app, 0, 0, 0));
         EXPECT_EQ(Calls("TitleMusic::PlayLoopedNoPosition"), 1);
         EXPECT_FALSE(CGUIOptions::GetInstance()->ReturnsToPaused());
     }},
    {"Main Menu releases a loaded level behind the held curtain", Get<CStateWoolrunMainMenu>, kExecute, false,
     Nothing, [](States&, CWoolrun* app) { EXPECT_TRUE(app->GetLevel()->IsReleased()); }},
    {"Main Menu keeps the level while the curtain is open", Get<CStateWoolrunMainMenu>, kExecute, false,
     [](States&, CWoolrun* app) {
         // One second of GUI time passes the hold, unlike the previous row, which executes
         // straight after Fresh.
         app->GetGUIManager()->Update(1.0f);  // the hold ends
     },
     [](States&, CWoolrun* app) { EXPECT_FALSE(app->GetLevel()->IsReleased()); }},
    {"Level Selection with a profile: its screen", Get<CStateWoolrunLevelSelection>, kEnter, true, Nothing,
     [](States& t, CWoolrun* app) {
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), CGUILevelSelection::PeekInstance());
         EXPECT_EQ(Calls("TitleMusic::PlayLoopedNoPosition"), 1);
     }},
    {"Level Selection without one: Profile, no back button", Get<CStateWoolrunLevelSelection>, kEnter, false,
     Nothing,
     [](States& t, CWoolrun* app) {
         // Without a profile, Enter changes the machine to the Profile state instead of showing
         // the selection screen, and still starts the title music once.
         EXPECT_TRUE(app->GetStateMachine()->IsInState<CStateWoolrunProfile>());
         EXPECT_FALSE(CGUIProfile::GetInstance()->IsBackButtonShown());
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), CGUIProfile::PeekInstance());
         EXPECT_EQ(Calls("TitleMusic::PlayLoopedNoPosition"), 1);
     }},
    {"Level Loading: hint, screen, camera back, motors off", Get<CStateWoolrunLevelLoading>, kEnter, false,
     [](States&, CWoolrun* app) { app->SetLevelHint("Mind the gap"); },
     [](States& t, CWoolrun* app) {
         auto& s = static_cast<StatesTable&>(t);
         EXPECT_TRUE(s.MotorsOff(app));
         // The loading screen shows the hint the before hook gave the application.
         EXPECT_EQ(CGUILevelLoading::GetInstance()->GetHintText(), "Mind the gap");
         EXPECT_EQ(s.Requested(app), CGUILevelLoading::PeekInstance());
         // Unlike Main Menu and Credits, Loading moves the camera back along z to -1000 rather
         // than home.
         EXPECT_TRUE(s.Camera(app, 0, 0, -1000));
     }},
    {"Level Loading's Exit: no result, title music off", Get<CStateWoolrunLevelLoading>, kExit, false,
     [](States&, CWoolrun* app) {
         // The music is started and a true result set, then the record is cleared, so the check
         // sees only what Exit does: the result reset and one stop.
         app->PlayTitleMusic();
         CGUILevelLoading::GetInstance()->SetLoadResult(true);
         testsupport::ResetEventRecord();
     },
     [](States&, CWoolrun*) {
         EXPECT_FALSE(CGUILevelLoading::GetInstance()->GetLoadResult());
         EXPECT_EQ(Calls("TitleMusic::StopSound"), 1);
     }},
    {"Level Paused: paused level, options return here, its screen", Get<CStateWoolrunLevelPaused>, kEnter, false,
     Nothing,
     [](States& t, CWoolrun* app) {
         auto& s = static_cast<StatesTable&>(t);
         EXPECT_TRUE(s.MotorsOff(app));
         // Entering Paused makes the Options screen return here; Main Menu's Enter clears the same
         // flag.
         EXPECT_TRUE(CGUIOptions::GetInstance()->ReturnsToPaused());
         EXPECT_TRUE(app->GetLevel()->IsHalted());
         EXPECT_EQ(s.Requested(app), CGUIPaused::PeekInstance());
         EXPECT_EQ(Calls("TitleMusic::PlayLoopedNoPosition"), 1);
     }},
    {"Profile: its screen", Get<CStateWoolrunProfile>, kEnter, false, Nothing,
     [](States& t, CWoolrun* app) {
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), CGUIProfile::PeekInstance());
     }},
    {"Controller: its screen", Get<CStateWoolrunController>, kEnter, false, Nothing,
     [](States& t, CWoolrun* app) {
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), CGUIControllerHelp::PeekInstance());
     }},
    {"Level Intro: briefing and its music", Get<CStateWoolrunLevelIntro>, kEnter, false, Nothing,
     [](States& t, CWoolrun* app) {
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), CGUILevelIntro::PeekInstance());
         EXPECT_EQ(Calls("IntroMusic::PlayLoopedNoPosition"), 1);
     }},
    {"Level Intro's Exit stops it", Get<CStateWoolrunLevelIntro>, kExit, false,
     [](States&, CWoolrun* app) {
         // As in the Loading Exit row, the music is started and the record cleared, so only Exit's
         // stop is counted.
         app->PlayLevelIntroMusic();
         testsupport::ResetEventRecord();
     },
     [](States&, CWoolrun*) { EXPECT_EQ(Calls("IntroMusic::StopSound"), 1); }},
    {"Level Active on the demo level: no HUD", Get<CStateWoolrunLevelActive>, kEnter, false, Nothing,
     [](States& t, CWoolrun* app) {
         // Over the intro level, Enter requests no frame at all.
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), nullptr);
         EXPECT_FALSE(app->GetGUIManager()->IsUsingSharedBackground());
     }},
    {"Level Active on a level: its HUD", Get<CStateWoolrunLevelActive>, kEnter, false,
     [](States& t, CWoolrun* app) { ASSERT_TRUE(static_cast<StatesTable&>(t).LoadFarm(app)); },
     [](States& t, CWoolrun* app) {
         // Guards the next check: without a HUD, a null requested frame would equal a null HUD and
         // pass.
         ASSERT_NE(app->GetLevel()->GetHUD(), nullptr);
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), app->GetLevel()->GetHUD());
         EXPECT_FALSE(app->GetGUIManager()->IsUsingSharedBackground());
     }},
    {"Level Active runs the level", Get<CStateWoolrunLevelActive>, kExecute, false,
     [](States& t, CWoolrun* app) { ASSERT_TRUE(static_cast<StatesTable&>(t).LoadFarm(app)); },
     [](States&, CWoolrun* app) { EXPECT_TRUE(app->GetLevel()->GetTimer()->IsRunning()); }},
    {"Leaving Level Active pauses", Get<CStateWoolrunLevelActive>, kExit, false, Nothing,
     [](States&, CWoolrun* app) { EXPECT_TRUE(app->GetLevel()->IsHalted()); }},
    {"Level Summary: its screen, the outro", Get<CStateWoolrunLevelSummary>, kEnter, false, Nothing,
     [](States& t, CWoolrun* app) {
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), CGUILevelSummaryScreen::PeekInstance());
         EXPECT_EQ(Calls("OutroMusic::PlayLoopedNoPosition"), 1);
     }},
    {"the editor leaves no screen over the level: neither the intro's nor one requested",
     Get<CStateWoolrunLevelEditorDoz2>, kEnter, false,
     [](States&, CWoolrun* app) {
         // After Fresh the intro screen is current; the title is then requested, so the check
         // shows Enter clears both the current and the requested frame.
         ASSERT_EQ(app->GetGUIManager()->GetCurrentFrame(), CGUIIntro::PeekInstance());
         app->GetGUIManager()->RequestFrame(CGUITitleScreen::GetInstance());
     },
     [](States& t, CWoolrun* app) {
         EXPECT_EQ(app->GetGUIManager()->GetCurrentFrame(), nullptr);
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), nullptr);
         // 64 updates of 1/64 s make one second of GUI time.
         for (int i = 0; i < 64; ++i) app->GetGUIManager()->Update(1.0f / 64.0f);  // the curtain's swap brings none
         EXPECT_EQ(app->GetGUIManager()->GetCurrentFrame(), nullptr);
     }},
    {"the editor runs the level", Get<CStateWoolrunLevelEditorDoz2>, kExecute, false,
     [](States& t, CWoolrun* app) { ASSERT_TRUE(static_cast<StatesTable&>(t).LoadFarm(app)); },
     [](States&, CWoolrun* app) { EXPECT_TRUE(app->GetLevel()->GetTimer()->IsRunning()); }},
    {"Options: its screen", Get<CStateWoolrunOptions>, kEnter, false, Nothing,
     [](States& t, CWoolrun* app) {
         EXPECT_EQ(static_cast<StatesTable&>(t).Requested(app), CGUIOptions::PeekInstance());
     }},
    {"Credits: camera home, its screen", Get<CStateWoolrunCredits>, kEnter, false,
     [](States&, CWoolrun* app) { app->GetLevelCamera()->SetPosition(1, 2, 3); },
     [](States& t, CWoolrun* app) {
         // The before hook moved the camera to (1, 2, 3), so this shows Enter put it back home.
         auto& s = static_cast<StatesTable&>(t);
         EXPECT_TRUE(s.Camera(app, 0, 0, 0));
         EXPECT_EQ(s.Requested(app), CGUICredits::PeekInstance());
     }},
    {"Congrats frees the loaded level, no shared background, finished music", Get<CStateWoolrunCongrats>, kEnter,
     false, Nothing,
     [](States& t, CWoolrun* app) {
         auto& s = static_cast<StatesTable&>(t);
         // Entering Congrats on a fresh application releases the intro level.
         EXPECT_TRUE(app->GetLevel()->IsReleased());
         EXPECT_TRUE(s.Camera(app, 0, 0, 0));
         EXPECT_EQ(s.Requested(app), CGUICongrats::PeekInstance());
         EXPECT_FALSE(app->GetGUIManager()->IsUsingSharedBackground());
         EXPECT_EQ(Calls("FinishedMusic::PlayLoopedNoPosition"), 1);
     }},
    {"Congrats' Exit: the background back, the music off", Get<CStateWoolrunCongrats>, kExit, false,
     [](States&, CWoolrun* app) {
         // The music is started and the shared background turned off, then the record cleared, so
         // the check sees Exit turn the background back on and stop the music once.
         app->PlayFinishedMusic();
         app->GetGUIManager()->SetUseSharedBackground(false);
         testsupport::ResetEventRecord();
     },
     [](States&, CWoolrun* app) {
         EXPECT_TRUE(app->GetGUIManager()->IsUsingSharedBackground());
         EXPECT_EQ(Calls("FinishedMusic::StopSound"), 1);
     }},
};

}  // namespace

void StatesTable::RunRows() {
    for (const Row& row : kRows) {
        // Failures inside before, the phase or check carry the row's text.
        SCOPED_TRACE(row.why);
        CWoolrun* app = Fresh(row.profile);
        // An ASSERT failing inside a hook only returns from that lambda, so the phase and the
        // check still run for the row.
        row.before(*this, app);
        CState<CWoolrun>* state = row.state();
        if (row.phase == kEnter) {
            state->Enter(app);
        } else if (row.phase == kExecute) {
            state->Execute(app);
        } else {
            state->Exit(app);
        }
        row.check(*this, app);
    }
}

TEST_F(StatesTable, EnterExecuteAndExitOfEachState) { RunRows(); }

namespace {

// The level's texture dictionaries read so far: one set a level set-up.
int DictionaryReads() {
    // Counts only file-open events naming particleeffectspitxd.rws, which SetUp's RecordFileOpens
    // makes visible.
    return static_cast<int>(std::count_if(testsupport::RecordedEvents().begin(), testsupport::RecordedEvents().end(), [](const std::string& call) {
        return call.rfind("file: ", 0) == 0 && call.find("particleeffectspitxd.rws") != std::string::npos;
    }));
}

}  // namespace

// The loading state loads once the screen is fully shown, once per entry, and after a failed
// load goes back to the level choice instead of trying again each frame.
TEST_F(StatesTable, LevelLoadingLoadsOnceAndLeavesAfterAFailure) {
    // Runs once with farm01.wnl and once with a file that is not in the data folder.
    for (const bool good : {true, false}) {
        SCOPED_TRACE(good ? "a good level" : "a missing level");
        CWoolrun* app = Fresh(true);
        app->SetLevelFileName(good ? "farm01.wnl" : "none.wnl");
        // ChangeState runs the loading state's Enter, which starts the curtain.
        app->GetStateMachine()->ChangeState(CStateWoolrunLevelLoading::GetInstance());
        int loads = 0;
        bool releasedWhileHeld = false;
        // At most 200 frames of 1/64 s; the loop stops early once the machine leaves Level
        // Loading, as after a failed load.
        for (int frame = 0; frame < 200 && app->GetStateMachine()->IsInState<CStateWoolrunLevelLoading>(); ++frame) {
            // Read before Update, so a load that happens in this frame's Update while the curtain
            // moves or is held is caught by the check at 376.
            const bool moving = app->GetGUIManager()->IsCurtainHeld() || app->GetGUIManager()->IsCurtainClosing() ||
                                app->GetGUIManager()->IsCurtainOpening();
            const int before = DictionaryReads();
            app->GetStateMachine()->Update();
            const int now = DictionaryReads();
            // A rise in dictionary reads across one Update marks a level set-up in that frame.
            if (now != before) {
                EXPECT_FALSE(moving) << "loaded while the curtain moved or held";
                ++loads;
            }
            // True once any frame has the curtain held with the level released: the old level is
            // freed behind the curtain.
            releasedWhileHeld |= app->GetGUIManager()->IsCurtainHeld() && app->GetLevel()->IsReleased();
            app->GetGUIManager()->Update(1.0f / 64.0f);
        }
        EXPECT_TRUE(releasedWhileHeld);
        // The good file loads exactly once over all frames; the missing one never reaches the
        // dictionaries.
        EXPECT_EQ(loads, good ? 1 : 0);
        if (good) {
            // After a good load the screen offers its next button instead of leaving by itself.
            EXPECT_TRUE(CGUILevelLoading::GetInstance()->IsNextButtonShown());
        } else {
            // A failed load leaves for the level choice rather than retrying.
            EXPECT_TRUE(app->GetStateMachine()->IsInState<CStateWoolrunLevelSelection>());
        }
    }
}
