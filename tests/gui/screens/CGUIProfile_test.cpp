/*
 * Checks the profile screen singleton over a real data/profiles folder under the test directory.
 * It covers listing profile files, creating a profile by picking three letters, choosing one to
 * make it the application's current profile, and the back or next variant the state asks for. The
 * helpers drive the screen only through selection and presses: Create and Choose walk the
 * selection to the new or change button, and Rebuild builds the screen again after the test has
 * written its files. Failures are checked through the log, the headless view's message boxes and
 * the bytes left on disk.
 */
#include "gui/screens/CGUIProfile.h"

#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunProfile.h"
#include "game/common/BinaryFile.h"
#include "game/input/CWNProfile.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/CGUIStatIcon.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MenuScreenFixture.h"

#include <gtest/gtest.h>

#include <plat/Test.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using testsupport::MenuScreenTest;

class Profiles : public MenuScreenTest {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        // Made for every test, so a screen built before any profile is saved still finds the
        // folder; one test removes it on purpose.
        std::filesystem::create_directories(m_directory / "data/profiles");
    }
    CGUIProfile* Screen() const { return CGUIProfile::GetInstance(); }
    // The screen built again over what data/profiles/ holds now, in the variant the state gives.
    void Rebuild(bool back) {
        // Building again makes the screen read the folder as it is now, so files a test saves must
        // exist before this call.
        ASSERT_TRUE(Screen()->Initialise());
        Screen()->SetShowBackButton(back);
        // A zero-time Update runs one frame without moving time on. The tests do the same before
        // checking row colours and arrow alpha, which are set per frame.
        Screen()->Update(0.0f);
    }
    // Down from change to new, Enter; then per letter that many Downs and Enter.
    void Create(int first, int second, int third) {
        while (Screen()->GetSelectedComponent() != Screen()->GetNewButton()) Screen()->SelectNext();
        Screen()->PressSelected();
        // Each count is Downs from the letter that slot already shows, and the letters keep
        // whatever the last creation ended with. On fresh letters, each showing 'A', Create(0, 1,
        // 2) gives A, B, C.
        for (int downs : {first, second, third}) {
            for (int i = 0; i < downs; ++i) Screen()->SelectNext();
            Screen()->PressSelected();
        }
    }
    // Up to change, Enter, `downs` moves down the list, Enter.
    void Choose(int downs) {
        while (Screen()->GetSelectedComponent() != Screen()->GetChangeButton()) Screen()->SelectPrevious();
        Screen()->PressSelected();
        // Downs count from the first row. With three profiles listed, 3 Downs wrap back to the
        // first.
        for (int i = 0; i < downs; ++i) Screen()->SelectNext();
        Screen()->PressSelected();
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int k = 0; k < CGUIProfile::kListRows; ++k) rows.push_back(Screen()->GetListRow(k)->GetText());
        return rows;
    }
    // Adds the list rows, the create text, both arrows and the three letters to the frame dump, so
    // the golden file covers them as well.
    std::string Dump() const {
        std::string text = testsupport::DumpGuiFrame(*Screen());
        for (int k = 0; k < CGUIProfile::kListRows; ++k) {
            text += testsupport::DumpPart("row " + std::to_string(k), Screen()->GetListRow(k));
        }
        text += testsupport::DumpPart("create", Screen()->GetCreateText());
        text += testsupport::DumpPart("up", Screen()->GetArrowUp());
        text += testsupport::DumpPart("down", Screen()->GetArrowDown());
        for (int k = 0; k < 3; ++k) text += testsupport::DumpPart("letter", Screen()->GetLetter(k));
        return text;
    }
};

