/*
 * Tests the summary screen shown when a level ends. SetLevelResult reads the finished level, then
 * each Update counts the statistic icons up phase by phase, but only while the curtain is at rest.
 * When counting ends, the result text and buttons appear. A won level offers Next and saves the
 * results to the profile once; a lost level counts only the first five icons and offers Restart
 * and Quit. The fixture saves three levels and steps 64 frames so the curtain is open before each
 * test.
 */
#include "gui/screens/CGUILevelSummaryScreen.h"

#include "app/states/CStateWoolrunLevelSelection.h"
#include "game/common/BinaryFile.h"
#include "game/common/CTimer.h"
#include "game/input/CWNProfile.h"
#include "game/level/CLevel.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/CGUIStatIcon.h"
#include "gui/screens/CGUILevelSelection.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MenuScreenFixture.h"
#include "tests/support/ModelTree.h"

#include <gtest/gtest.h>

#include <plat/Test.h>

#include <filesystem>

namespace {

using testsupport::MenuScreenTest;
using Icon = CGUILevelSummaryScreen;

// One frame at 64 frames a second, the step used by every update here.
const float kFrame = 1.0f / 64.0f;

class Summary : public MenuScreenTest {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        std::filesystem::create_directories(m_directory / "data/profiles");
        SaveLevels(3);
        Step(64);  // the curtain opens: counting runs only while it rests
    }
    CGUILevelSummaryScreen* Screen() const { return CGUILevelSummaryScreen::GetInstance(); }
    // The level ended: `saved` white sheep in, `drinks` taken, `seconds` played; lost by running
    // out of time when `won` is false.
    CLevel* Finish(uint32_t saved, uint32_t drinks, float seconds, bool won = true) {
        // A level with a 5:00 limit, 0 percent required, and a start above a two-tile floor.
        EXPECT_TRUE(LoadText("level01.wnl", "time: 5:00\npercent: 0\nlegend: # = 12\nmap:\nS.\n##\n"));
        CLevel* level = Level();
        for (uint32_t i = 0; i < saved; ++i) level->AddWhiteSheepSaved();
        for (uint32_t i = 0; i < drinks; ++i) level->AddDrinkTaken();
        level->GetTimer()->Start();
        // A lost level runs the timer the whole 300 s so time runs out.
        level->GetTimer()->Update(won ? seconds : 300.0f);
        return level;
    }
    // Updates until the buttons stand; the number of frames it took.
    int RunToEnd(int limit = 64 * 60) {
        int frames = 0;
        // Stops as soon as a Next or Quit button exists, or after the limit (60 s of frames by
        // default).
        while (frames < limit && (Screen()->GetNextButton() == nullptr && Screen()->GetQuitButton() == nullptr)) {
            Screen()->Update(kFrame);
            ++frames;
        }
        return frames;
    }
    std::string Text(int icon) const { return Screen()->GetStatIcon(icon)->GetValueText(); }
};

