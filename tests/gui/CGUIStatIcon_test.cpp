#include "gui/CGUIStatIcon.h"

#include "gui/CGUIFont.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUISprite.h"
#include "gui/CIconDisplay.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class StatIcon : public testsupport::GuiTest {};

class Frame : public CGUIFrameRoot {};

TEST_F(StatIcon, LaysOutAtHalfSizeWithItsTextBeside) {
    CGUIStatIcon icon;
    ASSERT_TRUE(icon.Initialise("icon_time", 0, 64, "1:00"));
    const CGUISprite* sprite = icon.GetIcon();
    EXPECT_EQ(sprite->GetScaleX(), 0.5f);
    EXPECT_EQ(sprite->GetCentreX() - sprite->GetScaledWidth() / 2, 0.0f);
    EXPECT_EQ(sprite->GetCentreY() - sprite->GetScaledHeight() / 2, 64.0f);
    EXPECT_EQ(icon.GetText()->GetX(), 64.0f);
    EXPECT_NEAR(icon.GetText()->GetY(), 72.0f, 1e-3);
    icon.SetPrefix("x ");
    icon.SetSuffix(" left");
    icon.SetValueText("7");
    EXPECT_EQ(icon.GetValueText(), "x 7 left");
    // SetPosition moves both to one corner and keeps the laid-out place.
    icon.SetPosition(100, 200);
    EXPECT_EQ(icon.GetText()->GetX(), 100.0f);
    EXPECT_EQ(sprite->GetCentreX(), 132.0f);
    EXPECT_EQ(icon.GetX(), 0.0f);
    EXPECT_EQ(icon.GetY(), 64.0f);
}

TEST_F(StatIcon, FlashesAndPulses) {
    CGUIStatIcon icon;
    ASSERT_TRUE(icon.Initialise("icon_time", 0, 0, "0:03"));
    icon.SetFlashing(true);
    icon.Update(static_cast<float>(M_PI / 6));
    EXPECT_EQ(icon.GetIcon()->GetScaleX(), 0.5f) << "0.5 at its start";
    icon.Update(0.0f);
    EXPECT_NEAR(icon.GetIcon()->GetScaleX(), 0.0f, 1e-6) << "0 at pi/6";
    icon.SetFlashing(true);  // already on: the beat goes on
    EXPECT_NEAR(icon.GetFlashTimer(), M_PI / 6, 1e-6);

    icon.SetPulse(true);
    icon.Update(static_cast<float>(M_PI / 6));
    EXPECT_NEAR(icon.GetText()->GetGreen(), 0.5f, 1e-6);
    EXPECT_EQ(icon.GetText()->GetRed(), 1.0f);
    icon.SetPulse(false);
    EXPECT_EQ(icon.GetIcon()->GetSpriteGreen(), 1.0f);
    icon.Hide();
    EXPECT_EQ(icon.GetIcon()->GetSpriteAlpha(), 0.0f);
    EXPECT_EQ(icon.GetText()->GetAlpha(), 0.0f);
}

TEST_F(StatIcon, AMissingIconFails) {
    testsupport::LogCapture log;
    CGUIStatIcon icon;
    EXPECT_FALSE(icon.Initialise("icon_nothing", 0, 0, "-"));
    EXPECT_TRUE(log.Holds(" - CGUIStatIcon::Initialise() -> m_pStatIcon->Initialise"));
}

// The column lays its icons out 64 apart from the top and attaches them to its frame; a removed
// icon is taken off the frame (it was drawn on for ever) and deletes its pieces with itself.
TEST_F(StatIcon, TheColumnAttachesLaysOutAndDetaches) {
    Frame frame;
    CIconDisplay column;
    ASSERT_TRUE(column.Initialise(&frame));
    CGUIStatIcon* icons[3];
    for (CGUIStatIcon*& icon : icons) {
        icon = new CGUIStatIcon();
        ASSERT_TRUE(icon->Initialise("icon_pen", 0, 0, "0:10"));
    }
    column.AppendIcon(icons[0]);
    column.AppendIcon(icons[1]);
    column.AppendIcon(icons[2]);
    EXPECT_EQ(frame.GetChildCount(), 6u) << "each icon's sprite and text";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(icons[i]->GetY(), 64.0f * i);

    column.RemoveIcon(icons[1]);
    EXPECT_EQ(icons[2]->GetY(), 64.0f);
    EXPECT_EQ(frame.GetChildCount(), 4u);
    EXPECT_FALSE(frame.HasChild(icons[1]->GetIcon()));
    EXPECT_FALSE(frame.HasChild(icons[1]->GetText()));
    EXPECT_EQ(icons[1]->GetFrame(), nullptr);
    column.RemoveIcon(icons[1]);  // not in the column: the rest only laid out again
    EXPECT_EQ(column.GetIcons().size(), 2u);
    delete icons[1];  // its sprite and text with it

    CGUIStatIcon front;
    ASSERT_TRUE(front.Initialise("icon_time", 0, 0, "5:00"));
    column.InsertIconFront(&front);
    EXPECT_EQ(front.GetY(), 0.0f);
    EXPECT_EQ(icons[0]->GetY(), 64.0f);
    EXPECT_EQ(icons[2]->GetY(), 128.0f);

    // Before the frame goes, the column hands every icon its pieces back.
    column.DetachAll();
    EXPECT_EQ(frame.GetChildCount(), 0u);
    delete icons[0];
    delete icons[2];
}

}  // namespace
