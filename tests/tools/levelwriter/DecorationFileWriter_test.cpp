/*
 * Tests the decoration-file writer. Its output is a 4-byte header ending in the level version,
 * then placeable and background sections, then an end marker. Each section is a big-endian cookie,
 * a size and a count (the count left out of the size), followed by 37-byte records of a
 * model-index byte and nine little-endian floats. The tests also cover how the file is named
 * beside its level.
 */
#include "tools/levelwriter/DecorationFileWriter.h"

#include "tests/support/ChunkDecoder.h"

#include <gtest/gtest.h>

using namespace levelwriter;

TEST(DecorationFileWriter, NoDecorationsMakeTheTwentyFourByteFile)
{
    // With no records each section is just its cookie and a zero size, and no count follows.
    const std::vector<uint8_t> expected = {
        0x69, 0x43, 0x00, 0x05,                          // magic, version of the level
        0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00,  // placeable, size 0, no count
        0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00,  // background, size 0, no count
        0xDE, 0xAD, 0xBE, 0xEF,
    };
    // The version passed, 5, ends up as the fourth byte of the header.
    EXPECT_EQ(WriteDecorationFile({}, 5), expected);
}

TEST(DecorationFileWriter, RecordsAreLittleEndianAfterACountOutsideTheSize)
{
    DecorationDescription decorations;
    DecorationRecord hill;
    hill.modelIndex = 3;
    hill.scale = {1.0f, 2.0f, -1.0f};
    hill.rotation = {0.0f, 90.0f, 0.0f};
    hill.position = {0.5f, -40.0f, -200.0f};
    decorations.background = {hill, hill};
    decorations.placeable = {DecorationRecord{}};
    const std::vector<uint8_t> bytes = WriteDecorationFile(decorations);

    // placeable: cookie, count 1, one record
    EXPECT_EQ(testsupport::U32BE(bytes, 4), 7u);
    // One record of 37 bytes: a model-index byte and nine 4-byte floats.
    EXPECT_EQ(testsupport::U32BE(bytes, 8), 37u);
    EXPECT_EQ(testsupport::U32BE(bytes, 12), 1u);
    // 4 header bytes, then cookie, size and count (12 bytes), then the one placeable record.
    const size_t background = 16 + 37;
    EXPECT_EQ(testsupport::U32BE(bytes, background), 8u);
    EXPECT_EQ(testsupport::U32BE(bytes, background + 4), 74u);  // two records, the count left out
    EXPECT_EQ(testsupport::U32BE(bytes, background + 8), 2u);
    // Skips the background section's cookie, size and count and its first record.
    const size_t record = background + 12 + 37;  // the second background record
    EXPECT_EQ(bytes[record], 3);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + record + 1, bytes.begin() + record + 5),
              (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}));  // 1.0f in memory order
    const float fields[9] = {1.0f, 2.0f, -1.0f, 0.0f, 90.0f, 0.0f, 0.5f, -40.0f, -200.0f};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(testsupport::F32LE(bytes, record + 1 + 4 * i), fields[i]) << "float " << i;
    // The end marker follows the last record directly.
    EXPECT_EQ(bytes.size(), record + 37 + 4);
    EXPECT_EQ(testsupport::U32BE(bytes, bytes.size() - 4), kEndMarker);
}

TEST(DecorationFileWriter, NamesTheFileBesideTheLevel)
{
    EXPECT_EQ(DecorationFileName("data/levels/farm01.wnl"), "data/levels/farm01.wnb");
    // Only the last character of the extension changes, always to a lowercase 'b'; the case of the
    // rest is kept.
    EXPECT_EQ(DecorationFileName("X.WNL"), "X.WNb");
    EXPECT_EQ(DecorationFileName(""), "");
}
