/*
 * Tests the level selection screen: how it turns the level files in a directory into listed
 * records, where the rows around the selected level sit and how they fade, scale and glide, how
 * locks and best times follow the profile, and when the next button appears. LevelList saves
 * files, calls Initialise and reads the records back. LevelRows saves levels, gives a profile,
 * enters the Level Selection state and lets the glides settle before it checks anything. Moves are
 * dropped while the selected row glides and once the state is left.
 */
#include "gui/screens/CGUILevelSelection.h"

#include "app/CWoolrun.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInfo.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "game/input/CWNProfile.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/MenuScreenFixture.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace levelwriter;

namespace {

class LevelList : public testsupport::LevelTest {
protected:
    // Builds the smallest playable level from text (a start over one floor tile), overrides its
    // name, theme and description, and writes it as a chunked level file under `file`.
    void SaveNamed(const std::string& file, const char* name, Theme theme, const char* description) {
        LevelDescription level = testsupport::ParseText("legend: # = 12\nmap:\nS\n#\n").level;
        level.name = name;
        level.theme = theme;
        level.description = description;
        SaveLevel(file, BuildLevelFile(level));
    }
};

// Expected order: CITYB sorts before CITY_ because 'B' (0x42) is below '_' (0x5F), and BROKEN
// comes first. notes.txt is not a .wnl file, so it is not listed.
TEST_F(LevelList, ListsEveryLevelFileInListingOrderWithItsRecord) {
    // Listing order compares names as upper case: '_' comes after the letters.
    SaveNamed("city_.wnl", "Rooftops", kThemeCity, "High and dry");
    SaveNamed("CityB.wnl", "Back Streets", kThemeCity, "Narrow lanes");
    SaveNamed("farm01.wnl", "Green Paddock", kThemeFarm, "Mind the water");
    SaveBytes("broken.wnl", {0x69, 0x43, 0x00, 0x06});  // another magic: the name alone
    SaveBytes("notes.txt", {1, 2, 3});
    CGUILevelSelection* screen = CGUILevelSelection::GetInstance();
    ASSERT_TRUE(screen->Initialise());
    struct Row {
        const char* file;
        const char* name;
        uint32_t theme;
        const char* description;
    };
    // broken.wnl is still listed, with an empty name and description and theme 0; only the theme
    // numbers 1 (farm) and 2 (city) come from real chunks.
    const Row rows[] = {
        {"broken.wnl", "", 0, ""},
        {"CityB.wnl", "Back Streets", 2, "Narrow lanes"},
        {"city_.wnl", "Rooftops", 2, "High and dry"},
        {"farm01.wnl", "Green Paddock", 1, "Mind the water"},
    };
    // The screen and the application agree on the count: four .wnl files, not five.
    ASSERT_EQ(screen->GetLevelCount(), 4u);
    EXPECT_EQ(m_pApplication->GetNumLevels(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].file);
        const CLevelInfo* record = screen->GetLevelRecord(i);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(screen->GetLevelFileName(i), rows[i].file);
        EXPECT_EQ(record->m_fileName, rows[i].file);
        EXPECT_EQ(record->m_levelName, rows[i].name);
        EXPECT_EQ(record->m_uTheme, rows[i].theme);
        EXPECT_EQ(record->m_description, rows[i].description);
        // Level numbers are 1-based listing positions, so index 0 is level 1.
        EXPECT_EQ(record->m_uLevelNumber, i + 1);
    }
    // An index one past the end gives null rather than a record.
    EXPECT_EQ(screen->GetLevelRecord(4), nullptr);
}

