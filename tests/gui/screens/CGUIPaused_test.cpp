/*
 * Checks the pause screen singleton. It is built on the first pause with four buttons in a column,
 * and neither a later Initialise nor another pause builds it again. Each button leads to its own
 * state, and every new pause opens with resume selected and the only one highlighted.
 */
#include "gui/screens/CGUIPaused.h"

#include "app/states/CStateWoolrunLevelPaused.h"
#include "gui/CGUIButton.h"
#include "gui/CGUISprite.h"
#include "gui/screens/CGUIOptions.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/MenuScreenFixture.h"

#include <gtest/gtest.h>

namespace {

using testsupport::MenuScreenTest;

class Paused : public MenuScreenTest {
protected:
    CGUIPaused* Screen() const { return CGUIPaused::GetInstance(); }
};

TEST_F(Paused, IsBuiltOnceWithItsFourButtons) {
    Enter(CStateWoolrunLevelPaused::GetInstance());
    CGUIPaused* screen = Screen();
    ASSERT_TRUE(screen->IsBuilt());
    EXPECT_EQ(screen->GetTitle()->GetTextureName(), "title_paused");
    const char* names[] = {"b0_back", "b0_restartlevel", "b0_options", "b0_quitlevel"};
    // The buttons step 96 pixels down from 256, all at x 384; names[b] and ys[b] describe child b.
    const float ys[] = {256.0f, 352.0f, 448.0f, 544.0f};
    ASSERT_EQ(screen->GetChildCount(), 4u);
    for (uint32_t b = 0; b < 4; ++b) {
        const CGUIComponent* button = screen->GetChildren()[b];
        EXPECT_EQ(button->GetSprite(0)->GetTextureName(), names[b]);
        EXPECT_FLOAT_EQ(button->GetX(), 384.0f);
        EXPECT_FLOAT_EQ(button->GetY(), ys[b]);
    }
    EXPECT_EQ(screen->GetSelectedIndex(), 0u) << "resume is selected";
    // This dump is the reference for both the built-once check and the golden file.
    const std::string before = testsupport::DumpGuiFrame(*screen);
    // Initialise on an already built screen still reports success but changes nothing the dump
    // shows.
    EXPECT_TRUE(screen->Initialise());
    Enter(CStateWoolrunLevelPaused::GetInstance());  // paused again
    EXPECT_EQ(testsupport::DumpGuiFrame(*screen), before) << "built once";
    EXPECT_TRUE(testsupport::MatchesGuiGolden(before, testsupport::GuiGoldenPath("CGUIPaused")));
}

// Each button leads on; the screen is built once, but the next pause opens on resume as the
// first did, not on the button pressed last (after the options and back, after a restart).
TEST_F(Paused, EachButtonLeadsOnAndTheNextPauseOpensOnResume) {
    struct Row {
        uint32_t button;
        const char* to;
    };
    const Row rows[] = {
        {0, "Woolrun: Level Active"},
        {1, "Woolrun: Level Loading"},
        {2, "Woolrun: Options"},
        {3, "Woolrun: Main Menu"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        Enter(CStateWoolrunLevelPaused::GetInstance());
        while (Screen()->GetSelectedIndex() != row.button) Screen()->SelectNext();
        Screen()->PressSelected();
        EXPECT_EQ(State(), row.to);
        // Button 2 leads into options, whose Back returns to the pause state that opened it. The
        // other states are left by entering the pause state again.
        if (row.button == 2) {
            CGUIOptions::GetInstance()->Back();
        } else {
            Enter(CStateWoolrunLevelPaused::GetInstance());
        }
        ASSERT_EQ(State(), "Woolrun: Level Paused");
        // Checked after every button, so a selection moved as far as button 3 must still come back
        // to 0.
        EXPECT_EQ(Screen()->GetSelectedIndex(), 0u);
        for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(Screen()->GetChildren()[b]->IsHighlighted(), b == 0) << b;
    }
}

}  // namespace
