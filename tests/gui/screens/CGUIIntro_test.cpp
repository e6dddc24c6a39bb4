/*
 * Tests the first screen the application shows, with and without a player profile. Both cases have
 * two centred lines of small print at the foot. With a profile, a selected next button leads to
 * the main menu. Without one there is nothing to select, and the keys only play their sounds.
 */
#include "gui/screens/CGUIIntro.h"

#include "app/states/CStateWoolrunMainMenu.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "tests/gui/screens/InfoScreenTest.h"

#include <gtest/gtest.h>

namespace {

using testsupport::InfoScreenTest;

class IntroScreen : public InfoScreenTest {};

// Two lines of small print centred at the foot of the screen, the lower one on its bottom edge.
void ExpectSmallPrint(const CGUIIntro* intro) {
    for (int i = 0; i < 2; ++i) {
        const CGUIFont* line = intro->GetSmallPrint(i);
        ASSERT_NE(line, nullptr);
        EXPECT_NEAR(line->GetY(), i == 0 ? 736.0f : 752.0f, testsupport::kTextSlack);
        // A line's middle is its x plus half its width, and it must land on 512.
        EXPECT_NEAR(line->GetX() + line->GetTextWidth() / 2.0f, 512.0f, testsupport::kTextSlack);
    }
}

TEST_F(IntroScreen, WithAProfileItsNextButtonLeadsToTheMainMenu) {
    // Restarts with a profile, so the intro is built with its next button.
    RestartWithProfile();
    CGUIIntro* intro = CGUIIntro::GetInstance();
    ASSERT_EQ(Gui()->GetCurrentFrame(), intro) << "the first screen";
    ExpectSmallPrint(intro);
    ASSERT_TRUE(intro->HasNextButton());
    EXPECT_EQ(intro->GetSelectedComponent(), intro->GetNextButton());
    EXPECT_FLOAT_EQ(intro->GetNextButton()->GetX(), 768.0f);
    EXPECT_FLOAT_EQ(intro->GetNextButton()->GetY(), 704.0f);
    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(*intro),
                                              testsupport::GuiGoldenPath("intro")));
    Gui()->PressSelected();
    EXPECT_EQ(Gui()->GetCurrentGUISound(), CGUIManager::kSoundSelect);
    EXPECT_EQ(State(), "Woolrun: Main Menu");
}

// The first start before any profile exists: nothing to select, and Enter only makes its sound.
TEST_F(IntroScreen, WithoutAProfileTheKeysOnlyMakeTheirSound) {
    CGUIIntro* intro = CGUIIntro::GetInstance();
    ASSERT_EQ(Gui()->GetCurrentFrame(), intro);
    ExpectSmallPrint(intro);
    EXPECT_FALSE(intro->HasNextButton());
    EXPECT_EQ(intro->CountSelectable(), 0u);
    // Only the two small-print lines are children.
    EXPECT_EQ(intro->GetChildCount(), 2u);
    const std::string before = State();
    Gui()->PressSelected();
    EXPECT_EQ(Gui()->GetCurrentGUISound(), CGUIManager::kSoundSelect);
    Gui()->SelectNext();
    EXPECT_EQ(Gui()->GetCurrentGUISound(), CGUIManager::kSoundScroll);
    Gui()->Back();
    EXPECT_EQ(State(), before);
    EXPECT_EQ(Gui()->GetCurrentFrame(), intro);
    // No frame is requested either, so Back queued no screen change.
    EXPECT_EQ(Gui()->GetRequestedFrame(), nullptr);
}

}  // namespace