// The list takes what a file gives: a description chunk cut short leaves the record with its
// file name; the chunks before a fault in the framing still count.
TEST_F(LevelList, ARecordTakesWhatTheFileGives) {
    LevelDescription level = testsupport::ParseText("name: Dune\ndescription: Sand\nlegend: # = 12\nmap:\nS\n#\n").level;
    level.theme = kThemeBush;
    ChunkedFile cut = BuildLevelFile(level);
    // The description chunk's body is resized to 100 bytes; the record from that file then has an
    // empty name and theme 0.
    cut.Find(kChunkDescription)->body.resize(100);
    SaveLevel("cut.wnl", cut);
    ChunkedFile unmarked = BuildLevelFile(level);
    unmarked.endMarker = false;
    // There is no end marker, and an extra chunk with id 12 claims 4000 bytes but holds two. The
    // name, description and theme chunks before it are still read.
    unmarked.chunks.push_back(Chunk{12, {1, 2}, 4000});  // runs past the end
    SaveLevel("unmarked.wnl", unmarked);

    // A file that does not exist still yields a record, holding only its file name.
    std::unique_ptr<CLevelInfo> missing(CLevel::ParseLevelNameFromFile("missing.wnl"));
    EXPECT_EQ(missing->m_fileName, "missing.wnl");
    EXPECT_EQ(missing->m_levelName, "");
    std::unique_ptr<CLevelInfo> short_(CLevel::ParseLevelNameFromFile("cut.wnl"));
    EXPECT_EQ(short_->m_levelName, "");
    EXPECT_EQ(short_->m_uTheme, 0u);
    std::unique_ptr<CLevelInfo> read(CLevel::ParseLevelNameFromFile("unmarked.wnl"));
    EXPECT_EQ(read->m_levelName, "Dune");
    EXPECT_EQ(read->m_description, "Sand");
    // kThemeBush reads back as theme 4.
    EXPECT_EQ(read->m_uTheme, 4u);
}

// --- the rows, the glide, locks, the choice and the next button

class LevelRows : public testsupport::MenuScreenTest {
protected:
    CGUILevelSelection* Screen() const { return CGUILevelSelection::GetInstance(); }
    // Glides end: k is capped, so one long step lands every row.
    void Settle() {
        // The 0.3 s step lands every row on its target. The zero step after it is what clears the
        // animating flag, as AGlideLandsExactlyOnItsPlace shows.
        Screen()->Update(0.3f);
        Screen()->Update(0.0f);
    }
    // The Level Selection state with a profile, the screen at rest.
    CWNProfile* Ready(int levels) {
        SaveLevels(levels);
        CWNProfile* profile = GiveProfile();
        Enter(CStateWoolrunLevelSelection::GetInstance());
        Settle();
        return profile;
    }
    // The icon's packed colour alpha, 0 to 255, so 0.8 of full reads as 204.
    static uint8_t AlphaByte(const CLSItem* row) { return row->GetIcon()->GetPackedColour().alpha; }
    // Text of the whole frame, then each row's icon, text line and padlock (or "empty"), then the
    // next button; it is compared with a stored golden file.
    std::string Dump() const {
        std::string text = testsupport::DumpGuiFrame(*Screen());
        for (int32_t r = 0; r < CGUILevelSelection::kRows; ++r) {
            const CLSItem* row = Screen()->GetRow(r);
            const std::string label = "row " + std::to_string(r);
            if (row == nullptr) {
                text += label + " empty\n";
                continue;
            }
            text += testsupport::DumpPart(label + " icon", row->GetIcon());
            text += testsupport::DumpPart(label + " text", row->GetTextLine());
            text += testsupport::DumpPart(label + " padlock", row->GetPadlock());
        }
        return text + testsupport::DumpPart("next", Screen()->GetNextButton());
    }
};

// Level 0 is selected, so it sits in row 4 and the following levels fill downward. With 20 levels
// only rows 4 to 8 are filled, and rows above 4 stay empty.
TEST_F(LevelRows, RowsAroundTheSelectedLevel) {
    struct Row {
        int levels;
        int firstFilled;  // rows 4 .. firstFilled + count - 1 hold levels 0 ..
        int lastFilled;
    };
    const Row rows[] = {{0, -1, -1}, {1, 4, 4}, {3, 4, 6}, {20, 4, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.levels);
        // Clears the levels directory between cases so each case lists only its own files.
        std::filesystem::remove_all(m_directory / "data/levels");
        std::filesystem::create_directories(m_directory / "data/levels");
        Ready(row.levels);
        EXPECT_EQ(Screen()->GetSelected(), 0);
        EXPECT_EQ(m_pApplication->GetNumLevels(), static_cast<uint32_t>(row.levels));
        for (int32_t r = 0; r < CGUILevelSelection::kRows; ++r) {
            // firstFilled of -1 marks the zero-level case, where no row is filled.
            const bool filled = r >= row.firstFilled && r <= row.lastFilled && row.firstFilled >= 0;
            ASSERT_EQ(Screen()->GetRow(r) != nullptr, filled) << "row " << r;
            if (filled) {
                // Row r shows record r - 4 because selected index 0 sits in row 4.
                EXPECT_EQ(Screen()->GetRow(r)->GetRecord(), Screen()->GetLevelRecord(r - 4));
                EXPECT_FLOAT_EQ(Screen()->GetRow(r)->GetY(), CGUILevelSelection::RowY(r));
            }
        }
    }
}

