/*
 * Writes D3D9 native textures to memory streams, reads them back, and checks the byte layout, the
 * size query and byte-for-byte round trips. The fixture restarts the engine with device answers
 * that accept palettes, alpha palettes and DXT; one test restarts with automatic mipmaps refused.
 * Fill gives each level its own byte pattern, Named wraps a raster in a texture with fixed names
 * and filtering, and LevelCounts walks the per-level count words after the 100-byte header and any
 * palette. Failure tests compare live memory and live device objects before and after each refused
 * read.
 */
#include <gtest/gtest.h>

#include <plat/D3d9Test.h>

#include <cstring>
#include <vector>

#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9NativeTexture.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "tests/support/D3d9Answers.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StreamBytes.h"
#include "tools/imagewriter/NativeTextureWriter.h"

namespace {

using test::CountingMemory;
using test::TakeError;

class NativeTexture : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        plat::D3d9ResetTestControls();
        ASSERT_TRUE(Restart(Accepting()));
    }
    void TearDown() override {
        EngineFixture::TearDown();
        plat::D3d9ResetTestControls();
    }
    // These are the device answers every test starts with; Restart swaps in another set.
    static test::D3d9Answers Accepting() {
        test::D3d9Answers a;
        a.palettes = true;
        a.alphaPalette = true;
        a.dxt = true;
        return a;
    }
    // The engine is shut down before the new answers are installed, so the next start sees them.
    bool Restart(const test::D3d9Answers& answers) {
        ShutDown();
        test::UseD3d9Answers(answers);
        return StartEngine();
    }

public:
    // A texture over the raster with every level's bytes set to a pattern of its own.
    static RwTexture* Named(RwRaster* raster) {
        RwTexture* texture = RwTextureCreate(raster);
        RwTextureSetName(texture, "grass");
        RwTextureSetMaskName(texture, "grassm");
        // The read-back test expects exactly this value back in filterAddressing.
        texture->filterAddressing = 0x2104;
        return texture;
    }
    static void Fill(RwRaster* raster, RwInt32 levels) {
        for (RwInt32 level = 0; level < levels; ++level) {
            RwUInt8* pixels = RwRasterLock(raster, static_cast<RwUInt8>(level), rwRASTERLOCKWRITE);
            ASSERT_NE(pixels, nullptr);
            // While a level is locked, stride and height describe that level, so this loop covers
            // only the level. For example, byte 3 of level 2 gets 3 * 7 + 2 = 23.
            for (RwInt32 i = 0; i < raster->stride * raster->height; ++i) pixels[i] = static_cast<RwUInt8>(i * 7 + level);
            RwRasterUnlock(raster);
        }
    }
    // Collects every byte that RwD3D9NativeTextureWrite puts into the stream; the write itself is
    // expected to succeed.
    static std::vector<RwUInt8> Write(RwTexture* texture) {
        return test::WrittenBytes([texture](RwStream* stream) { EXPECT_TRUE(RwD3D9NativeTextureWrite(stream, texture, 0)); });
    }
    // The bytes are taken by value, so the memory stream reads the function's own copy.
    static RwTexture* Read(std::vector<RwUInt8> bytes) {
        RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        RwTexture* texture = nullptr;
        const RwBool ok = RwD3D9NativeTextureRead(stream, &texture, 0);
        RwStreamClose(stream, nullptr);
        // Success and a non-null texture must agree, so a failed read never hands back a texture.
        EXPECT_EQ(ok != 0, texture != nullptr);
        return texture;
    }
    static RwUInt32 Size(RwTexture* texture) {
        RwUInt32 size = 0;
        RwD3D9NativeTextureGetSize(&size, texture, 0);
        return size;
    }
    // The byte counts of the levels, in the order written.
    static std::vector<RwUInt32> LevelCounts(const std::vector<RwUInt8>& bytes, size_t paletteBytes) {
        std::vector<RwUInt32> counts;
        // Each level record is a 4-byte count followed by that many bytes, and the loop stops when
        // fewer than 4 bytes remain. For the 64 x 64 chain the first count sits at offset 100 and
        // the second at 100 + 4 + 16384.
        for (size_t at = 100 + paletteBytes; at + 4 <= bytes.size();) {
            const RwUInt32 count = test::WordAt(bytes, at);
            counts.push_back(count);
            at += 4 + count;
        }
        return counts;
    }
};

