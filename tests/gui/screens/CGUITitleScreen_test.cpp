/*
 * Checks the title screen singleton. It covers the title, subtitle, five buttons and two notice
 * lines, the state or quit each button leads to, and how the screen places and animates four
 * figures through the GUI manager each time it is shown. Child 0 is the subtitle, so the buttons
 * are children 1 to 5, and button b has selected index 1 + b throughout.
 */
#include "gui/screens/CGUITitleScreen.h"

#include "app/Framework.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/screens/CGUIProfile.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelReference.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/MenuScreenFixture.h"

#include <gtest/gtest.h>

namespace {

using testsupport::MenuScreenTest;

class TitleScreen : public MenuScreenTest {
protected:
    CGUITitleScreen* Screen() const { return CGUITitleScreen::GetInstance(); }
    // The selection moved (with the player's moves) onto button b: 0 play ... 4 quit.
    void SelectButton(uint32_t b) {
        // Only SelectNext is used, and the loop ends only when the selection reaches child 1 + b,
        // so b must name one of the five buttons.
        while (Screen()->GetSelectedIndex() != 1 + b) {
            Screen()->SelectNext();
        }
    }
};

TEST_F(TitleScreen, LaysOutTitleSubtitleButtonsAndNoticeLines) {
    CGUITitleScreen* screen = Screen();
    ASSERT_NE(screen->GetTitle(), nullptr);
    EXPECT_EQ(screen->GetTitle()->GetTextureName(), "title_woolrun");
    EXPECT_FLOAT_EQ(screen->GetTitle()->GetLeft(), 256.0f);
    EXPECT_FLOAT_EQ(screen->GetTitle()->GetTop(), 0.0f);
    // Title and subtitle share this gold; alpha is left out of the comparison.
    const RwRGBA gold = {225, 175, 18, 255};
    const RwRGBA titleColour = screen->GetTitle()->GetPackedColour();
    EXPECT_EQ(std::vector<int>({titleColour.red, titleColour.green, titleColour.blue}),
              std::vector<int>({gold.red, gold.green, gold.blue}));
    // Eight children in all; the subtitle at 0 and the five buttons at 1 to 5 are the ones checked
    // below.
    ASSERT_EQ(screen->GetChildCount(), 8u);
    auto* subtitle = dynamic_cast<CGUISprite*>(screen->GetChildren()[0]);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->GetTextureName(), "subtitle");
    EXPECT_FLOAT_EQ(subtitle->GetTop(), 236.0f);
    // Centred, so the left edge is half the subtitle's width to the left of 512.
    EXPECT_FLOAT_EQ(subtitle->GetLeft(), 512.0f - testsupport::kGuiSubtitleWidth / 2.0f);
    EXPECT_EQ(subtitle->GetPackedColour().green, gold.green);
    const char* names[] = {"b0_play", "b0_profiles", "b0_options", "b0_credits", "b0_quit"};
    // The buttons step 78 pixels down from 306 to 618, all at x 384.
    const float ys[] = {306.0f, 384.0f, 462.0f, 540.0f, 618.0f};
    for (uint32_t b = 0; b < 5; ++b) {
        SCOPED_TRACE(names[b]);
        auto* button = dynamic_cast<CGUIButton*>(screen->GetChildren()[1 + b]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetSprite(0)->GetTextureName(), names[b]);
        EXPECT_FLOAT_EQ(button->GetX(), 384.0f);
        EXPECT_FLOAT_EQ(button->GetY(), ys[b]);
        EXPECT_EQ(button->IsHighlighted(), b == 0) << "play is selected";
    }
    EXPECT_EQ(screen->GetSelectedIndex(), 1u);
    // The lower line's bottom on the screen's edge, the other directly above.
    EXPECT_NEAR(screen->GetNoticeLine(0)->GetY(), 768.0f - 2.0f * testsupport::kGuiFontHeight, 0.01f);
    EXPECT_NEAR(screen->GetNoticeLine(1)->GetY(), 768.0f - testsupport::kGuiFontHeight, 0.01f);
    for (int i = 0; i < 2; ++i) {
        const CGUIFont* line = screen->GetNoticeLine(i);
        EXPECT_FLOAT_EQ(line->GetX() + line->GetTextWidth() / 2.0f, 512.0f) << "centred";
    }
    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(*screen),
                                              testsupport::GuiGoldenPath("CGUITitleScreen")));
}

