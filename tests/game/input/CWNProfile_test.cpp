/*
 * Tests CWNProfile, which holds a player's name, time played, drinks and, per level, an unlock
 * flag with best time, wool and cash. Save writes them to data/profiles/<name>.wnp, and Load reads
 * them back. Saving writes a .tmp file, flushes it, then renames it over the profile, so a failed
 * step keeps the old file. Helpers build raw file bytes so the tests can check the exact layout
 * and feed damaged or malformed files. A rejected file must leave the profile as it was and log a
 * line.
 */
#include "game/input/CWNProfile.h"

#include "tests/support/EngineFixture.h"
#include "tests/support/EventRecord.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds a string from byte values one by one, so zero bytes stay in as content.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// "ABC", 3661 s, 2 drinks, six levels, level 0 beaten in 42.5 s for 30 kg and $90.
const std::string kAbcHeader = Bytes({0x41, 0x42, 0x43, 0x00, 0x00, 0x0E, 0x4D, 0x00, 0x00, 0x00, 0x02,
                                      0x00, 0x00, 0x00, 0x06});
// The level 0 record expected right after the header: 15 header bytes plus these 13 give the 28
// compared after a save.
const std::string kAbcLevel0 = Bytes({0x01, 0x00, 0x00, 0x2A, 0x42, 0x00, 0x00, 0xF0, 0x41, 0x00, 0x00, 0xB4, 0x42});

// One 13-byte level record: the unlock byte, then time, wool and cash as raw floats in host byte
// order, unlike the big-endian count in Header.
std::string Record(int unlocked, float time, float wool = 0.0f, float cash = 0.0f) {
    std::string out(1, static_cast<char>(unlocked));
    const float values[3] = {time, wool, cash};
    out.append(reinterpret_cast<const char*>(values), sizeof values);
    return out;
}

// The name as given, with no padding or terminator, then eight fixed bytes, then the level count
// with its most significant byte first.
std::string Header(const std::string& name, uint32_t count) {
    std::string out = name + Bytes({0, 0, 0, 7, 0, 0, 0, 1});
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((count >> shift) & 0xFF));
    }
    return out;
}

class ProfileTest : public test::FileSystemFixture {
protected:
    void SetUp() override {
        FileSystemFixture::SetUp();
        // Each test gets its own profiles folder under the fixture directory, where the relative
        // data/profiles paths point.
        std::filesystem::create_directories(m_directory / "data" / "profiles");
    }
    void WriteProfile(const std::string& fileName, const std::string& bytes) {
        WriteFile("data/profiles/" + fileName, bytes);
    }
};

TEST_F(ProfileTest, SavesByteExactAndLoadsBackEqual) {
    CWNProfile profile;
    ASSERT_TRUE(profile.Initialise(6));
    profile.SetName("ABC");
    profile.AddTimePlayed(3661);
    profile.AddDrinks(2);
    EXPECT_TRUE(profile.SetBestTime(0, 42.5f));
    EXPECT_TRUE(profile.SetBestWool(0, 30.0f));
    EXPECT_TRUE(profile.SetBestCash(0, 90.0f));
    ASSERT_TRUE(profile.Save());

    const std::string bytes = ReadFile("data/profiles/ABC.wnp");
    // 15 header bytes plus six 13-byte level records make 93.
    ASSERT_EQ(bytes.size(), 93u);
    EXPECT_EQ(bytes.substr(0, 28), kAbcHeader + kAbcLevel0);
    EXPECT_FALSE(std::filesystem::exists(m_directory / "data/profiles/ABC.wnp.tmp"));

    CWNProfile loaded;
    ASSERT_TRUE(loaded.Initialise(6));
    // Given as "abc.WNP" for the file saved as ABC.wnp; the resave afterwards must reproduce the
    // bytes exactly.
    ASSERT_TRUE(loaded.Load("abc.WNP"));
    EXPECT_EQ(loaded.GetName(), "ABC");
    EXPECT_EQ(loaded.GetTimePlayed(), 3661u);
    EXPECT_EQ(loaded.GetDrinks(), 2u);
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.IsLevelUnlocked(i), profile.IsLevelUnlocked(i));
        EXPECT_EQ(loaded.GetBestTime(i), profile.GetBestTime(i));
        EXPECT_EQ(loaded.GetBestWool(i), profile.GetBestWool(i));
        EXPECT_EQ(loaded.GetBestCash(i), profile.GetBestCash(i));
    }
    ASSERT_TRUE(loaded.Save());
    EXPECT_EQ(ReadFile("data/profiles/ABC.wnp"), bytes);
}

