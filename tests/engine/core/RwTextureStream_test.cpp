/*
 * Writes and reads single texture chunks with a texture plug-in registered that has its own stream
 * chunk. SetUp installs RecordingRead as the texture read callback. It notes the global mipmapping
 * and automatic mipmapping switches at the moment of each read, then makes a texture with no
 * raster, or returns null for the name missing. The tests check the written bytes against the
 * image writer kit and check that the stored filter word sets those switches only for the read.
 * They also check that a texture already in the dictionary comes back unchanged, and that failed
 * reads restore the switches and free what they made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/RwRaster.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/core/RwTextureStream.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/StreamBytes.h"
#include "tools/imagewriter/PngWriter.h"
#include "tools/imagewriter/TexDictionaryWriter.h"

namespace {

using imagewriter::Rgba;
using test::CountingMemory;
using test::TakeError;

// A texture plug-in with a stream chunk: it counts the chunks it reads.
constexpr RwUInt32 kPluginId = 0xF11;
// Counts the extension chunks the reader hands to the plug-in; a chunk the reader skips never
// reaches it.
int s_extensionReads = 0;
RwStream* ReadExtension(RwStream* stream, RwInt32 length, void*, RwInt32, RwInt32) {
    ++s_extensionReads;
    // Skips exactly the length the chunk header gives, so the stream is left at the next chunk.
    return RwStreamSkip(stream, static_cast<RwUInt32>(length));
}
RwStream* WriteExtension(RwStream* stream, RwInt32, const void*, RwInt32, RwInt32) {
    // Four fixed bytes, matching the payload in Extension() and the size ExtensionSize reports.
    const RwUInt8 bytes[4] = {1, 2, 3, 4};
    return RwStreamWrite(stream, bytes, 4);
}
RwInt32 ExtensionSize(const void*, RwInt32, RwInt32) { return 4; }

// The switches each read sees, through a read callback that makes the texture itself.
struct Seen {
    RwBool mipmapping;
    RwBool automatic;
};
std::vector<Seen> s_seen;
RwTexture* RecordingRead(const RwChar* name, const RwChar* mask) {
    s_seen.push_back({RwTextureGetMipmapping(), RwTextureGetAutoMipmapping()});
    // A read of the name missing fails, which gives the not-found row its null.
    if (std::string(name) == "missing") return nullptr;
    RwTexture* texture = RwTextureCreate(nullptr);
    RwTextureSetName(texture, name);
    RwTextureSetMaskName(texture, mask);
    return texture;
}

class TextureChunk : public test::ImageFileFixture {
protected:
    void SetUp() override {
        ImageFileFixture::SetUp();
        RwTextureSetReadCallBack(RecordingRead);
        s_seen.clear();
        s_extensionReads = 0;
    }
    void TearDown() override {
        RwTextureSetReadCallBack(nullptr);
        ImageFileFixture::TearDown();
    }
    void AttachPlugins() override {
        // A 4-byte plug-in with null callbacks; the stream functions are registered under the same
        // id.
        ASSERT_GE(RwTextureRegisterPlugin(4, kPluginId, nullptr, nullptr, nullptr), 0);
        ASSERT_GE(RwTextureRegisterPluginStream(kPluginId, ReadExtension, WriteExtension, ExtensionSize), 0);
    }

public:
    // Reads a texture chunk from the bytes (its header first).
    RwTexture* Read(std::vector<uint8_t> bytes) {
        return test::ReadChunk<RwTexture>(bytes, rwID_TEXTURE, RwTextureStreamRead);
    }
    // The extension chunk as written: a 12-byte header whose first word is kPluginId in
    // little-endian order and whose second is the length 4, then the four payload bytes.
    static std::vector<uint8_t> Extension() { return {0x11, 0x0F, 0, 0, 4, 0, 0, 0, 0x2D, 0, 0x02, 0x1C, 1, 2, 3, 4}; }
};

TEST_F(TextureChunk, WritesWhatTheWriterKitWritesAndReadsItBack) {
    RwTexture* texture = RwTextureCreate(nullptr);
    RwTextureSetName(texture, "bricks");
    RwTextureSetMaskName(texture, "holes");
    texture->filterAddressing = 0x3204;
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    ASSERT_EQ(RwTextureStreamWrite(texture, stream), texture);
    RwMemory written = {nullptr, 0};
    RwStreamClose(stream, &written);
    std::vector<uint8_t> bytes(written.start, written.start + written.length);
    RwFree(written.start);
    // No raster: bit 16 stays clear.
    EXPECT_EQ(bytes, imagewriter::TextureChunk("bricks", "holes", 0x3204, Extension()));
    // GetSize counts the chunk without its 12-byte header.
    EXPECT_EQ(RwTextureStreamGetSize(texture) + 12, bytes.size());
    RwTextureDestroy(texture);

    RwTexture* read = Read(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->name, "bricks");
    EXPECT_STREQ(read->mask, "holes");
    EXPECT_EQ(read->filterAddressing, 0x3204u);
    // The plug-in's own chunk is read once on the way back.
    EXPECT_EQ(s_extensionReads, 1);
    RwTextureDestroy(read);
}

TEST_F(TextureChunk, TheStoredFilterModeSwitchesMipmappingForTheReadOnly) {
    // Bit 16 only chooses between level files and automatic levels during the read, and it is
    // dropped from the kept word. A zero V nibble is filled from U.
    struct Row { const char* why; uint32_t word; Seen during; uint32_t kept; };
    const Row rows[] = {
        {"V mode 0 takes U's", 0x0102, {FALSE, FALSE}, 0x1102},
        {"filter 3: mip levels made automatically", 0x1103, {TRUE, TRUE}, 0x1103},
        {"filter 6 with bit 16: mip levels from files", 0x12206, {TRUE, FALSE}, 0x2206},
        {"filter 7 is no mip filter", 0x1107, {FALSE, FALSE}, 0x1107},
    };
    for (RwBool before : {FALSE, TRUE}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.why << (before ? ", switches on before" : ", off before"));
            RwTextureSetMipmapping(before);
            RwTextureSetAutoMipmapping(before);
            s_seen.clear();
            // The name includes the word, so each row's texture is new, and the callback runs
            // instead of an earlier texture being found.
            RwTexture* texture = Read(imagewriter::TextureChunk("t" + std::to_string(row.word), "", row.word));
            ASSERT_NE(texture, nullptr);
            ASSERT_EQ(s_seen.size(), 1u);
            EXPECT_EQ(s_seen[0].mipmapping, row.during.mipmapping);
            EXPECT_EQ(s_seen[0].automatic, row.during.automatic);
            EXPECT_EQ(texture->filterAddressing, row.kept);
            // Whatever the chunk switched for its read, both switches end with the values set
            // before it.
            EXPECT_EQ(RwTextureGetMipmapping(), before);
            EXPECT_EQ(RwTextureGetAutoMipmapping(), before);
            RwTextureDestroy(texture);
        }
    }
}

TEST_F(TextureChunk, ALoadedTextureKeepsItsOwnSettings) {
    RwTexture* loaded = Read(imagewriter::TextureChunk("stone", "", 0x3301, Extension()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(s_extensionReads, 1);
    RwTexture* again = Read(imagewriter::TextureChunk("stone", "", 0x1102, Extension()));
    // The name is already in the current dictionary, so the existing texture comes back with one
    // more reference, and the new chunk's word 0x1102 is ignored.
    EXPECT_EQ(again, loaded);
    EXPECT_EQ(loaded->refCount, 2);
    EXPECT_EQ(loaded->filterAddressing, 0x3301u);
    EXPECT_EQ(s_extensionReads, 1) << "its extension chunk is skipped";
    RwTextureDestroy(again);
    RwTextureDestroy(loaded);
}

TEST_F(TextureChunk, FailuresRestoreTheSwitchesAndLeaveNothing) {
    RwTexture* warm = Read(imagewriter::TextureChunk("warm", "", 0x1101));
    ASSERT_NE(warm, nullptr);
    RwTexDictionaryRemoveTexture(warm);
    // A warm-up read before the baseline; the texture is taken out of the current dictionary and
    // destroyed, so none of it is counted.
    RwTextureDestroy(warm);
    std::vector<uint8_t> shortStruct = imagewriter::TextureChunk("a", "", 0x1101);
    // Offset 16 is the struct's length field, after the 12-byte texture chunk header and the
    // struct's id; 3 is shorter than the 4-byte word.
    shortStruct[16] = 3;  // the struct's length
    // Two stray bytes where an extension chunk is expected. The lookup for fresh below checks that
    // a texture made before this failure is not left in the dictionary.
    std::vector<uint8_t> badExtension = imagewriter::TextureChunk("fresh", "", 0x1101, {1, 2});
    struct Row { const char* why; std::vector<uint8_t> bytes; };
    const Row rows[] = {
        {"name of 128 characters", imagewriter::TextureChunk(std::string(128, 'n'), "", 0x1103)},
        {"mask of 200 characters", imagewriter::TextureChunk("a", std::string(200, 'm'), 0x1103)},
        {"texture not found", imagewriter::TextureChunk("missing", "", 0x1103)},
        {"struct shorter than its word", shortStruct},
        {"extension chunk that lies", badExtension},
    };
    const long live = CountingMemory::Live();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Mipmapping off with automatic on is a pair no filter mode in the previous test produces,
        // so a missed restore would show.
        RwTextureSetMipmapping(FALSE);
        RwTextureSetAutoMipmapping(TRUE);
        EXPECT_EQ(Read(row.bytes), nullptr);
        EXPECT_EQ(RwTextureGetMipmapping(), FALSE);
        EXPECT_EQ(RwTextureGetAutoMipmapping(), TRUE);
        EXPECT_EQ(RwTexDictionaryFindNamedTexture(RwTexDictionaryGetCurrent(), "fresh"), nullptr);
        EXPECT_EQ(CountingMemory::Live(), live);
        TakeError();
    }
    // A name of 127 characters fits.
    RwTexture* longest = Read(imagewriter::TextureChunk(std::string(127, 'n'), "", 0x1101));
    ASSERT_NE(longest, nullptr);
    RwTextureDestroy(longest);
}

TEST_F(TextureChunk, BitSixteenTellsARasterWithoutAutomaticLevels) {
    // A raster created with no format flags has no automatic levels.
    RwTexture* texture = RwTextureCreate(RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE));
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    ASSERT_EQ(RwTextureStreamWrite(texture, stream), texture);
    RwMemory written = {nullptr, 0};
    RwStreamClose(stream, &written);
    ASSERT_GE(written.length, 28u);
    // The word starts at byte 24, after the texture and struct headers; its low three bytes show
    // filter word 0x1101 with bit 16 set.
    EXPECT_EQ(written.start[24] | written.start[25] << 8 | written.start[26] << 16, 0x11101);
    RwFree(written.start);
    RwTextureDestroy(texture);
}

}  // namespace
