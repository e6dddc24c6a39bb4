// The application's flow end to end, headless at 1/64 s on the virtual clock: keys go in as the
// shell hands them over, frames run through CWoolrun::Update, and the GUI's curtain and screens
// lead from the intro through the menus, a profile, loading and play to the summary.
#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "app/KeyboardMouseInput.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelIntro.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "app/states/CStateWoolrunLevelPaused.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "app/states/CStateWoolrunProfile.h"
#include "game/characters/CDazedeDez.h"
#include "game/common/CClock.h"
#include "game/common/CTimer.h"
#include "game/grid/CGridArea.h"
#include "game/input/CPlayerInput.h"
#include "game/input/CWNProfile.h"
#include "game/input/CXInputController.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"
#include "gui/CHUD.h"
#include "gui/screens/CGUIIntro.h"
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
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>
#include <plat/Test.h>
#include <xinput.h>

#include <filesystem>
#include <functional>

namespace {

const char kIntro[] =
    "theme: demo\n"
    "time: 5:00\n"
    "legend: # = 12\n"
    "map:\n"
    "S.....\n"
    "######\n";
// A level won by walking into the goal: a wall stops him under it.
const char kFarm[] =
    "time: 5:00\n"
    "percent: 0\n"
    "legend: # = 12\n"
    "map:\n"
    "...#..\n"
    ".SG#..\n"
    "######\n";

const float kFrame = 1.0f / 64.0f;

class Flow : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        plat::UseVirtualClock(true);
        SaveBytes("intro/intro.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(kIntro).level));
        SaveBytes("farm01.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(kFarm).level));
        std::filesystem::create_directories(m_directory / "data/profiles");
        CWNProfile profile;
        profile.Initialise(1);
        profile.SetName("ABC");
        ASSERT_TRUE(profile.Save());
        testsupport::ResetEventRecord();
        m_app = CWoolrun::GetInstance();
        ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    }
    void TearDown() override {
        CWoolrun::DestroyInstance();
        testsupport::ResetEventRecord();
        plat::UseVirtualClock(false);
        DataFolderTest::TearDown();
    }
    void Frame() {
        plat::AdvanceVirtualClock(static_cast<uint64_t>(kFrame * 1e9));
        m_app->GetClock()->Tick();  // as the shell's idle event does
        m_app->Update();
        ++m_frames;
    }
    // Frames until `done`, at most `limit`; whether it came.
    bool Until(const std::function<bool()>& done, int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                return true;
            }
            Frame();
        }
        return done();
    }
    // Frames until the screen is shown and the curtain open.
    bool Shown(CGUIFrameRoot* screen) {
        CGUIManager* gui = m_app->GetGUIManager();
        return Until([=] {
            return gui->GetCurrentFrame() == screen && !gui->IsCurtainHeld() && !gui->IsCurtainOpening() &&
                   !gui->IsCurtainClosing();
        });
    }
    void Key(uint32_t code, bool down) {
        FrameworkKeyboardRecord record = {0, code};
        KeyboardEventHandler(down ? kInputKeyDown : kInputKeyUp, &record);
    }
    void Press(uint32_t code) {
        Key(code, true);
        Key(code, false);
    }
    template <class S>
    bool In() const { return m_app->GetStateMachine()->IsInState<S>(); }
    // The farm level loaded and played, its HUD shown.
    bool PlayFarm() {
        m_app->SetLevelFileName("farm01.wnl");
        m_app->GetLevel()->Release();
        if (!m_app->LoadLevel()) {
            return false;
        }
        m_app->GetStateMachine()->ChangeState(CStateWoolrunLevelActive::GetInstance());
        return Shown(m_app->GetLevel()->GetHUD());
    }

    CWoolrun* m_app = nullptr;
    int m_frames = 0;
};

