/*
 * Checks the free GUI callbacks against the application's state machine: each callback runs from
 * the same two-step state history, and the current state's name is then compared with the table.
 * The second test ties the briefing callback to whether the loaded level has been released.
 */
#include "gui/GuiCallbacks.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelIntro.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "game/level/CLevel.h"
#include "tests/support/GuiFixture.h"

#include <gtest/gtest.h>

namespace {

class Callbacks : public testsupport::GuiTest {};

TEST_F(Callbacks, EachMovesTheApplicationsStateMachine) {
    struct Row {
        const char* why;
        void (*callback)();
        const char* state;
    };
    const Row rows[] = {
        {"credits", GoToCredits, "Woolrun: Credits"},
        {"main menu", GoToMainMenu, "Woolrun: Main Menu"},
        {"level active", GoToLevelActive, "Woolrun: Level Active"},
        {"back to the options that came before", RevertToPreviousState, "Woolrun: Options"},
    };
    CStateMachine<CWoolrun>* states = m_pApplication->GetStateMachine();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Options and then the main menu before each call, so the previous state is always
        // options; the revert row depends on that order.
        states->ChangeState(CStateWoolrunOptions::GetInstance());
        states->ChangeState(CStateWoolrunMainMenu::GetInstance());
        row.callback();
        EXPECT_EQ(states->GetCurrentState()->name, row.state);
    }
}

// The briefing follows a load only while the level holds something.
TEST_F(Callbacks, TheBriefingNeedsALevelThatIsNotReleased) {
    CStateMachine<CWoolrun>* states = m_pApplication->GetStateMachine();
    states->ChangeState(CStateWoolrunMainMenu::GetInstance());
    // The load must succeed so the first GoToLevelIntro has a level to brief.
    ASSERT_TRUE(LoadText("one.wnl", "time: 1:00\nlegend: # = 12\nmap:\n.S.\n###\n"));
    GoToLevelIntro();
    EXPECT_TRUE(states->IsInState<CStateWoolrunLevelIntro>());
    states->ChangeState(CStateWoolrunMainMenu::GetInstance());
    // A released level is what turns the second GoToLevelIntro into no change, leaving the main
    // menu current.
    Level()->Release();
    ASSERT_TRUE(Level()->IsReleased());
    GoToLevelIntro();
    EXPECT_TRUE(states->IsInState<CStateWoolrunMainMenu>());
}

}  // namespace