// A 64 x 64 32-bit chain has 7 levels. Its size is 100 header bytes + 7 count words (28 bytes) +
// 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 pixel bytes = 21972.
TEST_F(NativeTexture, A32BitChainWritesAndReadsBackByteForByte) {
    RwRaster* raster = RwRasterCreate(64, 64, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP);
    ASSERT_NE(raster, nullptr);
    Fill(raster, 7);
    RwTexture* texture = Named(raster);
    EXPECT_EQ(Size(texture), 21972u);
    const std::vector<RwUInt8> bytes = Write(texture);
    ASSERT_EQ(bytes.size(), 21972u);
    EXPECT_EQ(test::WordAt(bytes, 0), rwID_STRUCT);
    // The word at 4 is the chunk length, 21972 - 12: everything after the 12-byte chunk header.
    EXPECT_EQ(test::WordAt(bytes, 4), 21960u);
    // Word 12 holds the platform; the refusal test shows any other value such as 8 is rejected.
    EXPECT_EQ(test::WordAt(bytes, 12), 9u);
    EXPECT_EQ(test::WordAt(bytes, 84), 0x8500u);
    // 21 is D3DFMT_A8R8G8B8, the device format of this raster.
    EXPECT_EQ(test::WordAt(bytes, 88), 21u);
    // Byte 97 holds the level count, 7 for a 64 x 64 chain.
    EXPECT_EQ(bytes[97], 7);
    // Each level holds width * height * 4 bytes: 64 * 64 * 4 = 16384 down to 1 * 1 * 4 = 4.
    EXPECT_EQ((std::vector<RwUInt32>{16384, 4096, 1024, 256, 64, 16, 4}), LevelCounts(bytes, 0));

    RwTexture* back = Read(bytes);
    ASSERT_NE(back, nullptr);
    // Shifting the read raster's format left by 8 gives back the format word written at offset 84.
    EXPECT_EQ(back->raster->format << 8, 0x8500);
    EXPECT_EQ(RwD3D9RasterExtGet(back->raster)->d3dFormat, 21u);
    EXPECT_EQ(back->raster->width, 64);
    EXPECT_STREQ(back->name, "grass");
    EXPECT_STREQ(back->mask, "grassm");
    EXPECT_EQ(back->filterAddressing, 0x2104u);
    // Rewriting the texture that was read gives the same bytes, which can only happen if every
    // level's pattern survived.
    EXPECT_EQ(Write(back), bytes) << "every level's bytes came back";
    RwTextureDestroy(back);
    RwTextureDestroy(texture);
}

TEST_F(NativeTexture, RoundTripsOfEveryKind) {
    struct Row {
        const char* why;
        RwRaster* (*make)();
        RwUInt32 size;        // 0: not checked
        size_t paletteBytes;
        std::vector<RwUInt32> counts;
    };
    // Worked sizes per row. 888: 8 * 4 pixels at 4 bytes each give 128. Palettised: 100 + 1024
    // palette bytes (256 entries of 4) + 4 + 256. DXT1: 8 x 8 takes 32 bytes, and the 4 x 4, 2 x 2
    // and 1 x 1 levels take one 8-byte block each. Automatic levels: only level 0 is written, 100
    // + 4 + 256.
    const Row rows[] = {
        {"888", [] { return RwRasterCreate(8, 4, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT888); }, 100 + 4 + 128, 0, {128}},
        {"palettised 16 x 16",
         [] { return RwRasterCreate(16, 16, 0, rwRASTERTYPETEXTURE | rwRASTERFORMATPAL8 | rwRASTERFORMAT8888); }, 1384,
         1024, {256}},
        {"DXT1 8 x 8, 4 levels",
         [] { return RwD3D9RasterCreateWithD3DFormat(8, 8, D3DFMT_DXT1, rwRASTERTYPETEXTURE | rwRASTERFORMATMIPMAP); },
         100 + 4 * 4 + 32 + 8 + 8 + 8, 0, {32, 8, 8, 8}},
        {"automatic levels: level 0 alone",
         [] {
             return RwRasterCreate(8, 8, 0,
                                   rwRASTERTYPETEXTURE | rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP | rwRASTERFORMATAUTOMIPMAP);
         },
         100 + 4 + 256, 0, {256}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwRaster* raster = row.make();
        ASSERT_NE(raster, nullptr);
        // Only level 0 is filled, and rows whose autoMipmap has any bit of 0xF0 set skip even that
        // fill.
        if (!(RwD3D9RasterExtGet(raster)->autoMipmap & 0xF0)) Fill(raster, 1);
        RwTexture* texture = Named(raster);
        const std::vector<RwUInt8> bytes = Write(texture);
        EXPECT_EQ(bytes.size(), row.size);
        // The size query must agree with what the write actually produced, for every kind.
        EXPECT_EQ(Size(texture), bytes.size());
        EXPECT_EQ(LevelCounts(bytes, row.paletteBytes), row.counts);
        RwTexture* back = Read(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Write(back), bytes);
        RwTextureDestroy(back);
        RwTextureDestroy(texture);
    }
}

// Every one of the six seed streams from the image writer must read successfully and write back
// identical bytes.
TEST_F(NativeTexture, TheWriterKitsSeedsReadAndWriteBackUnchanged) {
    const std::vector<std::vector<RwUInt8>> seeds = imagewriter::NativeTextureSeeds();
    ASSERT_EQ(seeds.size(), 6u);
    for (size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(i);
        RwTexture* texture = Read(seeds[i]);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Write(texture), seeds[i]);
        RwTextureDestroy(texture);
    }
}

