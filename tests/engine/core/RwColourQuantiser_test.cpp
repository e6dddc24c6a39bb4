/*
 * Exercises the colour quantiser through its public sequence: images are added with a weight,
 * BuildPalette returns how many entries it filled, and MapImage turns an image's pixels into
 * indices into that palette. The fixture starts the engine and initialises one quantiser per test;
 * on tear-down it terminates that quantiser and destroys every image recorded in m_images, so
 * helpers hand their images over by pushing them there. Tests cover an empty quantiser, exact and
 * weighted colours, entry order, palettised input, 4-bit packed output, random images and the
 * freeing of every node.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/RwColourQuantiser.h"
#include "engine/core/RwImage.h"
#include "tests/support/ImageFiles.h"

namespace {

using test::CountingMemory;

class Quantiser : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
        test::ReleaseFirstBlocks();
        ASSERT_TRUE(RwColourQuantiserInit(&m_quantiser));
    }
    void TearDown() override {
        // The quantiser and the images are released before the base tear-down runs.
        RwColourQuantiserTerm(&m_quantiser);
        for (RwImage* image : m_images) RwImageDestroy(image);
        EngineFixture::TearDown();
    }

public:
    // Lays the colours out as one row of 32-bit pixels, pixel i holding colours[i], and records
    // the image so TearDown destroys it.
    RwImage* Colours(const std::vector<RwRGBA>& colours) {
        RwImage* image = RwImageCreateWithPixels(static_cast<RwInt32>(colours.size()), 1, 32);
        for (size_t i = 0; i < colours.size(); ++i) reinterpret_cast<RwRGBA*>(image->cpPixels)[i] = colours[i];
        m_images.push_back(image);
        return image;
    }
    // One byte per pixel: at 8 bits per index the row stride equals the width, and the fourth
    // argument is 0 here where the packed test passes 1.
    std::vector<RwUInt8> Map(const RwImage* image) {
        std::vector<RwUInt8> indices(static_cast<size_t>(image->width) * image->height);
        RwColourQuantiserMapImage(indices.data(), image->width, 8, 0, &m_quantiser, image);
        return indices;
    }

    RwColourQuantiser m_quantiser;
    std::vector<RwImage*> m_images;
};

bool operator==(const RwRGBA& a, const RwRGBA& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

TEST_F(Quantiser, NoColoursMakeNoEntries) {
    RwRGBA palette[16];
    // With no image added, the palette gets no entries.
    EXPECT_EQ(RwColourQuantiserBuildPalette(palette, 16, &m_quantiser), 0);
}

TEST_F(Quantiser, OneColourIsExact) {
    const RwRGBA red = {255, 0, 0, 255};
    // Three identical pixels fall in one leaf, so the palette holds exactly that colour and every
    // pixel maps to entry 0.
    RwColourQuantiserAddImage(&m_quantiser, Colours({red, red, red}), 1.0f);
    RwRGBA palette[16];
    ASSERT_EQ(RwColourQuantiserBuildPalette(palette, 16, &m_quantiser), 1);
    EXPECT_TRUE(palette[0] == red);
    EXPECT_EQ(Map(m_images[0]), std::vector<RwUInt8>(3, 0));
}

// Ten colours in ten cells come back in the order of their tree paths: the top bits of red,
// green, blue and alpha interleaved, most significant first.
TEST_F(Quantiser, FewColoursKeepTheirOwnEntriesInTreeOrder) {
    const std::vector<RwRGBA> inTreeOrder = {
        {0, 0, 0, 128},   {0, 0, 0, 255},   {0, 100, 0, 255},   {100, 0, 0, 255},     {0, 0, 200, 255},
        {0, 255, 0, 255}, {128, 0, 0, 255}, {128, 0, 100, 255}, {200, 200, 200, 255}, {255, 255, 255, 255},
    };
    // Feeding the colours shuffled shows that the palette order comes from the tree, not from the
    // order in which pixels arrive. Each pixel should then map to its colour's position in
    // inTreeOrder, which is the shuffle's own index list: the first pixel, inTreeOrder[7], maps to
    // 7.
    const std::vector<RwRGBA> shuffled = {inTreeOrder[7], inTreeOrder[2], inTreeOrder[9], inTreeOrder[0],
                                          inTreeOrder[5], inTreeOrder[3], inTreeOrder[8], inTreeOrder[1],
                                          inTreeOrder[6], inTreeOrder[4]};
    RwColourQuantiserAddImage(&m_quantiser, Colours(shuffled), 1.0f);
    RwRGBA palette[16];
    ASSERT_EQ(RwColourQuantiserBuildPalette(palette, 16, &m_quantiser), 10);
    for (size_t i = 0; i < inTreeOrder.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(palette[i] == inTreeOrder[i]) << int(palette[i].red) << " " << int(palette[i].green) << " "
                                                  << int(palette[i].blue) << " " << int(palette[i].alpha);
    }
    EXPECT_EQ(Map(m_images[0]), (std::vector<RwUInt8>{7, 2, 9, 0, 5, 3, 8, 1, 6, 4}));
}

TEST_F(Quantiser, ColoursOfOneCellShareTheirWeightedMean) {
    // Weights 1 and 3 give red (100·1 + 103·3) / 4 = 409 / 4 = 102.25 and green (8 + 33) / 4 =
    // 10.25, which come back as 102 and 10 in the one entry the two colours share.
    RwColourQuantiserAddImage(&m_quantiser, Colours({{100, 8, 0, 255}}), 1.0f);
    RwColourQuantiserAddImage(&m_quantiser, Colours({{103, 11, 0, 255}}), 3.0f);
    RwRGBA palette[4];
    ASSERT_EQ(RwColourQuantiserBuildPalette(palette, 4, &m_quantiser), 1);
    EXPECT_EQ(palette[0].red, 102);  // 102.25
    EXPECT_EQ(palette[0].green, 10);  // 10.25
}

TEST_F(Quantiser, PalettisedImagesAddTheirPaletteColours) {
    RwImage* image = RwImageCreateWithPixels(2, 1, 8);
    m_images.push_back(image);
    // The two pixels use only palette slots 200 and 7, so only those two colours reach the
    // quantiser. Blue, whose red top bit is 0, comes before yellow in tree order.
    image->palette[200] = {0, 0, 255, 255};
    image->palette[7] = {255, 255, 0, 255};
    image->cpPixels[0] = 200;
    image->cpPixels[1] = 7;
    RwColourQuantiserAddImage(&m_quantiser, image, 1.0f);
    RwRGBA palette[16];
    ASSERT_EQ(RwColourQuantiserBuildPalette(palette, 16, &m_quantiser), 2);
    EXPECT_TRUE(palette[0] == image->palette[200]);
    EXPECT_TRUE(palette[1] == image->palette[7]);
    EXPECT_EQ(Map(image), (std::vector<RwUInt8>{0, 1}));
}

TEST_F(Quantiser, PackedMappingPutsEvenPixelsLow) {
    // In tree order black and green (red top bit 0) come before red, so the entries are black 0,
    // green 1 and red 2.
    RwImage* image = Colours({{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}});
    RwColourQuantiserAddImage(&m_quantiser, image, 1.0f);
    RwRGBA palette[16];
    ASSERT_EQ(RwColourQuantiserBuildPalette(palette, 16, &m_quantiser), 3);
    // Both bytes start at zero; the 2 passed below is the row's byte stride, enough for three
    // 4-bit indices.
    RwUInt8 packed[2] = {0, 0};
    RwColourQuantiserMapImage(packed, 2, 4, 1, &m_quantiser, image);
    EXPECT_EQ(packed[0], 0x20);  // black (0) low, red (2) high
    EXPECT_EQ(packed[1], 0x01);  // green (1)
}

TEST_F(Quantiser, RandomImagesMapBelowTheCountReturned) {
    std::mt19937 random(1234);
    struct Row { int size; int entries; int levels; };
    // Each row gives the image side, the palette size and how many levels each channel takes; with
    // 4 levels a channel is one of 0, 64, 128 or 192, and alpha is 255 about half the time.
    const Row rows[] = {{16, 16, 256}, {32, 256, 256}, {24, 16, 4}, {20, 256, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.size << " -> " << row.entries);
        // Each row gets a quantiser of its own, terminated at the end of the row, so rows share no
        // colours.
        RwColourQuantiser q;
        ASSERT_TRUE(RwColourQuantiserInit(&q));
        std::vector<RwRGBA> colours;
        for (int i = 0; i < row.size * row.size; ++i) {
            auto level = [&] { return static_cast<RwUInt8>(random() % row.levels * (256 / row.levels)); };
            colours.push_back({level(), level(), level(), static_cast<RwUInt8>(random() % 2 ? 255 : level())});
        }
        RwImage* image = Colours(colours);
        RwColourQuantiserAddImage(&q, image, 1.0f);
        std::vector<RwRGBA> palette(static_cast<size_t>(row.entries));
        RwInt32 count = RwColourQuantiserBuildPalette(palette.data(), row.entries, &q);
        EXPECT_GT(count, 0);
        EXPECT_LE(count, row.entries);
        std::vector<RwUInt8> indices(colours.size());
        RwColourQuantiserMapImage(indices.data(), static_cast<RwInt32>(indices.size()), 8, 0, &q, image);
        // Whatever count BuildPalette returns, no mapped index may reach it.
        for (RwUInt8 index : indices) ASSERT_LT(index, count);
        RwColourQuantiserTerm(&q);
    }
}

// Colours added with no weight still make leaves, but no box can be cut between them: only the
// boxes made are counted and handed out.
TEST_F(Quantiser, StoppingEarlyCountsOnlyTheBoxesMade) {
    std::vector<RwRGBA> ghosts;
    // Forty distinct colours: red rises from 0 to 234 in steps of 6 while green falls from 255 to
    // 21.
    for (int i = 0; i < 40; ++i) ghosts.push_back({static_cast<RwUInt8>(i * 6), static_cast<RwUInt8>(255 - i * 6), 0, 255});
    RwImage* weightless = Colours(ghosts);
    RwColourQuantiserAddImage(&m_quantiser, weightless, 0.0f);
    RwColourQuantiserAddImage(&m_quantiser, Colours({{10, 10, 10, 255}}), 1.0f);
    RwRGBA palette[16];
    RwInt32 count = RwColourQuantiserBuildPalette(palette, 16, &m_quantiser);
    EXPECT_EQ(count, 1);
    // The weightless pixels still map, but only into the one entry that was made.
    for (RwUInt8 index : Map(weightless)) EXPECT_LT(index, count);
}

TEST_F(Quantiser, TermReturnsEveryNode) {
    // Live allocations are sampled first and must be back to this value after Term and
    // RwImageDestroy. The image is made directly, not through Colours, so that it is freed inside
    // the test before the check.
    const long live = CountingMemory::Live();
    RwColourQuantiser q;
    ASSERT_TRUE(RwColourQuantiserInit(&q));
    std::vector<RwRGBA> colours;
    // Red wraps through 0..255 as i grows while green and blue step every 7 and 13 pixels, giving
    // many distinct colours and so many nodes.
    for (int i = 0; i < 3000; ++i) colours.push_back({static_cast<RwUInt8>(i), static_cast<RwUInt8>(i / 7), static_cast<RwUInt8>(i / 13), 255});
    RwImage* image = RwImageCreateWithPixels(static_cast<RwInt32>(colours.size()), 1, 32);
    std::copy(colours.begin(), colours.end(), reinterpret_cast<RwRGBA*>(image->cpPixels));
    RwColourQuantiserAddImage(&q, image, 1.0f);
    RwRGBA palette[256];
    // Term runs after a full 256-entry build, not on a freshly filled tree.
    RwColourQuantiserBuildPalette(palette, 256, &q);
    RwColourQuantiserTerm(&q);
    RwImageDestroy(image);
    EXPECT_EQ(CountingMemory::Live(), live);
}

}  // namespace
