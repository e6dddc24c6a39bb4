/*
 * Tests the controller help screen. Its first child is a full-screen pad picture at the top-left,
 * and its back button sits selected in the lower right, checked against a stored golden dump.
 * Enter and Backspace both return to the options state that opened the screen.
 */
#include "gui/screens/CGUIControllerHelp.h"

#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "gui/CGUIButton.h"
#include "gui/CGUISprite.h"
#include "tests/gui/screens/InfoScreenTest.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::InfoScreenTest;

class ControllerHelp : public InfoScreenTest {};

TEST_F(ControllerHelp, ThePadPictureFillsTheScreenUnderItsTitle) {
    CGUIControllerHelp* screen = CGUIControllerHelp::GetInstance();
    // At least two children: the picture at index 0, and the back button.
    ASSERT_GE(screen->GetChildCount(), 2u);
    const auto* picture = dynamic_cast<const CGUISprite*>(screen->GetChildren()[0]);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetTextureName(), "bg_controller");
    EXPECT_FLOAT_EQ(picture->GetLeft(), 0.0f);
    EXPECT_FLOAT_EQ(picture->GetTop(), 0.0f);
    ASSERT_NE(screen->GetBackButton(), nullptr);
    EXPECT_FLOAT_EQ(screen->GetBackButton()->GetX(), 768.0f);
    EXPECT_FLOAT_EQ(screen->GetBackButton()->GetY(), 704.0f);
    EXPECT_EQ(screen->GetSelectedComponent(), screen->GetBackButton());
    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(*screen),
                                              testsupport::GuiGoldenPath("controls")));
}

// The button and back both return to whichever state opened the screen.
TEST_F(ControllerHelp, BackReturnsToTheStateThatOpenedIt) {
    const struct {
        const char* why;
        std::function<void(CGUIManager*)> key;
    } rows[] = {
        {"Enter", [](CGUIManager* gui) { gui->PressSelected(); }},
        {"Backspace", [](CGUIManager* gui) { gui->Back(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // Main menu, then options, then the controller screen, so the state that opened it is
        // options rather than the menu.
        Enter(CStateWoolrunMainMenu::GetInstance());
        Enter(CStateWoolrunOptions::GetInstance());
        Enter(CStateWoolrunController::GetInstance());
        ASSERT_EQ(Gui()->GetCurrentFrame(), CGUIControllerHelp::GetInstance());
        row.key(Gui());
        EXPECT_EQ(State(), "Woolrun: Options");
        Settle();
    }
}

}  // namespace