TEST_F(LevelRows, TheRowsLieWhereTheyShouldAndReadTheirLevel) {
    Ready(3);
    // Row 4 is the selected row: full alpha and scale 1. The next rows are 159 then 111 pixels
    // lower, at alpha 0.8 and 0.6 of full (204 and 153) and half scale.
    const float ys[] = {384.0f, 543.0f, 654.0f};
    const uint8_t alphas[] = {255, 204, 153};
    const float scales[] = {1.0f, 0.5f, 0.5f};
    for (int32_t r = 4; r <= 6; ++r) {
        SCOPED_TRACE(r);
        const CLSItem* row = Screen()->GetRow(r);
        EXPECT_FLOAT_EQ(row->GetX(), 200.0f);
        EXPECT_FLOAT_EQ(row->GetY(), ys[r - 4]);
        EXPECT_EQ(AlphaByte(row), alphas[r - 4]);
        EXPECT_FLOAT_EQ(row->GetIcon()->GetScaleX(), scales[r - 4]);
        EXPECT_FLOAT_EQ(row->GetCurrentScale(), scales[r - 4]);
    }
    const CLSItem* first = Screen()->GetRow(4);
    EXPECT_EQ(first->GetIcon()->GetTextureName(), "icon_farm");
    EXPECT_FLOAT_EQ(first->GetIcon()->GetLeft(), 72.0f);
    EXPECT_FLOAT_EQ(first->GetIcon()->GetTop(), 288.0f);
    EXPECT_FLOAT_EQ(first->GetTextLine()->GetX(), 343.0f);
    EXPECT_NEAR(first->GetTextLine()->GetY(), 360.0f, 0.01f);
    // Three lines: level number with the theme title, the level's name, and the best time. Without
    // a recorded time it reads "No Time Record!".
    EXPECT_EQ(first->GetText(), "Level #1: The Farm\nLevel 1\nBest Time: No Time Record!");
    EXPECT_EQ(Screen()->GetRow(5)->GetIcon()->GetTextureName(), "icon_city");
    EXPECT_EQ(Screen()->GetRow(5)->GetText(), "Level #2: The City\nLevel 2\nBest Time: No Time Record!");
    const CGUIFont* verse = Screen()->GetStoryText();
    EXPECT_EQ(verse->GetText().substr(0, 33), "Redovu Rev, a good keen kiwi man,");
    EXPECT_FLOAT_EQ(verse->GetX(), 10.0f);
    EXPECT_FLOAT_EQ(verse->GetY(), 110.0f);
    EXPECT_TRUE(verse->IsCentred());
    EXPECT_TRUE(testsupport::MatchesGuiGolden(Dump(), testsupport::GuiGoldenPath("CGUILevelSelection")));
}

// Rows are checked here without entering the state. A level saved with a second argument of 5
// still shows the farm icon and the farm title.
TEST_F(LevelRows, ADemoLevelIsListedAsAFarmLevel) {
    SaveLevels(1, 5);
    const CLSItem* row = Screen()->GetRow(4);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetIcon()->GetTextureName(), "icon_farm");
    EXPECT_EQ(row->GetText().substr(0, 18), "Level #1: The Farm");
}

