/*
 * Tests the game's binary file helpers over the engine's default file system. Each test writes a
 * small file into the fixture's fresh current directory and reopens it for reading. It then checks
 * that the typed readers take bytes in the order their names state, and that they return false and
 * leave their output alone when too few bytes remain. It also covers how character and line reads
 * terminate their buffers, and checks that a missing file or a null handle fails without a crash.
 */
#include "game/common/BinaryFile.h"

#include "engine/core/RtFSManager.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class BinaryFiles : public test::FileSystemFixture {
protected:
    // Files live in the fixture's fresh current directory, reached through the engine's
    // default file system as the game reaches its data.
    std::string m_path = "fixture.bin";

    // Writes with an element size of 1, so the returned count equals bytes.size() on success; the
    // ASSERT only returns from this helper, so callers still check what Open gives them.
    void Write(const std::string& bytes) {
        RtFile* file = BinaryFileOpen(m_path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(RtFSFileWrite(bytes.data(), 1, static_cast<uint32_t>(bytes.size()), file), bytes.size());
        BinaryFileClose(file);
    }
    RtFile* Open() { return BinaryFileOpen(m_path.c_str(), "rb"); }

};

TEST_F(BinaryFiles, ReadersKnowTheirByteOrder) {
    // Nineteen bytes in groups of 2, 4, 4, 4, 4 and 1, one group per read below, so after the last
    // read the file must be exactly at its end.
    Write(std::string("\x69\x42" "\xDE\xAD\xBE\xEF" "\x00\x00\x80\x3F" "\x3F\x80\x00\x00" "\xFF\xFF\xFF\xFE" "\x7F", 19));
    RtFile* file = Open();
    ASSERT_NE(file, nullptr);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    float le = 0.0f, be = 0.0f;
    int32_t s32 = 0;
    uint8_t u8 = 0;
    EXPECT_TRUE(ReadU16BE(file, &u16));
    EXPECT_TRUE(ReadU32BE(file, &u32));
    // The next two four-byte groups hold the same bytes in opposite order and both must give 1.0f,
    // which shows this reader and the big-endian one really take opposite byte orders.
    EXPECT_TRUE(Read32LE(file, &le));
    EXPECT_TRUE(ReadS32BE(file, &be));
    EXPECT_TRUE(ReadS32BE(file, &s32));
    EXPECT_TRUE(ReadU8(file, &u8));
    EXPECT_EQ(u16, 0x6942);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(le, 1.0f);
    EXPECT_EQ(be, 1.0f);
    EXPECT_EQ(s32, -2);
    EXPECT_EQ(u8, 0x7F);
    EXPECT_TRUE(BinaryFileEof(file));
    BinaryFileClose(file);
}

