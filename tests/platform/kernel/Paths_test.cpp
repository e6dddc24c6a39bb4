/*
 * Checks how the platform layer presents the POSIX file system through Win32-style calls. Name
 * ordering and wildcard matching are tested on their own, then real files under a fresh temporary
 * tree. The KernelFiles fixture makes a directory from /tmp/woolrun-kernel-XXXXXX, with Data and
 * Data\Levels inside, before each test and removes it afterwards. Its Write and Read helpers go
 * through CreateFileA themselves, so they also depend on the case and separator rules under test.
 * Paths are given with backslashes, forward slashes and any letter case against names stored in
 * one case, and each test expects the file on disk to be found, listed, refused, recorded or moved
 * as its table rows state.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <plat/Test.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/Paths.h"
#include "tests/support/HeldFifo.h"

namespace {

// One row per ordering rule: first must sort strictly before second, and why labels the row in
// failure output.
struct Order { const char* why; const char* first; const char* second; };
const Order kOrder[] = {
    {"case ignored", "abc", "ABD"},
    {"'_' after letters", "AB", "A_B"},
    {"prefix first", "LEVEL", "level1"},
    {"digits before letters", "1.wnl", "a.wnl"},
};

// Both directions are checked, so a comparison that treats the pair as equal, or says each is less
// than the other, fails.
TEST(Listing, KeepsDataOrder) {
    for (const Order& c : kOrder) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(plat::ListingLess(c.first, c.second));
        EXPECT_FALSE(plat::ListingLess(c.second, c.first));
    }
}

struct Match { const char* pattern; const char* name; bool matches; };
const Match kMatch[] = {
    {"*.wnl", "intro.WNL", true}, {"*.wnl", "intro.wnb", false}, {"*.*", "README", true},
    {"???.wnp", "abc.wnp", true}, {"???.wnp", "abcd.wnp", false}, {"a*b*c", "aXbYc", true},
};

TEST(Listing, Wildcards) {
    for (const Match& c : kMatch) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(plat::WildcardMatch(c.pattern, c.name), c.matches);
    }
}

class KernelFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
        // rather than a string literal.
        char tmpl[] = "/tmp/woolrun-kernel-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // The root is a POSIX path but the parts are joined with backslashes, so directory
        // creation already relies on mixed separators; Levels is made after its parent Data.
        ASSERT_TRUE(CreateDirectoryA((root_ + "\\Data").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((root_ + "\\Data\\Levels").c_str(), nullptr));
    }
    // Removes the whole tree through the shell, including any FIFOs and sparse files a test left
    // behind.
    void TearDown() override { std::system(("rm -rf " + root_).c_str()); }

    // CREATE_ALWAYS creates or truncates. A failed ASSERT here returns only from this helper, not
    // from the calling test.
    void Write(const std::string& path, const std::string& text) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
        ASSERT_EQ(written, text.size());
        CloseHandle(f);
    }

    // Returns "<missing>" when the open fails, which the move table compares against. It reads at
    // most 63 bytes, enough for the short texts these tests write.
    std::string Read(const std::string& path) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            return "<missing>";
        }
        char buf[64] = {};
        DWORD read = 0;
        ReadFile(f, buf, sizeof buf - 1, &read, nullptr);
        CloseHandle(f);
        return std::string(buf, read);
    }

    std::string root_;
};

// The file is written as Data\Levels\Intro.wnl and opened as data\LEVELS\intro.WNL, so every part
// of the path must be matched regardless of case.
TEST_F(KernelFiles, MixedCasePathsAndBackslashesFindTheFile) {
    Write(root_ + "\\Data\\Levels\\Intro.wnl", "hello");
    HANDLE f = CreateFileA((root_ + "\\data\\LEVELS\\intro.WNL").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), 5u);
    char buf[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(f, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(read, 5u);
    EXPECT_STREQ(buf, "hello");
    EXPECT_TRUE(ReadFile(f, buf, sizeof buf, &read, nullptr));  // at the end: success, no bytes
    EXPECT_EQ(read, 0u);
    // From offset 1, a move of -2 would land at -1. The call must fail with
    // INVALID_SET_FILE_POINTER and set ERROR_NEGATIVE_SEEK rather than clamp to 0.
    EXPECT_EQ(SetFilePointer(f, 1, nullptr, FILE_BEGIN), 1u);
    EXPECT_EQ(SetFilePointer(f, -2, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    CloseHandle(f);
}

TEST_F(KernelFiles, MissingFileFailsAndListingIsSorted) {
    // Forward slashes must work as well as backslashes.
    HANDLE f = CreateFileA((root_ + "/Data/none.wnl").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Of the four files, three match "*.wnl" regardless of case ("bx.WNL" included), and "a.txt"
    // must be left out.
    for (const char* name : {"b_x.wnl", "B1.wnl", "bx.WNL", "a.txt"}) {
        Write(root_ + "/Data/Levels/" + name, "x");
    }
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((root_ + "\\data\\levels\\*.wnl").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    std::vector<std::string> names{data.cFileName};
    while (FindNextFileA(find, &data)) {
        names.push_back(data.cFileName);
    }
    FindClose(find);
    // The expected order follows ListingLess: "B1" comes before "bx" because digits precede
    // letters and case is ignored, and "bx" comes before "b_x" because '_' sorts after letters.
    EXPECT_EQ(names, (std::vector<std::string>{"B1.wnl", "bx.WNL", "b_x.wnl"}));
}

// Only regular files open: a FIFO in place of a data file is refused at once rather than blocking
// the game in the open or its reads (its other end is held open here, so that an open that takes
// it does not hang the test), and so is a folder.
TEST_F(KernelFiles, OnlyRegularFilesOpen) {
    // The FIFO stands where a level file would be, under a lower-case name, while the rows below
    // reach it with other cases and separators.
    const std::string fifo = root_ + "/Data/Levels/intro.wnl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    struct Row { const char* why; std::string path; DWORD access; DWORD creation; };
    const Row rows[] = {
        {"a FIFO to read", root_ + "\\data\\levels\\INTRO.wnl", GENERIC_READ, OPEN_EXISTING},
        {"a FIFO to write", fifo, GENERIC_WRITE, OPEN_ALWAYS},
        {"a folder", root_ + "/Data/Levels", GENERIC_READ, OPEN_EXISTING},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        HANDLE f = CreateFileA(row.path.c_str(), row.access, 0, nullptr, row.creation, 0, nullptr);
        EXPECT_EQ(f, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // If a row wrongly opens, its handle is closed so later rows and TearDown are not
        // affected.
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }
    close(held);
}

// The readers that do not go through CreateFileA (sounds, shader sources) read a whole regular file
// up to a limit: a FIFO or a folder is refused at once, and a file past the limit by its size.
TEST_F(KernelFiles, ReadsWholeRegularFilesUpToALimit) {
    Write(root_ + "/Data/Levels/five.wnl", "12345");
    testsupport::HeldFifo fifo(root_ + "/Data/Levels/fifo.wnl");
    ASSERT_TRUE(fifo.Made());
    struct Row { const char* why; std::string path; uint64_t limit; plat::FileRead result; size_t bytes; };
    // The limit is inclusive: the 5-byte file reads with a limit of 5 or 6 and is TooLarge with 4.
    // Every refusal row expects an empty result.
    const Row rows[] = {
        {"a file under the limit", root_ + "/data/levels/FIVE.wnl", 6, plat::FileRead::Read, 5},
        {"a file at the limit", root_ + "/Data/Levels/five.wnl", 5, plat::FileRead::Read, 5},
        {"a file past the limit", root_ + "/Data/Levels/five.wnl", 4, plat::FileRead::TooLarge, 0},
        {"a FIFO", root_ + "/Data/Levels/fifo.wnl", 100, plat::FileRead::NotRegular, 0},
        {"a folder", root_ + "/Data/Levels", 100, plat::FileRead::NotRegular, 0},
        {"a missing file", root_ + "/Data/Levels/none.wnl", 100, plat::FileRead::Missing, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // For Read rows the expected size is 5, not 3 + 5, so the vector is replaced rather than
        // appended to.
        std::vector<unsigned char> bytes(3, 'x');  // a sentinel: every refusal leaves it empty
        // The first row spells the folders in lower case and the file name in upper case, so the
        // NativePath and ReadRegularFile pair must still find five.wnl.
        EXPECT_EQ(plat::ReadRegularFile(plat::NativePath(row.path.c_str()), row.limit, bytes), row.result);
        EXPECT_EQ(bytes.size(), row.bytes);
    }
    EXPECT_FALSE(fifo.Waited());

    // A sparse gigabyte is refused by its size: nothing of it is read.
    const std::string sparse = root_ + "/Data/Levels/sparse.wnl";
    Write(sparse, "");
    // Extends the empty file to 1 << 30 = 1073741824 bytes without writing data.
    std::filesystem::resize_file(sparse, 1ull << 30);
    std::vector<unsigned char> bytes;
    const unsigned long long before = testsupport::BytesReadByProcess();
    // The limit is 16 << 20 bytes (16 MiB), a sixty-fourth of the file, so only the size can
    // decide.
    EXPECT_EQ(plat::ReadRegularFile(sparse, 16u << 20, bytes), plat::FileRead::TooLarge);
    // Under 1 MiB read by the whole process shows the file was refused by its size rather than
    // read up to the limit.
    EXPECT_LT(testsupport::BytesReadByProcess() - before, 1u << 20);
    EXPECT_TRUE(bytes.empty());
}

// While recording, each open and look-up is noted under the name found on disk, with whether it
// was there and whether it writes; before and after, nothing is.
TEST_F(KernelFiles, FileUsesAreRecordedOnlyWhileAsked) {
    Write(root_ + "/Data/Levels/Intro.wnl", "x");
    // Clears uses left by earlier tests. The read just after happens before recording starts, so
    // it must not appear.
    plat::ClearFileUses();
    Read(root_ + "/data/levels/intro.WNL");
    plat::RecordFileUses(true);
    // This read is expected to be recorded as root_ + "/Data/Levels/Intro.wnl": the case found on
    // disk, with forward slashes.
    Read(root_ + "\\data\\levels\\intro.WNL");
    Read(root_ + "/Data/none.wnl");
    // Creating new.wnp is expected as found and writing, so the entry reflects the file after the
    // open.
    Write(root_ + "/Data/Levels/new.wnp", "x");
    // An attribute look-up counts as a use, recorded as "/Data" in its on-disk case.
    GetFileAttributesA((root_ + "/DATA").c_str());
    plat::RecordFileUses(false);
    Read(root_ + "/Data/Levels/Intro.wnl");
    const std::vector<plat::FileUse> uses = plat::FileUses();
    plat::ClearFileUses();
    // ASSERT rather than EXPECT, so the loop below never indexes past the four expected entries.
    ASSERT_EQ(uses.size(), 4u);
    const struct {
        std::string path;
        bool found;
        bool write;
    } kExpected[] = {{root_ + "/Data/Levels/Intro.wnl", true, false},
                     {root_ + "/Data/none.wnl", false, false},
                     {root_ + "/Data/Levels/new.wnp", true, true},
                     {root_ + "/Data", true, false}};
    for (size_t i = 0; i < uses.size(); ++i) {
        EXPECT_EQ(uses[i].path, kExpected[i].path) << i;
        EXPECT_EQ(uses[i].found, kExpected[i].found) << i;
        EXPECT_EQ(uses[i].write, kExpected[i].write) << i;
    }
    // FileUses returns a copy, so the earlier clear shows here as an empty list while uses keeps
    // its four entries.
    EXPECT_TRUE(plat::FileUses().empty());
}

// Each row starts from Data/Levels/abc.tmp ("new") and, when present, Data/Levels/ABC.wnp ("old").
struct Move { const char* why; bool oldThere; const char* to; DWORD flags; BOOL ok; DWORD error; const char* profile; const char* temp; };
// profile is the expected content of ABC.wnp after the move and temp that of abc.tmp, with
// "<missing>" meaning Read could not open it. Every failing row expects both files to be left as
// they were.
const Move kMoves[] = {
    {"replaces the old file, found whatever its case", true, "abc.WNP", MOVEFILE_REPLACE_EXISTING, TRUE, ERROR_SUCCESS, "new", "<missing>"},
    {"write-through replaces too", true, "ABC.wnp", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, TRUE, ERROR_SUCCESS, "new", "<missing>"},
    {"without the flag an existing target stays", true, "ABC.wnp", 0, FALSE, ERROR_ALREADY_EXISTS, "old", "new"},
    {"without the flag a free name is taken", false, "ABC.wnp", 0, TRUE, ERROR_SUCCESS, "new", "<missing>"},
    {"unknown flags are refused", true, "ABC.wnp", 0x2, FALSE, ERROR_INVALID_PARAMETER, "old", "new"},
    {"a directory is never replaced", false, "..", MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_ACCESS_DENIED, "<missing>", "new"},
    {"a missing folder fails", false, "none/ABC.wnp", MOVEFILE_REPLACE_EXISTING, FALSE, ERROR_FILE_NOT_FOUND, "<missing>", "new"},
};

TEST_F(KernelFiles, MoveFileExReplacesOnlyWhenAsked) {
    for (const Move& c : kMoves) {
        SCOPED_TRACE(c.why);
        std::string levels = root_ + "/Data/Levels/";
        // Removes the ABC.wnp left by the previous row, so oldThere alone decides whether a target
        // exists.
        DeleteFileA((levels + "ABC.wnp").c_str());
        Write(levels + "abc.tmp", "new");
        if (c.oldThere) {
            Write(levels + "ABC.wnp", "old");
        }
        // The source is always spelled ABC.TMP under data\levels with backslashes, so each row
        // also tests finding the source regardless of case.
        EXPECT_EQ(MoveFileExA((root_ + "\\data\\levels\\ABC.TMP").c_str(), (levels + c.to).c_str(), c.flags), c.ok);
        if (!c.ok) {
            // The error is checked only on failure, since a successful call need not set the last
            // error.
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(Read(levels + "ABC.wnp"), c.profile);
        EXPECT_EQ(Read(levels + "abc.tmp"), c.temp);
        DeleteFileA((levels + "abc.tmp").c_str());
    }
    // A missing source fails with ERROR_FILE_NOT_FOUND even when replacing is allowed.
    EXPECT_FALSE(MoveFileExA((root_ + "/Data/none").c_str(), (root_ + "/Data/x").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A null source name is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(MoveFileExA(nullptr, (root_ + "/Data/x").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