TEST_F(Profiles, WithoutProfilesNothingIsListedAndChangeDoesNothing) {
    Rebuild(true);
    CGUIProfile* screen = Screen();
    EXPECT_EQ(screen->GetHeading()->GetText(), "Currently Selected Profile:");
    EXPECT_FLOAT_EQ(screen->GetHeading()->GetY(), 128.0f);
    // The heading is centred, so its x plus half its text width gives 512.
    EXPECT_FLOAT_EQ(screen->GetHeading()->GetX() + screen->GetHeading()->GetTextWidth() / 2.0f, 512.0f);
    EXPECT_EQ(screen->GetCurrentProfileText()->GetText(), "None!");
    // Placed one font height below the heading's y of 128.
    EXPECT_NEAR(screen->GetCurrentProfileText()->GetY(), 128.0f + testsupport::kGuiFontHeight, 0.01f) << "below it";
    for (int k = 0; k < CGUIProfile::kListRows; ++k) {
        EXPECT_EQ(screen->GetListRow(k)->GetText(), "---");
        EXPECT_FLOAT_EQ(screen->GetListRow(k)->GetX(), 512.0f);
        // Rows stand at x 512 and 32 pixels apart from y 512, so row 2 is at 576.
        EXPECT_FLOAT_EQ(screen->GetListRow(k)->GetY(), 512.0f + 32.0f * k);
    }
    // With no profile to choose, change is not selectable, and the selection moves on to new.
    EXPECT_FALSE(screen->GetChangeButton()->IsSelectable());
    EXPECT_EQ(screen->GetSelectedComponent(), screen->GetNewButton()) << "the selection left change";
    // Pressed directly, bypassing the selection, change still starts no choice.
    screen->GetChangeButton()->Press();
    EXPECT_FALSE(screen->IsChoosing());
    EXPECT_TRUE(testsupport::MatchesGuiGolden(Dump(), testsupport::GuiGoldenPath("CGUIProfile")));
}

TEST_F(Profiles, CreatingWritesTheProfileWithoutChoosingIt) {
    SaveLevels(16);
    SaveProfileFile("P01.wnp", "P01", 16);
    Rebuild(true);
    ASSERT_EQ(Screen()->GetProfileCount(), 1);
    Create(0, 1, 2);  // A, B, C
    EXPECT_FALSE(Screen()->IsCreating());
    ASSERT_TRUE(FileExists("data/profiles/ABC.wnp"));
    // 15 bytes plus 13 for each of the 16 levels saved, 223 bytes in all.
    EXPECT_EQ(FileBytes("data/profiles/ABC.wnp").size(), 15u + 13u * 16u);
    // Creating only writes the file; making it current is the separate choosing step.
    EXPECT_EQ(m_pApplication->GetProfile(), nullptr) << "not made current";
    EXPECT_EQ(Rows()[0], "ABC.wnp");
    EXPECT_EQ(Rows()[1], "P01.wnp");
    EXPECT_EQ(Screen()->GetProfileCount(), 2) << "counted once";
    EXPECT_TRUE(Screen()->GetNewButton()->IsSelectable());
    EXPECT_TRUE(Screen()->GetChangeButton()->IsSelectable());
    EXPECT_TRUE(Screen()->GetBackButton()->IsSelectable());

    // Pressed three times unchanged: the letters it ended with.
    Create(0, 0, 0);
    EXPECT_TRUE(FileExists("data/profiles/ABC.wnp")) << "the name it had, refused: it exists";
    // The first letter still shows A, so one Down on it gives BBC.
    Create(1, 0, 0);
    EXPECT_TRUE(FileExists("data/profiles/BBC.wnp"));
}

TEST_F(Profiles, LettersWrapAndTheArrowsFollowTheLetter) {
    Rebuild(true);
    Screen()->GetNewButton()->Press();
    ASSERT_TRUE(Screen()->IsCreating());
    // This frame shows the arrows with alpha 1 while creating.
    Screen()->Update(0.0f);
    EXPECT_FLOAT_EQ(Screen()->GetArrowUp()->GetSpriteAlpha(), 1.0f);
    Screen()->SelectPrevious();  // 'A' back to 'Z'
    EXPECT_EQ(Screen()->GetLetter(0)->GetText(), "Z");
    Screen()->SelectNext();  // and on to 'A'
    Screen()->SelectNext();
    EXPECT_EQ(Screen()->GetLetter(0)->GetText(), "B");
    Screen()->PressSelected();
    // Once the first letter is confirmed, both arrows move to top 608 (544 plus 64), and the down
    // arrow to x 768.
    EXPECT_FLOAT_EQ(Screen()->GetArrowUp()->GetTop(), 544.0f + 64.0f);
    EXPECT_FLOAT_EQ(Screen()->GetArrowDown()->GetTop(), 544.0f + 64.0f);
    EXPECT_FLOAT_EQ(Screen()->GetArrowDown()->GetLeft(), 768.0f);
    for (int i = 0; i < 25; ++i) Screen()->SelectNext();  // 'A' + 25: 'Z'
    Screen()->SelectNext();
    EXPECT_EQ(Screen()->GetLetter(1)->GetText(), "A");
    Screen()->PressSelected();
    // The third letter was never moved and stays A, so this last press ends creation and writes
    // BAA.
    Screen()->PressSelected();
    EXPECT_FALSE(Screen()->IsCreating());
    EXPECT_FLOAT_EQ(Screen()->GetArrowUp()->GetTop(), 544.0f) << "home again";
    EXPECT_FLOAT_EQ(Screen()->GetArrowUp()->GetLeft(), 512.0f);
    EXPECT_TRUE(FileExists("data/profiles/BAA.wnp"));
    Screen()->Update(0.0f);
    // No longer creating, the next frame hides the arrows with alpha 0.
    EXPECT_FLOAT_EQ(Screen()->GetArrowUp()->GetSpriteAlpha(), 0.0f);
}