TEST_F(BinaryFiles, WritersRoundTrip) {
    RtFile* file = BinaryFileOpen(m_path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(WriteU8(file, 0xAB));
    EXPECT_TRUE(WriteU16BE(file, 0x1234));
    EXPECT_TRUE(WriteU32BE(file, 0xCAFEF00D));
    EXPECT_TRUE(Write32LE(file, -2.5f));
    BinaryFileClose(file);

    file = Open();
    char raw[11] = {0};
    ASSERT_EQ(RtFSFileRead(raw, 1, 11, file), 11u);
    // Only the first seven bytes are compared as raw text: one for the u8, two for the u16 and
    // four for the u32, each high byte first; the float's bytes are checked by reading them back
    // instead.
    EXPECT_EQ(std::string(raw, 7), std::string("\xAB\x12\x34\xCA\xFE\xF0\x0D", 7));
    float value = 0.0f;
    // Byte 7 is where the float starts, after 1 + 2 + 4 integer bytes, so Read32LE sees exactly
    // the four bytes Write32LE wrote.
    ASSERT_TRUE(BinaryFileSeek(file, 7, 0));
    EXPECT_TRUE(Read32LE(file, &value));
    EXPECT_EQ(value, -2.5f);
    BinaryFileClose(file);
}

TEST_F(BinaryFiles, ShortReadsLeaveTheOutputUnchanged) {
    Write(std::string("\x01\x02\x03", 3));
    struct Row {
        const char* why;
        bool (*read)(RtFile*);
    };
    // Each reader asks for more than the three bytes left; its output holds a sentinel.
    const Row rows[] = {
        {"u32 big-endian", [](RtFile* f) { uint32_t v = 0x5A5A5A5A; return !ReadU32BE(f, &v) && v == 0x5A5A5A5Au; }},
        {"s32 big-endian", [](RtFile* f) { int32_t v = 77; return !ReadS32BE(f, &v) && v == 77; }},
        {"32 little-endian", [](RtFile* f) { float v = 4.5f; return !Read32LE(f, &v) && v == 4.5f; }},
        {"chars", [](RtFile* f) { char b[6] = "zzzzz"; return !ReadChars(f, b, 5) && std::strcmp(b, "zzzzz") == 0; }},
    };
    // Each row opens a fresh handle, so every reader starts at byte 0 with all three bytes
    // available, and an earlier row's partial read cannot shift the position.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RtFile* file = Open();
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(row.read(file));
        BinaryFileClose(file);
    }
    RtFile* file = Open();
    uint16_t u16 = 9;
    EXPECT_TRUE(ReadU16BE(file, &u16));
    // The first read took bytes 1 and 2, giving 0x0102; the one byte left is too few, so this read
    // fails and u16 keeps the earlier value.
    EXPECT_FALSE(ReadU16BE(file, &u16));  // one byte left
    EXPECT_EQ(u16, 0x0102);
    BinaryFileClose(file);
}

TEST_F(BinaryFiles, ReadCharsTerminates) {
    Write("abcd");
    RtFile* file = Open();
    // There is no room past three characters and a terminator, so ReadChars(..., 3) has to write
    // the NUL into buffer[3], over the last 'x', for the string check to see "abc".
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(ReadChars(file, buffer, 3));
    EXPECT_STREQ(buffer, "abc");
    BinaryFileClose(file);
}

TEST_F(BinaryFiles, ReadLineSkipsLineEndsAndAnswersFalseOnTheLastUnendedLine) {
    Write("ab\r\ncd\nlast");
    RtFile* file = Open();
    char line[8];
    std::memset(line, '.', sizeof(line));
    EXPECT_TRUE(ReadLine(file, line, 7));
    EXPECT_EQ(std::string(line, 4), "ab..");  // the CR's place is left as it was
    // The first read left line[2] as '.', so ReadLine writes no terminator of its own here;
    // zeroing the buffer before each later read is what ends "cd" and "last".
    std::memset(line, 0, sizeof(line));
    EXPECT_TRUE(ReadLine(file, line, 7));
    EXPECT_STREQ(line, "cd");
    std::memset(line, 0, sizeof(line));
    // The unended last line still lands in the buffer while the call answers false, so a loop that
    // stops on false has the final line waiting after it ends.
    EXPECT_FALSE(ReadLine(file, line, 7));
    EXPECT_STREQ(line, "last");
    BinaryFileClose(file);
}

TEST_F(BinaryFiles, ReadLineStopsAtMaxBytes) {
    Write("abcdef\n");
    RtFile* file = Open();
    char line[8] = {0};
    // With a limit of 4 the read stops after "abcd" although the line runs on; the zero-filled
    // buffer supplies the terminator at line[4].
    EXPECT_TRUE(ReadLine(file, line, 4));
    EXPECT_STREQ(line, "abcd");
    BinaryFileClose(file);
}

TEST_F(BinaryFiles, MissingFileOpensNothingAndNullIsHarmless) {
    EXPECT_EQ(BinaryFileOpen((m_path + ".missing").c_str(), "rb"), nullptr);
    EXPECT_FALSE(BinaryFileExists((m_path + ".missing").c_str()));
    uint8_t value = 3;
    // A null handle fails the read and leaves value at 3; Eof answers true for null, so a loop
    // that runs until Eof does not start.
    EXPECT_FALSE(ReadU8(nullptr, &value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(BinaryFileEof(nullptr));
    BinaryFileClose(nullptr);
}

}  // namespace