TEST_F(TitleScreen, EachButtonRunsItsCallback) {
    struct Row {
        const char* why;
        uint32_t button;
        bool profile;
        const char* state;
        bool backShown;
    };
    const Row rows[] = {
        {"play without a profile: the profiles, with next", 0, false, "Woolrun: Profile", false},
        {"play with one: the level choice", 0, true, "Woolrun: Level Selection", false},
        {"profiles: with a back button", 1, false, "Woolrun: Profile", true},
        {"options", 2, false, "Woolrun: Options", false},
        {"credits", 3, false, "Woolrun: Credits", false},
        {"quit: the main menu stays, the program ends after the frame", 4, false, "Woolrun: Main Menu", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        m_pApplication->SetProfile(nullptr);
        if (row.profile) {
            // Gives the application a current profile, which makes play lead to level selection
            // instead of the profile screen.
            GiveProfile();
        }
        Enter(CStateWoolrunMainMenu::GetInstance());
        // Set to the opposite of what the row expects, so the check below shows that the press
        // itself set the back button.
        CGUIProfile::GetInstance()->SetShowBackButton(!row.backShown);
        SelectButton(row.button);
        const bool quitting = FrameworkIsQuitting();  // an earlier test of the run may have asked
        Screen()->PressSelected();
        EXPECT_EQ(State(), row.state);
        // Only rows that end on the profile screen check the back button.
        if (row.button <= 1 && !row.profile) {
            EXPECT_EQ(CGUIProfile::GetInstance()->IsBackButtonShown(), row.backShown);
        }
        // Only quit asks the framework to quit, and a request already standing from an earlier
        // test stays.
        EXPECT_EQ(FrameworkIsQuitting(), row.button == 4 || quitting);
    }
}

TEST_F(TitleScreen, ShownItPlacesAndAnimatesTheFiguresAgainEachTime) {
    struct Place {
        float x, y, z;
        int32_t clip;
        float seconds;
    };
    const Place places[] = {
        {30.0f, -45.0f, 50.0f, 18, 5.0f},
        {60.0f, -45.0f, 75.0f, 11, 1.0f},
        {37.5f, -45.0f, 75.0f, 11, 0.25f},
        {15.0f, -45.0f, 75.0f, 11, 1.25f},
    };
    CGUIManager* gui = Gui();
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown == 0 ? "first showing" : "shown again");
        // Turned off before each showing, so the check after it shows that SetCurrentFrame
        // switched the shared background on.
        gui->SetUseSharedBackground(false);
        gui->SetCurrentFrame(Screen());
        EXPECT_TRUE(gui->IsUsingSharedBackground());
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            CModelReference* model = gui->GetGUIModel(i);
            CAnimationHierarchicalManager* animation = gui->GetGUIModelAnimationManager(i);
            ASSERT_NE(model, nullptr);
            ASSERT_NE(animation, nullptr);
            EXPECT_FLOAT_EQ(model->GetPosition()->x, places[i].x);
            EXPECT_FLOAT_EQ(model->GetPosition()->y, places[i].y);
            EXPECT_FLOAT_EQ(model->GetPosition()->z, places[i].z);
            EXPECT_FLOAT_EQ(model->GetRotationY(), 135.0f);
            EXPECT_TRUE(animation->IsLooped());
            EXPECT_TRUE(animation->IsCurrent(places[i].clip));
            // The speed is clip length over the seconds given, so a clip plays once in that time.
            // Figure 2 runs its clip in 0.25 s, at four clip lengths a second.
            EXPECT_FLOAT_EQ(animation->GetSpeed(), animation->GetClipLength() / places[i].seconds) << "over its time";
            EXPECT_FLOAT_EQ(animation->GetCurrentTime(), 0.0f);
        }
        // The figures play on and are moved; hidden, they leave the world.
        Screen()->Update(0.2f);
        // After 0.2 s the first figure's clip has moved on from 0.
        EXPECT_GT(gui->GetGUIModelAnimationManager(0)->GetCurrentTime(), 0.0f);
        const RwV3d away = {1.0f, 2.0f, 3.0f};
        gui->GetGUIModel(0)->SetPosition(&away);
        // Hidden after its figure was moved and its clip advanced, so the second showing proves
        // both are set again from places and not left as they were.
        Screen()->OnHide();
    }
}

}  // namespace
