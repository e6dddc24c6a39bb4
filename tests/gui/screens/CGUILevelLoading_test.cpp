/*
 * Tests the level loading screen. It checks how a hint is split into an icon and the text after
 * its leading tag, and how the line and icon are centred, or placed from a fixed x when too wide.
 * It also checks the loading title before the load, the next button after it, and when that button
 * leads to the briefing. ShowHint stores the hint on the application and has the screen rebuild
 * its hint from it. Dump extends the shared frame dump with pieces the screen draws outside its
 * children.
 */
#include "gui/screens/CGUILevelLoading.h"

#include "app/states/CStateWoolrunLevelLoading.h"
#include "game/level/CLevel.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"
#include "tests/gui/screens/InfoScreenTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::InfoScreenTest;
using testsupport::kTextSlack;

class LevelLoading : public InfoScreenTest {
protected:
    CGUILevelLoading* ShowHint(const std::string& hint) {
        // SetHintText reads the hint from the application, so the hint has to be set first.
        m_pApplication->SetLevelHint(hint);
        CGUILevelLoading* screen = CGUILevelLoading::GetInstance();
        screen->SetHintText();
        return screen;
    }
    // The screen with the pieces it draws outside its children.
    static std::string Dump(const CGUILevelLoading& screen) {
        std::string dump = testsupport::DumpGuiFrame(screen);
        // The icon appears only when there is one, and the title only while the next button is
        // hidden; neither is a child, so the frame dump alone would miss them.
        if (screen.GetHintIcon() != nullptr) dump += "hint icon " + testsupport::DumpGuiComponent(*screen.GetHintIcon()) + "\n";
        dump += std::string("next shown ") + (screen.IsNextButtonShown() ? "1" : "0") + "\n";
        if (!screen.IsNextButtonShown() && screen.GetLoadingTitle() != nullptr) {
            dump += "loading title " + testsupport::DumpGuiComponent(*screen.GetLoadingTitle()) + "\n";
        }
        return dump;
    }
};

// A minimal level: time, percent, a legend and a two-row map.
const char kLevel[] = "time: 2:01\npercent: 75\nlegend: # = 12\nmap:\nS...G.\n######\n";

// Every tag picks its icon, is taken off the line and leaves what follows it, blank included.
// With the fixture's 128-texel icons at half size, a line 8 units a character wide is centred
// together with its icon.
TEST_F(LevelLoading, EachTagPicksItsIcon) {
    const std::string rest = " Lead the flock.";  // 16 characters: 128 wide
    const char* const icons[] = {
        "hud-fence",       "hud-tnt",         "hud-haystack",  "hud-digvertical",      "hud-digdiagonal",
        "hud-dighorizontal", "hud-steps",     "hud-sheeplauncher", "hud-gate",         "icon_dez",
        "hud-sheepstatus", "hud-blacksheepstatus", "hud-goalstatus", "icon_pen",         "icon_ladder",
        "icon_dirt",       "icon_rock",       "icon_mplatform", "icon_dez",            "icon_mine",
        "icon_water",      "icon_time",       "icon_besttime", "icon_wool",            "icon_cash",
        "icon_drink",      "icon_dead",
    };
    const char* const tags[] = {
        "[FENCE]", "[TNT]", "[HAYSTACK]", "[DIGVERTICAL]", "[DIGDIAGONAL]", "[DIGHORIZONTAL]", "[STEPS]",
        "[SHEEPLAUNCHER]", "[GATE]", "[DEZ]", "[WHITESHEEP]", "[BLACKSHEEP]", "[GOAL]", "[PEN]", "[LADDER]",
        "[DIRT]", "[ROCK]", "[MOVINGPLATFORM]", "[ENEMY]", "[MINE]", "[WATER]", "[TIME]", "[BESTTIME]", "[WOOL]",
        "[CASH]", "[DRINK]", "[DEAD]",
    };
    ASSERT_EQ(CGUILevelLoading::kNumHintTags, 27u);
    for (size_t i = 0; i < 27; ++i) {
        SCOPED_TRACE(tags[i]);
        EXPECT_STREQ(CGUILevelLoading::kHintTags[i].tag, tags[i]) << "tried in this order";
        CGUILevelLoading* screen = ShowHint(tags[i] + rest);
        ASSERT_NE(screen->GetHintIcon(), nullptr);
        EXPECT_EQ(screen->GetHintIcon()->GetTextureName(), icons[i]);
        EXPECT_TRUE(screen->GetHintIcon()->HasShape());
        EXPECT_EQ(screen->GetHintText(), rest);
        EXPECT_NEAR(screen->GetHintLine()->GetX(), 480.0f, kTextSlack);  // 512 - 64 + 32
        EXPECT_FLOAT_EQ(screen->GetHintLine()->GetY(), 675.0f);
        // The icon's left edge, its centre less 32, is 416 = 512 - 192/2, because the 64-wide icon
        // and the 128-wide line are centred together.
        EXPECT_NEAR(screen->GetHintIcon()->GetCentreX() - 32.0f, 416.0f, kTextSlack);
        // The icon's top, its centre y less 32, lines up with the line's y of 675.
        EXPECT_FLOAT_EQ(screen->GetHintIcon()->GetCentreY() - 32.0f, 675.0f);
        EXPECT_FLOAT_EQ(screen->GetHintIcon()->GetScaleX(), 0.5f);
    }
}