TEST(Profile, RulesOfUnlockingAndBestResults) {
    CWNProfile profile;
    ASSERT_TRUE(profile.Initialise(7));
    // A new profile of seven levels starts with levels 0 to 4 unlocked.
    EXPECT_EQ(profile.GetNumLevelsUnlocked(), 5u);
    EXPECT_EQ(profile.IsLevelUnlocked(5), 0u);
    EXPECT_TRUE(profile.SetBestTime(2, 50.0f));  // a first win unlocks the first locked level
    EXPECT_EQ(profile.IsLevelUnlocked(5), 1u);
    // Only a strictly lower time replaces the best time, so 60 and an equal 50 are both refused.
    EXPECT_FALSE(profile.SetBestTime(2, 60.0f));
    EXPECT_FALSE(profile.SetBestTime(2, 50.0f));
    EXPECT_TRUE(profile.SetBestTime(2, 40.0f));
    EXPECT_EQ(profile.GetBestTime(2), 40.0f);
    EXPECT_EQ(profile.IsLevelUnlocked(6), 0u);  // a better time unlocks nothing
    EXPECT_TRUE(profile.SetBestWool(2, 12.0f));
    EXPECT_FALSE(profile.SetBestWool(2, 12.0f));
    // Cash keeps the higher figure, so 10 after 36 is refused, while wool refuses an equal figure.
    EXPECT_TRUE(profile.SetBestCash(2, 36.0f));
    EXPECT_FALSE(profile.SetBestCash(2, 10.0f));
    EXPECT_TRUE(profile.SetBestWool(4, 6.0f));
    EXPECT_EQ(profile.GetTotalWool(), 18.0f);
    // Level 4 has wool but no time, and only level 2 counts as beaten, so beating goes by best
    // time; total wool is 12 + 6.
    EXPECT_EQ(profile.GetNumLevelsBeaten(), 1u);
    EXPECT_FALSE(profile.AreAllLevelsBeaten());
    // Every per-level call stops at the profile's own count.
    EXPECT_FALSE(profile.SetBestTime(7, 1.0f));
    EXPECT_FALSE(profile.UnlockLevel(7));
    EXPECT_EQ(profile.GetBestTime(99), 0.0f);
    EXPECT_EQ(profile.IsLevelUnlocked(7), 0u);
    EXPECT_EQ(SheepToWool(5), 30.0f);
    EXPECT_EQ(SheepToCash(5), 90.0f);

    CWNProfile few;  // fewer levels than a new profile unlocks
    ASSERT_TRUE(few.Initialise(3));
    // With fewer levels than a new profile unlocks, all of them are unlocked and none is left to
    // unlock.
    EXPECT_EQ(few.GetNumLevelsUnlocked(), 3u);
    EXPECT_FALSE(few.UnlockNextLevel());
    CWNProfile none;
    ASSERT_TRUE(none.Initialise(0));
    EXPECT_FALSE(none.UnlockNextLevel());
    // A profile of zero levels counts as having beaten them all.
    EXPECT_TRUE(none.AreAllLevelsBeaten());
}

TEST_F(ProfileTest, SpecialNames) {
    struct Case { const char* name; const char* message; uint32_t unlocked; };
    // Matching is case-sensitive: lowercase kqv gets no message and keeps the usual five unlocked
    // levels.
    const Case kCases[] = {{"KQV", "All Levels Unlocked!", 8}, {"DLM", "Hi Dulie!", 5}, {"kqv", "", 5}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string bytes = Header(c.name, 0);
        WriteProfile(std::string(c.name) + ".wnp", bytes);
        CWNProfile profile;
        ASSERT_TRUE(profile.Initialise(8));
        ASSERT_TRUE(profile.Load(std::string(c.name) + ".wnp"));
        EXPECT_EQ(profile.GetSpecialNameMessage(), c.message);
        EXPECT_EQ(profile.GetNumLevelsUnlocked(), c.unlocked);
    }
}

// Each row is the file data/profiles/XYZ.wnp (or the file name given) loaded into a profile of
// six levels whose level 0 was beaten in 9 s.
struct Hostile {
    const char* why;
    std::string fileName;
    std::string bytes;
    bool loads;
    float time0, time1;  // best times of levels 0 and 1 afterwards
    uint32_t unlocked;
};

