/*
 * Tests the credits screen: its portrait and text rows against a table, its back button,
 * navigation back to the main menu, and the two figures and half curtain it shows. Two helpers
 * read a child's top edge and horizontal middle whether it is a sprite or a text, so one loop can
 * compare every row. A small frame class records what the manager has left in place when the
 * screen after the credits shows.
 */
#include "gui/screens/CGUICredits.h"

#include "app/states/CStateWoolrunCredits.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelReference.h"
#include "tests/gui/screens/InfoScreenTest.h"

#include <gtest/gtest.h>

namespace {

using testsupport::InfoScreenTest;
using testsupport::kTextSlack;

class Credits : public InfoScreenTest {};

// The top edge of a child, sprite or text.
float Top(const CGUIComponent* child) {
    if (const auto* sprite = dynamic_cast<const CGUISprite*>(child)) return sprite->GetTop();
    // A text is placed by its y, taken here as its top edge.
    return child->GetY();
}
// Its horizontal middle.
float Middle(const CGUIComponent* child) {
    if (const auto* sprite = dynamic_cast<const CGUISprite*>(child)) return sprite->GetCentreX();
    const auto* text = dynamic_cast<const CGUIFont*>(child);
    // Precondition: every non-sprite child is a CGUIFont. Its middle is its x plus half its
    // measured width.
    return text->GetX() + text->GetTextWidth() / 2.0f;
}

TEST_F(Credits, RowsAreCentredAtTheirPlacesWithTheBackButtonAtTheTop) {
    CGUICredits* screen = CGUICredits::GetInstance();
    const struct {
        // Per row: the portrait texture, or null for a text, then the expected top and the packed
        // colour.
        const char* portrait;  // null: a text
        float y;
        RwRGBA colour;
    } rows[] = {
        {"i_oskel", 120.0f, {255, 0, 0, 255}}, {nullptr, 200.0f, {255, 255, 255, 255}},
        {"i_varne", 240.0f, {0, 255, 0, 255}}, {nullptr, 320.0f, {255, 255, 255, 255}},
        {"i_tolve", 360.0f, {0, 0, 255, 255}}, {nullptr, 440.0f, {255, 255, 255, 255}},
        {"i_brask", 480.0f, {255, 0, 255, 127}}, {nullptr, 560.0f, {255, 255, 255, 127}},
        {nullptr, 620.0f, {255, 255, 255, 255}}, {nullptr, 690.0f, {255, 255, 255, 255}},
        {nullptr, 706.0f, {255, 255, 255, 255}},  // directly under the first line of thanks
    };
    const size_t count = sizeof(rows) / sizeof(rows[0]);
    // Children 0 to count-1 are the rows in order, and one child remains beyond them.
    ASSERT_EQ(screen->GetChildCount(), count + 1);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const CGUIComponent* child = screen->GetChildren()[i];
        const auto* sprite = dynamic_cast<const CGUISprite*>(child);
        ASSERT_EQ(sprite != nullptr, rows[i].portrait != nullptr);
        EXPECT_NEAR(Top(child), rows[i].y, kTextSlack);
        // Every row, sprite or text, is centred on x 512, half the 1024-wide screen, within the
        // text slack.
        EXPECT_NEAR(Middle(child), 512.0f, kTextSlack);
        const RwRGBA colour = sprite != nullptr ? sprite->GetPackedColour()
                                                : dynamic_cast<const CGUIFont*>(child)->GetPackedColour();
        EXPECT_EQ(colour.red, rows[i].colour.red);
        EXPECT_EQ(colour.green, rows[i].colour.green);
        EXPECT_EQ(colour.blue, rows[i].colour.blue);
        EXPECT_EQ(colour.alpha, rows[i].colour.alpha);
        if (sprite != nullptr) {
            EXPECT_EQ(sprite->GetTextureName(), rows[i].portrait);
        }
    }
    CGUIButton* back = screen->GetBackButton();
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->GetX(), 768.0f);
    // The back button is at y 0, the top edge, where the other screens put theirs at 704.
    EXPECT_FLOAT_EQ(back->GetY(), 0.0f);
    EXPECT_EQ(screen->GetSelectedComponent(), back) << "the only selectable child, selected at once";
    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(*screen),
                                              testsupport::GuiGoldenPath("credits")));
}

TEST_F(Credits, ButtonAndBackBothLeadToTheMainMenu) {
    for (const bool press : {true, false}) {
        SCOPED_TRACE(press ? "Enter" : "Backspace");
        Enter(CStateWoolrunCredits::GetInstance());
        ASSERT_EQ(Gui()->GetCurrentFrame(), CGUICredits::GetInstance());
        press ? Gui()->PressSelected() : Gui()->Back();
        EXPECT_EQ(State(), "Woolrun: Main Menu");
        Settle();
    }
}

// What the screen after the credits finds when it is shown.
class NextScreen : public CGUIFrameRoot {
public:
    // Records, at the moment of showing, whether the half curtain or either GUI model is still
    // present.
    void OnShow() override {
        CGUIManager* gui = CWoolrun::GetInstance()->GetGUIManager();
        shown = true;
        halfCurtain = gui->IsHalfCurtainVisible();
        figuresInWorld = gui->GetGUIModel(0)->IsInWorld() || gui->GetGUIModel(1)->IsInWorld();
    }
    bool shown = false;
    // These start as the opposite of the expected results, so a missing OnShow makes the checks
    // fail.
    bool halfCurtain = true;
    bool figuresInWorld = true;
};

// Redovu Rev and a sheep turn behind the half curtain while the credits show; both figures and
// the half curtain are gone before the next screen shows.
TEST_F(Credits, FiguresTurnBehindTheHalfCurtainAndLeaveWithTheScreen) {
    CGUICredits* screen = CGUICredits::GetInstance();
    Show(screen);
    EXPECT_TRUE(Gui()->IsHalfCurtainVisible());
    const RwV3d places[] = {{50.0f, -50.0f, 80.0f}, {-50.0f, -50.0f, 80.0f}};
    float turns[2];
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CModelReference* model = Gui()->GetGUIModel(i);
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->IsInWorld());
        EXPECT_FLOAT_EQ(model->GetPosition()->x, places[i].x);
        EXPECT_FLOAT_EQ(model->GetPosition()->y, places[i].y);
        EXPECT_FLOAT_EQ(model->GetPosition()->z, places[i].z);
        EXPECT_EQ(Gui()->GetGUIModelAnimationManager(i)->GetCurrentClip(), 1);
        turns[i] = model->GetRotationY();
    }
    Step(64);  // one second through the manager, which updates the current screen
    for (uint32_t i = 0; i < 2; ++i) {
        // Over one second both figures turn by 25, whatever their starting angles.
        EXPECT_NEAR(Gui()->GetGUIModel(i)->GetRotationY() - turns[i], 25.0f, 1e-3f) << i;
    }

    NextScreen next;
    // Requesting another frame and stepping 17 times lets the manager hide the credits and show
    // the next frame.
    Gui()->RequestFrame(&next);
    Step(17);
    ASSERT_TRUE(next.shown);
    EXPECT_FALSE(next.halfCurtain);
    EXPECT_FALSE(next.figuresInWorld);
    // The frame lives on the stack, so the manager has to forget it before the test returns.
    Gui()->ForgetFrame(&next);
}

}  // namespace