TEST_F(LevelLoading, HintsWithoutATagBlanksAndLongLines) {
    const std::string wide(113, 'w');  // 904 > 852
    const struct {
        const char* why;
        std::string hint;
        const char* icon;
        std::string line;
        float x;  // of the line; the icon's left edge is 64 before it
    } rows[] = {
        {"the fence tag", "[FENCE] Fences stop sheep.", "hud-fence", " Fences stop sheep.", 468.0f},
        {"no closing bracket: no tag", "[FENC Fences stop sheep.", "icon_dez", "[FENC Fences stop sheep.", 448.0f},
        {"lower case: no tag", "[fence] Mind.", "icon_dez", "[fence] Mind.", 492.0f},
        {"a tag later in the line", "Mind [FENCE]", "icon_dez", "Mind [FENCE]", 496.0f},
        {"the enemy tag keeps the blank after it", "[ENEMY]  A faller.", "icon_dez", "  A faller.", 500.0f},
        {"trailing blanks cut", "Dig down   ", "icon_dez", "Dig down", 512.0f},
        {"blanks only", "    ", "icon_dez", "", 544.0f},
        {"nothing at all", "", "icon_dez", "", 544.0f},
        {"a tag alone", "[GATE]", "hud-gate", "", 544.0f},
        {"106 characters, 848 wide: centred", std::string(106, 'w'), "icon_dez", std::string(106, 'w'), 120.0f},
        {"113 characters, 904 wide: from 172", wide, "icon_dez", wide, 172.0f},
        {"wide after its tag", "[PEN]" + wide, "icon_pen", wide, 172.0f},
    };
    // Worked example: " Fences stop sheep." is 19 characters, 152 wide. With the 64-wide icon, 216
    // units are centred from 404, so the line starts at 468. An empty line gives 480 + 64 = 544. A
    // line wider than 852 is not centred; it starts at 172, which is 1024 - 852.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        CGUILevelLoading* screen = ShowHint(row.hint);
        EXPECT_EQ(screen->GetHintIcon()->GetTextureName(), row.icon);
        EXPECT_EQ(screen->GetHintText(), row.line);
        EXPECT_NEAR(screen->GetHintLine()->GetX(), row.x, kTextSlack);
        // The icon always starts 64 left of the line, tag or not.
        EXPECT_NEAR(screen->GetHintIcon()->GetCentreX() - 32.0f, row.x - 64.0f, kTextSlack);
    }
}

// Before the load: the pad picture, the hint and the gold loading title; after it the title goes
// and the next button stands twice its height above the bottom.
TEST_F(LevelLoading, TheTitleWhileLoadingThenTheNextButton) {
    CGUILevelLoading* screen = ShowHint("[FENCE] Fences stop sheep.");
    Show(screen);
    ASSERT_NE(screen->GetLoadingTitle(), nullptr);
    // The title is drawn by the screen itself, not held as a child.
    EXPECT_FALSE(screen->HasChild(screen->GetLoadingTitle()));
    EXPECT_FLOAT_EQ(screen->GetLoadingTitle()->GetLeft(), 256.0f);
    EXPECT_FLOAT_EQ(screen->GetLoadingTitle()->GetTop(), 0.0f);
    const RwRGBA gold = screen->GetLoadingTitle()->GetPackedColour();
    EXPECT_EQ(gold.red, 225);
    EXPECT_EQ(gold.green, 175);
    EXPECT_EQ(gold.blue, 18);
    // Nothing is selectable while loading.
    EXPECT_EQ(screen->CountSelectable(), 0u);
    EXPECT_TRUE(testsupport::MatchesGuiGolden(Dump(*screen), testsupport::GuiGoldenPath("loading-before")));

    // A successful load result is set before the button is shown.
    screen->SetLoadResult(true);
    screen->ShowNextButton();
    CGUIButton* next = screen->GetNextButton();
    ASSERT_NE(next, nullptr);
    EXPECT_FLOAT_EQ(next->GetX(), 768.0f);
    // 768 - 640 = 128, twice a 64-high button, where the other screens use 704.
    EXPECT_FLOAT_EQ(next->GetY(), 640.0f);
    EXPECT_EQ(screen->GetSelectedComponent(), next);
    screen->ShowNextButton();
    EXPECT_EQ(screen->GetChildCount(), 3u) << "shown once";
    EXPECT_TRUE(testsupport::MatchesGuiGolden(Dump(*screen), testsupport::GuiGoldenPath("loading-after")));

    // Hidden, the button leaves the screen; the next load shows the same one again.
    screen->OnHide();
    EXPECT_FALSE(screen->IsNextButtonShown());
    EXPECT_FALSE(screen->HasChild(next));
    screen->ShowNextButton();
    // The same button object comes back and is selected again.
    EXPECT_EQ(screen->GetNextButton(), next);
    EXPECT_EQ(screen->GetSelectedComponent(), next);
}

// The next button leads to the briefing, but not once the level has been released.
TEST_F(LevelLoading, NextLeadsToTheBriefingOnlyWhileTheLevelIsLoaded) {
    // The level is loaded in the first row and released in the second, and each row starts from a
    // fresh load.
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released" : "loaded");
        ASSERT_TRUE(LoadText("farm01.wnl", kLevel));
        Enter(CStateWoolrunLevelLoading::GetInstance());
        CGUILevelLoading* screen = CGUILevelLoading::GetInstance();
        ASSERT_EQ(Gui()->GetCurrentFrame(), screen);
        screen->SetLoadResult(true);
        screen->ShowNextButton();
        // Releasing after the button shows leaves Enter with nothing to brief, so the state stays
        // at loading.
        if (released) Level()->Release();
        Gui()->PressSelected();
        EXPECT_EQ(State(), released ? "Woolrun: Level Loading" : "Woolrun: Level Intro");
        Settle();
    }
}

}  // namespace