TEST_F(Flow, FromTheIntroThroughAProfileAndALevelToItsSummary) {
    Frame();  // the intro level runs behind the intro screen, without a HUD
    ASSERT_TRUE(In<CStateWoolrunLevelActive>());
    ASSERT_TRUE(CGUIIntro::GetInstance()->HasNextButton());
    ASSERT_TRUE(Shown(CGUIIntro::GetInstance())) << "no HUD on the demo level";
    EXPECT_FALSE(m_app->GetLevel()->IsHalted());

    Press('s');  // menu input on the demo level, not steering
    EXPECT_FALSE(m_app->GetPlayerInput()->IsHeld(CPlayerInput::kDown));
    m_app->SetLeftMotor(1.0f);
    Press(kKeyEnter);  // the intro's next
    ASSERT_TRUE(In<CStateWoolrunMainMenu>());
    EXPECT_EQ(m_app->GetController()->GetLeftMotorSpeed(), 0);
    EXPECT_FALSE(m_app->GetLevelCamera()->IsMenuView());
    ASSERT_TRUE(Shown(CGUITitleScreen::GetInstance()));
    EXPECT_TRUE(m_app->GetLevel()->IsReleased()) << "the intro level went behind the curtain";

    Press(kKeyEnter);  // play, without a profile: Profile at once
    ASSERT_TRUE(In<CStateWoolrunProfile>());
    EXPECT_FALSE(CGUIProfile::GetInstance()->IsBackButtonShown());
    ASSERT_TRUE(Shown(CGUIProfile::GetInstance()));
    Press(kKeyEnter);  // change: the list of profiles
    Press(kKeyEnter);  // the first listed profile; the selection moves onto next
    ASSERT_NE(m_app->GetProfile(), nullptr);
    EXPECT_EQ(m_app->GetProfile()->GetName(), "ABC");
    EXPECT_TRUE(In<CStateWoolrunProfile>());
    Press(kKeyEnter);  // next: on to the level choice
    ASSERT_TRUE(In<CStateWoolrunLevelSelection>());
    ASSERT_TRUE(Shown(CGUILevelSelection::GetInstance()));

    Press('l');  // the first level
    ASSERT_TRUE(In<CStateWoolrunLevelLoading>());
    EXPECT_EQ(m_app->GetLevelFileName(), "farm01.wnl");
    ASSERT_TRUE(Until([] { return CGUILevelLoading::GetInstance()->IsNextButtonShown(); }));
    EXPECT_FALSE(m_app->GetLevel()->IsReleased());
    Press(kKeyEnter);
    ASSERT_TRUE(In<CStateWoolrunLevelIntro>());
    ASSERT_TRUE(Shown(CGUILevelIntro::GetInstance()));
    Press(kKeyEnter);  // play
    ASSERT_TRUE(In<CStateWoolrunLevelActive>());
    ASSERT_NE(m_app->GetLevel()->GetHUD(), nullptr);
    ASSERT_TRUE(Shown(m_app->GetLevel()->GetHUD()));
    Frame();
    ASSERT_TRUE(m_app->GetLevel()->GetTimer()->IsRunning());

    Press(kKeyEnter);  // pause: the time limit stops
    ASSERT_TRUE(In<CStateWoolrunLevelPaused>());
    ASSERT_TRUE(Shown(CGUIPaused::GetInstance()));
    const float left = m_app->GetLevel()->GetTimeTaken();
    for (int i = 0; i < 10; ++i) {
        Frame();
    }
    EXPECT_EQ(m_app->GetLevel()->GetTimeTaken(), left);
    Press(kKeyBackspace);  // resume
    ASSERT_TRUE(In<CStateWoolrunLevelActive>());
    ASSERT_TRUE(Shown(m_app->GetLevel()->GetHUD()));

    // To the wall under the goal, then into it.
    Key('d', true);
    ASSERT_TRUE(Until([this] {
        CGridArea* cell = m_app->GetLevel()->GetDazedeDez()->GetGridArea();
        return cell != nullptr && cell->GetX() == 2 && !m_app->GetLevel()->GetDazedeDez()->IsSteering();
    }));
    Key('d', false);
    Frame();
    Press(';');
    ASSERT_TRUE(Until([this] { return In<CStateWoolrunLevelSummary>(); }));
    EXPECT_EQ(CGUILevelSummaryScreen::GetInstance()->GetResult(), 1u);
    ASSERT_TRUE(Shown(CGUILevelSummaryScreen::GetInstance()));
    // The counting ends, then the profile is saved and next is offered.
    ASSERT_TRUE(Until([] { return CGUILevelSummaryScreen::GetInstance()->GetNextButton() != nullptr; }))
        << CGUILevelSummaryScreen::GetInstance()->GetPhase() << " " << CGUILevelSummaryScreen::GetInstance()->GetShownValue(CGUILevelSummaryScreen::GetInstance()->GetPhase()) << " " << CGUILevelSummaryScreen::GetInstance()->GetTargetValue(CGUILevelSummaryScreen::GetInstance()->GetPhase());
    CWNProfile saved;
    saved.Initialise(1);
    ASSERT_TRUE(saved.Load("ABC.wnp"));
    EXPECT_GT(saved.GetBestTime(0), 0.0f);
    EXPECT_EQ(saved.GetBestTime(0), m_app->GetProfile()->GetBestTime(0));

    Press(kKeyEnter);  // next: the level choice
    ASSERT_TRUE(In<CStateWoolrunLevelSelection>());
    ASSERT_TRUE(Shown(CGUILevelSelection::GetInstance()));
    Press(kKeyBackspace);
    ASSERT_TRUE(In<CStateWoolrunMainMenu>());
    ASSERT_TRUE(Shown(CGUITitleScreen::GetInstance()));
    EXPECT_TRUE(m_app->GetLevel()->IsReleased());
}

}  // namespace