TEST_F(Profiles, ChoosingMakesTheFirstRowsProfileCurrent) {
    SaveLevels(16);
    for (const char* name : {"ABC", "DLM", "KQV"}) SaveProfileFile(std::string(name) + ".wnp", name, 16);
    struct Row {
        const char* why;
        bool back;
        int downs;
        const char* text;
        const char* unlocked;
    };
    // The list holds ABC, DLM and KQV, and moves wrap: 3 Downs land on the first row and -1 on the
    // last. The current text is the name, a space and a message that is empty for an ordinary
    // name. KQV's row shows all 16 saved levels unlocked, where the others show 5.
    const Row rows[] = {
        {"back variant", true, 0, "ABC ", "Unlocked: 5"},
        {"next variant", false, 0, "ABC ", "Unlocked: 5"},
        {"a special name", true, 1, "DLM Hi Dulie!", "Unlocked: 5"},
        {"the unlocking name", true, 2, "KQV All Levels Unlocked!", "Unlocked: 16"},
        {"past the last name: the first", true, 3, "ABC ", "Unlocked: 5"},
        {"before the first: the last", true, -1, "KQV All Levels Unlocked!", "Unlocked: 16"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Cleared for each row, so every choice starts from no current profile.
        m_pApplication->SetProfile(nullptr);
        Rebuild(row.back);
        while (Screen()->GetSelectedComponent() != Screen()->GetChangeButton()) Screen()->SelectPrevious();
        Screen()->PressSelected();
        ASSERT_TRUE(Screen()->IsChoosing());
        Screen()->Update(0.0f);
        // While choosing, the first row is drawn red (red 255, green 0) once a frame has run.
        EXPECT_EQ(Screen()->GetListRow(0)->GetPackedColour().red, 255);
        EXPECT_EQ(Screen()->GetListRow(0)->GetPackedColour().green, 0) << "the first row red";
        for (int i = 0; i < row.downs; ++i) Screen()->SelectNext();
        // A negative count steps up instead; only one of the two loops runs for any row.
        for (int i = 0; i > row.downs; --i) Screen()->SelectPrevious();
        Screen()->PressSelected();
        EXPECT_FALSE(Screen()->IsChoosing());
        ASSERT_NE(m_pApplication->GetProfile(), nullptr);
        EXPECT_EQ(Screen()->GetCurrentProfileText()->GetText(), row.text);
        EXPECT_EQ(Screen()->GetStatIcon(0)->GetValueText(), row.unlocked);
        Screen()->Update(0.0f);
        EXPECT_EQ(Screen()->GetListRow(0)->GetPackedColour().green, 255) << "white again";
        // After a choice, the back variant leaves only back selectable, with the selection on it.
        // The next variant moves the selection to next and keeps new and change selectable.
        if (row.back) {
            // Only back can be selected.
            EXPECT_EQ(Screen()->CountSelectable(), 1u);
            EXPECT_EQ(Screen()->GetSelectedComponent(), Screen()->GetBackButton());
        } else {
            EXPECT_EQ(Screen()->GetSelectedComponent(), Screen()->GetNextButton()) << "the selection lands on next";
            EXPECT_TRUE(Screen()->GetNewButton()->IsSelectable());
            EXPECT_TRUE(Screen()->GetChangeButton()->IsSelectable());
        }
    }
    // The six stat icons of a profile saved with nothing played, read after choosing the first
    // row.
    const char* const stats[] = {"Unlocked: 5", "Beaten: 0", "Wool: 0KG", "Cash: $0.00", "Drinks: 0",
                                 "Time Played: 0:00"};
    m_pApplication->SetProfile(nullptr);
    Rebuild(true);
    Choose(0);
    for (int i = 0; i < CGUIProfile::kStatIcons; ++i) {
        EXPECT_EQ(Screen()->GetStatIcon(i)->GetValueText(), stats[i]);
    }
}

TEST_F(Profiles, BackAndNextReturnToThePreviousState) {
    SaveProfileFile("ABC.wnp", "ABC", 1);
    Enter(CStateWoolrunMainMenu::GetInstance());
    // Set after the main menu is entered and before the profile state is, so Back leads to the
    // main menu it came from.
    Screen()->SetShowBackButton(true);
    Enter(CStateWoolrunProfile::GetInstance());
    Screen()->Back();
    EXPECT_EQ(State(), "Woolrun: Main Menu");
    Enter(CStateWoolrunLevelSelection::GetInstance());  // no profile: here, with next
    ASSERT_EQ(State(), "Woolrun: Profile");
    // Entered this way, the back button is not shown and is drawn with alpha 0.
    EXPECT_FALSE(Screen()->IsBackButtonShown());
    EXPECT_FLOAT_EQ(Screen()->GetBackButton()->GetAlpha(), 0.0f);
    // Built again in the next variant, so after the choice the selection rests on next, which the
    // following press uses.
    Rebuild(false);
    Choose(0);
    Screen()->PressSelected();  // next
    EXPECT_EQ(State(), "Woolrun: Level Selection");
}

// Only names of three ASCII letters or digits are listed and counted; the rest can't be chosen.
TEST_F(Profiles, OnlyProfileNamesAreListed) {
    SaveProfileFile("ABC.wnp", "ABC", 1);
    // Lowercase letters and an upper-case extension are still listed, as x9z.WNP shows.
    SaveProfileFile("x9z.WNP", "X9Z", 1);
    std::filesystem::create_directories(m_directory / "data/profiles");
    // Names of four or two characters, with a hyphen or dots, or with a further extension; none of
    // these is counted or listed.
    for (const char* stray : {"ABCD.wnp", "AB.wnp", "A-B.wnp", "..w.wnp", "ABC.wnp.tmp"}) {
        std::ofstream(m_directory / "data/profiles" / stray) << "stray";
    }
    // Counted straight from the folder, without building the screen.
    EXPECT_EQ(CGUIProfile::CountProfileFiles(), 2u);
    Rebuild(true);
    EXPECT_EQ(Rows()[0], "ABC.wnp");
    EXPECT_EQ(Rows()[1], "x9z.WNP");
    EXPECT_EQ(Rows()[2], "---");
}

TEST_F(Profiles, CreatingOverAnExistingNameIsRefused) {
    SaveLevels(3);
    SaveProfileFile("ABC.wnp", "ABC", 3);
    // The existing file is saved again with a best time, so it differs from a fresh profile of
    // that name; a refused creation must leave these bytes unchanged.
    CWNProfile played;
    played.Initialise(3);
    played.SetName("ABC");
    played.SetBestTime(0, 42.0f);
    ASSERT_TRUE(played.Save());
    const std::vector<uint8_t> before = FileBytes("data/profiles/ABC.wnp");
    Rebuild(true);
    testsupport::LogCapture log;
    // The letters A, B, C give the taken name ABC.
    Create(0, 1, 2);
    EXPECT_FALSE(Screen()->IsCreating());
    EXPECT_EQ(FileBytes("data/profiles/ABC.wnp"), before) << "kept byte for byte";
    EXPECT_TRUE(log.Holds("CGUIProfile::CreateProfile() - FAILED: a profile of that name exists"));
    EXPECT_EQ(Rows()[0], "ABC.wnp");
    // The refused name is not listed a second time.
    EXPECT_EQ(Rows()[1], "---");
}

// A new profile that cannot be saved is told in a box naming it and is not listed.
TEST_F(Profiles, AFailedSaveOnCreationIsToldAndNotListed) {
    Rebuild(true);
    // Every replace call of the binary file layer reports failure, so the new profile cannot be
    // saved. Passing nullptr right after Create restores the normal call for the checks and tests
    // that follow.
    BinaryFileSetReplaceCall([](const char*, const char*) { return false; });
    testsupport::LogCapture log;
    // The count is read first and compared after, since earlier tests leave boxes counted in the
    // headless view.
    const int boxes = plat::HeadlessGetView().messageBoxes;
    Create(0, 1, 2);
    BinaryFileSetReplaceCall(nullptr);
    EXPECT_TRUE(log.Holds("CGUIProfile::CreateProfile() - FAILED: the new profile could not be saved"));
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, boxes + 1);
    EXPECT_EQ(plat::HeadlessGetView().lastMessage, "The profile ABC could not be saved.");
    EXPECT_FALSE(FileExists("data/profiles/ABC.wnp"));
    // After the failed save, nothing is counted or listed.
    EXPECT_EQ(Screen()->GetProfileCount(), 0);
    EXPECT_EQ(Rows()[0], "---");
    EXPECT_TRUE(Screen()->GetNewButton()->IsSelectable()) << "the player can try again";
}