TEST_F(ProfileTest, HostileFilesChangeNothing) {
    // two holds two whole records; seven adds five records with a time of 1 to make seven.
    const std::string two = Record(1, 5.0f) + Record(1, 6.0f);
    const std::string seven = two + Record(1, 1) + Record(1, 1) + Record(1, 1) + Record(1, 1) + Record(1, 1);
    // Rejected rows must keep OLD, 9 s and zero drinks; accepted rows take the file's name and one
    // drink. Unlocked stays 6 in every row because the 9 s win already unlocked the sixth level. N
    // 0 loads yet keeps 9 s, so levels past the file's count keep their values. -0 loads and
    // replaces the 9 s even though 9 is better. A count above six reads the first six records, but
    // a count beyond the bytes present rejects the whole file.
    const Hostile kCases[] = {
        {"empty", "XYZ.wnp", "", false, 9.0f, 0.0f, 6},
        {"14 bytes", "XYZ.wnp", Header("XYZ", 0).substr(0, 14), false, 9.0f, 0.0f, 6},
        {"cut inside a record", "XYZ.wnp", Header("XYZ", 2) + two.substr(0, 20), false, 9.0f, 0.0f, 6},
        {"N 0", "XYZ.wnp", Header("XYZ", 0), true, 9.0f, 0.0f, 6},
        {"N below the count", "XYZ.wnp", Header("XYZ", 2) + two, true, 5.0f, 6.0f, 6},
        {"N above the count: the first six", "XYZ.wnp", Header("XYZ", 7) + seven, true, 5.0f, 6.0f, 6},
        {"N 0xFFFFFFFF", "XYZ.wnp", Header("XYZ", 0xFFFFFFFFu) + two, false, 9.0f, 0.0f, 6},
        {"N above what the file holds", "XYZ.wnp", Header("XYZ", 3) + two, false, 9.0f, 0.0f, 6},
        // No game stores these; a NaN best time would show as "nan:nan" and never be beaten.
        {"a NaN best time", "XYZ.wnp", Header("XYZ", 2) + Record(1, 5.0f) + Record(1, NAN), false, 9.0f, 0.0f, 6},
        {"an infinite best time", "XYZ.wnp", Header("XYZ", 1) + Record(1, HUGE_VALF), false, 9.0f, 0.0f, 6},
        {"a negative best time", "XYZ.wnp", Header("XYZ", 1) + Record(1, -5.0f), false, 9.0f, 0.0f, 6},
        {"a NaN wool figure", "XYZ.wnp", Header("XYZ", 1) + Record(1, 5.0f, NAN), false, 9.0f, 0.0f, 6},
        {"a negative cash figure", "XYZ.wnp", Header("XYZ", 1) + Record(1, 5.0f, 0.0f, -1.0f), false, 9.0f, 0.0f, 6},
        {"a best time of -0", "XYZ.wnp", Header("XYZ", 1) + Record(1, -0.0f), true, 0.0f, 0.0f, 6},
        {"a name with '/'", "XYZ.wnp", Header("X/Z", 0), false, 9.0f, 0.0f, 6},
        {"a name with '\\'", "XYZ.wnp", Header("X\\Z", 0), false, 9.0f, 0.0f, 6},
        {"a name with NUL", "XYZ.wnp", Header(std::string("X\0Z", 3), 0), false, 9.0f, 0.0f, 6},
        {"a file name with a folder", "../XYZ.wnp", Header("XYZ", 0), false, 9.0f, 0.0f, 6},
        {"a file name too long", "XYZW.wnp", Header("XYZ", 0), false, 9.0f, 0.0f, 6},
        {"another extension", "XYZ.txt", Header("XYZ", 0), false, 9.0f, 0.0f, 6},
    };
    for (const Hostile& c : kCases) {
        SCOPED_TRACE(c.why);
        WriteProfile(c.fileName, c.bytes);
        CWNProfile profile;
        ASSERT_TRUE(profile.Initialise(6));
        profile.SetName("OLD");
        profile.SetBestTime(0, 9.0f);
        // Captured per row: a rejected file must log at least one line, an accepted one none.
        testsupport::LogCapture log;
        EXPECT_EQ(profile.Load(c.fileName), c.loads);
        EXPECT_EQ(profile.GetName(), c.loads ? "XYZ" : "OLD");
        EXPECT_EQ(profile.GetDrinks(), c.loads ? 1u : 0u);
        EXPECT_EQ(profile.GetBestTime(0), c.time0);
        EXPECT_EQ(profile.GetBestTime(1), c.time1);
        EXPECT_EQ(profile.GetNumLevelsUnlocked(), c.unlocked);
        EXPECT_EQ(log.GetLines().empty(), c.loads);
        // Removed so that no later row can read this row's file.
        std::filesystem::remove(m_directory / "data/profiles" / c.fileName);
    }
    for (uint32_t levels : {0u, 3u}) {  // profiles of few levels read only their own
        SCOPED_TRACE(levels);
        WriteProfile("XYZ.wnp", Header("XYZ", 7) + seven);
        CWNProfile profile;
        ASSERT_TRUE(profile.Initialise(levels));
        EXPECT_TRUE(profile.Load("XYZ.wnp"));
        // Level 2 is the third record, with a time of 1; a zero-level profile has no level 2, and
        // GetBestTime returns 0 for index 0 out of range.
        EXPECT_EQ(profile.GetBestTime(levels == 0 ? 0 : 2), levels == 0 ? 0.0f : 1.0f);
        EXPECT_EQ(profile.GetNumLevelsUnlocked(), levels);
    }
    CWNProfile missing;
    ASSERT_TRUE(missing.Initialise(6));
    // A file that does not exist fails to load.
    EXPECT_FALSE(missing.Load("NON.wnp"));
}

