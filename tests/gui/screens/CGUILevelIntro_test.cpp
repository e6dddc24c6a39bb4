/*
 * Tests the level briefing screen filled from level text. Brief loads the text and hands the level
 * to SetLevelInfo, so every check reads what that call built. It covers the number, name,
 * description, requirement and time texts and their labels, one ability icon per tool-belt slot,
 * and the play button. The time text comes from the level's m:ss time and the requirement from its
 * percent.
 */
#include "gui/screens/CGUILevelIntro.h"

#include "app/states/CStateWoolrunLevelIntro.h"
#include "game/level/CLevel.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"
#include "gui/CHUD.h"
#include "gui/CHUDAbilityIcon.h"
#include "tests/gui/screens/InfoScreenTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::InfoScreenTest;

class Briefing : public InfoScreenTest {
protected:
    CGUILevelIntro* Brief(const std::string& text) {
        // EXPECT rather than ASSERT, because this helper returns a value and gtest's ASSERT works
        // only in void functions.
        EXPECT_TRUE(LoadText("farm01.wnl", text));
        CGUILevelIntro* screen = CGUILevelIntro::GetInstance();
        screen->SetLevelInfo(Level());
        return screen;
    }
};

// A level with a name, a description, time 2:01, 75 percent, three ability counts, a legend and a
// two-row map.
const char kPaddock[] =
    "name: Green Paddock\n"
    "description: Mind the water\n"
    "time: 2:01\n"
    "percent: 75\n"
    "abilities: fence=1 gate=2 tnt=unlimited\n"
    "legend: # = 12\n"
    "map:\n"
    "S...G.\n"
    "######\n";

TEST_F(Briefing, ShowsTheLevelItsMissionAndItsAbilities) {
    CGUILevelIntro* screen = Brief(kPaddock);
    const struct {
        const CGUIFont* text;
        float x, y;
        const char* shown;
    } texts[] = {
        {screen->GetLevelNumberText(), 10.0f, 130.0f, "LEVEL #1: "},
        {screen->GetLevelNameText(), 330.0f, 130.0f, "Green Paddock"},
        {screen->GetDescriptionText(), 330.0f, 194.0f, "Mind the water"},
        {screen->GetRequirementText(), 330.0f, 418.0f, "Get 75% of the sheep to the shearing shed."},
        {screen->GetTimeLimitText(), 330.0f, 514.0f, "2 minutes and 1 second"},
    };
    for (const auto& row : texts) {
        SCOPED_TRACE(row.shown);
        ASSERT_NE(row.text, nullptr);
        EXPECT_EQ(row.text->GetText(), row.shown);
        EXPECT_FLOAT_EQ(row.text->GetX(), row.x);
        EXPECT_FLOAT_EQ(row.text->GetY(), row.y);
    }
    // Labels, as they stand.
    std::string labels;
    for (const CGUIComponent* child : screen->GetChildren()) {
        const auto* text = dynamic_cast<const CGUIFont*>(child);
        // Labels are the texts at x 10 other than the level number, collected in child order.
        if (text != nullptr && text->GetX() == 10.0f && text != screen->GetLevelNumberText()) {
            labels += text->GetText() + "|";
        }
    }
    EXPECT_EQ(labels, "THE MISSION:|REQUIREMENTS:|TIME LIMIT:|ABILITIES AVALIABLE:|");

    // Counts in tool-belt order: fence 1, TNT unlimited, gate 2, none of the rest; a missing
    // ability keeps its picture.
    const char* const counts[] = {"1", "~", "0", "0", "0", "0", "0", "0", "2"};
    // A tilde is how an unlimited count shows, here for TNT in slot 1.
    for (uint32_t i = 0; i < CGUILevelIntro::kNumAbilities; ++i) {
        SCOPED_TRACE(i);
        const CHUDAbilityIcon* icon = screen->GetAbilityIcon(i);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetText()->GetText(), counts[i]);
        EXPECT_FALSE(icon->IsEmpty());
        EXPECT_EQ(icon->GetSprite()->GetTextureName().rfind("hud-", 0), 0u);
        // Icon centres are 64 apart from 224, so slot 8 is at 224 + 512 = 736.
        EXPECT_FLOAT_EQ(icon->GetSprite()->GetCentreX(), 224.0f + 64.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(icon->GetSprite()->GetScaleX(), 0.5f);
        EXPECT_TRUE(screen->HasChild(icon->GetSprite()));
        EXPECT_TRUE(screen->HasChild(icon->GetText()));
    }
    ASSERT_NE(screen->GetPlayButton(), nullptr);
    EXPECT_FLOAT_EQ(screen->GetPlayButton()->GetX(), 768.0f);
    EXPECT_FLOAT_EQ(screen->GetPlayButton()->GetY(), 704.0f);
    EXPECT_EQ(screen->GetSelectedComponent(), screen->GetPlayButton());
    // There is no back callback, so Back on this screen leaves the state alone.
    EXPECT_EQ(screen->GetBackCallback(), nullptr);
    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(*screen),
                                              testsupport::GuiGoldenPath("briefing")));
}

TEST_F(Briefing, TimeAndRequirementTexts) {
    const struct {
        const char* time;
        const char* percent;
        const char* timeText;
        const char* requirement;
    } rows[] = {
        {"1:00", "100", "1 minute and 0 seconds", "Get 100% of the sheep to the shearing shed."},
        {"0:45", "0", "0 minutes and 45 seconds", "Get 0% of the sheep to the shearing shed."},
        {"3:02", "33", "3 minutes and 2 seconds", "Get 33% of the sheep to the shearing shed."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time);
        // The rows cover a singular minute, zero minutes, 0 and 100 percent, and seconds taken
        // from m:ss.
        CGUILevelIntro* screen = Brief(std::string("time: ") + row.time + "\npercent: " + row.percent +
                                       "\nlegend: # = 12\nmap:\nS...G.\n######\n");
        EXPECT_EQ(screen->GetTimeLimitText()->GetText(), row.timeText);
        EXPECT_EQ(screen->GetRequirementText()->GetText(), row.requirement);
    }
}

// Play starts the level, with its HUD shown behind the curtain.
TEST_F(Briefing, PlayLeadsToTheLevelAndItsHUD) {
    ASSERT_TRUE(LoadText("farm01.wnl", kPaddock));
    Enter(CStateWoolrunLevelIntro::GetInstance());
    ASSERT_EQ(Gui()->GetCurrentFrame(), CGUILevelIntro::GetInstance());
    // Back first, to show it does nothing, and then Enter on the selected play button.
    Gui()->Back();
    EXPECT_EQ(State(), "Woolrun: Level Intro") << "no back action";
    Gui()->PressSelected();
    EXPECT_EQ(State(), "Woolrun: Level Active");
    // After the step, the manager's current frame is the loaded level's HUD.
    Step(17);
    EXPECT_EQ(Gui()->GetCurrentFrame(), Level()->GetHUD());
}

}  // namespace
