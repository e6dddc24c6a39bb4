/*
 * Tests CINIParser by writing text into a file in the fixture's current directory, loading it with
 * LoadINIFile and reading values back by section and key. The rows pin its line rules: a later
 * duplicate key wins, white space outside quotes is dropped, a quote discards what came before it,
 * and nothing after a value counts as a comment. They also cover cutting lines over 256 bytes and
 * failed loads that keep earlier values. A large file is checked for reading in blocks by counting
 * calls through the file system's read operation.
 */
#include "game/common/CINIParser.h"

#include "engine/core/RtFSManager.h"
#include "game/common/BinaryFile.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class INIFiles : public test::FileSystemFixture {
protected:
    // Files live in the fixture's fresh current directory, reached through the engine's
    // default file system as the game reaches its data.
    std::string m_path = "fixture.ini";

    // Loads add to what ini already holds, as the comments-only load below shows, so tests that
    // need a clean parser call Clear first.
    bool Load(const std::string& text) {
        RtFile* file = BinaryFileOpen(m_path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        RtFSFileWrite(text.data(), 1, static_cast<uint32_t>(text.size()), file);
        BinaryFileClose(file);
        return ini.LoadINIFile(m_path.c_str());
    }
    // No row expects "<missing>" from a file, so a lookup that fails and leaves value untouched
    // reads as "<missing>".
    std::string String(const char* section, const char* key) {
        std::string value = "<missing>";
        ini.GetString(section, key, &value);
        return value;
    }

    CINIParser ini;
};