TEST_F(ProfileTest, AFailedSaveKeepsTheOldFile) {
    const std::string old = kAbcHeader + kAbcLevel0 + std::string(65, '\0');
    WriteProfile("ABC.wnp", old);
    CWNProfile profile;
    ASSERT_TRUE(profile.Initialise(6));
    testsupport::LogCapture log;
    // Empty, too short, containing '/', too long or all dots: each name is refused, giving five of
    // the seven log lines.
    for (const char* name : {"", "AB", "A/C", "ABCD", "..."}) {
        SCOPED_TRACE(name);
        profile.SetName(name);
        EXPECT_FALSE(profile.Save());
    }
    profile.SetName("ABC");
    // The temporary cannot be made: nothing is written.
    std::filesystem::create_directory(m_directory / "data/profiles/ABC.wnp.tmp");
    EXPECT_FALSE(profile.Save());
    EXPECT_EQ(ReadFile("data/profiles/ABC.wnp"), old);
    std::filesystem::remove(m_directory / "data/profiles/ABC.wnp.tmp");
    // The rename fails: the temporary goes, the old file stays.
    std::filesystem::rename(m_directory / "data/profiles/ABC.wnp", m_directory / "data/profiles/keep");
    std::filesystem::create_directory(m_directory / "data/profiles/ABC.wnp");
    EXPECT_FALSE(profile.Save());
    EXPECT_FALSE(std::filesystem::exists(m_directory / "data/profiles/ABC.wnp.tmp"));
    EXPECT_EQ(ReadFile("data/profiles/keep"), old);
    EXPECT_EQ(log.GetLines().size(), 7u);
}

// The profiles folder removed while the program runs is made again by the next save; a file in
// its place is left alone and the save fails.
TEST_F(ProfileTest, AGoneFolderIsMadeAgain) {
    CWNProfile profile;
    ASSERT_TRUE(profile.Initialise(6));
    profile.SetName("ABC");
    std::filesystem::remove_all(m_directory / "data/profiles");
    // Save recreates the removed folder, and a fresh profile can load the result.
    ASSERT_TRUE(profile.Save());
    CWNProfile loaded;
    ASSERT_TRUE(loaded.Initialise(6));
    EXPECT_TRUE(loaded.Load("ABC.wnp"));

    std::filesystem::remove_all(m_directory / "data/profiles");
    WriteFile("data/profiles", "not a folder");
    testsupport::LogCapture log;
    EXPECT_FALSE(profile.Save());
    EXPECT_EQ(ReadFile("data/profiles"), "not a folder");
}

// The finished temporary is flushed to the disk before it takes the profile's name; a flush that
// fails ends the save there, with the old file kept.
TEST_F(ProfileTest, TheSaveReachesTheDiskBeforeItsName) {
    const std::string old = kAbcHeader + kAbcLevel0 + std::string(65, '\0');
    WriteProfile("ABC.wnp", old);
    CWNProfile profile;
    ASSERT_TRUE(profile.Initialise(6));
    profile.SetName("ABC");
    testsupport::ResetEventRecord();
    {
        testsupport::LogCapture log;
        // With true, this recorder makes the save fail; the old file must stay and no temporary
        // remain.
        testsupport::RecordSaveCalls calls(true);
        EXPECT_FALSE(profile.Save());
    }
    EXPECT_EQ(ReadFile("data/profiles/ABC.wnp"), old);
    EXPECT_FALSE(std::filesystem::exists(m_directory / "data/profiles/ABC.wnp.tmp"));
    {
        testsupport::RecordSaveCalls calls;
        ASSERT_TRUE(profile.Save());
    }
    // The record was reset once before both saves: the first flush is the failed save's, which
    // stops before any rename, and the second save flushes, then renames.
    const std::vector<std::string> want = {"flush: data/profiles/ABC.wnp.tmp", "flush: data/profiles/ABC.wnp.tmp",
                                           "rename: data/profiles/ABC.wnp.tmp -> data/profiles/ABC.wnp"};
    EXPECT_EQ(testsupport::RecordedEvents(), want);
    EXPECT_NE(ReadFile("data/profiles/ABC.wnp"), old);
}

}  // namespace