TEST_F(Summary, AWonLevelCountsEveryStatisticAndSavesTheProfileOnce) {
    CWNProfile* profile = GiveProfile();
    // 100 s already played plus this 20 s run should be saved as 120.
    profile->AddTimePlayed(100);
    CLevel* level = Finish(2, 1, 20.0f);
    Screen()->SetLevelResult(level);
    EXPECT_TRUE(Screen()->IsWon());
    EXPECT_EQ(Text(Icon::kTime), "Time: 0:20");
    // Best reads None because the profile had no time for this level before.
    EXPECT_EQ(Text(Icon::kBest), "Best: None") << "a first record";
    EXPECT_EQ(Screen()->GetResultText()->GetText(), "") << "told when counting ends";
    const int frames = RunToEnd();
    EXPECT_LT(frames, 64 * 10);
    // One expected text per icon in index order. Cash is 18 per saved sheep less 5 per drink: 2 ×
    // 18 − 5 = 31.
    const char* const texts[] = {"Required: 0", "Saved: 2", "Required: 0", "Saved: 0", "Died: 0", "Time: 0:20",
                                 "Best: None", "Wool Shorn: 12KG", "Cash Earned: $31.00", "Drinks Taken: 1",
                                 "Total: 12KG", "Total: $31.00"};
    for (int i = 0; i < CGUILevelSummaryScreen::kIcons; ++i) {
        EXPECT_EQ(Text(i), texts[i]) << i;
    }
    EXPECT_EQ(Screen()->GetResultText()->GetText(), "Well Done!");
    EXPECT_FLOAT_EQ(Screen()->GetResultText()->GetY(), 144.0f);
    // The result text is centred on x 512.
    EXPECT_FLOAT_EQ(Screen()->GetResultText()->GetX() + Screen()->GetResultText()->GetTextWidth() / 2.0f, 512.0f);
    ASSERT_NE(Screen()->GetNextButton(), nullptr);
    EXPECT_FLOAT_EQ(Screen()->GetNextButton()->GetX(), 768.0f);
    EXPECT_FLOAT_EQ(Screen()->GetNextButton()->GetY(), 704.0f);
    EXPECT_EQ(Screen()->GetSelectedComponent(), Screen()->GetNextButton());
    // Saved once, with the results.
    CWNProfile saved;
    saved.Initialise(3);
    ASSERT_TRUE(saved.Load("ABC.wnp"));
    EXPECT_FLOAT_EQ(saved.GetBestTime(0), 20.0f);
    EXPECT_FLOAT_EQ(saved.GetBestWool(0), 12.0f);
    EXPECT_FLOAT_EQ(saved.GetBestCash(0), 31.0f);
    EXPECT_EQ(saved.GetDrinks(), 1u);
    EXPECT_EQ(saved.GetTimePlayed(), 120u);
    // A further second of updates after the end must not save again; the time played would read
    // higher if it did.
    for (int i = 0; i < 64; ++i) Screen()->Update(kFrame);
    CWNProfile again;
    again.Initialise(3);
    ASSERT_TRUE(again.Load("ABC.wnp"));
    EXPECT_EQ(again.GetTimePlayed(), 120u) << "not saved twice";
    EXPECT_TRUE(testsupport::MatchesGuiGolden(testsupport::DumpGuiFrame(*Screen()),
                                              testsupport::GuiGoldenPath("CGUILevelSummaryScreen")));

    // Next: the level choice with the following level selected.
    Screen()->PressSelected();
    EXPECT_EQ(State(), "Woolrun: Level Selection");
    EXPECT_EQ(CGUILevelSelection::GetInstance()->GetSelected(), 1);
}

TEST_F(Summary, CountingPhases) {
    struct Row {
        const char* why;
        bool profile;
        uint32_t saved;
        uint32_t drinks;
        int32_t cash;   // shown at the end on icon 8
        int32_t total;  // on icon 11, over the profile's 50 dollars
    };
    // Cash is 18 per sheep less 5 per drink and may go below zero: 1 × 18 − 4 × 5 = −2. The total
    // adds the 50 stored for level index 2 in the profile, so without a profile it equals the
    // cash.
    const Row rows[] = {
        {"zero saved", true, 0, 0, 0, 50},
        {"drinks leave some cash", true, 2, 3, 21, 71},
        {"drinks take exactly all the cash", true, 5, 18, 0, 50},
        {"drinks take more than the cash", true, 1, 4, -2, 48},
        {"no sheep and a drink", true, 0, 1, -5, 45},
        {"no profile", false, 1, 0, 18, 18},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        m_pApplication->SetProfile(nullptr);
        if (row.profile) {
            GiveProfile()->SetBestCash(2, 50.0f);
        }
        Screen()->SetLevelResult(Finish(row.saved, row.drinks, 10.0f));
        RunToEnd();
        EXPECT_TRUE(Screen()->IsFinished());
        EXPECT_EQ(Screen()->GetShownValue(Icon::kCash), row.cash);
        EXPECT_EQ(Text(Icon::kCash), "Cash Earned: $" + std::to_string(row.cash) + ".00");
        EXPECT_EQ(Screen()->GetShownValue(Icon::kDrinks), static_cast<int32_t>(row.drinks));
        EXPECT_EQ(Screen()->GetShownValue(Icon::kTotalCash), row.total);
        if (row.profile) {
            // The best cash stored for level 0 is this run's cash floored at 0.
            EXPECT_FLOAT_EQ(m_pApplication->GetProfile()->GetBestCash(0), static_cast<float>(row.cash > 0 ? row.cash : 0));
        } else {
            EXPECT_EQ(Text(Icon::kBest), "Best: None");
        }
    }
}

