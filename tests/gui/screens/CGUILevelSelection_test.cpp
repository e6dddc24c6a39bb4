#include "gui/screens/CGUILevelSelection.h"

#include "app/CWoolrun.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInfo.h"
#include "tests/support/LevelFixture.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace levelwriter;

namespace {

class LevelList : public testsupport::LevelTest {
protected:
    void SaveNamed(const std::string& file, const char* name, Theme theme, const char* description) {
        LevelDescription level = testsupport::ParseText("legend: # = 12\nmap:\nS\n#\n").level;
        level.name = name;
        level.theme = theme;
        level.description = description;
        SaveLevel(file, BuildLevelFile(level));
    }
};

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
    const Row rows[] = {
        {"broken.wnl", "", 0, ""},
        {"CityB.wnl", "Back Streets", 2, "Narrow lanes"},
        {"city_.wnl", "Rooftops", 2, "High and dry"},
        {"farm01.wnl", "Green Paddock", 1, "Mind the water"},
    };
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
        EXPECT_EQ(record->m_uLevelNumber, i + 1);
    }
    EXPECT_EQ(screen->GetLevelRecord(4), nullptr);
}

// The list takes what a file gives: a description chunk cut short leaves the record with its
// file name; the chunks before a fault in the framing still count.
TEST_F(LevelList, ARecordTakesWhatTheFileGives) {
    LevelDescription level = testsupport::ParseText("name: Dune\ndescription: Sand\nlegend: # = 12\nmap:\nS\n#\n").level;
    level.theme = kThemeBush;
    ChunkedFile cut = BuildLevelFile(level);
    cut.Find(kChunkDescription)->body.resize(100);
    SaveLevel("cut.wnl", cut);
    ChunkedFile unmarked = BuildLevelFile(level);
    unmarked.endMarker = false;
    unmarked.chunks.push_back(Chunk{12, {1, 2}, 4000});  // runs past the end
    SaveLevel("unmarked.wnl", unmarked);

    std::unique_ptr<CLevelInfo> missing(CLevel::ParseLevelNameFromFile("missing.wnl"));
    EXPECT_EQ(missing->m_fileName, "missing.wnl");
    EXPECT_EQ(missing->m_levelName, "");
    std::unique_ptr<CLevelInfo> short_(CLevel::ParseLevelNameFromFile("cut.wnl"));
    EXPECT_EQ(short_->m_levelName, "");
    EXPECT_EQ(short_->m_uTheme, 0u);
    std::unique_ptr<CLevelInfo> read(CLevel::ParseLevelNameFromFile("unmarked.wnl"));
    EXPECT_EQ(read->m_levelName, "Dune");
    EXPECT_EQ(read->m_description, "Sand");
    EXPECT_EQ(read->m_uTheme, 4u);
}

}  // namespace
