/*
 * Tests the PNG reader by writing files with the test PNG writer and reading them back through
 * RtPNGImageRead. Palette files become 4-bit images below 8 bits and 8-bit images otherwise. Gray
 * files become 8-bit images on a gray ramp palette, and colour and gray-alpha files become 32-bit
 * RGBA. The helpers build the picture the reader must produce from the same samples the writer
 * got. Later tests cover transparency, damaged and cut files, and allocation failures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
#include "tests/support/ImageFiles.h"
#include "tools/imagewriter/PngWriter.h"

namespace {

using imagewriter::PngColour;
using imagewriter::PngOptions;
using imagewriter::Picture;
using imagewriter::Rgba;
using test::CountingMemory;
using test::TakeError;

class Png : public test::ImageFileFixture {
public:
    // Every read uses one file name; the caller owns and must destroy the returned image.
    RwImage* Read(const std::vector<uint8_t>& bytes) {
        WriteBytes("t.png", bytes);
        return RtPNGImageRead("t.png");
    }
};

PngOptions Options(PngColour colour, int bitDepth) {
    PngOptions o;
    o.colour = colour;
    o.bitDepth = bitDepth;
    return o;
}

// Samples 0, 1, 2, ... cycling below `limit`.
std::vector<uint16_t> Cycle(size_t count, uint32_t limit, uint32_t step = 1) {
    std::vector<uint16_t> samples;
    // Sample i is (i * step) mod limit; for example, step 37 below 256 gives 0, 37, 74.
    for (size_t i = 0; i < count; ++i) samples.push_back(static_cast<uint16_t>((i * step) % limit));
    return samples;
}

// Entry i is the gray (i, i, i, 255); 256 entries give the palette that 8-bit gray images carry.
std::vector<Rgba> Ramp(int entries) {
    std::vector<Rgba> ramp;
    for (int i = 0; i < entries; ++i) ramp.push_back(Rgba{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 255});
    return ramp;
}

// What the reader must make of gray samples of a bit depth: 8-bit levels on the gray ramp.
Picture Grays(int width, int height, const std::vector<uint16_t>& samples, int bitDepth) {
    std::vector<uint8_t> levels;
    for (uint16_t s : samples) {
        // Low depths are scaled to 0..255 by s * 255 / (2^d - 1), so 2-bit 2 gives 170 and 4-bit 3
        // gives 51; 16-bit samples keep their high byte, so 0x1234 gives 0x12.
        levels.push_back(static_cast<uint8_t>(bitDepth == 16 ? s >> 8 : s * 255 / ((1 << bitDepth) - 1)));
    }
    return imagewriter::IndexedPicture(width, height, levels, Ramp(256));
}

Picture Colours(int width, int height, const std::vector<uint16_t>& samples, int channels, int bitDepth) {
    std::vector<Rgba> colours;
    auto byte = [bitDepth](uint16_t s) { return static_cast<uint8_t>(bitDepth == 16 ? s >> 8 : s); };
    // Samples are taken one pixel at a time: two channels are gray and alpha, three get alpha 255,
    // four are RGBA, and 16-bit samples keep only their high byte.
    for (size_t i = 0; i + channels <= samples.size(); i += static_cast<size_t>(channels)) {
        if (channels == 2) {
            colours.push_back(Rgba{byte(samples[i]), byte(samples[i]), byte(samples[i]), byte(samples[i + 1])});
        } else {
            colours.push_back(Rgba{byte(samples[i]), byte(samples[i + 1]), byte(samples[i + 2]),
                                   channels == 4 ? byte(samples[i + 3]) : static_cast<uint8_t>(255)});
        }
    }
    return imagewriter::ColourPicture(width, height, colours);
}

TEST_F(Png, ReadsEveryColourType) {
    std::vector<Rgba> filePalette = {{200, 10, 20}, {30, 220, 40}, {50, 60, 230}, {1, 2, 3}, {9, 9, 9}};
    auto palettised = [&](int bitDepth, int width, int height, size_t entries) {
        PngOptions o = Options(PngColour::Palette, bitDepth);
        o.palette.assign(filePalette.begin(), filePalette.begin() + static_cast<std::ptrdiff_t>(entries));
        std::vector<uint16_t> samples = Cycle(static_cast<size_t>(width * height), static_cast<uint32_t>(entries));
        // Entries the file leaves unset must come back as (i, i, i, 255), over 16 entries for
        // 4-bit images or 256 for 8-bit ones.
        std::vector<Rgba> expectedPalette = Ramp(bitDepth < 8 ? 16 : 256);
        for (size_t i = 0; i < entries; ++i) expectedPalette[i] = filePalette[i];
        std::vector<uint8_t> indices(samples.begin(), samples.end());
        return std::make_pair(imagewriter::WritePng(width, height, samples, o),
                              imagewriter::IndexedPicture(width, height, indices, expectedPalette));
    };
    auto gray = [](int bitDepth, int width, int height) {
        // The large 16-bit step spreads samples over the high byte, which is the only part the
        // reader keeps.
        std::vector<uint16_t> samples = Cycle(static_cast<size_t>(width * height), 1u << bitDepth, bitDepth == 16 ? 4099 : 1);
        return std::make_pair(imagewriter::WritePng(width, height, samples, Options(PngColour::Gray, bitDepth)),
                              Grays(width, height, samples, bitDepth));
    };
    auto colour = [](PngColour type, int channels, int bitDepth, int width, int height, bool interlaced = false) {
        std::vector<uint16_t> samples =
            Cycle(static_cast<size_t>(width * height * channels), bitDepth == 16 ? 65536 : 256, bitDepth == 16 ? 2897 : 37);
        PngOptions o = Options(type, bitDepth);
        o.interlaced = interlaced;
        return std::make_pair(imagewriter::WritePng(width, height, samples, o),
                              Colours(width, height, samples, channels, bitDepth));
    };
    struct Row { const char* why; std::pair<std::vector<uint8_t>, Picture> file; int depth; bool indices; };
    const Row rows[] = {
        {"2-bit palette -> 4-bit image, one index per byte", palettised(2, 5, 3, 4), 4, true},
        {"1-bit palette", palettised(1, 9, 2, 2), 4, true},
        {"4-bit palette", palettised(4, 3, 3, 5), 4, true},
        {"8-bit palette", palettised(8, 4, 2, 5), 8, true},
        {"8-bit gray -> gray ramp", gray(8, 7, 3), 8, true},
        {"1-bit gray widened to 8 bits", gray(1, 10, 2), 8, true},
        {"2-bit gray", gray(2, 5, 2), 8, true},
        {"4-bit gray", gray(4, 6, 3), 8, true},
        {"16-bit gray stripped", gray(16, 3, 3), 8, true},
        {"RGB -> alpha 255", colour(PngColour::Rgb, 3, 8, 5, 4), 32, false},
        {"16-bit RGB", colour(PngColour::Rgb, 3, 16, 3, 2), 32, false},
        {"RGBA", colour(PngColour::Rgba, 4, 8, 4, 4), 32, false},
        {"16-bit RGBA -> 8 bits", colour(PngColour::Rgba, 4, 16, 3, 3), 32, false},
        {"gray with alpha -> RGBA", colour(PngColour::GrayAlpha, 2, 8, 4, 2), 32, false},
        {"16-bit gray with alpha", colour(PngColour::GrayAlpha, 2, 16, 2, 2), 32, false},
        {"interlaced RGBA", colour(PngColour::Rgba, 4, 8, 11, 9, true), 32, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_FALSE(row.file.first.empty());
        RwImage* image = Read(row.file.first);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR) << "a good file leaves no error behind";
        EXPECT_EQ(image->depth, row.depth);
        EXPECT_TRUE(row.indices ? test::SameIndices(image, row.file.second) : test::SameColours(image, row.file.second));
        RwImageDestroy(image);
    }
}

TEST_F(Png, TransparencyGoesToThePalette) {
    PngOptions o = Options(PngColour::Palette, 8);
    o.palette = std::vector<Rgba>(6, Rgba{1, 2, 3});
    // Only the first three entries get alphas; every other entry of the image's 256-entry palette,
    // including those past the file's 6, must be opaque.
    o.paletteAlphas = {0, 100, 200};
    RwImage* image = Read(imagewriter::WritePng(3, 1, {0, 4, 5}, o));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->palette[0].alpha, 0);
    EXPECT_EQ(image->palette[1].alpha, 100);
    EXPECT_EQ(image->palette[2].alpha, 200);
    for (int i = 3; i < 256; ++i) EXPECT_EQ(image->palette[i].alpha, 255) << i;
    RwImageDestroy(image);
}

// libpng's expand would make these rows two bytes a pixel; the rows stay one index each and
// the transparent level's ramp entry gets alpha 0.
TEST_F(Png, GrayTransparencyMarksItsRampEntry) {
    struct Row { int bitDepth; uint16_t transparent; int entry; };
    // entry is the ramp level of the transparent sample: 1-bit 1 gives 255, 2-bit 2 gives 170,
    // 4-bit 3 gives 51, 8-bit 77 stays 77, and 16-bit 0x1234 gives 0x12.
    const Row rows[] = {{1, 1, 255}, {2, 2, 170}, {4, 3, 51}, {8, 77, 77}, {16, 0x1234, 0x12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bitDepth);
        PngOptions o = Options(PngColour::Gray, row.bitDepth);
        o.transparentGray = row.transparent;
        std::vector<uint16_t> samples = Cycle(24, row.bitDepth == 16 ? 65536 : 1u << row.bitDepth, row.bitDepth == 16 ? 4099 : 1);
        RwImage* image = Read(imagewriter::WritePng(8, 3, samples, o));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->depth, 8);
        Picture expected = Grays(8, 3, samples, row.bitDepth);
        // Only that ramp entry loses its alpha; the indices and all other entries stay as they
        // would in an opaque gray file.
        expected.palette[static_cast<size_t>(row.entry)].a = 0;
        EXPECT_TRUE(test::SameIndices(image, expected));
        RwImageDestroy(image);
    }
}

TEST_F(Png, RefusesWhatIsNotAPicture) {
    std::vector<uint8_t> good = imagewriter::WritePngRgba(imagewriter::Gradient(4, 4));
    std::vector<uint8_t> badCrc = good;
    badCrc[30] ^= 0x55;  // inside the header chunk
    std::vector<uint8_t> badData = good;
    badData[good.size() - 20] ^= 0xFF;  // inside the compressed rows
    WarmUp("t.png", good, RtPNGImageRead);
    const long live = CountingMemory::Live();
    // A BMP signature, a header chunk with a broken CRC and damaged compressed rows must each be
    // refused, with Live back at its value after the warm-up read.
    for (const auto& bytes : {std::vector<uint8_t>{'B', 'M', 0, 0}, badCrc, badData}) {
        EXPECT_EQ(Read(bytes), nullptr);
        EXPECT_EQ(CountingMemory::Live(), live);
    }
    EXPECT_EQ(RtPNGImageRead("missing.png"), nullptr);
    TakeError();
    EXPECT_EQ(RtPNGImageRead(nullptr), nullptr);
    // A null name reports E_RW_NULLP, tagged with the PNG toolkit's plugin ID.
    RwError error = TakeError();
    EXPECT_EQ(error.pluginID, rwID_PNGTOOLKIT);
    EXPECT_EQ(error.errorCode, E_RW_NULLP);
}

TEST_F(Png, EveryCutFileFailsCleanly) {
    PngOptions o = Options(PngColour::Palette, 2);
    o.palette = std::vector<Rgba>(4, Rgba{5, 6, 7});
    o.paletteAlphas = {9};
    // The palette file also carries a one-entry transparency list, so some cuts land inside that
    // chunk as well.
    ExpectEveryCutFails("t.png", imagewriter::WritePng(6, 4, Cycle(24, 4), o), RtPNGImageRead);
    ExpectEveryCutFails("t.png", imagewriter::WritePngRgba(imagewriter::Gradient(5, 3)), RtPNGImageRead);
}

TEST_F(Png, AllocationFailuresLeaveNothing) {
    ExpectAllocationFailuresClean("t.png", imagewriter::WritePngRgba(imagewriter::Gradient(6, 5)), RtPNGImageRead);
}

}  // namespace
