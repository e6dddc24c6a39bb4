// The screen stand-ins' buttons lead where the application's flow needs them to.
#include "app/CWoolrun.h"
#include "app/standin/StandInLog.h"
#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunLevelPaused.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "app/states/CStateWoolrunProfile.h"
#include "game/input/CWNProfile.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUIOptions.h"
#include "gui/screens/CGUIPaused.h"
#include "gui/screens/CGUIProfile.h"
#include "gui/screens/CGUITitleScreen.h"
#include "tests/support/LevelFixture.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// A minimal level that the fixture writes out once per farm file.
const char kLevel[] =
    "time: 5:00\n"
    "legend: # = 12\n"
    "map:\n"
    "S...G.\n"
    "######\n";

class Screens : public testsupport::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Writes six identical files, farm01.wnl to farm06.wnl; a new profile is then expected to
        // count six levels.
        for (int i = 1; i <= 6; ++i) {
            SaveBytes("farm0" + std::to_string(i) + ".wnl",
                      levelwriter::WriteLevelFile(testsupport::ParseText(kLevel).level));
        }
        // The profiles folder exists but starts empty, so the profile test begins with no profile
        // files.
        std::filesystem::create_directories(m_directory / "data/profiles");
        m_app = CWoolrun::GetInstance();
        // The singleton is initialised over the fresh data folder; TearDown destroys it so each
        // test gets a new instance.
        ASSERT_TRUE(m_app->Initialise(nullptr, 1024, 768));
    }
    void TearDown() override {
        CWoolrun::DestroyInstance();
        StandInReset();
        DataFolderTest::TearDown();
    }
    // The current state's name, compared against strings such as "Woolrun: Main Menu".
    std::string State() const { return m_app->GetStateMachine()->GetCurrentState()->name; }
    void In(CState<CWoolrun>* state) { m_app->GetStateMachine()->ChangeState(state); }
    CWoolrun* m_app = nullptr;
};

TEST_F(Screens, ButtonsLeadOn) {
    // One row: a label for the failure trace, a way to reach the starting state, the press, and
    // the state name expected after it.
    struct Row {
        const char* why;
        std::function<void(CWoolrun*)> from;
        std::function<void()> press;
        const char* to;
    };
    const Row rows[] = {
        {"title: play", [](CWoolrun* a) { a->GetStateMachine()->ChangeState(CStateWoolrunMainMenu::GetInstance()); },
         [] { CGUITitleScreen::GetInstance()->Press(CGUITitleScreen::kPlay); }, "Woolrun: Profile"},
        {"title: options", [](CWoolrun* a) { a->GetStateMachine()->ChangeState(CStateWoolrunMainMenu::GetInstance()); },
         [] { CGUITitleScreen::GetInstance()->Press(CGUITitleScreen::kOptions); }, "Woolrun: Options"},
        {"options back: the title", [](CWoolrun* a) {
             // Options is entered from the main menu here and from the pause screen in the next
             // row, so Back is checked to return to whichever state came first.
             a->GetStateMachine()->ChangeState(CStateWoolrunMainMenu::GetInstance());
             a->GetStateMachine()->ChangeState(CStateWoolrunOptions::GetInstance());
         },
         [] { CGUIOptions::GetInstance()->Back(); }, "Woolrun: Main Menu"},
        {"options back: the pause screen", [](CWoolrun* a) {
             a->GetStateMachine()->ChangeState(CStateWoolrunLevelPaused::GetInstance());
             a->GetStateMachine()->ChangeState(CStateWoolrunOptions::GetInstance());
         },
         [] { CGUIOptions::GetInstance()->Back(); }, "Woolrun: Level Paused"},
        {"options: the controls", [](CWoolrun* a) { a->GetStateMachine()->ChangeState(CStateWoolrunOptions::GetInstance()); },
         [] { CGUIOptions::GetInstance()->PressSelected(); }, "Woolrun: Controller"},
        {"pause: quit", [](CWoolrun* a) { a->GetStateMachine()->ChangeState(CStateWoolrunLevelPaused::GetInstance()); },
         [] { CGUIPaused::GetInstance()->Press(CGUIPaused::kQuit); }, "Woolrun: Main Menu"},
        {"pause: restart", [](CWoolrun* a) { a->GetStateMachine()->ChangeState(CStateWoolrunLevelPaused::GetInstance()); },
         [] { CGUIPaused::GetInstance()->Press(CGUIPaused::kRestart); }, "Woolrun: Level Loading"},
        {"pause: resume", [](CWoolrun* a) { a->GetStateMachine()->ChangeState(CStateWoolrunLevelPaused::GetInstance()); },
         [] { CGUIPaused::GetInstance()->Press(CGUIPaused::kResume); }, "Woolrun: Level Active"},
    };
    // Every row reaches its own starting state first, so the rows run one after another on a
    // single application.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        row.from(m_app);
        row.press();
        EXPECT_EQ(State(), row.to);
    }
}

TEST_F(Screens, ProfilesAndTheLevelChoice) {
    CGUIProfile* profiles = CGUIProfile::GetInstance();
    EXPECT_EQ(CGUIProfile::CountProfileFiles(), 0u);
    // A name containing a slash is refused, and no profile is set.
    EXPECT_FALSE(profiles->Create("A/B"));
    EXPECT_EQ(m_app->GetProfile(), nullptr);
    ASSERT_TRUE(profiles->Create("XYZ"));
    EXPECT_EQ(CGUIProfile::CountProfileFiles(), 1u);
    ASSERT_NE(m_app->GetProfile(), nullptr);
    EXPECT_EQ(m_app->GetProfile()->GetLevelCount(), 6u);
    // Profiles are chosen by file name; "xyz.WNP" is accepted for the profile created as "XYZ", so
    // the match ignores case.
    EXPECT_FALSE(profiles->Choose("NON.wnp"));
    EXPECT_TRUE(profiles->Choose("xyz.WNP"));

    CGUILevelSelection* levels = CGUILevelSelection::GetInstance();
    // Index 5 is locked on a new profile, and refusing it leaves the state unchanged.
    EXPECT_FALSE(levels->Choose(5)) << "locked";
    EXPECT_NE(State(), "Woolrun: Level Loading");
    ASSERT_TRUE(levels->Choose(2));
    EXPECT_EQ(State(), "Woolrun: Level Loading");
    // Index 2 maps to farm03.wnl: the index is zero-based and the file numbers start at 01.
    EXPECT_EQ(m_app->GetLevelFileName(), "farm03.wnl");

    // The profile screen reached from the title keeps its back button: back to the title.
    In(CStateWoolrunMainMenu::GetInstance());
    // This enters the profile screen from the title, rather than through Play as in ButtonsLeadOn.
    CGUITitleScreen::GetInstance()->Press(CGUITitleScreen::kProfiles);
    EXPECT_EQ(State(), "Woolrun: Profile");
    profiles->Back();
    EXPECT_EQ(State(), "Woolrun: Main Menu");
}

}  // namespace
