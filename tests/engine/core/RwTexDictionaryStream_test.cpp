/*
 * Reads texture dictionary chunks built by the image writer kit and checks the dictionaries,
 * textures and rasters that come out. Each test describes its textures as StoredTexture values,
 * and TexDictionaryChunk turns them into bytes in the flat (layout 0) or chunked (layout 1) form.
 * The Read helper then reads those bytes; RestartWith first swaps in other device answers where a
 * test needs them. The failure tests compare CountingMemory::Live with a baseline taken after a
 * warm-up read, and they expect the current dictionary to be left as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexDictionaryStream.h"
#include "engine/core/RwTexture.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/StreamBytes.h"
#include "tools/imagewriter/TexDictionaryWriter.h"

namespace {

using imagewriter::Picture;
using imagewriter::Rgba;
using imagewriter::StoredDictionary;
using imagewriter::StoredImage;
using imagewriter::StoredTexture;
using test::CountingMemory;
using test::TakeError;

class Dictionary : public test::ImageFileFixture {
protected:
    void SetUp() override { ImageFileFixture::SetUp(); }
    void TearDown() override { ImageFileFixture::TearDown(); }

public:
    // Reads a dictionary chunk (its header first).
    RwTexDictionary* Read(std::vector<uint8_t> bytes) {
        return test::ReadChunk<RwTexDictionary>(bytes, rwID_PITEXDICTIONARY, RwTexDictionaryStreamRead);
    }
    static RwImage* Level(RwRaster* raster, int level) { return test::RasterLevel(raster, level); }
    // Collects a dictionary's textures in visiting order, which the texture tests show is newest
    // first. The callback hands each texture back.
    static std::vector<RwTexture*> Textures(RwTexDictionary* dict) {
        std::vector<RwTexture*> all;
        RwTexDictionaryForAllTextures(
            dict, [](RwTexture* t, void* data) { static_cast<std::vector<RwTexture*>*>(data)->push_back(t); return t; }, &all);
        return all;
    }
};

// One level stored at the given depth, with the mask named after the texture plus m, which is why
// the sand texture is expected to carry sandm.
StoredTexture OneLevel(const std::string& name, const Picture& picture, int depth, uint32_t word = 0x1101) {
    StoredTexture t;
    t.name = name;
    t.mask = name + "m";
    t.filterAddressing = word;
    t.levels = {imagewriter::MakeStoredImage(picture, depth)};
    return t;
}

// Stores every level MipChain makes, each at 32 bits, with no mask name set.
StoredTexture Chain(const std::string& name, const Picture& top, uint32_t word = 0x1104) {
    StoredTexture t;
    t.name = name;
    t.filterAddressing = word;
    for (const Picture& level : imagewriter::MipChain(top)) t.levels.push_back(imagewriter::MakeStoredImage(level, 32));
    return t;
}

// Indices cycle 0, 1, 2 through a red, green and half-transparent blue palette, so an 8 x 4
// picture uses all three entries.
Picture Indexed(int width, int height) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < width * height; ++i) indices.push_back(static_cast<uint8_t>(i % 3));
    return imagewriter::IndexedPicture(width, height, indices, {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 255}, Rgba{0, 0, 255, 128}});
}

// Device answers x layout: the rasters take the device's size and every level's pixels.
TEST_F(Dictionary, ReadsBothLayoutsUnderEveryDevicesAnswers) {
    const Picture gradient = imagewriter::Gradient(8, 4);
    struct Answers { const char* why; test::D3d9Answers answers; int width, height; bool exact; };
    test::D3d9Answers square;
    square.squareOnly = true;
    test::D3d9Answers palettes;
    palettes.palettes = true;
    palettes.alphaPalette = true;
    // Only the square-only device changes the size, shrinking 8 x 4 to 4 x 4, so its pixels are
    // not compared with the stored picture.
    const Answers rows[] = {
        {"as-is", {}, 8, 4, true},
        {"square only", square, 4, 4, false},
        {"8-bit palette", palettes, 8, 4, true},
    };
    for (uint16_t layout : {0, 1}) {
        for (const Answers& p : rows) {
            SCOPED_TRACE(testing::Message() << p.why << (layout == 0 ? ", flat" : ", chunked"));
            RestartWith(p.answers);
            StoredDictionary stored;
            stored.layout = layout;
            stored.textures = {OneLevel("grass", gradient, 32), OneLevel("sand", Indexed(8, 4), 8, 0x1102)};
            // Reading must not make the new dictionary current; whichever dictionary was current
            // before the read stays current.
            RwTexDictionary* previous = RwTexDictionaryGetCurrent();
            RwTexDictionary* dict = Read(imagewriter::TexDictionaryChunk(stored));
            ASSERT_NE(dict, nullptr);
            EXPECT_EQ(RwTexDictionaryGetCurrent(), previous);
            std::vector<RwTexture*> textures = Textures(dict);
            ASSERT_EQ(textures.size(), 2u);
            RwTexture* grass = RwTexDictionaryFindNamedTexture(dict, "grass");
            RwTexture* sand = RwTexDictionaryFindNamedTexture(dict, "sand");
            ASSERT_TRUE(grass != nullptr && sand != nullptr);
            EXPECT_STREQ(sand->mask, "sandm");
            EXPECT_EQ(sand->filterAddressing, 0x1102u);
            // Each texture also points back at the dictionary that holds it.
            for (RwTexture* t : textures) {
                EXPECT_EQ(t->raster->width, p.width);
                EXPECT_EQ(t->raster->height, p.height);
                EXPECT_EQ(t->dict, dict);
            }
            if (p.exact) {
                RwImage* level = Level(grass->raster, 0);
                EXPECT_TRUE(test::SameColours(level, gradient));
                RwImageDestroy(level);
                level = Level(sand->raster, 0);
                EXPECT_TRUE(test::SameColours(level, Indexed(8, 4)));
                RwImageDestroy(level);
            }
            RwTexDictionaryDestroy(dict);
        }
    }
}

TEST_F(Dictionary, EveryStoredLevelIsWritten) {
    const Picture top = imagewriter::Gradient(8, 8, 3);
    for (uint16_t layout : {0, 1}) {
        SCOPED_TRACE(layout);
        StoredDictionary stored;
        stored.layout = layout;
        stored.textures = {Chain("chain", top)};
        RwTexDictionary* dict = Read(imagewriter::TexDictionaryChunk(stored));
        ASSERT_NE(dict, nullptr);
        RwRaster* raster = RwTexDictionaryFindNamedTexture(dict, "chain")->raster;
        // Going by this message and the automatic-flag check in the texture tests, 0x80 marks mip
        // levels and 0x10 marks automatic ones. A stored chain must set only the first.
        EXPECT_EQ(raster->format & 0x90, 0x80) << "mip levels, not made automatically";
        const std::vector<Picture> chain = imagewriter::MipChain(top);
        // Every stored level survives: the raster has as many levels as MipChain made from the 8 x
        // 8 top.
        ASSERT_EQ(RwRasterGetNumLevels(raster), static_cast<RwInt32>(chain.size()));
        for (size_t i = 0; i < chain.size(); ++i) {
            RwImage* level = Level(raster, static_cast<int>(i));
            EXPECT_TRUE(test::SameColours(level, chain[i])) << "level " << i;
            RwImageDestroy(level);
        }
        RwTexDictionaryDestroy(dict);
    }
}

TEST_F(Dictionary, OneLevelWithAMipFilterAsksForAutomaticLevels) {
    struct Row { uint32_t word; RwUInt8 bits; };
    // The low byte of the word is the filter mode. With one stored level, modes 1 and 2 give no
    // mip bits, while modes 3 and 6 ask for mip levels made automatically (0x90).
    const Row rows[] = {{0x1101, 0x00}, {0x1102, 0x00}, {0x1103, 0x90}, {0x1106, 0x90}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        StoredDictionary stored;
        stored.textures = {OneLevel("t", imagewriter::Gradient(4, 4), 32, row.word)};
        RwTexDictionary* dict = Read(imagewriter::TexDictionaryChunk(stored));
        ASSERT_NE(dict, nullptr);
        RwRaster* raster = Textures(dict)[0]->raster;
        EXPECT_EQ(raster->format & 0x90, row.bits);
        EXPECT_EQ(raster->type, rwRASTERTYPETEXTURE);
        RwTexDictionaryDestroy(dict);
    }
}

TEST_F(Dictionary, AddressingDefaultsByLayout) {
    struct Row { uint16_t layout; uint32_t stored, read; };
    // The U addressing nibble sits just above the filter byte, and V sits above U. In the flat
    // layout a zero nibble is filled from the other one, and two zeros both become 1. In the
    // chunked layout only a zero V is filled from U.
    const Row rows[] = {
        {1, 0x0204, 0x2204},  // chunked: V nibble 0 takes U
        {1, 0x3004, 0x3004},
        {0, 0x0204, 0x2204},  // flat: a zero V takes U
        {0, 0x3004, 0x3304},  // a zero U takes V
        {0, 0x0004, 0x1104},  // both zero: wrap
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.layout << " " << row.stored);
        StoredDictionary stored;
        stored.layout = row.layout;
        stored.textures = {OneLevel("t", imagewriter::Gradient(2, 2), 32, row.stored)};
        RwTexDictionary* dict = Read(imagewriter::TexDictionaryChunk(stored));
        ASSERT_NE(dict, nullptr);
        EXPECT_EQ(Textures(dict)[0]->filterAddressing, row.read);
        RwTexDictionaryDestroy(dict);
    }
}

// An 8-bit image whose raster the device wants at another size is remade as a 32-bit raster
// without palette bits, and every level is resampled to its size.
TEST_F(Dictionary, AnotherSizeForAn8BitImageRemakesA32BitRaster) {
    test::D3d9Answers square;
    square.squareOnly = true;
    RestartWith(square);
    for (uint16_t layout : {0, 1}) {
        SCOPED_TRACE(layout);
        StoredTexture t;
        t.name = "pal";
        t.filterAddressing = 0x1104;
        // Both levels are palettised, at 8 x 4 and 4 x 2, but the square-only device wants 4 x 4,
        // so the stored 8-bit data cannot be kept at its own size.
        t.levels = {imagewriter::MakeStoredImage(Indexed(8, 4), 8), imagewriter::MakeStoredImage(Indexed(4, 2), 8)};
        StoredDictionary stored;
        stored.layout = layout;
        stored.textures = {t};
        RwTexDictionary* dict = Read(imagewriter::TexDictionaryChunk(stored));
        ASSERT_NE(dict, nullptr);
        RwRaster* raster = Textures(dict)[0]->raster;
        EXPECT_EQ(raster->depth, 32);
        EXPECT_EQ(raster->format & 0x60, 0x00) << "no palette bits";
        EXPECT_EQ(raster->width, 4);
        EXPECT_EQ(raster->height, 4);
        // Level 1 follows the new raster's size, half of 4 x 4, not the 4 x 2 that was stored.
        RwImage* level1 = Level(raster, 1);
        ASSERT_NE(level1, nullptr);
        EXPECT_EQ(level1->width, 2) << "resampled from 4 x 2";
        EXPECT_EQ(level1->height, 2);
        RwImageDestroy(level1);
        RwTexDictionaryDestroy(dict);
    }
}

TEST_F(Dictionary, BadDictionariesLeaveNothingBehind) {
    const Picture picture = imagewriter::Gradient(4, 4);
    // Builds a two-texture dictionary in the given layout, applies one change to its description,
    // and returns the bytes. Most rows damage the second texture, so the reader has to undo the
    // first texture it already built.
    auto with = [&](uint16_t layout, auto change) {
        StoredDictionary stored;
        stored.layout = layout;
        stored.textures = {OneLevel("good", picture, 32), OneLevel("bad", picture, 32)};
        change(stored);
        return imagewriter::TexDictionaryChunk(stored);
    };
    // The first texture gets a 40-character name, longer than the 32-byte name field; it is read
    // at the end, not among the failures.
    std::vector<uint8_t> unterminated = with(0, [](StoredDictionary& d) { d.textures[0].name = std::string(40, 'x'); });
    struct Row { const char* why; std::vector<uint8_t> bytes; };
    const Row rows[] = {
        {"no levels", with(0, [](StoredDictionary& d) { d.textures[1].levelCount = 0; })},
        {"no levels, chunked", with(1, [](StoredDictionary& d) { d.textures[1].levelCount = 0; })},
        {"more levels than stored", with(0, [](StoredDictionary& d) { d.textures[1].levelCount = 2; })},
        {"a huge level count", with(1, [](StoredDictionary& d) { d.textures[1].levelCount = 0x40000000; })},
        {"more textures than stored", with(0, [](StoredDictionary& d) { d.count = 3; })},
        {"a bad image", with(1, [](StoredDictionary& d) { d.textures[1].levels[0].depth = 16; })},
        {"a texture name of 128 characters", with(1, [](StoredDictionary& d) { d.textures[1].name = std::string(128, 'n'); })},
        {"extensions that lie", with(1, [](StoredDictionary& d) { d.textures[1].extensions = {1, 2, 3}; })},
    };
    test::D3d9Answers palettes;  // 8-bit images stay palettised
    palettes.palettes = true;
    RestartWith(palettes);
    // A successful read comes before the baseline, so anything a first read leaves allocated is
    // already counted in live.
    RwTexDictionary* warm = Read(with(1, [](StoredDictionary&) {}));
    ASSERT_NE(warm, nullptr);
    RwTexDictionaryDestroy(warm);
    const long live = CountingMemory::Live();
    RwTexDictionary* current = RwTexDictionaryGetCurrent();
    // Each bad dictionary must give null, keep the current dictionary, and free everything it
    // made, including the good texture built before the damage was met.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(Read(row.bytes), nullptr);
        EXPECT_EQ(RwTexDictionaryGetCurrent(), current);
        EXPECT_EQ(CountingMemory::Live(), live);
        // Takes the error the failed read posted, so it is not left for the next row.
        TakeError();
    }
    // A 32-byte name field without its terminator is cut, not overrun.
    RwTexDictionary* dict = Read(unterminated);
    ASSERT_NE(dict, nullptr);
    // The cut name belongs to the first stored texture, which sits at index 1 because the
    // dictionary visits its textures newest first.
    EXPECT_EQ(std::string(Textures(dict)[1]->name), std::string(31, 'x'));
    RwTexDictionaryDestroy(dict);
}

TEST_F(Dictionary, TheTextureStructReadsFourBytesWhateverItsLength) {
    StoredDictionary stored;
    stored.textures = {OneLevel("t", imagewriter::Gradient(2, 2), 32, 0x1101)};
    std::vector<uint8_t> bytes = imagewriter::TexDictionaryChunk(stored);
    // Find the texture chunk's struct and make it 12 bytes long, 8 more after the word.
    std::vector<uint8_t> texture = imagewriter::TextureChunk("t", "tm", 0x1101);
    // Adds to a little-endian 32-bit length field in place.
    auto grow = [&bytes](size_t field, uint32_t more) {
        uint32_t value = bytes[field] | bytes[field + 1] << 8 | bytes[field + 2] << 16 | static_cast<uint32_t>(bytes[field + 3]) << 24;
        value += more;
        for (int i = 0; i < 4; ++i) bytes[field + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    // The texture chunk is taken to end the dictionary bytes, so it starts at the total size minus
    // its own size. Chunk headers are 12 bytes with the length in the second word. From the
    // texture chunk's start, its length is therefore at 4, its struct's length at 16, and the
    // struct's 4-byte word at 24 to 28.
    const size_t at = bytes.size() - texture.size();
    grow(at + 4, 8);   // texture chunk length
    grow(at + 16, 8);  // struct length: 12
    // Eight filler bytes follow the word; the reader has to skip them to find the next chunk and
    // still read the word unchanged.
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at + 28), 8, 0xEE);
    grow(4, 8);        // dictionary chunk length
    RwTexDictionary* dict = Read(bytes);
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(Textures(dict)[0]->filterAddressing, 0x1101u);
    RwTexDictionaryDestroy(dict);
}

TEST_F(Dictionary, EveryCutDictionaryFailsCleanly) {
    for (uint16_t layout : {0, 1}) {
        SCOPED_TRACE(layout);
        StoredDictionary stored;
        stored.layout = layout;
        stored.textures = {Chain("chain", imagewriter::Gradient(4, 2)), OneLevel("pal", Indexed(2, 2), 4)};
        std::vector<uint8_t> whole = imagewriter::TexDictionaryChunk(stored);
        RwTexDictionary* warm = Read(whole);
        ASSERT_NE(warm, nullptr);
        RwTexDictionaryDestroy(warm);
        const long live = CountingMemory::Live();
        // Every prefix from the end of the 12-byte dictionary header to one byte short of the
        // whole must fail. ASSERT stops at the first leaking cut, so the leak is not reported
        // again for every later cut.
        for (size_t cut = 12; cut < whole.size(); ++cut) {
            std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            RwTexDictionary* dict = Read(part);
            EXPECT_EQ(dict, nullptr) << "cut at " << cut;
            // A wrong success is still destroyed, so it fails only the null check and not the
            // memory check.
            if (dict != nullptr) RwTexDictionaryDestroy(dict);
            ASSERT_EQ(CountingMemory::Live(), live) << "cut at " << cut;
            TakeError();
        }
    }
}

TEST_F(Dictionary, AllocationFailuresLeaveNothingBehind) {
    StoredDictionary stored;
    stored.textures = {Chain("chain", imagewriter::Gradient(4, 4)), OneLevel("pal", Indexed(4, 4), 8, 0x1103)};
    test::D3d9Answers pow2;
    pow2.pow2 = true;
    pow2.squareOnly = true;
    RestartWith(pow2);
    const std::vector<uint8_t> bytes = imagewriter::TexDictionaryChunk(stored);
    // The body reports whether the read succeeded and destroys any dictionary it got. Anything
    // still live afterwards can then only come from a read that failed part-way.
    test::ExpectCleanUnderAllocationFailures([&] {
        RwTexDictionary* dict = Read(bytes);
        if (dict != nullptr) RwTexDictionaryDestroy(dict);
        return dict != nullptr;
    });
}

}  // namespace