TEST_F(INIFiles, LinesBecomeSectionKeyValues) {
    ASSERT_TRUE(Load("; enemy\r\n"
                     "[size_in_tiles]\r\n"
                     "height = 2\r\n"
                     "\tsp ace\t= 1\n"
                     "name = \"Redovu Rev\"\n"
                     "bare = Redovu Rev\n"
                     "comment = 1 ; x\n"
                     "tab = a\tb\n"
                     "before = ab\"cd ef\"gh\n"
                     "empty =\n"
                     "blanks = \"   \"\n"
                     "novalue\n"
                     "[open\n"
                     "k = v\n"
                     "[size_in_tiles]\n"
                     "height = 3\n"
                     "last = end"));
    struct Row {
        const char* why;
        const char* section;
        const char* key;
        const char* value;
    };
    const Row rows[] = {
        {"plain", "size_in_tiles", "height", "3"},  // the later line wins
        {"white space removed from keys", "size_in_tiles", "space", "1"},
        {"quotes keep blanks", "size_in_tiles", "name", "Redovu Rev"},
        {"blanks dropped outside quotes", "size_in_tiles", "bare", "RedovuRev"},
        {"no comments after values", "size_in_tiles", "comment", "1;x"},
        {"a tab in a value stays", "size_in_tiles", "tab", "a\tb"},
        {"a quote drops what came before it", "size_in_tiles", "before", "cd efgh"},
        {"empty value", "size_in_tiles", "empty", ""},
        {"blank-only value", "size_in_tiles", "blanks", ""},
        {"a line without =", "size_in_tiles", "novalue", ""},
        {"section without ]", "open", "k", "v"},
        {"last line without LF", "size_in_tiles", "last", "end"},
        {"case matters", "Size_In_Tiles", "height", "<missing>"},
        {"missing key", "size_in_tiles", "width", "<missing>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(String(row.section, row.key), row.value);
    }
}

TEST_F(INIFiles, TypedLookups) {
    // "-12x" gives its leading number -12; TRUE and false both parse, while "yes" is neither, so
    // that lookup answers true but leaves b at 7.
    ASSERT_TRUE(Load("[s]\nint = -12x\nfloat = 2.5\nyes = TRUE\nno = false\nmaybe = yes\n"));
    int32_t i = 99;
    float f = 0.0f;
    EXPECT_TRUE(ini.GetInt("s", "int", &i));
    EXPECT_EQ(i, -12);
    EXPECT_TRUE(ini.GetFloat("s", "float", &f));
    EXPECT_EQ(f, 2.5f);
    int32_t b = 7;
    EXPECT_TRUE(ini.GetBool("s", "yes", &b));
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(ini.GetBool("s", "no", &b));
    EXPECT_EQ(b, 0);
    b = 7;
    EXPECT_TRUE(ini.GetBool("s", "maybe", &b));
    EXPECT_EQ(b, 7);
    EXPECT_FALSE(ini.GetInt("s", "none", &i));
    // A missing key fails and leaves i at the -12 from the earlier lookup.
    EXPECT_EQ(i, -12);
}

TEST_F(INIFiles, FilesThatCannotBeReadFailWithoutHarm) {
    ini.SetValue("keep", "me", "1");
    // None of these failed loads (missing file, null path, a folder, an empty file) clears the
    // value set just before.
    EXPECT_FALSE(ini.LoadINIFile((m_path + ".missing").c_str()));
    EXPECT_FALSE(ini.LoadINIFile(nullptr));
    EXPECT_FALSE(ini.LoadINIFile(::testing::TempDir().c_str()));  // a folder
    EXPECT_FALSE(Load(""));
    EXPECT_EQ(String("keep", "me"), "1");
    // A file holding only comments and blank lines counts as loaded, unlike the empty file above,
    // and still adds nothing.
    EXPECT_TRUE(Load("; only comments\n\n;\n"));
    EXPECT_EQ(String("keep", "me"), "1");
}

TEST_F(INIFiles, OverlongLinesAreCutAndTerminated) {
    struct Row {
        const char* why;
        size_t length;  // of the value; "k=" comes before it
        size_t kept;
    };
    // With "k=" in front, a 254-byte value makes a 256-byte line, the most kept: values of 255 or
    // 1000 bytes are cut back to 254.
    const Row rows[] = {
        {"fits", 253, 253},
        {"exactly 256 bytes", 254, 254},
        {"257 bytes", 255, 254},
        {"far longer", 1000, 254},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ini.Clear();
        ASSERT_TRUE(Load("[s]\nk=" + std::string(row.length, 'v') + "\nnext=1\n"));
        EXPECT_EQ(String("s", "k"), std::string(row.kept, 'v'));
        EXPECT_EQ(String("s", "next"), "1");  // the tail of a cut line is no line of its own
    }
}

// Lines are read a block at a time, not a byte per read call: 4 MB of zeros (one endless line)
// and many short lines take few reads of the file system and still give their values.
TEST_F(INIFiles, LargeFilesAreReadInBlocks) {
    // Counts reads by swapping the default file system's read operation for a counting wrapper;
    // the statics let the capture-less lambda reach the original operation and the counter, and
    // the original is put back at the end.
    RtFileSystem* fs = RtFSManagerGetDefaultFileSystem();
    ASSERT_NE(fs, nullptr);
    static RtFSFileReadFn read = nullptr;
    static long reads = 0;
    read = fs->ops.read;
    fs->ops.read = [](RtFile* file, void* buffer, RwUInt32 bytes) {
        ++reads;
        return read(file, buffer, bytes);
    };
    std::string lines = "[s]\n";
    for (int i = 0; i < 2000; ++i) lines += "key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    // A limit of 4000 reads sits far below one read per byte, since the zero run alone is 4 << 20
    // bytes.
    const struct {
        const char* why;
        std::string text;
        long most;
    } rows[] = {
        {"4 MB of zeros", "[s]\nfirst=1\n" + std::string(4 << 20, '\0') + "\nlast=2\n", 4000},
        {"2000 short lines", lines + "last=2\n", 4000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        ini.Clear();
        reads = 0;
        EXPECT_TRUE(Load(row.text));
        EXPECT_LT(reads, row.most);
        EXPECT_EQ(String("s", "last"), "2");
    }
    // key1999 comes from the second row's load, after Clear, so the last of the 2000 short lines
    // survived block reading.
    EXPECT_EQ(String("s", "key1999"), "1999");
    fs->ops.read = read;
}

}  // namespace
