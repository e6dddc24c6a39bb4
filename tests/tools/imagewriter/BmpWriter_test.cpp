/*
 * Tests the BMP writer: the Windows 40-byte and core 12-byte header forms with their palettes and
 * bottom-up padded rows, and options that override each header field with any value. It also tests
 * the encoding of single rows in run-length form.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/imagewriter/BmpWriter.h"

namespace {

using imagewriter::BmpOptions;
using imagewriter::Rgba;

// Little-endian 32-bit read; the top byte is cast so its shift does not go through int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

TEST(BmpWriter, LaysOutBothHeaderForms) {
    imagewriter::Picture p = imagewriter::IndexedPicture(3, 2, {0, 1, 2, 2, 1, 0},
                                                         {Rgba{10, 20, 30}, Rgba{40, 50, 60}, Rgba{70, 80, 90}});
    BmpOptions windows;
    windows.bitCount = 8;
    std::vector<uint8_t> w = imagewriter::WriteBmp(p, windows);
    EXPECT_EQ(U16(w, 0), 0x4D42u);
    EXPECT_EQ(U32(w, 14), 40u);
    EXPECT_EQ(U32(w, 46), 3u);                  // colours used: the palette's own size
    // 14-byte file header, 40-byte info header, then 12 bytes of palette: 66.
    EXPECT_EQ(U32(w, 10), 14u + 40 + 3 * 4);    // pixel offset after three 4-byte entries
    EXPECT_EQ(w[54], 30);                       // entries are (b, g, r, 0)
    // Rows are 3 bytes padded to 4, and the bottom row (2 1 0) is stored first, so it begins 8
    // bytes before the end.
    EXPECT_EQ(w[w.size() - 8], 2);              // bottom row first: 2 1 0, padded to 4
    EXPECT_EQ(w.size(), 14u + 40 + 12 + 2 * 4);
    EXPECT_EQ(U32(w, 2), w.size());

    BmpOptions os2 = windows;
    os2.coreHeader = true;
    std::vector<uint8_t> o = imagewriter::WriteBmp(p, os2);
    EXPECT_EQ(U32(o, 14), 12u);
    EXPECT_EQ(U16(o, 18), 3u);
    EXPECT_EQ(U16(o, 24), 8u);
    // The core form stores 2^8 = 256 palette entries of 3 bytes, even though only 3 are used.
    EXPECT_EQ(U32(o, 10), 14u + 12 + 256 * 3);  // 2^bits 3-byte entries
}

TEST(BmpWriter, EveryFieldCanLie) {
    BmpOptions o;
    o.magic = 0x1234;
    o.fileSize = 7;
    o.reserved = 8;
    o.pixelOffset = 60;
    // Stored as written: -5 becomes 0xFFFFFFFB in the width field at offset 18.
    o.width = -5;
    o.height = 9;
    o.planes = 3;
    o.bitCountField = 13;
    o.compression = 6;
    o.imageSize = 11;
    o.coloursUsed = 300;
    o.coloursImportant = 12;
    std::vector<uint8_t> b = imagewriter::WriteBmp(imagewriter::Gradient(2, 2), o);
    // Each row is {offset, width in bytes, expected value}.
    const uint32_t expected[][3] = {{0, 2, 0x1234}, {2, 4, 7}, {6, 4, 8}, {10, 4, 60}, {18, 4, 0xFFFFFFFB},
                                    {22, 4, 9}, {26, 2, 3}, {28, 2, 13}, {30, 4, 6}, {34, 4, 11},
                                    {46, 4, 300}, {50, 4, 12}};
    for (const auto& row : expected) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(row[1] == 2 ? U16(b, row[0]) : U32(b, row[0]), row[2]);
    }
}

TEST(BmpWriter, RunLengthRows) {
    struct Row { std::vector<uint8_t> row, encoded; };
    // A run is {count, value}. A literal is {0, length, bytes}, padded to an even length, and only
    // longer stretches become literals: two differing bytes stay runs of 1.
    const Row rows[] = {
        {{5, 5, 5, 5}, {4, 5}},
        {{1, 2, 3}, {0, 3, 1, 2, 3, 0}},                 // an odd literal gets its pad byte
        {{1, 2, 3, 4, 4}, {0, 3, 1, 2, 3, 0, 2, 4}},
        {{1, 2, 7, 7}, {1, 1, 1, 2, 2, 7}},              // two differing bytes stay runs of 1
        {{9, 8, 7, 6}, {0, 4, 9, 8, 7, 6}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(imagewriter::EncodeRunLengthRow(r.row), r.encoded);
    }
}

}  // namespace
