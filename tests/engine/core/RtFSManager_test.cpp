/*
 * Tests the file-system manager over the fixture's registered m_unc and a drive file system
 * created here. It covers how paths are routed to a file system, unique names and roots, open
 * modes, the limit on open files, line reads, seeks, path building and reads at the end of a file.
 * For the routing test, the open hooks are swapped for a recorder, so no file on disk is touched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/RtFSManager.h"
#include "engine/core/RtWinFS.h"
#include "tests/support/EngineFixture.h"

namespace {

class FileSystems : public test::FileSystemFixture {};

std::vector<std::string> g_opened;
// Records the file system's name together with the path it was given, so a row shows both the
// route and that the path arrives unchanged.
RwUInt32 RecordOpen(RtFileSystem* fs, RtFile*, const RwChar* path, RwUInt32) {
    g_opened.push_back(std::string(fs->name) + ":" + path);
    return RTFS_ERROR_NOERROR;
}
void RecordClose(RtFile*) {}

TEST_F(FileSystems, PathsGoToTheFileSystemOfTheirRoot) {
    RtFileSystem* drive = RtWinFSCreate(20, "C:", "C");
    ASSERT_NE(drive, nullptr);
    drive->ops.open = RecordOpen;
    drive->ops.fileClose = RecordClose;
    m_unc->ops.open = RecordOpen;
    m_unc->ops.fileClose = RecordClose;
    ASSERT_TRUE(RtFSManagerRegister(drive));
    struct Row { const char* path; const char* expect; };
    // A path with no drive and a path on an unregistered drive both go to unc; the drive letter
    // matches in either case.
    const Row rows[] = {
        {"data/levels/a.wnl", "unc:data/levels/a.wnl"},
        {"C:\\x.txt", "C:C:\\x.txt"},
        {"c:\\x.txt", "C:c:\\x.txt"},
        {"D:\\x.txt", "unc:D:\\x.txt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        g_opened.clear();
        RtFile* file = RtFSFileOpen(row.path, "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(g_opened, std::vector<std::string>{row.expect});
        RtFSFileClose(file);
    }
}

TEST_F(FileSystems, NamesAndRootsAreUnique) {
    EXPECT_EQ(RtWinFSCreate(20, "elsewhere\\", "unc"), nullptr);
    EXPECT_FALSE(RtFSManagerRegister(m_unc)) << "registered twice";
    RtFileSystem fs = {};
    // A root that a registered file system already holds is refused at init, and an over-long name
    // is refused as a bad name; lookup by name is case-sensitive.
    EXPECT_EQ(RtFileSystemInit(&fs, 0, "x", m_unc->deviceName), RTFS_ERROR_ROOTUSED);
    EXPECT_EQ(RtFileSystemInit(&fs, 0, "toolongname", "r"), RTFS_ERROR_BADNAME);
    EXPECT_EQ(RtFSManagerFindFileSystem("unc"), m_unc);
    EXPECT_EQ(RtFSManagerFindFileSystem("UNC"), nullptr);
}

TEST_F(FileSystems, OpenModes) {
    WriteFile("old.txt", "12345");
    EXPECT_EQ(RtFSFileOpen("missing.txt", "rb"), nullptr);
    RtFile* created = RtFSFileOpen("new.txt", "wb");
    ASSERT_NE(created, nullptr);
    RtFSFileClose(created);
    EXPECT_EQ(ReadFile("new.txt"), "");
    // Upper case still finds old.txt, and append mode opens at the end, 5 bytes in.
    RtFile* appended = RtFSFileOpen("OLD.TXT", "ab");
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(RtFSFileTell(appended), 5);
    EXPECT_EQ(RtFSFileWrite("6", 1, 1, appended), 1u);
    RtFSFileClose(appended);
    EXPECT_EQ(ReadFile("old.txt"), "123456");

    struct Mode { const char* text; RwUInt32 bits; };
    // The binary and text read modes give the same bits; each mode string must map to exactly its
    // listed set.
    const Mode modes[] = {{"rb", 1}, {"rt", 1}, {"r+", 1 | 2 | 8}, {"wb", 2 | 4}, {"w+", 1 | 2 | 4},
                          {"ab", 2 | 8 | 4}, {"a", 2 | 8}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.text);
        EXPECT_EQ(RtFSModeFromText(mode.text), mode.bits);
    }
}

TEST_F(FileSystems, TheTwentyFirstOpenFileFails) {
    WriteFile("shared.bin", "abc");
    std::vector<RtFile*> files;
    // Twenty readers of one file all get slots; the next open fails with RTFS_ERROR_NOFREESLOT.
    for (int i = 0; i < 20; ++i) {
        RtFile* file = RtFSFileOpen("shared.bin", "rb");  // readers share the file
        ASSERT_NE(file, nullptr) << i;
        files.push_back(file);
    }
    EXPECT_EQ(RtFSFileOpen("shared.bin", "rb"), nullptr);
    EXPECT_EQ(RtFSManagerGet()->lastError, RTFS_ERROR_NOFREESLOT);
    char c = 0;
    EXPECT_EQ(RtFSFileRead(&c, 1, 1, files[19]), 1u) << "the others stay open";
    EXPECT_EQ(c, 'a');
    RtFSFileClose(files[0]);
    RtFile* again = RtFSFileOpen("shared.bin", "rb");
    EXPECT_EQ(again, files[0]) << "a closed slot is free again";
    // The rest are closed by the manager.
}

TEST_F(FileSystems, GetsReadsLinesAcrossCarriageReturns) {
    WriteFile("lines.txt", "ab\r\ncd\nlast");
    RtFile* file = RtFSFileOpen("lines.txt", "rt");
    ASSERT_NE(file, nullptr);
    char buffer[32];
    struct Row { const char* line; RwInt32 positionAfter; };
    // Each line keeps its newline but loses the carriage return, while the position counts the
    // bytes consumed: ab\r\n is 4 bytes, and last ends at the file length of 11 with no newline.
    const Row rows[] = {{"ab\n", 4}, {"cd\n", 7}, {"last", 11}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ASSERT_EQ(RtFSFileGets(buffer, sizeof(buffer), file), buffer);
        EXPECT_STREQ(buffer, row.line);
        EXPECT_EQ(RtFSFileTell(file), row.positionAfter);
    }
    EXPECT_EQ(RtFSFileGets(buffer, sizeof(buffer), file), nullptr);
    EXPECT_TRUE(RtFSFileEof(file));
    RtFSFileSeek(file, 0, 0);
    char small[3];
    // A 3-byte buffer holds 2 characters and the terminator, so the read stops after ab.
    ASSERT_EQ(RtFSFileGets(small, sizeof(small), file), small);
    EXPECT_STREQ(small, "ab");
    RtFSFileClose(file);
}

TEST_F(FileSystems, AFailedSeekIsReportedAndMovesNothing) {
    WriteFile("seek.bin", "0123456789");
    RtFile* file = RtFSFileOpen("seek.bin", "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(RtFSFileSeek(file, 4, 0), 0);
    // Starting from 4, moving back 10 would go below 0, so the seek fails and the position stays
    // at 4; 2 before the end of the 10 bytes lands on 8.
    EXPECT_EQ(RtFSFileSeek(file, -10, 1), -1) << "before the start";
    EXPECT_EQ(RtFSFileTell(file), 4);
    EXPECT_FALSE(RtFSFileEof(file));
    EXPECT_EQ(RtFSFileSeek(file, 0, 3), -1) << "no such whence";
    EXPECT_EQ(RtFSFileSeek(file, -2, 2), 0);
    EXPECT_EQ(RtFSFileTell(file), 8);
    RtFSFileClose(file);
}

TEST_F(FileSystems, LongNativePathsAndExistence) {
    WriteFile("here.txt", "x");
    EXPECT_TRUE(RtFSFileExists("HERE.txt"));
    EXPECT_FALSE(RtFSFileExists("gone.txt"));
    std::string longPath(260, 'a');
    EXPECT_EQ(RtFSFileOpen(longPath.c_str(), "wb"), nullptr);
    EXPECT_FALSE(RtFSFileExists(longPath.c_str()));
    char out[8];
    // The 8-byte buffer just fits abc\d\e and its terminator, with each separator turned into the
    // given one; abcd plus efgh needs 9 bytes and fails.
    EXPECT_EQ(RtFSBuildNativePath(out, sizeof(out), "ab", "c/d\\e", '\\'), out);
    EXPECT_STREQ(out, "abc\\d\\e");
    EXPECT_EQ(RtFSBuildNativePath(out, sizeof(out), "abcd", "efgh", '\\'), nullptr);
    EXPECT_STREQ(RtFSStripPrefix("C:\\x"), "\\x");
}

TEST_F(FileSystems, AReadAtTheEndAnswersNothingAndStaysReady) {
    WriteFile("one.bin", "1");
    RtFile* file = RtFSFileOpen("one.bin", "rb");
    char c[4];
    // One byte is there, so a read of 4 returns 1; the next read returns 0 and the file stays
    // ready rather than in error, as it does for a read of zero-sized items.
    EXPECT_EQ(RtFSFileRead(c, 1, 4, file), 1u);
    EXPECT_EQ(RtFSFileRead(c, 1, 4, file), 0u);
    EXPECT_EQ(file->status, RTFILE_STATUS_READY);
    EXPECT_EQ(RtFSFileRead(c, 0, 4, file), 0u);
    RtFSFileClose(file);
}

}  // namespace
