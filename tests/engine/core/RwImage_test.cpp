/*
 * Tests image handling: pixel allocation and row layout, depth conversion and copying,
 * box-filtered resampling, gamma tables and correction, alpha masks, the search path with
 * registered file formats, and reading the image chunk from a stream. The Image fixture makes
 * images with allocated pixels and reaches 32-bit pixels through the stride. Its file tests write
 * files with forward slashes while the search path uses backslashes, then read them back by name.
 * The ImageChunk fixture starts the engine and reads byte vectors built by the tools' writer.
 * CountingMemory's live and allocation counts show that refused requests leave nothing allocated
 * and, for bad headers, allocate nothing beyond what the stream itself costs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwImage.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/StreamBytes.h"
#include "tools/imagewriter/BmpWriter.h"
#include "tools/imagewriter/TexDictionaryWriter.h"

namespace {

using imagewriter::Rgba;
using test::CountingMemory;
using test::TakeError;

class Image : public test::ImageFileFixture {
public:
    RwImage* Make(RwInt32 width, RwInt32 height, RwInt32 depth) {
        RwImage* image = RwImageCreate(width, height, depth);
        // Failures are recorded without stopping the test, and the image is returned either way so
        // the caller can destroy it.
        EXPECT_NE(image, nullptr);
        EXPECT_NE(RwImageAllocatePixels(image), nullptr);
        return image;
    }
    // A 32-bit image whose red channel holds the values, row by row; the others 0, alpha 255.
    RwImage* Reds(RwInt32 width, RwInt32 height, const std::vector<int>& reds) {
        RwImage* image = Make(width, height, 32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                Pixel(image, x, y) = RwRGBA{static_cast<RwUInt8>(reds[static_cast<size_t>(y * width + x)]), 0, 0, 255};
            }
        }
        return image;
    }
    static RwRGBA& Pixel(RwImage* image, int x, int y) {
        // Row y starts y * stride bytes in and is then read as RwRGBA, so this suits only 32-bit
        // images.
        return reinterpret_cast<RwRGBA*>(image->cpPixels + static_cast<size_t>(y) * image->stride)[x];
    }
};

TEST_F(Image, AllocationLaysOutRowsAndPalette) {
    // Width 5 takes 5 bytes at 4 or 8 bits and 20 at 32 bits, and each is rounded up to a multiple
    // of 4, giving 8, 8 and 20, and 4 for width 1. 4-bit and 8-bit images get 16 and 256 palette
    // entries.
    struct Row { RwInt32 width, depth, stride, paletteEntries; };
    const Row rows[] = {
        {5, 4, 8, 16},  // one index per byte, rows rounded up to 4 bytes
        {5, 8, 8, 256},
        {5, 32, 20, 0},
        {1, 8, 4, 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.depth);
        RwImage* image = Make(row.width, 3, row.depth);
        EXPECT_EQ(image->stride, row.stride);
        EXPECT_EQ(image->flags & rwIMAGEALLOCATED, rwIMAGEALLOCATED);
        if (row.paletteEntries > 0) {
            // The palette follows the rows in the same block, here 8 * 3 = 24 bytes past the start
            // of the pixels.
            EXPECT_EQ(reinterpret_cast<RwUInt8*>(image->palette), image->cpPixels + row.stride * 3);
        } else {
            EXPECT_EQ(image->palette, nullptr);
        }
        RwImageDestroy(image);
    }
}

TEST_F(Image, AllocationRefusesSizesThatCannotBeHeld) {
    const long live = CountingMemory::Live();
    struct Row { const char* why; RwInt32 width, height, depth; RwUInt32 error; };
    // 0x20000000 pixels of 4 bytes make a stride of 0x80000000, which is past 31 bits; 0x8000 by
    // 0x8000 pixels of 4 bytes make a stride of 0x20000 and a block of 2^32 bytes.
    const Row rows[] = {
        {"no width", 0, 4, 32, E_RW_INVIMAGESIZE},
        {"negative height", 4, -1, 8, E_RW_INVIMAGESIZE},
        {"stride past 31 bits", 0x20000000, 1, 32, E_RW_NOMEM},
        {"block past 31 bits", 0x8000, 0x8000, 32, E_RW_NOMEM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwImage* image = RwImageCreate(row.width, row.height, row.depth);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(RwImageAllocatePixels(image), nullptr);
        EXPECT_EQ(TakeError().errorCode, row.error);
        EXPECT_EQ(image->cpPixels, nullptr);
        RwImageDestroy(image);
        // Destroying the refused image brings the count back to where it started, so the refusal
        // kept nothing.
        EXPECT_EQ(CountingMemory::Live(), live);
        // Made together, the refused block takes its header with it.
        EXPECT_EQ(RwImageCreateWithPixels(row.width, row.height, row.depth), nullptr);
        EXPECT_EQ(TakeError().errorCode, row.error);
        EXPECT_EQ(CountingMemory::Live(), live);
    }
}

TEST_F(Image, ConversionFollowsThePalette) {
    RwImage* four = Make(3, 2, 4);
    RwImage* eight = Make(3, 2, 8);
    RwImage* wide = Make(3, 2, 32);
    for (int i = 0; i < 16; ++i) four->palette[i] = RwRGBA{static_cast<RwUInt8>(i * 10), 1, 2, 3};
    for (int i = 0; i < 256; ++i) eight->palette[i] = RwRGBA{0, static_cast<RwUInt8>(i), 0, 255};
    const RwUInt8 indices[6] = {0, 1, 15, 7, 3, 2};
    // At width 3 and depth 4 the stride is 4, so the second row of indices starts at byte 4.
    for (int i = 0; i < 6; ++i) four->cpPixels[(i / 3) * four->stride + i % 3] = indices[i];

    EXPECT_TRUE(RwImageConvertPixels(eight, four));  // indices copied, palette kept
    EXPECT_EQ(eight->cpPixels[2], 15);
    // The destination keeps its own palette, in which green equals the index.
    EXPECT_EQ(eight->palette[15].green, 15);
    EXPECT_TRUE(RwImageConvertPixels(wide, four));
    // Index 15 at (2, 0) reads red 15 * 10 = 150 from the 4-bit palette, and index 7 at (0, 1)
    // reads 70.
    EXPECT_EQ(Pixel(wide, 2, 0).red, 150);
    EXPECT_EQ(Pixel(wide, 0, 1).red, 70);
    EXPECT_TRUE(RwImageConvertPixels(wide, eight));
    EXPECT_EQ(Pixel(wide, 2, 0).green, 15);

    // Converting from 32 bits down to a palette is refused.
    EXPECT_FALSE(RwImageConvertPixels(eight, wide));
    EXPECT_EQ(TakeError().errorCode, E_RW_INVIMAGEDEPTH);
    eight->flags |= rwIMAGEGAMMACORRECTED;
    // The copy carries the gamma-corrected flag over to the destination.
    EXPECT_EQ(RwImageCopy(wide, eight), wide);
    EXPECT_TRUE(wide->flags & rwIMAGEGAMMACORRECTED);
    RwImageDestroy(four);
    RwImageDestroy(eight);
    RwImageDestroy(wide);
}

TEST_F(Image, ResampleBoxFilters) {
    // Weights in 16.16: a half-open span of 2 cells covers the second one by 65535/65536 only,
    // so 0 and 255 average to 127, not 128.
    struct Row {
        const char* why;
        RwInt32 sw, sh;
        std::vector<int> source;
        RwInt32 dw, dh;
        std::vector<int> expected;
    };
    // In the 4 x 4 case the top-right block holds 0, 255, 0 and 255, which gives 127. In 3 -> 2
    // each target cell spans 1.5 source cells, so (255 * 1 + 0 * 0.5) / 1.5 = 170 on both sides.
    const Row rows[] = {
        {"4 x 4 -> 2 x 2 averages blocks", 4, 4,
         {200, 200, 0, 255, 200, 200, 0, 255, 0, 0, 10, 10, 255, 255, 10, 10}, 2, 2, {200, 127, 127, 10}},
        {"2 x 2 -> 8 x 8 repeats", 2, 2, {1, 2, 3, 4}, 8, 8,
         {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2,
          3, 3, 3, 3, 4, 4, 4, 4, 3, 3, 3, 3, 4, 4, 4, 4, 3, 3, 3, 3, 4, 4, 4, 4, 3, 3, 3, 3, 4, 4, 4, 4}},
        {"3 -> 2 weighs partial cells", 3, 1, {255, 0, 255}, 2, 1, {170, 170}},
        {"same size copies", 2, 1, {9, 99}, 2, 1, {9, 99}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwImage* source = Reds(row.sw, row.sh, row.source);
        // Set so the result can be checked for the same flag.
        source->flags |= rwIMAGEGAMMACORRECTED;
        RwImage* result = RwImageCreateResample(source, row.dw, row.dh);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->flags & rwIMAGEGAMMACORRECTED);
        for (int y = 0; y < row.dh; ++y) {
            for (int x = 0; x < row.dw; ++x) {
                EXPECT_EQ(Pixel(result, x, y).red, row.expected[static_cast<size_t>(y * row.dw + x)])
                    << "at " << x << ", " << y;
                EXPECT_EQ(Pixel(result, x, y).alpha, 255);
            }
        }
        RwImageDestroy(result);
        RwImageDestroy(source);
    }
}

TEST_F(Image, ResampleTakesPalettisedSources) {
    RwImage* eight = Make(2, 1, 8);
    eight->palette[3] = RwRGBA{10, 20, 30, 40};
    // Both pixels use palette entry 3, so the single resampled pixel takes that entry's colour and
    // its alpha of 40.
    eight->cpPixels[0] = eight->cpPixels[1] = 3;
    RwImage* result = RwImageCreateResample(eight, 1, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Pixel(result, 0, 0).blue, 30);
    EXPECT_EQ(Pixel(result, 0, 0).alpha, 40);
    RwImageDestroy(result);
    RwImageDestroy(eight);
}

TEST_F(Image, GammaTablesFollowThePowerLaw) {
    struct Row { RwReal gamma; int index, forward, inverse; };
    // The rows match forward = 255 * (i / 255)^(1 / gamma) and inverse = 255 * (i / 255)^gamma,
    // rounded. At gamma 2, 128 gives 180.7 -> 181 and 64.3 -> 64. Gamma 0.5 swaps the two tables.
    const Row rows[] = {
        {1.0f, 77, 77, 77},
        {2.0f, 64, 128, 16},   // sqrt(0.251) = 0.501; 0.251^2 = 0.063
        {2.0f, 128, 181, 64},
        {2.0f, 0, 0, 0},
        {2.0f, 255, 255, 255},
        {0.5f, 128, 64, 181},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.gamma << " at " << row.index);
        ASSERT_TRUE(RwImageBuildGammaTables(row.gamma));
        EXPECT_EQ(RwImageGetGammaTable()[row.index], row.forward);
        EXPECT_EQ(RwImageGetInverseGammaTable()[row.index], row.inverse);
        EXPECT_EQ(RwImageGetGamma(), row.gamma);
    }
}

TEST_F(Image, GammaCorrectionLeavesAlphaAndRecordsItself) {
    ASSERT_TRUE(RwImageBuildGammaTables(2.0f));
    RwImage* wide = Reds(1, 1, {64});
    Pixel(wide, 0, 0).alpha = 64;
    ASSERT_EQ(RwImageGammaCorrect(wide), wide);
    // Red 64 goes through the forward table to 128, and alpha is left as it was.
    EXPECT_EQ(Pixel(wide, 0, 0).red, 128);
    EXPECT_EQ(Pixel(wide, 0, 0).alpha, 64);
    EXPECT_TRUE(wide->flags & rwIMAGEGAMMACORRECTED);
    ASSERT_EQ(RwImageGammaCorrect(wide), wide);  // again, even when already corrected
    // The second pass takes 128 to 181, so the flag does not stop a repeat.
    EXPECT_EQ(Pixel(wide, 0, 0).red, 181);

    RwImage* eight = Make(1, 1, 8);
    eight->palette[9] = RwRGBA{64, 128, 0, 9};
    ASSERT_EQ(RwImageGammaCorrect(eight), eight);
    // For a palettised image the palette entries are corrected: red 64 -> 128, green 128 -> 181,
    // and alpha 9 is unchanged.
    EXPECT_EQ(eight->palette[9].red, 128);
    EXPECT_EQ(eight->palette[9].green, 181);
    EXPECT_EQ(eight->palette[9].alpha, 9);

    RwImage* odd = RwImageCreate(1, 1, 16);
    // 16-bit images are refused, and an 8-bit image whose pixels were never allocated fails for
    // the missing pointer.
    EXPECT_EQ(RwImageGammaCorrect(odd), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_IMAGEDEPTHCONV);
    RwImage* bare = RwImageCreate(1, 1, 8);
    EXPECT_EQ(RwImageGammaCorrect(bare), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_NULLP);
    for (RwImage* image : {wide, eight, odd, bare}) RwImageDestroy(image);
}

TEST_F(Image, MaskBrightnessBecomesAlpha) {
    RwImage* image = Make(2, 1, 8);
    image->palette[0] = RwRGBA{1, 2, 3, 255};
    image->cpPixels[0] = 0;
    image->cpPixels[1] = 0;
    RwImage* mask = Reds(2, 1, {40, 200});
    // Mask pixel 0 is red 40 and blue 90, and pixel 1 is red 200. The resulting alphas, 90 and
    // 200, each equal the largest channel of their mask pixel.
    Pixel(mask, 0, 0).blue = 90;
    RwImageMakeMask(mask);
    ASSERT_EQ(RwImageApplyMask(image, mask), image);
    EXPECT_EQ(image->depth, 32);  // widened in place
    EXPECT_EQ(Pixel(image, 0, 0).alpha, 90);
    EXPECT_EQ(Pixel(image, 1, 0).alpha, 200);
    // The colour comes from palette entry 0, whose blue is 3.
    EXPECT_EQ(Pixel(image, 1, 0).blue, 3);

    RwImage* small = Make(1, 1, 32);
    // A mask of a different size is refused.
    EXPECT_EQ(RwImageApplyMask(image, small), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_INVIMAGESIZE);
    for (RwImage* i : {image, mask, small}) RwImageDestroy(i);
}

// --- formats and the search path

std::vector<std::string> s_reads;
// Records the name it was asked to read and returns a 1 x 1 image with allocated pixels.
RwImage* RecordRead(const RwChar* name) {
    s_reads.push_back(name);
    RwImage* image = RwImageCreate(1, 1, 32);
    return RwImageAllocatePixels(image);
}

RwBool RecordCandidate(RwChar* candidate, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(candidate);
    return TRUE;
}

TEST_F(Image, PathCandidates) {
    struct Row { const char* path; const char* name; std::vector<std::string> candidates; };
    // Each path element ends in a backslash and elements are separated by semicolons. A name with
    // a drive or a leading backslash is used as it stands, and an empty path yields the name
    // alone.
    const Row rows[] = {
        {"a\\;b\\", "x.bmp", {"a\\x.bmp", "b\\x.bmp"}},
        {"a\\;b\\", "C:\\x.bmp", {"C:\\x.bmp"}},
        {"a\\;b\\", "\\x.bmp", {"\\x.bmp"}},
        {"", "x.bmp", {"x.bmp"}},
        {"a\\;;b\\;", "x", {"a\\x", "b\\x"}},  // empty elements add nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.path << " + " << row.name);
        ASSERT_NE(RwImageSetPath(row.path), nullptr);
        std::vector<std::string> seen;
        // Candidates are not cut to the second argument: a\x.bmp has 7 characters against 5.
        RwImageForAllPathCandidates(row.name, 5, RecordCandidate, &seen);
        EXPECT_EQ(seen, row.candidates);
    }
    // An element longer than the first buffers grows both.
    std::string longElement(300, 'd');
    longElement += "\\";
    ASSERT_NE(RwImageSetPath(longElement.c_str()), nullptr);
    std::vector<std::string> seen;
    // The 301-character element comes through whole in the candidate.
    RwImageForAllPathCandidates("x", 20, RecordCandidate, &seen);
    EXPECT_EQ(seen, std::vector<std::string>{longElement + "x"});
}

TEST_F(Image, ReadTriesThePathInOrderAndMatchesExtensionsExactly) {
    ASSERT_TRUE(RwImageRegisterImageFormat("png", RecordRead, nullptr));
    ASSERT_NE(RwImageSetPath("a\\;b\\"), nullptr);
    // Only b holds the file, so it is read once, through the second path element.
    WriteFile("b/x.png", "b");
    s_reads.clear();
    RwImage* image = RwImageRead("x.png");
    ASSERT_NE(image, nullptr);
    RwImageDestroy(image);
    EXPECT_EQ(s_reads, std::vector<std::string>{"b\\x.png"});

    WriteFile("a/x.png", "a");
    WriteFile("a/x.PNG", "a");
    WriteFile("a/x.Png", "a");
    struct Row { const char* name; bool read; };
    // Lower-case and upper-case extensions match but mixed case does not, and a dot inside a
    // directory name gives no extension.
    const Row rows[] = {{"x.png", true}, {"x.PNG", true}, {"x.Png", false}, {"x", false}, {"dir.png\\x", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s_reads.clear();
        image = RwImageRead(row.name);
        EXPECT_EQ(image != nullptr, row.read);
        if (image != nullptr) {
            RwImageDestroy(image);
            // The file in a is read now, since a comes first in the path.
            EXPECT_EQ(s_reads, std::vector<std::string>{std::string("a\\") + row.name});
        }
    }
}

TEST_F(Image, ProbingPrefersTheNewestFormat) {
    ASSERT_NE(RwImageSetPath("t\\"), nullptr);
    WriteFile("t/grass.bmp", "");
    EXPECT_STREQ(RwImageFindFileExtension("grass"), ".bmp");
    WriteFile("t/grass.png", "");
    EXPECT_STREQ(RwImageFindFileExtension("grass"), ".png");  // png was registered after bmp
    WriteFile("t/sky.BMP", "");
    EXPECT_STREQ(RwImageFindFileExtension("sky"), ".bmp");  // file names match without case: lower first
    EXPECT_EQ(RwImageFindFileExtension("none"), nullptr);

    // Registering again replaces only the callbacks given; keys keep 18 characters.
    ASSERT_TRUE(RwImageRegisterImageFormat("BMP", nullptr, nullptr));
    // The 26 letters are cut to 18, and that shorter key is the extension probed below.
    ASSERT_TRUE(RwImageRegisterImageFormat("abcdefghijklmnopqrstuvwxyz", nullptr, nullptr));
    WriteFile("t/long.abcdefghijklmnopqr", "");
    EXPECT_STREQ(RwImageFindFileExtension("long"), ".abcdefghijklmnopqr");
}

TEST_F(Image, MaskedReadCombinesTwoFiles) {
    using imagewriter::ColourPicture;
    WriteBytes("body.bmp", imagewriter::WriteBmp(ColourPicture(2, 1, {Rgba{10, 20, 30}, Rgba{40, 50, 60}})));
    // Mask pixel 0 is green 99 and pixel 1 is blue 7; these become the alphas checked below while
    // the body keeps its colours.
    WriteBytes("mask.bmp", imagewriter::WriteBmp(ColourPicture(2, 1, {Rgba{0, 99, 0}, Rgba{0, 0, 7}})));
    WriteBytes("wide.bmp", imagewriter::WriteBmp(ColourPicture(3, 1, std::vector<Rgba>(3))));
    RwImage* image = RwImageReadMaskedImage("body.bmp", "mask.bmp");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(test::PixelAt(image, 0, 0).alpha, 99);
    EXPECT_EQ(test::PixelAt(image, 1, 0).alpha, 7);
    EXPECT_EQ(test::PixelAt(image, 1, 0).red, 40);
    RwImageDestroy(image);

    const long live = CountingMemory::Live();
    // A missing mask file, or a mask of a different width, gives nothing back and leaves nothing
    // allocated.
    EXPECT_EQ(RwImageReadMaskedImage("body.bmp", "missing.bmp"), nullptr);
    EXPECT_EQ(RwImageReadMaskedImage("body.bmp", "wide.bmp"), nullptr);
    EXPECT_EQ(CountingMemory::Live(), live);
    // With an empty mask name the body alone is read and stays opaque.
    image = RwImageReadMaskedImage("body.bmp", "");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(test::PixelAt(image, 0, 0).alpha, 255);
    RwImageDestroy(image);
}

// --- the image chunk

class ImageChunk : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
        test::ReleaseFirstBlocks();
    }

public:
    // Reads the bytes as an image chunk: its header, then the image.
    RwImage* Read(std::vector<uint8_t> bytes) {
        return test::ReadChunk<RwImage>(bytes, rwID_IMAGE, RwImageStreamRead);
    }
};

TEST_F(ImageChunk, ReadsWhatTheWriterStores) {
    imagewriter::Picture colours = imagewriter::Gradient(4, 3);
    imagewriter::Picture indexed = imagewriter::IndexedPicture(
        5, 2, {0, 1, 2, 3, 15, 15, 14, 13, 12, 0}, std::vector<Rgba>(16, Rgba{1, 2, 3, 4}));
    indexed.palette[15] = Rgba{9, 8, 7, 6};
    struct Row { const char* why; imagewriter::StoredImage stored; bool indices; };
    // A 4-pixel 32-bit row takes 16 bytes, so a stored stride of 20 skips 4 bytes per row. The
    // 5-pixel 8-bit image pads its own rows to 8 bytes but is stored with stride 5.
    const Row rows[] = {
        {"32-bit", imagewriter::MakeStoredImage(colours, 32), false},
        {"stored stride 20 against 16: 16 read, 4 skipped", imagewriter::MakeStoredImage(colours, 32, 20), false},
        {"stored stride of the pixels alone, short of the own padded one",
         imagewriter::MakeStoredImage(indexed, 8, 5), true},
        {"4-bit", imagewriter::MakeStoredImage(indexed, 4), true},
        {"8-bit", imagewriter::MakeStoredImage(indexed, 8), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwImage* image = Read(imagewriter::ImageChunk(row.stored));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->depth, row.stored.depth);
        // Images read from a chunk are not marked gamma-corrected.
        EXPECT_EQ(image->flags & rwIMAGEGAMMACORRECTED, 0u);
        imagewriter::Picture expected = imagewriter::PictureOf(row.stored);
        EXPECT_TRUE(row.indices ? test::SameIndices(image, expected) : test::SameColours(image, expected));
        RwImageDestroy(image);
    }
}

TEST_F(ImageChunk, RefusesBadHeadersBeforeAllocating) {
    imagewriter::Picture indexed = imagewriter::IndexedPicture(2, 2, {0, 1, 2, 3}, std::vector<Rgba>(16));
    // Builds a 4-bit chunk of the 2 x 2 picture with one field of the stored image changed.
    auto with = [&](auto change) {
        imagewriter::StoredImage stored = imagewriter::MakeStoredImage(indexed, 4);
        change(stored);
        return imagewriter::ImageChunk(stored);
    };
    auto shortChunk = imagewriter::ImageChunk(imagewriter::MakeStoredImage(indexed, 8));
    shortChunk[4] -= 1;   // image chunk length
    shortChunk[16] -= 1;  // struct chunk length: the palette ends past it
    // Lengths of nearly 4 GB over a few bytes, with a million rows that fit the claim.
    auto claimsMore = imagewriter::ImageChunk(imagewriter::MakeStoredImage(indexed, 8));
    test::PutWord(claimsMore, 4, 0xFFFFFFF0u);   // image chunk length
    test::PutWord(claimsMore, 16, 0xFFFFFFE0u);  // struct chunk length
    test::PutWord(claimsMore, 28, 0x100000u);    // height
    struct Row { const char* why; std::vector<uint8_t> bytes; };
    const Row rows[] = {
        {"depth 16", with([](imagewriter::StoredImage& s) { s.depth = 16; })},
        {"depth 24", with([](imagewriter::StoredImage& s) { s.depth = 24; })},
        {"width 0", with([](imagewriter::StoredImage& s) { s.width = 0; })},
        {"negative height", with([](imagewriter::StoredImage& s) { s.height = -2; })},
        {"negative stride", with([](imagewriter::StoredImage& s) { s.stride = -4; })},
        {"rows past the chunk", with([](imagewriter::StoredImage& s) { s.height = 0x10000; })},
        {"huge stride", with([](imagewriter::StoredImage& s) { s.stride = 0x7FFFFFFF; })},
        {"stride 0", with([](imagewriter::StoredImage& s) { s.stride = 0; s.rows.clear(); })},
        {"stored rows shorter than the pixels", with([](imagewriter::StoredImage& s) { s.stride = 1; s.rows.resize(2); })},
        {"32-bit rows one byte short", imagewriter::ImageChunk(imagewriter::MakeStoredImage(imagewriter::Gradient(4, 3), 32, 15))},
        // A few bytes that would ask for rows of 16 MB each: width 16776964 over stride 4.
        {"huge width over a short stride", with([](imagewriter::StoredImage& s) { s.width = 16776964; })},
        {"4-bit index 16", with([](imagewriter::StoredImage& s) { s.rows[1] = 16; })},
        {"palette past the chunk", shortChunk},
        {"a struct chunk longer than its stream", claimsMore},
    };
    // What a stream costs: its free-list block comes and goes with it.
    long opening = CountingMemory::Allocations();
    // Reading no bytes measures what opening a stream costs by itself.
    EXPECT_EQ(Read({}), nullptr);
    opening = CountingMemory::Allocations() - opening;
    const long live = CountingMemory::Live();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const long allocations = CountingMemory::Allocations();
        EXPECT_EQ(Read(row.bytes), nullptr);
        EXPECT_EQ(CountingMemory::Live(), live);
        // An out-of-range index is found only while the pixels are read, so that row is exempt
        // from the no-allocation check. It must still free everything it took.
        if (std::strcmp(row.why, "4-bit index 16") != 0) {
            EXPECT_EQ(CountingMemory::Allocations() - allocations, opening) << "allocated before refusing";
        }
        TakeError();
    }
    std::vector<uint8_t> whole = imagewriter::ImageChunk(imagewriter::MakeStoredImage(indexed, 4));
    // Every prefix from 12 bytes, past the outer chunk header, up to one byte short of the whole
    // must fail without leaking.
    for (size_t cut = 12; cut < whole.size(); ++cut) {
        EXPECT_EQ(Read(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))), nullptr);
        EXPECT_EQ(CountingMemory::Live(), live);
    }
}

}  // namespace