TEST_F(Summary, EachCountTakesAboutHalfASecondAndWaitsForTheCurtain) {
    GiveProfile();
    Screen()->SetLevelResult(Finish(4, 0, 10.0f));
    // While the curtain is held, updates leave the phase at 0.
    Gui()->HoldCurtain();
    for (int i = 0; i < 16; ++i) Screen()->Update(kFrame);
    EXPECT_EQ(Screen()->GetPhase(), 0) << "the curtain is held";
    // 64 frames let the curtain come to rest again.
    Step(64);
    // Phase 0 (none required) ends at once; the four saved sheep count over about 0.5 s.
    Screen()->Update(kFrame);
    ASSERT_EQ(Screen()->GetPhase(), Icon::kSaved);
    int frames = 0;
    while (Screen()->GetPhase() == Icon::kSaved && frames < 200) {
        Screen()->Update(kFrame);
        ++frames;
    }
    // Four sheep over about 0.5 s is about 32 frames at 64 a second.
    EXPECT_NEAR(frames, 32, 6);
}

// A press hurries every count-up after its first step; the cash counted down after the drinks
// is not hurried.
TEST_F(Summary, APressHurriesTheCountUpsOnly) {
    GiveProfile();
    Screen()->SetLevelResult(Finish(3, 2, 10.0f));
    // Pressed before counting starts.
    Screen()->PressSelected();
    int frames = 0;
    while (Screen()->GetPhase() != Icon::kDrinks && frames < 400) {
        Screen()->Update(kFrame);
        ++frames;
    }
    EXPECT_LT(frames, 20) << "the count-ups end after a step each";
    while (Screen()->GetPhase() != Icon::kCash && frames < 400) {
        Screen()->Update(kFrame);
        ++frames;
    }
    // Before the drinks, the cash shows 3 × 18 = 54. Two drinks take it to 44 one dollar per step,
    // so at least ten frames pass.
    ASSERT_EQ(Screen()->GetShownValue(Icon::kCash), 54);
    const int before = frames;
    while (Screen()->GetShownValue(Icon::kCash) != 44 && frames < 400) {
        Screen()->Update(kFrame);
        ++frames;
    }
    EXPECT_GE(frames - before, 10) << "ten dollars counted down one at a time";
}

TEST_F(Summary, ALostLevelCountsTheSheepAndOffersRestartAndQuit) {
    CWNProfile* profile = GiveProfile();
    Screen()->SetLevelResult(Finish(2, 3, 0.0f, false));
    EXPECT_FALSE(Screen()->IsWon());
    // With 2 saved and 3 drinks, GetResult reads 5 for this loss.
    EXPECT_EQ(Screen()->GetResult(), 5u);
    RunToEnd();
    EXPECT_EQ(Screen()->GetResultText()->GetText(), "Redovu Rev ran out of time!");
    EXPECT_EQ(Text(Icon::kSaved), "Saved: 2");
    EXPECT_EQ(Text(Icon::kWool), "Wool Shorn: 0KG") << "only icons 0-4 are counted";
    EXPECT_EQ(Text(Icon::kDrinks), "Drinks Taken: 0");
    ASSERT_NE(Screen()->GetRestartButton(), nullptr);
    EXPECT_EQ(Screen()->GetNextButton(), nullptr);
    // Restart sits one 64-pixel row above Quit at y 704, and is selected and highlighted.
    EXPECT_FLOAT_EQ(Screen()->GetRestartButton()->GetX(), 768.0f);
    EXPECT_FLOAT_EQ(Screen()->GetRestartButton()->GetY(), 640.0f);
    EXPECT_FLOAT_EQ(Screen()->GetQuitButton()->GetY(), 704.0f);
    EXPECT_EQ(Screen()->GetSelectedComponent(), Screen()->GetRestartButton());
    EXPECT_TRUE(Screen()->GetRestartButton()->IsHighlighted());
    // Drinks and time played are saved, no record.
    EXPECT_EQ(profile->GetDrinks(), 3u);
    EXPECT_EQ(profile->GetTimePlayed(), 300u);
    EXPECT_FLOAT_EQ(profile->GetBestTime(0), 0.0f);
    EXPECT_FLOAT_EQ(profile->GetBestWool(0), 0.0f);

    Screen()->PressSelected();
    EXPECT_EQ(State(), "Woolrun: Level Loading");
    // 128 frames let the curtain's change end before the next summary.
    Step(128);  // the curtain's change ends
    Screen()->SetLevelResult(Finish(0, 0, 0.0f, false));
    RunToEnd();
    // Moves the selection from Restart to Quit.
    Screen()->SelectNext();
    Screen()->PressSelected();
    EXPECT_EQ(State(), "Woolrun: Level Selection") << "quit";
}

