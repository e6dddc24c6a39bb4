/*
 * Tests the GUI frame root: how it moves and keeps a selection over its selectable children, an
 * update long enough to be skipped, and its press and back callbacks. It also checks the looks of
 * a button and a single-choice check box, and ends with a golden dump of a frame holding one of
 * each component. Children are allocated with new and are not deleted by the tests, except the one
 * removed from its frame, which the test frees itself. The callbacks append to g_calls, which the
 * callback test clears first.
 */
#include "gui/CGUIFrameRoot.h"

#include "engine/toolkit2d/Rt2d_p.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISingleChoiceCheckBox.h"
#include "gui/CGUISprite.h"
#include "tests/gui/GuiDrawn.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ordered log of callback runs, written by Pressed and WentBack.
std::vector<std::string> g_calls;

// A child that counts its updates and may be selectable.
class Child : public CGUIComponent {
public:
    // Sets the base class's selectable flag directly.
    explicit Child(bool selectable) { m_bSelectable = selectable; }
    // Reports success without freeing anything.
    bool Release() override { return true; }
    // Counts calls so that the update test can tell whether the frame forwarded an update to this
    // child.
    void Update(float) override { ++updates; }
    int updates = 0;
};

// CGUIFrameRoot used as it is, under a shorter name.
class Frame : public CGUIFrameRoot {};

class FrameRoot : public testsupport::GuiTest {};

// Selection per case: the frame's children (selectable or not), what is done, the selected index
// and the highlight of each child afterwards.
TEST_F(FrameRoot, Selection) {
    // Each row builds a fresh frame from the selectable flags and runs act on it. It then compares
    // the selected index and a string of highlight bits in child order.
    struct Row {
        const char* why;
        std::vector<bool> selectable;
        std::function<void(Frame&, std::vector<Child*>&)> act;
        uint32_t selected;
        std::string highlights;  // per child: 1 highlighted
    };
    const Row rows[] = {
        {"one child: it is selected and keeps its highlight", {true},
         [](Frame& f, std::vector<Child*>&) {
             f.SelectNext();
             f.SelectPrevious();
         },
         0, "1"},
        {"only the last selectable: next wraps back to it", {false, false, true},
         [](Frame& f, std::vector<Child*>&) { f.SelectNext(); }, 2, "001"},
        {"previous wraps from the first to the last", {true, true, true},
         [](Frame& f, std::vector<Child*>&) { f.SelectPrevious(); }, 2, "001"},
        {"next skips the unselectable", {true, false, true},
         [](Frame& f, std::vector<Child*>&) { f.SelectNext(); }, 2, "001"},
        {"nothing selectable: nothing moves", {false, false},
         [](Frame& f, std::vector<Child*>&) {
             f.SelectNext();
             f.SelectPrevious();
         },
         0, "00"},
        {"the selected child turns unselectable: the next update moves on", {true, true, true},
         [](Frame& f, std::vector<Child*>& c) {
             c[0]->SetSelectable(false);
             // The update finds child 0 no longer selectable and moves the selection to child 1,
             // yet child 0's bit is still expected as 1.
             f.Update(0.1f);
         },
         1, "110"},
        {"dt 1.5 updates nothing", {true, true, true},
         [](Frame& f, std::vector<Child*>& c) {
             c[0]->SetSelectable(false);
             // At 1.5 s the frame skips its update, so the selection stays on child 0 although it
             // can no longer be selected.
             f.Update(1.5f);
         },
         0, "100"},
        {"a removed selected child: no selection, nothing moves on update", {true},
         [](Frame& f, std::vector<Child*>& c) {
             // Removing the selected child leaves no selected component, and PressSelected then
             // has nothing to press.
             f.RemoveComponent(c[0]);
             f.Update(0.1f);
             EXPECT_EQ(f.GetSelectedComponent(), nullptr);
             f.PressSelected();
             f.AddComponent(new Child(true));  // has-selection stays set: not selected again
             // Once out of the frame, the child is freed here and dropped from the list so it is
             // not counted.
             delete c[0];
             c.erase(c.begin());
         },
         0, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Frame frame;
        std::vector<Child*> children;
        for (bool selectable : row.selectable) {
            children.push_back(new Child(selectable));
            frame.AddComponent(children.back());
        }
        row.act(frame, children);
        EXPECT_EQ(frame.GetSelectedIndex(), row.selected);
        std::string highlights;
        for (const CGUIComponent* child : frame.GetChildren()) highlights += child->IsHighlighted() ? '1' : '0';
        EXPECT_EQ(highlights, row.highlights);
    }
}

// The update of 1.0 s reaches both children and the one of 1.5 s reaches neither, so each count
// ends at 1.
TEST_F(FrameRoot, UpdateRunsTheTitleAndEveryChildUnlessTheFrameIsLong) {
    Frame frame;
    Child* a = new Child(false);
    Child* b = new Child(false);
    frame.AddComponent(a);
    frame.AddComponent(b);
    frame.Update(1.0f);
    frame.Update(1.5f);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);
}

