/*
 * Tests the congratulations screen through the shared info-screen fixture. Both navigation keys
 * must lead to the credits state. The next button and the left-aligned text must sit where a
 * stored golden dump expects. Two looping animated figures must enter the world while the screen
 * shows and leave it on hide.
 */
#include "gui/screens/CGUICongrats.h"

#include "app/states/CStateWoolrunCongrats.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelReference.h"
#include "tests/gui/screens/InfoScreenTest.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::InfoScreenTest;

class Congrats : public InfoScreenTest {};

TEST_F(Congrats, NextAndBackBothLeadToTheCredits) {
    const struct {
        const char* why;
        std::function<void(CGUIManager*)> key;
    } rows[] = {
        {"Enter", [](CGUIManager* gui) { gui->PressSelected(); }},
        {"Backspace", [](CGUIManager* gui) { gui->Back(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // Each row re-enters the congrats state, so both keys start from the same screen; Settle
        // closes each row before the next Enter.
        Enter(CStateWoolrunCongrats::GetInstance());
        ASSERT_EQ(Gui()->GetCurrentFrame(), CGUICongrats::GetInstance());
        row.key(Gui());
        EXPECT_EQ(State(), "Woolrun: Credits");
        Settle();
    }
}

TEST_F(Congrats, ItsTextFlowsInTheRightHalfBesideTheNextButton) {
    CGUICongrats* screen = CGUICongrats::GetInstance();
    ASSERT_NE(screen->GetNextButton(), nullptr);
    EXPECT_FLOAT_EQ(screen->GetNextButton()->GetX(), 768.0f);
    EXPECT_FLOAT_EQ(screen->GetNextButton()->GetY(), 704.0f);
    EXPECT_EQ(screen->GetSelectedComponent(), screen->GetNextButton());
    ASSERT_NE(screen->GetText(), nullptr);
    // An x of 512 puts the text's left edge at the middle of the 1024-wide screen, so it flows in
    // the right half.
    EXPECT_FLOAT_EQ(screen->GetText()->GetX(), 512.0f);
    EXPECT_FLOAT_EQ(screen->GetText()->GetY(), 200.0f);
    EXPECT_FALSE(screen->GetText()->IsCentred());
    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(*screen),
                                              testsupport::GuiGoldenPath("congrats")));
}

// Redovu Rev and Shep stand facing each other while the screen shows, and leave the world with it.
TEST_F(Congrats, RedovuRevAndShepStandInTheSceneWhileItShows) {
    // Per figure: the GUI model index, its expected position, its Y rotation and the animation
    // clip it must loop.
    const struct {
        uint32_t model;
        RwV3d position;
        float turn;
        int32_t clip;
    } figures[] = {
        {0, {15.0f, -40.0f, 50.0f}, 135.0f, 36},
        {4, {-15.0f, -40.0f, 50.0f}, 45.0f, 1},
    };
    CGUICongrats* screen = CGUICongrats::GetInstance();
    Show(screen);
    for (const auto& figure : figures) {
        SCOPED_TRACE(figure.model);
        CModelReference* model = Gui()->GetGUIModel(figure.model);
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->IsInWorld());
        EXPECT_FLOAT_EQ(model->GetPosition()->x, figure.position.x);
        EXPECT_FLOAT_EQ(model->GetPosition()->y, figure.position.y);
        EXPECT_FLOAT_EQ(model->GetPosition()->z, figure.position.z);
        EXPECT_FLOAT_EQ(model->GetRotationY(), figure.turn);
        CAnimationHierarchicalManager* animation = Gui()->GetGUIModelAnimationManager(figure.model);
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->GetCurrentClip(), figure.clip);
        EXPECT_TRUE(animation->IsLooped());
        // The time is read before one quarter-second Update, so a later time shows that the screen
        // itself advances each figure's animation.
        const float before = animation->GetCurrentTime();
        screen->Update(0.25f);
        EXPECT_GT(animation->GetCurrentTime(), before) << "the screen plays it";
    }
    // Model 1 is neither figure and must stay out of the world.
    EXPECT_FALSE(Gui()->GetGUIModel(1)->IsInWorld()) << "the sheep stay out";
    // OnHide is called directly, and both figures must leave the world with it.
    screen->OnHide();
    for (const auto& figure : figures) {
        EXPECT_FALSE(Gui()->GetGUIModel(figure.model)->IsInWorld());
    }
}

}  // namespace