TEST_F(Summary, TheBestTimeShown) {
    struct Row {
        float best;
        float taken;
        const char* text;
    };
    // A best of 30 s with a run of 20 s shows 0:20: the shown best already takes in this run's
    // time.
    const Row rows[] = {{0.0f, 20.0f, "Best: None"}, {10.0f, 20.0f, "Best: 0:10"}, {30.0f, 20.0f, "Best: 0:20"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        m_pApplication->SetProfile(nullptr);
        CWNProfile* profile = GiveProfile();
        if (row.best > 0.0f) profile->SetBestTime(0, row.best);
        // The best time text is checked straight after SetLevelResult, without running the count.
        Screen()->SetLevelResult(Finish(1, 0, row.taken));
        EXPECT_EQ(Text(Icon::kBest), row.text);
    }
}

// A failed save after a level is told once in a box naming the profile; the old file stays as it
// was and the profile keeps the results for the next save.
TEST_F(Summary, AFailedSaveIsToldOnceAndTheResultsKept) {
    SaveProfileFile("ABC.wnp", "ABC", 3);
    const std::vector<uint8_t> before = FileBytes("data/profiles/ABC.wnp");
    CWNProfile* profile = GiveProfile();
    // Every file replace fails from here, so the save cannot swap its new file in.
    BinaryFileSetReplaceCall([](const char*, const char*) { return false; });
    testsupport::LogCapture log;
    // Message boxes shown so far, so exactly one more can be checked.
    const int boxes = plat::HeadlessGetView().messageBoxes;
    Screen()->SetLevelResult(Finish(1, 0, 15.0f));
    RunToEnd();
    for (int i = 0; i < 64; ++i) Screen()->Update(kFrame);  // the buttons stand: nothing more is saved
    BinaryFileSetReplaceCall(nullptr);
    EXPECT_TRUE(log.Holds("CGUILevelSummaryScreen::SaveResults() - FAILED: the profile could not be saved"));
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, boxes + 1);
    EXPECT_EQ(plat::HeadlessGetView().lastMessage, "The profile ABC could not be saved.");
    // The old profile file is unchanged and no .tmp file is left behind.
    EXPECT_EQ(FileBytes("data/profiles/ABC.wnp"), before);
    EXPECT_FALSE(FileExists("data/profiles/ABC.wnp.tmp"));
    EXPECT_FLOAT_EQ(profile->GetBestTime(0), 15.0f);
    // With replaces restored, saving the kept results succeeds and the time reads back as 15 s.
    ASSERT_TRUE(profile->Save());
    CWNProfile saved;
    saved.Initialise(3);
    ASSERT_TRUE(saved.Load("ABC.wnp"));
    EXPECT_FLOAT_EQ(saved.GetBestTime(0), 15.0f);
}

// Without his model (and even without a level) the summary still counts and offers a way on.
TEST_F(Summary, GoesOnWithoutRedovuRevsModel) {
    // Restarts the application without the character model file, so the summary screen has no
    // model and the failed initialise is logged.
    CWoolrun::DestroyInstance();
    testsupport::RemoveModelTreeFile(m_directory / "data", "models/characters/farmerjoe/001.rws");
    testsupport::LogCapture log;
    ASSERT_TRUE(RestartWithout({}));
    EXPECT_EQ(Screen()->GetModel(), nullptr);
    EXPECT_TRUE(log.Holds(" - !m_pModelRefController->Initialise()"));
    Step(64);
    // A null level result is also accepted: after OnShow the count still finishes and a Restart
    // button is offered.
    Screen()->SetLevelResult(nullptr);
    Screen()->OnShow();
    RunToEnd();
    EXPECT_TRUE(Screen()->IsFinished());
    EXPECT_NE(Screen()->GetRestartButton(), nullptr);
    Screen()->OnHide();
}

}  // namespace