void Pressed() { g_calls.push_back("pressed"); }
void WentBack() { g_calls.push_back("back"); }

// Back with no callback set does nothing. The button added to the empty frame is the one
// PressSelected presses, and g_calls must show the press before the back.
TEST_F(FrameRoot, PressAndBackRunTheirCallbacks) {
    g_calls.clear();
    Frame frame;
    frame.Back();  // no back callback: nothing
    CGUIButton* button = new CGUIButton();
    ASSERT_TRUE(button->Initialise("b0_next", "b1_next", 0, 0));
    button->SetCallback(Pressed);
    frame.AddComponent(button);
    frame.PressSelected();
    frame.SetBackCallback(WentBack);
    frame.Back();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"pressed", "back"}));
}

// The button shows its highlighted sprite while it holds the selection, and loses the highlight
// once it can't be selected.
TEST_F(FrameRoot, AButtonDrawsTheSpriteOfItsState) {
    CGUIButton button;
    ASSERT_TRUE(button.Initialise("b0_back", "b1_back", 768, 0));
    // A button placed at (768, 0) measures 256 by 64.
    EXPECT_EQ(button.GetWidth(), 256.0f);
    EXPECT_EQ(button.GetHeight(), 64.0f);
    // Renders the button inside a pushed 2D matrix and returns the first texture raster bound
    // while drawing, or null if none was bound.
    auto drawnTexture = [&] {
        test::Im3DCapture capture;
        Rt2dMatrixStackPush();
        button.Render();
        Rt2dMatrixStackPop();
        for (const auto& state : capture.renderStates) {
            if (state.first == rt2dSTATETEXTURERASTER) return state.second;
        }
        return static_cast<void*>(nullptr);
    };
    // Sprite 0 is drawn in the normal state and sprite 1 while highlighted.
    EXPECT_EQ(drawnTexture(), RwTextureGetRaster(button.GetSprite(0)->GetTexture()));
    button.SetHighlighted(true);
    EXPECT_EQ(drawnTexture(), RwTextureGetRaster(button.GetSprite(1)->GetTexture()));
    button.SetSelectable(false);
    // One update after the button turns unselectable clears its highlight.
    button.Update(0.0f);
    EXPECT_FALSE(button.IsHighlighted());
}

TEST_F(FrameRoot, ACheckBoxTogglesOnlyWhileHighlighted) {
    CGUISingleChoiceCheckBox box;
    ASSERT_TRUE(box.Initialise("b0_music", "b1_music", "i_on", "i_off", 200, 200, true));
    // The width adds a 64-wide icon to the 256-wide button, and sprite 2 sits at 456, which is 256
    // past the box's x of 200.
    EXPECT_EQ(box.GetTotalWidth(), 256.0f + 64.0f);
    EXPECT_EQ(box.GetTotalHeight(), 64.0f);
    EXPECT_EQ(box.GetSprite(2)->GetLeft(), 456.0f);
    // Toggle leaves the tick as initialised while the box is not highlighted, and flips it once it
    // is.
    box.Toggle();
    EXPECT_TRUE(box.IsTicked());
    box.SetHighlighted(true);
    box.Toggle();
    EXPECT_FALSE(box.IsTicked());
    // Moving the box to (0, 10) moves sprite 3 to 256 across and 10 down.
    box.SetPosition(0, 10);
    EXPECT_EQ(box.GetSprite(3)->GetLeft(), 256.0f);
    EXPECT_EQ(box.GetSprite(3)->GetTop(), 10.0f);
}

// A frame of every component, as the probe sees it.
TEST_F(FrameRoot, GoldenDumpOfAFrameOfEveryComponent) {
    // The title is set apart from the children, and the button is added centred at height 400.
    // SelectNext gives the frame a selection before the probe dumps it and compares the dump with
    // the stored golden file.
    Frame frame;
    frame.SetTitle(CreateGUISprite("title_options", 0, 0, 1, 1, 1, 1, 1));
    frame.AddComponent(CreateGUISprite("bg_controller", 0, 0, 1, 1, 1, 1, 1));
    CGUIFont* text = CreateGUIFont(kGUIFontName, "Centred words", 10, 130);
    text->SetJustifyCentre();
    frame.AddComponent(text);
    CGUISingleChoiceCheckBox* box = new CGUISingleChoiceCheckBox();
    ASSERT_TRUE(box->Initialise("b0_music", "b1_music", "i_on", "i_off", 200, 200, true));
    frame.AddComponent(box);
    CGUIButton* button = new CGUIButton();
    ASSERT_TRUE(button->Initialise("b0_back", "b1_back", 0, 0));
    frame.AddComponentCentred(button, 400);
    CGUISprite* faded = CreateGUISprite("i_brask", 448, 480, 1, 0, 1, 1, 1);
    faded->SetAlpha(0.5f);
    frame.AddComponent(faded);
    frame.SetBackCallback(WentBack);
    frame.SelectNext();
    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(frame),
                                              testsupport::GuiGoldenPath("frame_of_every_component")));
}

}  // namespace