// The profiles folder removed while the screen is up: creating a profile makes it again.
TEST_F(Profiles, CreatingMakesAGoneFolderAgain) {
    Rebuild(true);
    // Removed after the screen read the folder, so only the creation below can make it again.
    std::filesystem::remove_all(m_directory / "data/profiles");
    const int boxes = plat::HeadlessGetView().messageBoxes;
    Create(0, 1, 2);
    EXPECT_TRUE(FileExists("data/profiles/ABC.wnp"));
    // No message box is shown, so making the folder again is not treated as a failure.
    EXPECT_EQ(plat::HeadlessGetView().messageBoxes, boxes);
    EXPECT_EQ(Rows()[0], "ABC.wnp");
}

// A file that does not read as a profile is not chosen: the current profile stays, nothing is
// saved over that file, and the player is told which file it was, each time it is picked.
TEST_F(Profiles, AnUnreadableFileIsNotChosen) {
    SaveLevels(3);
    std::filesystem::create_directories(m_directory / "data/profiles");
    // Two bytes, too short to read as a profile.
    std::ofstream(m_directory / "data/profiles/BAD.wnp", std::ios::binary) << "BA";
    struct Row {
        const char* why;
        const char* name;  // listed in this order
        float time;        // level 1's stored best time
    };
    const Row rows[] = {
        {"cut short", "BAD", 0.0f},
        {"an infinite best time", "INF", HUGE_VALF},
        {"a NaN best time", "NAN", NAN},
        {"a negative best time", "NEG", -1.0f},
    };
    for (const Row& row : rows) {
        // The truncated BAD file is already written. NAN compares unequal to 0.0f, so only the BAD
        // row is skipped here.
        if (row.time == 0.0f) continue;
        CWNProfile damaged;
        ASSERT_TRUE(damaged.Initialise(3));
        damaged.SetName(row.name);
        ASSERT_TRUE(damaged.SetBestTime(1, row.time));
        ASSERT_TRUE(damaged.Save());
    }
    // The current profile before every choice; it is never saved, so CUR.wnp must not appear.
    CWNProfile* current = GiveProfile("CUR");
    for (int k = 0; k < 4; ++k) {
        const Row& row = rows[k];
        SCOPED_TRACE(row.why);
        const std::string file = std::string(row.name) + ".wnp";
        const std::vector<uint8_t> before = FileBytes("data/profiles/" + file);
        Rebuild(true);
        // The rows list BAD, INF, NAN, NEG in order, so k Downs reach row k. The refused pick
        // leaves the list on that row, so the second pick needs 0 Downs.
        for (int downs : {k, 0}) {  // picked again where the list stayed: refused again
            const int boxes = plat::HeadlessGetView().messageBoxes;
            testsupport::LogCapture log;
            Choose(downs);
            ASSERT_EQ(m_pApplication->GetProfile(), current) << "chosen: the screen now offers only its way out";
            EXPECT_EQ(Screen()->GetCurrentProfileText()->GetText(), "CUR ");
            EXPECT_TRUE(log.Holds("CGUIProfile::ChooseProfile() - FAILED: the chosen profile file could not be read"));
            EXPECT_EQ(plat::HeadlessGetView().messageBoxes, boxes + 1);
            EXPECT_EQ(plat::HeadlessGetView().lastMessage, "The profile " + file + " cannot be read.");
            // The refused file is not saved over, byte for byte.
            EXPECT_EQ(FileBytes("data/profiles/" + file), before);
            EXPECT_FALSE(FileExists("data/profiles/CUR.wnp"));
            EXPECT_FALSE(Screen()->IsChoosing());
            EXPECT_TRUE(Screen()->GetChangeButton()->IsSelectable()) << "the player can choose again";
        }
    }
}

}  // namespace