// A 4 x 4 single-level texture writes 168 bytes: 100 + 4 + 64. Setting bit 2 of byte 99 and
// appending five more copies of the 68-byte face record makes a six-face cube. The chunk length is
// then rewritten to the new size minus 12, so the reader accepts the longer chunk.
TEST_F(NativeTexture, ACubeWritesSixFaces) {
    RwRaster* raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    Fill(raster, 1);
    RwTexture* texture = Named(raster);
    std::vector<RwUInt8> bytes = Write(texture);
    RwTextureDestroy(texture);
    ASSERT_EQ(bytes.size(), 100u + 4 + 64);
    bytes[99] |= 2;  // a cube: five more faces follow
    const std::vector<RwUInt8> face(bytes.begin() + 100, bytes.end());
    for (int i = 0; i < 5; ++i) bytes.insert(bytes.end(), face.begin(), face.end());
    test::PutWord(bytes, 4, static_cast<RwUInt32>(bytes.size() - 12));
    RwTexture* cube = Read(bytes);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(RwD3D9RasterExtGet(cube->raster)->cubeFace, 1);
    // The size counts the 68-byte record once per face: 100 + 6 * 68 = 508.
    EXPECT_EQ(Size(cube), 100u + 6 * 68);
    EXPECT_EQ(Write(cube), bytes);
    RwTextureDestroy(cube);
}

TEST_F(NativeTexture, RefusedChunksLeaveNothingBehind) {
    RwRaster* raster = RwRasterCreate(16, 16, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP);
    Fill(raster, 5);
    RwTexture* texture = Named(raster);
    const std::vector<RwUInt8> good = Write(texture);
    RwTextureDestroy(texture);
    RwTextureDestroy(Read(good));  // warm the free lists
    // Live memory and device objects are measured after the warm-up read, so each refused read
    // below must return both to exactly these counts.
    const long live = CountingMemory::Live();
    const size_t objects = plat::D3d9LiveObjects();
    auto patched = [&](size_t at, RwUInt32 word) {
        std::vector<RwUInt8> bytes = good;
        test::PutWord(bytes, at, word);
        return bytes;
    };
    auto byte = [&](size_t at, RwUInt8 value) {
        std::vector<RwUInt8> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Row {
        const char* why;
        std::vector<RwUInt8> bytes;
    };
    const Row rows[] = {
        {"version 0x34FFF", patched(8, RwChunkStampEncode(0x34FFF, 45))},
        {"version 0x37003", patched(8, RwChunkStampEncode(0x37003, 45))},
        {"platform 8", patched(12, 8)},
        {"a level count above the chain", byte(97, 6)},
        {"zero width", patched(92, 16 << 16)},
        {"a level count byte above the level", patched(100, 16 * 16 * 4 + 1)},
        {"another format word", patched(84, 0x8600)},
        {"another device format", patched(88, 22)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(Read(row.bytes), nullptr);
        EXPECT_EQ(CountingMemory::Live(), live);
        EXPECT_EQ(plat::D3d9LiveObjects(), objects);
        // Each refusal leaves an error pending; it is taken here so the next row starts clean.
        TakeError();
    }
    // A platform other than 9 is refused once the texture block has been read.
    std::vector<RwUInt8> other = patched(12, 8);
    RwMemory memory = {other.data(), static_cast<RwUInt32>(other.size())};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
    RwTexture* none = nullptr;
    EXPECT_FALSE(RwD3D9NativeTextureRead(stream, &none, 0));
    // The refused read has used up the 12-byte chunk header and 72 bytes of the texture block, and
    // no more.
    EXPECT_EQ(RwStreamGetBytesLeft(stream), other.size() - 12 - 72);
    RwStreamClose(stream, nullptr);

    // Every cut fails and leaves nothing.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // Every prefix is tried, from the empty stream up to one byte short of the full chunk. An
        // ASSERT stops at the first cut that leaks.
        EXPECT_EQ(Read(std::vector<RwUInt8>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))), nullptr)
            << "cut at " << cut;
        ASSERT_EQ(CountingMemory::Live(), live) << "cut at " << cut;
        ASSERT_EQ(plat::D3d9LiveObjects(), objects) << "cut at " << cut;
        TakeError();
    }
}

// The 8 x 8 automatic-level raster is created on a device that makes levels itself (low nibble 1),
// and its written header has bit 4 of byte 99 set. Reading that stream after a restart on a device
// that makes no levels must fail.
TEST_F(NativeTexture, DeviceLevelsAreRefusedWhereTheDeviceMakesNone) {
    RwRaster* raster = RwRasterCreate(8, 8, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888 | rwRASTERFORMATMIPMAP |
                                                   rwRASTERFORMATAUTOMIPMAP);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(RwD3D9RasterExtGet(raster)->autoMipmap & 0x0F, 1);
    RwTexture* texture = Named(raster);
    const std::vector<RwUInt8> bytes = Write(texture);
    RwTextureDestroy(texture);
    EXPECT_EQ(bytes[99] & 4, 4);
    test::D3d9Answers none = Accepting();
    none.autoMipmaps = false;
    ASSERT_TRUE(Restart(none));
    EXPECT_EQ(Read(bytes), nullptr);
    // The first refused read may fill free lists, so the leak check uses only the second read.
    const long live = CountingMemory::Live();  // the free lists are warm now
    EXPECT_EQ(Read(bytes), nullptr);
    EXPECT_EQ(CountingMemory::Live(), live);
}

}  // namespace
