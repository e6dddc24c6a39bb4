/*
 * Reads textures from image files through RwTextureRead and checks the rasters, names,
 * dictionaries and reference counts that result. The fixture points the image path at tex, and Png
 * writes files there. Level and At lock one raster level into an image to read pixels back.
 * Several tests restart the engine with other device answers through Restart, which sets the image
 * path again, and then write their files and set the global switches again. The last tests destroy
 * dictionaries while textures are still referenced or while ForAll walks them, and read under
 * allocation failures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwImage.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"
#include "tests/support/ImageFiles.h"
#include "tools/imagewriter/BmpWriter.h"
#include "tools/imagewriter/PngWriter.h"

namespace {

using imagewriter::ColourPicture;
using imagewriter::Picture;
using imagewriter::Rgba;
using test::CountingMemory;
using test::TakeError;

Picture Flat(int width, int height, Rgba colour) {
    return ColourPicture(width, height, std::vector<Rgba>(static_cast<size_t>(width * height), colour));
}

class Texture : public test::ImageFileFixture {
protected:
    void SetUp() override {
        ImageFileFixture::SetUp();
        // Textures are looked up under tex\\, the same folder Png and WriteBytes fill through
        // tex/.
        ASSERT_NE(RwImageSetPath("tex\\"), nullptr);
    }
    void TearDown() override { ImageFileFixture::TearDown(); }
    void Restart(const test::D3d9Answers& answers) {
        RestartWith(answers);
        ASSERT_NE(RwImageSetPath("tex\\"), nullptr);
    }

public:
    void Png(const std::string& name, const Picture& picture) {
        WriteBytes("tex/" + name + ".png", imagewriter::WritePngRgba(picture));
    }
    static RwImage* Level(RwRaster* raster, int level) { return test::RasterLevel(raster, level); }
    // Locks the level into an image, reads one pixel, and destroys the image, so no image stays
    // live.
    static RwRGBA At(RwRaster* raster, int level, int x, int y) {
        RwImage* image = Level(raster, level);
        RwRGBA c = test::PixelAt(image, x, y);
        RwImageDestroy(image);
        return c;
    }
};

bool Same(RwRGBA a, Rgba b) { return a.red == b.r && a.green == b.g && a.blue == b.b && a.alpha == b.a; }

TEST_F(Texture, PngWinsOverBmpAndASecondReadSharesTheTexture) {
    Png("grass", Flat(4, 4, Rgba{0, 200, 0, 255}));
    WriteBytes("tex/grass.bmp", imagewriter::WriteBmp(Flat(4, 4, Rgba{200, 0, 0, 255})));
    // Both files exist with different colours; the green pixel shows the PNG was chosen.
    RwTexture* texture = RwTextureRead("grass", nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(Same(At(texture->raster, 0, 1, 1), Rgba{0, 200, 0, 255}));
    EXPECT_STREQ(texture->name, "grass");
    EXPECT_STREQ(texture->mask, "");
    // A texture read from a file gets the word 0x1101 and an empty mask, and it joins the current
    // dictionary.
    EXPECT_EQ(texture->filterAddressing, 0x1101u);
    EXPECT_EQ(texture->dict, RwTexDictionaryGetCurrent());
    EXPECT_EQ(RwTextureRead("GRASS", nullptr), texture) << "names match without case";
    EXPECT_EQ(texture->refCount, 2);
    RwTextureDestroy(texture);
    // One destroy undoes the second read's reference; the first read's reference remains.
    EXPECT_EQ(texture->refCount, 1);
}

TEST_F(Texture, OnlyTheCurrentDictionaryIsSearched) {
    Png("grass", Flat(2, 2, Rgba{1, 2, 3, 255}));
    RwTexDictionary* first = RwTexDictionaryCreate();
    RwTexDictionary* second = RwTexDictionaryCreate();
    RwTexDictionarySetCurrent(first);
    RwTexture* inFirst = RwTextureRead("grass", nullptr);
    ASSERT_NE(inFirst, nullptr);
    RwTexDictionarySetCurrent(second);
    RwTexture* inSecond = RwTextureRead("grass", nullptr);
    ASSERT_NE(inSecond, nullptr);
    // A texture held by another dictionary is not found, so the file is read into a second
    // texture.
    EXPECT_NE(inSecond, inFirst) << "read again from file";
    EXPECT_EQ(inSecond->dict, second);
    EXPECT_EQ(RwTexDictionaryFindNamedTexture(first, "grass"), inFirst);
    RwTexDictionarySetCurrent(nullptr);
    EXPECT_EQ(RwTextureRead("grass", nullptr), inSecond) << "no current dictionary: all, newest first";
    RwTextureDestroy(inSecond);
    RwTexDictionaryDestroy(first);
    RwTexDictionaryDestroy(second);
}

TEST_F(Texture, MissingFilesAndRefusedFormatsReadNothing) {
    const long live = CountingMemory::Live();
    // No file has this name, so the read fails and posts an error.
    EXPECT_EQ(RwTextureRead("none", nullptr), nullptr);
    RwError error = TakeError();
    EXPECT_EQ(error.pluginID, 1u);
    EXPECT_EQ(error.errorCode, 22u);
    Png("grass", Flat(2, 2, Rgba{}));
    test::D3d9Answers none;
    none.refuseTextures = true;
    // After the restart the device refuses every texture format; the baseline is taken after the
    // restart, not before it.
    Restart(none);
    const long refusedLive = CountingMemory::Live();
    EXPECT_EQ(RwTextureRead("grass", nullptr), nullptr);
    TakeError();
    EXPECT_EQ(CountingMemory::Live(), refusedLive);
    (void)live;
}

TEST_F(Texture, TheDriversFormatShapesTheRaster) {
    Picture four = ColourPicture(2, 2, {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 255}, Rgba{0, 0, 255, 255}, Rgba{9, 9, 9, 255}});
    Picture three = ColourPicture(3, 3, std::vector<Rgba>(9, Rgba{40, 80, 120, 255}));
    // The first row keeps 2 x 2 at 32 bits. The second resamples the 3 x 3 file to a width of 2.
    // The third falls back to 16 bits when both 32-bit formats are refused.
    struct Row { const char* why; test::D3d9Answers answers; const char* file; int depth; int width; };
    test::D3d9Answers pow2;
    pow2.pow2 = true;
    test::D3d9Answers noTrueColour;
    noTrueColour.palettes = true;
    noTrueColour.refused = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8};
    const Row rows[] = {
        {"as-is", {}, "four", 32, 2},
        {"powers of two: resampled", pow2, "three", 32, 2},
        {"16 bits when 32 are refused", noTrueColour, "four", 16, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Restart(row.answers);
        Png("four", four);
        Png("three", three);
        // Each row gets a new current dictionary, so a texture read in an earlier row is not found
        // by name.
        RwTexDictionary* dict = RwTexDictionaryCreate();
        RwTexDictionarySetCurrent(dict);
        RwTexture* texture = RwTextureRead(row.file, nullptr);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->raster->depth, row.depth);
        EXPECT_EQ(texture->raster->width, row.width);
        if (row.depth == 32 && row.file == std::string("four")) {
            for (int i = 0; i < 4; ++i) {
                // Pixel i sits at column i % 2 and row i / 2, the row-major order ColourPicture
                // was given.
                EXPECT_TRUE(Same(At(texture->raster, 0, i % 2, i / 2), four.colours[static_cast<size_t>(i)])) << i;
            }
        } else if (row.depth == 32) {
            EXPECT_TRUE(Same(At(texture->raster, 0, 1, 1), Rgba{40, 80, 120, 255}));
        }
        RwTexDictionaryDestroy(dict);
    }
}

TEST_F(Texture, PalettisedFilesKeepTheirPaletteOrAreRepalettisedAfterResampling) {
    imagewriter::BmpOptions eight;
    eight.bitCount = 8;
    Picture indexed = imagewriter::IndexedPicture(2, 2, {0, 1, 1, 0}, {Rgba{10, 20, 30, 255}, Rgba{200, 100, 50, 255}});
    test::D3d9Answers palettes;
    palettes.palettes = true;
    Restart(palettes);
    WriteBytes("tex/pal.bmp", imagewriter::WriteBmp(indexed, eight));
    // With palettes allowed, an 8-bit BMP stays 8 bits, and index 1 at (1, 0) gives the palette's
    // second colour.
    RwTexture* kept = RwTextureRead("pal", nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->raster->depth, 8);
    EXPECT_TRUE(Same(At(kept->raster, 0, 1, 0), Rgba{200, 100, 50, 255}));
    RwTextureDestroy(kept);

    test::D3d9Answers squareOnly;
    squareOnly.palettes = true;
    squareOnly.squareOnly = true;
    Restart(squareOnly);
    Picture wide = imagewriter::IndexedPicture(4, 2, {0, 0, 1, 1, 0, 0, 1, 1}, {Rgba{10, 20, 30, 255}, Rgba{200, 100, 50, 255}});
    WriteBytes("tex/wide.bmp", imagewriter::WriteBmp(wide, eight));
    // The square-only device takes the 4 x 2 picture to a width of 2 and still at 8 bits. The left
    // columns' colour shows at (0, 0) and the right columns' colour at (1, 1).
    RwTexture* resized = RwTextureRead("wide", nullptr);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized->raster->depth, 8);
    EXPECT_EQ(resized->raster->width, 2);
    EXPECT_TRUE(Same(At(resized->raster, 0, 0, 0), Rgba{10, 20, 30, 255}));
    EXPECT_TRUE(Same(At(resized->raster, 0, 1, 1), Rgba{200, 100, 50, 255}));
    RwTextureDestroy(resized);
}

TEST_F(Texture, AMaskBrightnessBecomesAlpha) {
    Png("body", Flat(2, 2, Rgba{50, 60, 70, 255}));
    Png("shape", Flat(2, 2, Rgba{0, 90, 0, 255}));
    RwTexture* texture = RwTextureRead("body", "shape");
    ASSERT_NE(texture, nullptr);
    // The mask's green of 90 becomes the alpha, while the body's colour is kept.
    EXPECT_TRUE(Same(At(texture->raster, 0, 0, 0), Rgba{50, 60, 70, 90}));
    EXPECT_STREQ(texture->mask, "shape");
    RwTextureDestroy(texture);
}

TEST_F(Texture, MipmappedReadsTakeNumberedFilesForEveryLevel) {
    const Rgba colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    // Levels after the first come from files named with m and the level number, for the texture
    // and the mask alike.
    Png("grass", Flat(4, 4, colours[0]));
    Png("grassm1", Flat(2, 2, colours[1]));
    Png("grassm2", Flat(1, 1, colours[2]));
    Png("gmask", Flat(4, 4, Rgba{10, 10, 10, 255}));
    Png("gmaskm1", Flat(2, 2, Rgba{20, 20, 20, 255}));
    Png("gmaskm2", Flat(1, 1, Rgba{30, 30, 30, 255}));
    RwTextureSetMipmapping(TRUE);
    RwTexture* texture = RwTextureRead("grass", "gmask");
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(RwRasterGetNumLevels(texture->raster), 3);
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        Rgba expected = colours[level];
        // The mask levels are grey 10, 20 and 30, so each level's alpha is 10 times the level plus
        // one.
        expected.a = static_cast<uint8_t>(10 * (level + 1));
        EXPECT_TRUE(Same(At(texture->raster, level, 0, 0), expected));
    }
    RwTextureDestroy(texture);

    // A level without its file fails the read and leaves nothing behind.
    const long live = CountingMemory::Live();
    Png("rock", Flat(4, 4, colours[0]));
    Png("rockm1", Flat(2, 2, colours[1]));
    // rockm2 is missing, so the third level of the 4 x 4 chain cannot be read.
    EXPECT_EQ(RwTextureRead("rock", nullptr), nullptr);
    EXPECT_EQ(RwTexDictionaryFindNamedTexture(RwTexDictionaryGetCurrent(), "rock"), nullptr);
    EXPECT_EQ(CountingMemory::Live(), live);
    // The mipmapping switch is global, so it is turned off again for the tests that follow.
    RwTextureSetMipmapping(FALSE);
}

TEST_F(Texture, MipSuffixAndExtensionStayInsideTheNameBuffer) {
    // The lengths sit around the end of the name buffer, with mipmapping on for even lengths so
    // the level suffix is tried too. No such file exists, so every read fails, and it must fail
    // without writing past the buffer.
    for (size_t length : {240u, 250u, 252u, 253u, 254u, 255u, 300u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        RwTextureSetMipmapping(length % 2 == 0);
        EXPECT_EQ(RwTextureRead(name.c_str(), name.c_str()), nullptr);
        TakeError();
    }
    RwTextureSetMipmapping(FALSE);
    RwChar name[rwTEXTUREMAXNAMEBUFFER];
    RwChar mask[rwTEXTUREMAXNAMEBUFFER] = "";
    std::memset(name, 'x', 253);
    name[253] = '\0';
    // From 253 characters the call returns TRUE and leaves 255, with ma as the last two.
    EXPECT_TRUE(RwTextureMipmapNameDefault(name, mask, 10, 0));
    EXPECT_EQ(std::string(name).substr(253), "ma");
    EXPECT_FALSE(RwTextureMipmapNameDefault(name, mask, 1, 0)) << "no room for another suffix";
    // The refused call leaves the name as it was, still 255 characters.
    EXPECT_EQ(std::strlen(name), 255u);
}

struct Generated {
    static int calls;
    // Counts the call, then hands the work to RwTextureRasterFillLevels.
    static RwBool Count(RwRaster* raster, RwImage* image) {
        ++calls;
        return RwTextureRasterFillLevels(raster, image);
    }
};
int Generated::calls = 0;

TEST_F(Texture, AutomaticLevelsComeFromTheDeviceOrFromTheLevelAbove) {
    std::vector<Rgba> colours;
    for (int i = 0; i < 16; ++i) colours.push_back(Rgba{static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 8), 7, 255});
    Png("auto", ColourPicture(4, 4, colours));
    RwTextureSetMipmapGenerationCallBack(Generated::Count);
    RwTextureSetMipmapping(TRUE);
    RwTextureSetAutoMipmapping(TRUE);
    for (RwBool device : {FALSE, TRUE}) {
        SCOPED_TRACE(device ? "device" : "texture module");
        test::D3d9Answers answers;
        answers.autoMipmaps = device;
        // Files, the generation callback and both switches are set again after each restart.
        Restart(answers);
        Png("auto", ColourPicture(4, 4, colours));
        RwTextureSetMipmapGenerationCallBack(Generated::Count);
        RwTextureSetMipmapping(TRUE);
        RwTextureSetAutoMipmapping(TRUE);
        Generated::calls = 0;
        RwTexDictionary* dict = RwTexDictionaryCreate();
        RwTexDictionarySetCurrent(dict);
        RwTexture* texture = RwTextureRead("auto", nullptr);
        ASSERT_NE(texture, nullptr);
        // Both bits are set: mip levels, made automatically.
        EXPECT_EQ(texture->raster->format & 0x90, 0x90);
        // When the device makes the levels the callback is never used; otherwise it runs once for
        // the whole chain.
        EXPECT_EQ(Generated::calls, device ? 0 : 1);
        if (device) {  // the device keeps its levels to itself: only level 0 is there to lock
            EXPECT_EQ(RwRasterGetNumLevels(texture->raster), 1);
            RwTexDictionaryDestroy(dict);
            continue;
        }
        RwImage* level0 = Level(texture->raster, 0);
        RwImage* level1 = Level(texture->raster, 1);
        RwImage* level2 = Level(texture->raster, 2);
        {  // each level resampled from the one above
            // The expected levels come from resampling level 0 to 2 x 2 and that result to 1 x 1,
            // so each level is compared with one made from the level above it.
            RwImage* expected1 = RwImageCreateResample(level0, 2, 2);
            RwImage* expected2 = RwImageCreateResample(expected1, 1, 1);
            for (int i = 0; i < 4; ++i) {
                EXPECT_TRUE(test::SameColour(test::PixelAt(level1, i % 2, i / 2), test::PixelAt(expected1, i % 2, i / 2)));
            }
            EXPECT_TRUE(test::SameColour(test::PixelAt(level2, 0, 0), test::PixelAt(expected2, 0, 0)));
            RwImageDestroy(expected1);
            RwImageDestroy(expected2);
        }
        EXPECT_EQ(texture->raster->format & 0x10, 0x10) << "the automatic flag is back after the fill";
        for (RwImage* image : {level0, level1, level2}) RwImageDestroy(image);
        RwTexDictionaryDestroy(dict);
    }
    RwTextureSetMipmapGenerationCallBack(nullptr);
    RwTextureSetMipmapping(FALSE);
    RwTextureSetAutoMipmapping(FALSE);
}

TEST_F(Texture, NamesAreCutTo31Characters) {
    RwTexture* texture = RwTextureCreate(nullptr);
    const std::string longName(33, 'a');
    RwTextureSetName(texture, longName.c_str());
    EXPECT_EQ(TakeError().errorCode, E_RW_STRINGTOOLONG);
    // The 33 characters are cut to 31 and post E_RW_STRINGTOOLONG; 31 characters fit with no
    // error.
    EXPECT_EQ(std::string(texture->name), std::string(31, 'a'));
    RwTextureSetMaskName(texture, std::string(31, 'm').c_str());
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
    RwTextureDestroy(texture);
}

TEST_F(Texture, DestroyingADictionaryDetachesTexturesHeldElsewhere) {
    Png("kept", Flat(2, 2, Rgba{}));
    Png("dropped", Flat(2, 2, Rgba{}));
    const long live = CountingMemory::Live();
    RwTexDictionary* dict = RwTexDictionaryCreate();
    RwTexDictionarySetCurrent(dict);
    RwTexture* kept = RwTextureRead("kept", nullptr);
    ASSERT_NE(RwTextureRead("dropped", nullptr), nullptr);
    RwTextureAddRef(kept);  // a material's reference
    // Destroying the current dictionary leaves no dictionary current. dropped goes with the
    // dictionary, while kept loses one reference and its dictionary link.
    RwTexDictionaryDestroy(dict);
    EXPECT_EQ(RwTexDictionaryGetCurrent(), nullptr);
    EXPECT_EQ(kept->dict, nullptr);
    EXPECT_EQ(kept->refCount, 1);
    RwTextureDestroy(kept);
    // Once the last reference is gone, everything the test made is freed.
    EXPECT_EQ(CountingMemory::Live(), live);
}

// Destroys each dictionary it is handed during the walk and returns it; the walk reaching all
// three shows it carries on.
RwTexDictionary* DestroyEach(RwTexDictionary* dict, void* data) {
    ++*static_cast<int*>(data);
    RwTexDictionaryDestroy(dict);
    return dict;
}

RwTexture* Collect(RwTexture* texture, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(texture->name);
    return texture;
}

TEST_F(Texture, DictionariesVisitNewestFirstAndMayBeDestroyedOnTheWay) {
    RwTexDictionary* dict = RwTexDictionaryCreate();
    for (const char* name : {"a", "b", "c"}) {
        RwTexture* texture = RwTextureCreate(nullptr);
        RwTextureSetName(texture, name);
        RwTexDictionaryAddTexture(dict, texture);
    }
    std::vector<std::string> names;
    RwTexDictionaryForAllTextures(dict, Collect, &names);
    // Textures come back in the reverse of the order they were added.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
    // An extra empty dictionary, which the walk meets along with dict.
    RwTexDictionaryCreate();
    int visited = 0;
    // ForAll gives non-null here even though it destroyed every dictionary it visited.
    EXPECT_NE(RwTexDictionaryForAll(DestroyEach, &visited), nullptr);
    EXPECT_EQ(visited, 3);  // the default dictionary too, as the shell's stop does
    visited = 0;
    RwTexDictionaryForAll(DestroyEach, &visited);
    // Nothing is left to visit, not even the default dictionary.
    EXPECT_EQ(visited, 0);
}

TEST_F(Texture, EveryAllocationFailureLeavesNothing) {
    Png("grass", Flat(4, 4, Rgba{1, 2, 3, 255}));
    Png("grassm1", Flat(2, 2, Rgba{1, 2, 3, 255}));
    Png("grassm2", Flat(1, 1, Rgba{1, 2, 3, 255}));
    // A one-level read and a three-level mipmapped read each run under allocation failures, with
    // the files written again after the restart.
    for (RwBool mipmapped : {FALSE, TRUE}) {
        SCOPED_TRACE(mipmapped ? "mipmapped" : "one level");
        test::D3d9Answers palettes;
        palettes.palettes = true;
            Restart(palettes);
        Png("grass", Flat(4, 4, Rgba{1, 2, 3, 255}));
        Png("grassm1", Flat(2, 2, Rgba{1, 2, 3, 255}));
        Png("grassm2", Flat(1, 1, Rgba{1, 2, 3, 255}));
        RwTextureSetMipmapping(mipmapped);
        // The body destroys any texture it got and reports success, so whatever stays live can
        // only come from a read that failed.
        test::ExpectCleanUnderAllocationFailures([] {
            RwTexture* texture = RwTextureRead("grass", nullptr);
            if (texture != nullptr) RwTextureDestroy(texture);
            return texture != nullptr;
        });
    }
    RwTextureSetMipmapping(FALSE);
}

}  // namespace
