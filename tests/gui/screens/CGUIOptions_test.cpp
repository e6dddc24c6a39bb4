/*
 * Checks the options screen singleton. It covers where the two tick boxes and two buttons sit, how
 * a box toggles music or effects in the sound manager only while it is selected, and which
 * application state the back and controls buttons lead to. Each test reads the screen through
 * Screen(). The back tests change states through the fixture's Enter, which also lets the screen
 * transition finish before anything is checked.
 */
#include "gui/screens/CGUIOptions.h"

#include "app/states/CStateWoolrunLevelPaused.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "gui/CGUIButton.h"
#include "gui/CGUISingleChoiceCheckBox.h"
#include "gui/CGUISprite.h"
#include "present/CSoundManager.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/MenuScreenFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::MenuScreenTest;

class Options : public MenuScreenTest {
protected:
    CGUIOptions* Screen() const { return CGUIOptions::GetInstance(); }
};

TEST_F(Options, LaysOutTheBoxesAndButtons) {
    CGUIOptions* screen = Screen();
    EXPECT_EQ(screen->GetTitle()->GetTextureName(), "title_options");
    struct Row {
        const CGUIComponent* component;
        float x, y;
    };
    // Both boxes and both buttons share x 384. The boxes sit 64 pixels apart at 200 and 264, while
    // the controls button is 128 below the effects box at 392, with back 64 further at 456.
    const Row rows[] = {
        {screen->GetMusicBox(), 384.0f, 200.0f},
        {screen->GetEffectsBox(), 384.0f, 264.0f},
        {screen->GetControlsButton(), 384.0f, 392.0f},
        {screen->GetBackButton(), 384.0f, 456.0f},
    };
    for (const Row& row : rows) {
        ASSERT_NE(row.component, nullptr);
        EXPECT_FLOAT_EQ(row.component->GetX(), row.x);
        EXPECT_FLOAT_EQ(row.component->GetY(), row.y);
    }
    // Sprite 2 of the music box is its tick, with texture i_on, at left 640 on the box's own row
    // 200.
    const CGUISprite* tick = screen->GetMusicBox()->GetSprite(2);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->GetTextureName(), "i_on");
    EXPECT_FLOAT_EQ(tick->GetLeft(), 640.0f);
    EXPECT_FLOAT_EQ(tick->GetTop(), 200.0f);
    EXPECT_TRUE(screen->GetMusicBox()->IsTicked());
    EXPECT_TRUE(screen->GetEffectsBox()->IsTicked());
    // Music is the first selected component, so it is the one highlighted when the screen opens.
    EXPECT_TRUE(screen->GetMusicBox()->IsHighlighted());
    // The dump is compared with a stored golden file, so a change in layout or sprites beyond the
    // values checked above also fails here.
    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(*screen),
                                              testsupport::GuiGoldenPath("CGUIOptions")));
}

// A box toggles only while it is the selected one; music and effects reach the sound manager.
TEST_F(Options, TheBoxesSwitchMusicAndEffects) {
    CGUIOptions* screen = Screen();
    CSoundManager* sound = m_pApplication->GetSoundManager();
    ASSERT_NE(sound, nullptr);
    screen->PressSelected();  // music, selected first
    EXPECT_FALSE(screen->GetMusicBox()->IsTicked());
    EXPECT_FALSE(sound->IsMusicOn());
    EXPECT_TRUE(sound->AreEffectsOn());
    screen->GetEffectsBox()->Press();  // not highlighted: nothing
    EXPECT_TRUE(screen->GetEffectsBox()->IsTicked());
    // SelectNext moves the selection from music to effects; only after this does PressSelected
    // untick effects.
    screen->SelectNext();
    screen->PressSelected();
    EXPECT_FALSE(screen->GetEffectsBox()->IsTicked());
    EXPECT_FALSE(sound->AreEffectsOn());
    // SelectPrevious returns to music, and a second press turns music back on, so a box toggles
    // both ways.
    screen->SelectPrevious();
    screen->PressSelected();
    EXPECT_TRUE(sound->IsMusicOn());
}

TEST_F(Options, BackReturnsToWhicheverOpenedIt) {
    struct Row {
        const char* why;
        std::function<void()> from;
        std::function<void(CGUIOptions*)> back;
        const char* to;
    };
    // Steps forward until the back button is selected, then presses it. The loop ends only on that
    // button, so SelectNext must reach it.
    auto pressBackButton = [](CGUIOptions* s) {
        while (s->GetSelectedComponent() != s->GetBackButton()) s->SelectNext();
        s->PressSelected();
    };
    const Row rows[] = {
        {"from the main menu, back", [this] { Enter(CStateWoolrunMainMenu::GetInstance()); },
         [](CGUIOptions* s) { s->Back(); }, "Woolrun: Main Menu"},
        {"from the main menu, the back button", [this] { Enter(CStateWoolrunMainMenu::GetInstance()); }, pressBackButton,
         "Woolrun: Main Menu"},
        {"from the pause screen", [this] { Enter(CStateWoolrunLevelPaused::GetInstance()); },
         [](CGUIOptions* s) { s->Back(); }, "Woolrun: Level Paused"},
        {"from the pause screen, the back button", [this] { Enter(CStateWoolrunLevelPaused::GetInstance()); },
         pressBackButton, "Woolrun: Level Paused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The origin state is entered before options every time, so the state Back leads to
        // depends on what opened options. Rows 1 and 3 differ from rows 0 and 2 only in that
        // origin.
        row.from();
        Enter(CStateWoolrunOptions::GetInstance());
        row.back(Screen());
        EXPECT_EQ(State(), row.to);
    }
    // The controls button.
    Enter(CStateWoolrunOptions::GetInstance());
    while (Screen()->GetSelectedComponent() != Screen()->GetControlsButton()) Screen()->SelectNext();
    Screen()->PressSelected();
    EXPECT_EQ(State(), "Woolrun: Controller");
}

}  // namespace