TEST_F(LevelRows, LocksAndBestTimes) {
    // Eight levels, so rows 4 to 8 hold indices 0 to 4.
    SaveLevels(8);
    // Without a profile every level is locked and no time is known.
    for (int32_t r = 4; r < 9; ++r) {
        EXPECT_TRUE(Screen()->GetRow(r)->IsLocked());
        EXPECT_EQ(Screen()->GetRow(r)->GetBestTimeText(), "--:--");
    }
    // Without a profile, UpdateBestTimes leaves the placeholder text.
    Screen()->UpdateBestTimes();
    EXPECT_EQ(Screen()->GetRow(4)->GetBestTimeText(), "--:--");
    CWNProfile* profile = GiveProfile();
    profile->SetBestTime(0, 125.0f);
    // UpdateRows re-reads locks from the new profile, then UpdateBestTimes formats 125 s as 2:05,
    // minutes and zero-padded seconds.
    Screen()->UpdateRows();
    Screen()->UpdateBestTimes();
    struct Row {
        int32_t row;
        bool locked;
        const char* time;
    };
    const Row rows[] = {{4, false, "2:05"}, {5, false, "No Time Record!"}, {8, false, "No Time Record!"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(Screen()->GetRow(row.row)->IsLocked(), row.locked);
        EXPECT_EQ(Screen()->GetRow(row.row)->GetBestTimeText(), row.time);
    }
    // Five levels start unlocked and the first time recorded unlocks one more: the seventh is locked.
    while (Screen()->GetRow(4)->GetRecord() != Screen()->GetLevelRecord(3)) {
        Enter(CStateWoolrunLevelSelection::GetInstance());
        Screen()->SelectNext();
        Settle();
    }
    EXPECT_FALSE(Screen()->GetRow(6)->IsLocked()) << "index 5";
    ASSERT_TRUE(Screen()->GetRow(7)->IsLocked()) << "index 6";
    ASSERT_NE(Screen()->GetRow(7)->GetPadlock(), nullptr);
    EXPECT_EQ(Screen()->GetRow(7)->GetPadlock()->GetTextureName(), "icon_padlock");
    // Rows do not see a profile change until UpdateRows is called.
    profile->UnlockLevel(6);
    Screen()->UpdateRows();
    EXPECT_FALSE(Screen()->GetRow(7)->IsLocked());
}

// The first move starts a glide, and the moves made during it change nothing.
TEST_F(LevelRows, DownGlidesOneRowAndDropsInputDuringTheGlide) {
    Ready(5);
    Screen()->SelectNext();
    EXPECT_EQ(Screen()->GetSelected(), 1);
    ASSERT_TRUE(Screen()->GetRow(4)->IsAnimating());
    Screen()->SelectNext();  // dropped: the selected row still glides
    Screen()->SelectPrevious();
    EXPECT_EQ(Screen()->GetSelected(), 1);
    // Held down at 1/64 s a frame: one row per 0.25 s at most.
    int moves = 0;
    // 32 frames of 1/64 s is 0.5 s. At one move per 0.25 s at most, the held key gives one or two
    // moves.
    for (int frame = 0; frame < 32; ++frame) {
        const int32_t before = Screen()->GetSelected();
        Screen()->SelectNext();
        moves += Screen()->GetSelected() != before ? 1 : 0;
        Screen()->Update(1.0f / 64.0f);
    }
    EXPECT_LE(moves, 2);
    EXPECT_GE(moves, 1);
}

TEST_F(LevelRows, AGlideLandsExactlyOnItsPlace) {
    Ready(5);
    Screen()->SelectNext();
    // One long step: the rows end on their targets, not past them.
    Screen()->Update(0.2f);
    Screen()->Update(0.2f);
    for (int32_t r = 3; r <= 7; ++r) {
        SCOPED_TRACE(r);
        const CLSItem* row = Screen()->GetRow(r);
        ASSERT_NE(row, nullptr);
        EXPECT_FLOAT_EQ(row->GetY(), CGUILevelSelection::RowY(r));
        EXPECT_FLOAT_EQ(row->GetCurrentAlpha(), CGUILevelSelection::RowAlpha(r));
        EXPECT_FLOAT_EQ(row->GetCurrentScale(), CGUILevelSelection::RowScale(r));
    }
    // The animating flag clears on the next update after landing.
    Screen()->Update(0.0f);
    EXPECT_FALSE(Screen()->GetRow(4)->IsAnimating());
}

// SelectPrevious at index 0 and the extra SelectNext calls past index 2 are both ignored.
TEST_F(LevelRows, ScrollingStopsAtBothEnds) {
    Ready(3);
    Screen()->SelectPrevious();
    EXPECT_EQ(Screen()->GetSelected(), 0);
    for (int i = 0; i < 5; ++i) {
        Screen()->SelectNext();
        Settle();
    }
    EXPECT_EQ(Screen()->GetSelected(), 2);
    EXPECT_EQ(Screen()->GetRow(4)->GetRecord(), Screen()->GetLevelRecord(2));
    EXPECT_EQ(Screen()->GetRow(5), nullptr);
    // With index 2 in row 4, row 2 holds level 0 and row 5 is empty.
    EXPECT_EQ(Screen()->GetRow(2)->GetRecord(), Screen()->GetLevelRecord(0));
}

// With no levels, moving and pressing do nothing and the state is not left.
TEST_F(LevelRows, WithoutLevelsNothingMoves) {
    Ready(0);
    Screen()->SelectNext();
    Screen()->SelectPrevious();
    Screen()->PressSelected();
    EXPECT_EQ(Screen()->GetSelected(), 0);
    EXPECT_EQ(State(), "Woolrun: Level Selection");
}

TEST_F(LevelRows, TheVerseFadesAtFourPerSecond) {
    Ready(3);
    EXPECT_FLOAT_EQ(Screen()->GetStoryAlpha(), 1.0f);
    Screen()->SelectNext();
    Screen()->Update(0.125f);
    EXPECT_FLOAT_EQ(Screen()->GetStoryAlpha(), 0.5f);
    Screen()->Update(0.125f);
    EXPECT_FLOAT_EQ(Screen()->GetStoryAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(Screen()->GetStoryText()->GetAlpha(), 0.0f);
}

TEST_F(LevelRows, PressingChoosesAnUnlockedLevelOnly) {
    CWNProfile* profile = Ready(7);
    (void)profile;
    for (int i = 0; i < 5; ++i) {
        Screen()->SelectNext();
        Settle();
    }
    // Index 5 is the sixth level; with a fresh profile only indices 0 to 4 are open.
    ASSERT_EQ(Screen()->GetSelected(), 5);
    Screen()->PressSelected();  // locked
    EXPECT_EQ(State(), "Woolrun: Level Selection");
    Screen()->SelectPrevious();
    Settle();
    Screen()->PressSelected();
    EXPECT_EQ(State(), "Woolrun: Level Loading");
    // Index 4 loads level05.wnl with "Hint 5": level file names and hints count from 1.
    EXPECT_EQ(m_pApplication->GetLevelFileName(), "level05.wnl");
    EXPECT_EQ(m_pApplication->GetLevelHint(), "Hint 5");
    EXPECT_EQ(Screen()->GetChosenFileName(), "level05.wnl");
    // Outside the Level Selection state the moves do nothing.
    Screen()->SelectNext();
    // The state is now Level Loading, so this SelectNext is ignored and the selection stays at 4.
    EXPECT_EQ(Screen()->GetSelected(), 4);
}

// The next button shows only when the profile has a best time on every level and the last level is
// selected.
TEST_F(LevelRows, TheNextButtonOnTheLastLevelOfAProfileThatBeatAll) {
    struct Row {
        const char* why;
        bool profile;
        bool beatAll;
        bool last;
        bool shown;
    };
    const Row rows[] = {
        {"all beaten, last level", true, true, true, true},
        {"all beaten, not the last", true, true, false, false},
        {"not all beaten", true, false, true, false},
        {"no profile", false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Drops the profile so each case starts from its own saved levels.
        m_pApplication->SetProfile(nullptr);
        SaveLevels(2);
        if (row.profile) {
            CWNProfile* profile = GiveProfile();
            for (uint32_t i = 0; i < 2; ++i) {
                // The "not all beaten" case records a time for level 0 only.
                if (row.beatAll || i == 0) profile->SetBestTime(i, 30.0f);
            }
            Enter(CStateWoolrunLevelSelection::GetInstance());
            Settle();
            if (row.last) Screen()->SelectNext();
        } else {
            // Without a profile, MoveDown is called directly instead of entering the state.
            Screen()->MoveDown();
        }
        Settle();
        EXPECT_EQ(Screen()->IsNextButtonShown(), row.shown);
    }
    // Shown: Down highlights it, Up un-highlights it, and pressed it opens the congratulations.
    m_pApplication->SetProfile(nullptr);
    SaveLevels(2);
    CWNProfile* profile = GiveProfile();
    profile->SetBestTime(0, 30.0f);
    profile->SetBestTime(1, 30.0f);
    Enter(CStateWoolrunLevelSelection::GetInstance());
    Settle();
    Screen()->SelectNext();
    Settle();
    ASSERT_TRUE(Screen()->IsNextButtonShown());
    CGUIButton* next = Screen()->GetNextButton();
    EXPECT_FLOAT_EQ(next->GetX(), 384.0f);
    EXPECT_FLOAT_EQ(next->GetY(), 512.0f);
    // On the last level, Down highlights the next button instead of moving, and Up un-highlights
    // it. The selected level is unchanged.
    Screen()->SelectNext();
    EXPECT_TRUE(next->IsHighlighted());
    Screen()->SelectPrevious();
    EXPECT_FALSE(next->IsHighlighted());
    EXPECT_EQ(Screen()->GetSelected(), 1) << "the level stays";
    Screen()->SelectNext();
    // Pressing while the button is highlighted opens the Congrats state rather than loading a
    // level.
    Screen()->PressSelected();
    EXPECT_EQ(State(), "Woolrun: Congrats");
}

}  // namespace