namespace {

class FlowWithoutIntro : public Flow {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        plat::UseVirtualClock(true);
        SaveBytes("farm01.wnl", levelwriter::WriteLevelFile(testsupport::ParseText(kFarm).level));
        testsupport::ResetEventRecord();
        m_app = CWoolrun::GetInstance();
        ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    }
};

// Without the intro level the intro runs over the released level, and without a profile file the
// intro screen has no next button.
TEST_F(FlowWithoutIntro, TheSamePathRunsOverTheReleasedLevel) {
    Frame();
    ASSERT_TRUE(In<CStateWoolrunLevelActive>());
    EXPECT_TRUE(m_app->GetLevel()->IsReleased());
    EXPECT_FALSE(CGUIIntro::GetInstance()->HasNextButton());
    ASSERT_TRUE(Shown(CGUIIntro::GetInstance()));
    Press(kKeyEnter);
    EXPECT_TRUE(In<CStateWoolrunLevelActive>()) << "no profile, no way on";
    m_app->GetStateMachine()->ChangeState(CStateWoolrunMainMenu::GetInstance());
    ASSERT_TRUE(Shown(CGUITitleScreen::GetInstance()));
    EXPECT_TRUE(m_app->GetLevel()->IsReleased());
}

// The pad through the whole application: START pauses, and on the pause screen resumes.
TEST_F(Flow, ThePadPausesAndResumes) {
    ASSERT_TRUE(PlayFarm());
    m_app->GetLevel()->SetFastForward(true);
    plat::HeadlessPad(0, {XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0});
    Frame();
    ASSERT_TRUE(In<CStateWoolrunLevelPaused>());
    plat::HeadlessPad(0, plat::PadState{});
    ASSERT_TRUE(Shown(CGUIPaused::GetInstance()));
    plat::HeadlessPad(0, {XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0});
    Frame();
    EXPECT_TRUE(In<CStateWoolrunLevelActive>());
    ASSERT_TRUE(Shown(m_app->GetLevel()->GetHUD()));
    EXPECT_FALSE(m_app->GetLevel()->IsHalted()) << "the HUD shown runs the level";
    EXPECT_FALSE(m_app->GetLevel()->IsFastForward()) << "and clears fast forward";
}

// A pause left for the options and back opens on resume again: the pad's START, which resumes
// and then presses the selected button, goes back to the level rather than to the options.
TEST_F(Flow, ThePadResumesAPauseReenteredFromTheOptions) {
    ASSERT_TRUE(PlayFarm());
    Press(kKeyEnter);
    ASSERT_TRUE(In<CStateWoolrunLevelPaused>());
    ASSERT_TRUE(Shown(CGUIPaused::GetInstance()));
    Press('s');
    Press('s');
    Press(kKeyEnter);  // options
    ASSERT_TRUE(In<CStateWoolrunOptions>());
    ASSERT_TRUE(Shown(CGUIOptions::GetInstance()));
    Press(kKeyBackspace);  // back to the pause
    ASSERT_TRUE(In<CStateWoolrunLevelPaused>());
    ASSERT_TRUE(Shown(CGUIPaused::GetInstance()));
    EXPECT_EQ(CGUIPaused::GetInstance()->GetSelectedIndex(), 0u);
    plat::HeadlessPad(0, {XINPUT_GAMEPAD_START, 0, 0, 0, 0, 0, 0});
    Frame();
    plat::HeadlessPad(0, plat::PadState{});
    ASSERT_TRUE(Shown(m_app->GetLevel()->GetHUD()));
    EXPECT_TRUE(In<CStateWoolrunLevelActive>());
    EXPECT_FALSE(m_app->GetLevel()->IsHalted());
}

}  // namespace
