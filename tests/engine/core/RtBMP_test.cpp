/*
 * Tests the BMP reader by writing files with the test image writer, reading them back through
 * RtBMPImageRead and comparing depth and pixels with the picture that was written. Indexed forms
 * come back as palette images (4-bit for 1- and 4-bit files, 8-bit for 8-bit files), and colour
 * forms as 32-bit images. The refusal tests check the null result and the error left behind.
 * Through CountingMemory they also check that nothing stays allocated and that a refusal from the
 * header allocates no more than opening the file costs. Cut files and failed allocations go
 * through the fixture's shared checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/RtBMP.h"
#include "engine/core/RwImage.h"
#include "tests/support/ImageFiles.h"
#include "tools/imagewriter/BmpWriter.h"

namespace {

using imagewriter::BmpOptions;
using imagewriter::ColourPicture;
using imagewriter::IndexedPicture;
using imagewriter::Picture;
using imagewriter::Rgba;
using test::CountingMemory;
using test::TakeError;

class Bmp : public test::ImageFileFixture {
public:
    // Every read uses the same file name, so each call replaces the bytes of the one before; the
    // caller owns the returned image and must destroy it.
    RwImage* Read(const std::vector<uint8_t>& bytes) {
        WriteBytes("t.bmp", bytes);
        return RtBMPImageRead("t.bmp");
    }
};

// Entry i is (3i + seed, 255 - i, i XOR seed, 255); the uint8_t casts wrap, so any entry count up
// to 256 stays in range.
std::vector<Rgba> Palette(int entries, uint8_t seed) {
    std::vector<Rgba> palette;
    for (int i = 0; i < entries; ++i) {
        palette.push_back(Rgba{static_cast<uint8_t>(i * 3 + seed), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ seed), 255});
    }
    return palette;
}

// The index of pixel i is (7i + i / width) mod entries, so neighbours differ and every index stays
// below the palette size; on 2 entries, the first pixels of row 0 get 0, 1, 0.
Picture Indexed(int width, int height, int entries) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < width * height; ++i) indices.push_back(static_cast<uint8_t>((i * 7 + i / width) % entries));
    return IndexedPicture(width, height, indices, Palette(entries, 11));
}

// Opaque colours whose low 3 bits are clear, so that 5-5-5 rows keep them.
Picture Opaque(int width, int height) {
    std::vector<Rgba> colours;
    for (int i = 0; i < width * height; ++i) {
        // Each channel steps with i at its own rate; for example, pixel 1 is (40, 32, 232).
        colours.push_back(Rgba{static_cast<uint8_t>((i * 40) & 0xF8), static_cast<uint8_t>((i * 24 + 8) & 0xF8),
                               static_cast<uint8_t>((255 - i * 16) & 0xF8), 255});
    }
    return ColourPicture(width, height, colours);
}

// Returns a copy with every alpha set; p is taken by value, so the caller's picture is left as it
// was.
Picture WithAlpha(Picture p, uint8_t alpha) {
    for (Rgba& c : p.colours) c.a = alpha;
    return p;
}

TEST_F(Bmp, ReadsEveryForm) {
    BmpOptions rle;
    rle.bitCount = 8;
    rle.runLength = true;
    Picture runs = IndexedPicture(7, 3, {5, 5, 5, 5, 1, 2, 3,  // a run, then an odd literal of 3
                                         9, 8, 7, 6, 6, 6, 6, 0, 0, 0, 0, 0, 0, 4},
                                  Palette(10, 0));
    auto options = [](int bits, bool core = false) {
        BmpOptions o;
        o.bitCount = bits;
        o.coreHeader = core;
        return o;
    };
    BmpOptions used300 = options(8);
    used300.coloursUsed = 300;
    BmpOptions bitFields = options(32);
    bitFields.compression = 3;
    BmpOptions longInfo = options(24);
    longInfo.infoSize = 56;
    // depth is the image depth the reader must produce, and indices chooses whether index data or
    // final colours are compared.
    struct Row { const char* why; Picture picture; BmpOptions options; int depth; bool indices; };
    const Row rows[] = {
        {"1-bit: 4-bit image of 0 and 1, the file's two entries", Indexed(10, 3, 2), options(1), 4, true},
        {"1-bit, 12-byte header", Indexed(9, 2, 2), options(1, true), 4, true},
        {"4-bit", Indexed(5, 2, 16), options(4), 4, true},
        {"4-bit, 12-byte header", Indexed(3, 3, 16), options(4, true), 4, true},
        {"8-bit, colours used 20: 80 palette bytes", Indexed(6, 2, 20), options(8), 8, true},
        {"8-bit, colours used 0: 1024 palette bytes", Indexed(6, 2, 256), options(8), 8, true},
        {"8-bit, colours used 300: 1024 palette bytes", Indexed(6, 2, 256), used300, 8, true},
        {"8-bit runs with an odd literal and its pad", runs, rle, 8, true},
        {"16-bit rows are 5-5-5", Opaque(3, 2), options(16), 32, false},
        {"24-bit (b, g, r) -> (r, g, b, 255)", Opaque(5, 3), options(24), 32, false},
        {"24-bit, 12-byte header", Opaque(2, 2), options(24, true), 32, false},
        {"32-bit (b, g, r, x) -> (r, g, b, 255)", Opaque(3, 2), options(32), 32, false},
        {"32-bit with bit fields reads as plain", Opaque(2, 1), bitFields, 32, false},
        {"info header of 56 bytes: the rest skipped", Opaque(2, 2), longInfo, 32, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Picture written = row.picture;
        // 32-bit colour rows are written with alpha 7 in the file's fourth byte while the expected
        // picture keeps 255, so a match shows that the reader ignores that byte.
        if (!row.indices && row.options.bitCount == 32) written = WithAlpha(row.picture, 7);  // x byte
        RwImage* image = Read(imagewriter::WriteBmp(written, row.options));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR) << "a good file leaves no error behind";
        EXPECT_EQ(image->depth, row.depth);
        EXPECT_TRUE(row.indices ? test::SameIndices(image, row.picture) : test::SameColours(image, row.picture));
        RwImageDestroy(image);
    }
}

TEST_F(Bmp, EarlyEndOfBitmapLeavesRowsAtIndexZero) {
    BmpOptions o;
    o.bitCount = 8;
    o.runLength = true;
    o.pixelData = std::vector<uint8_t>{2, 7, 0, 0, 1, 3, 0, 1};  // bottom line, then half a line
    RwImage* image = Read(imagewriter::WriteBmp(Indexed(2, 3, 8), o));
    ASSERT_NE(image, nullptr);
    // Image rows are stored top first, so the file's bottom line fills the last row with 7, 7. The
    // half line fills the middle row with 3 and leaves its second pixel at 0. The top row, which
    // no data reaches, stays all 0.
    const std::vector<int> expected = {0, 0, 3, 0, 7, 7};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(image->cpPixels[(i / 2) * image->stride + i % 2], expected[static_cast<size_t>(i)]) << i;
    }
    RwImageDestroy(image);
}

TEST_F(Bmp, RefusesBadFiles) {
    // Builds a 4-by-2 file of the given bit count after change spoils one option; 1-bit files get
    // 2 palette entries, other indexed ones get 16, and deeper ones get opaque colours.
    auto with = [](int bits, auto change) {
        BmpOptions o;
        o.bitCount = bits;
        change(o);
        Picture p = bits <= 8 ? Indexed(4, 2, bits == 1 ? 2 : 16) : Opaque(4, 2);
        return imagewriter::WriteBmp(p, o);
    };
    // Wraps hand-made run-length bytes in an otherwise valid 4-by-2 8-bit file, so only the pixel
    // stream is wrong.
    auto runs = [](std::vector<uint8_t> data) {
        BmpOptions o;
        o.bitCount = 8;
        o.runLength = true;
        o.pixelData = data;
        return imagewriter::WriteBmp(Indexed(4, 2, 16), o);
    };
    std::vector<uint8_t> offsetPastFile = imagewriter::WriteBmp(Opaque(4, 2));
    offsetPastFile[11] = 0x13;  // pixel offset 0x1336
    // refusedFromHeader marks rows that must be turned down before any allocation beyond the cost
    // of opening; the run rows fail while decoding pixel data, so for them only the live count is
    // checked.
    struct Row { const char* why; std::vector<uint8_t> bytes; bool refusedFromHeader; };
    const Row rows[] = {
        {"wrong magic", with(24, [](BmpOptions& o) { o.magic = 0x4D43; }), true},
        {"info size 11", with(24, [](BmpOptions& o) { o.infoSize = 11; }), true},
        {"info size 13", with(24, [](BmpOptions& o) { o.infoSize = 13; }), true},
        {"info size 39", with(24, [](BmpOptions& o) { o.infoSize = 39; }), true},
        {"info size past the file", with(24, [](BmpOptions& o) { o.infoSize = 0x7FFFFFF0; o.pixelOffset = 54; }), true},
        {"bit count 2", with(8, [](BmpOptions& o) { o.bitCountField = 2; }), true},
        {"bit count 0", with(8, [](BmpOptions& o) { o.bitCountField = 0; }), true},
        {"bit count 64", with(24, [](BmpOptions& o) { o.bitCountField = 64; }), true},
        {"width 0", with(24, [](BmpOptions& o) { o.width = 0; }), true},
        {"negative width", with(24, [](BmpOptions& o) { o.width = -4; }), true},
        {"top-down (negative height)", with(24, [](BmpOptions& o) { o.height = -2; }), true},
        {"4-bit runs", with(4, [](BmpOptions& o) { o.compression = 2; }), true},
        {"8-bit runs on a 4-bit file", with(4, [](BmpOptions& o) { o.compression = 1; }), true},
        {"bit fields on 16-bit rows", with(16, [](BmpOptions& o) { o.compression = 3; }), true},
        {"unknown compression", with(8, [](BmpOptions& o) { o.compression = 9; }), true},
        {"pixel offset inside the headers", with(24, [](BmpOptions& o) { o.pixelOffset = 20; }), true},
        {"pixel offset inside the palette", with(8, [](BmpOptions& o) { o.pixelOffset = 60; }), true},
        {"row stride overflows", with(32, [](BmpOptions& o) { o.width = 0x7FFFFFFF; }), true},
        {"rows past the file", with(24, [](BmpOptions& o) { o.height = 1000000; }), true},
        {"pixel offset past the file", offsetPastFile, true},
        {"run past the row", runs({5, 1, 0, 0, 4, 1, 0, 1}), false},
        {"literal past the row", runs({0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1}), false},
        {"line past the height", runs({4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 0, 0, 1}), false},
        {"delta", runs({0, 2, 1, 1, 0, 1}), false},
        {"no end of bitmap", runs({4, 1, 0, 0, 4, 1, 0, 0}), false},
    };
    // Free-list blocks come and go with their last entry: a whole read first, then what opening
    // and closing the file's stream costs.
    RwImage* warmUp = Read(imagewriter::WriteBmp(Opaque(4, 2)));
    ASSERT_NE(warmUp, nullptr);
    RwImageDestroy(warmUp);
    WriteBytes("t.bmp", rows[0].bytes);
    long opening = CountingMemory::Allocations();
    ASSERT_EQ(RtBMPImageRead("t.bmp"), nullptr);
    opening = CountingMemory::Allocations() - opening;
    // Taken after the warm-up, so each refused read below must return to exactly this count, at
    // whatever stage it fails.
    const long live = CountingMemory::Live();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        WriteBytes("t.bmp", row.bytes);
        const long allocations = CountingMemory::Allocations();
        RwImage* image = RtBMPImageRead("t.bmp");
        EXPECT_EQ(image, nullptr);
        if (image != nullptr) RwImageDestroy(image);
        EXPECT_EQ(CountingMemory::Live(), live);
        if (row.refusedFromHeader) {
            EXPECT_EQ(CountingMemory::Allocations() - allocations, opening) << "allocated before refusing";
        }
        // Clears the error each refusal leaves, so the next row starts without one.
        TakeError();
    }
    // A missing file only has to be refused; a null name must also report E_RW_NULLP.
    EXPECT_EQ(RtBMPImageRead("missing.bmp"), nullptr);
    TakeError();
    EXPECT_EQ(RtBMPImageRead(nullptr), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
}

TEST_F(Bmp, ErrorsCarryTheReadersId) {
    BmpOptions o;
    o.compression = 2;
    o.bitCount = 4;
    // 4-bit data with compression 2 is refused as an invalid depth, and the error carries the BMP
    // toolkit's plugin ID.
    EXPECT_EQ(Read(imagewriter::WriteBmp(Indexed(2, 2, 16), o)), nullptr);
    RwError error = TakeError();
    EXPECT_EQ(error.pluginID, rwID_BMPTOOLKIT);
    EXPECT_EQ(error.errorCode, E_RW_INVIMAGEDEPTH);
}

TEST_F(Bmp, ConvertRowRefusesUnknownDepths) {
    RwImage* image = RwImageCreateWithPixels(2, 1, 32);
    const RwUInt8 source[8] = {};
    // A 12-bit source row is not a depth the converter knows, so it fails with
    // E_RW_IMAGEDEPTHCONV; 24 bits into the 32-bit image is accepted.
    EXPECT_FALSE(RtBMPConvertRow(image, 0, source, 12, 0));
    EXPECT_EQ(TakeError().errorCode, E_RW_IMAGEDEPTHCONV);
    EXPECT_TRUE(RtBMPConvertRow(image, 0, source, 24, 1));
    RwImageDestroy(image);
}

TEST_F(Bmp, EveryCutFileFailsCleanly) {
    BmpOptions rle;
    rle.bitCount = 8;
    rle.runLength = true;
    BmpOptions one;
    one.bitCount = 1;
    // Three kinds of pixel data: packed 1-bit indices, 8-bit runs and the writer's default colour
    // rows.
    ExpectEveryCutFails("t.bmp", imagewriter::WriteBmp(Indexed(9, 3, 2), one), RtBMPImageRead);
    ExpectEveryCutFails("t.bmp", imagewriter::WriteBmp(Indexed(7, 3, 16), rle), RtBMPImageRead);
    ExpectEveryCutFails("t.bmp", imagewriter::WriteBmp(Opaque(3, 3)), RtBMPImageRead);
}

TEST_F(Bmp, AllocationFailuresLeaveNothing) {
    BmpOptions rle;
    rle.bitCount = 8;
    rle.runLength = true;
    ExpectAllocationFailuresClean("t.bmp", imagewriter::WriteBmp(Indexed(7, 3, 16), rle), RtBMPImageRead);
    ExpectAllocationFailuresClean("t.bmp", imagewriter::WriteBmp(Opaque(3, 3)), RtBMPImageRead);
}

}  // namespace
