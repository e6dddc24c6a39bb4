/*
 * Tests the chunked stream layer over memory, custom and file streams: chunk stamps, chunk search
 * with its version window, memory buffer growth, reads and skips at the end of data, narrow and
 * wide string chunks, and little-endian numbers. The Stream fixture starts the engine and offers
 * two helpers. Reader opens a read stream over a byte vector through the member descriptor m_in;
 * Write runs a lambda on a fresh memory write stream and returns the bytes it produced, freeing
 * the stream's buffer. Most tests build input with Write and read it back with Reader.
 * CountingMemory's live count exposes leaks, and TakeError reads and clears the last error.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwStream.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::CountingMemory;
using test::TakeError;

class Stream : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
    }

public:
    RwStream* Reader(std::vector<RwUInt8>& bytes) {
        // m_in is overwritten on each call and points at the vector's data, so the vector must
        // outlive the returned stream.
        m_in = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        return RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &m_in);
    }
    // Runs write into a memory stream and returns what it wrote.
    template <typename F>
    std::vector<RwUInt8> Write(F write) {
        // A null descriptor makes the stream allocate its own buffer.
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        write(stream);
        RwMemory out = {nullptr, 0};
        // Closing with &out hands the buffer to the caller instead of freeing it, which is why
        // RwFree follows the copy.
        RwStreamClose(stream, &out);
        std::vector<RwUInt8> bytes(out.start, out.start + out.length);
        RwFree(out.start);
        return bytes;
    }
    RwMemory m_in;
};

TEST_F(Stream, LibraryStampsEncodeAndDecode) {
    struct Row { RwUInt32 version, build, stamp; };
    const Row rows[] = {
        {0x37002, 45, 0x1C02002D},
        {0x35000, 0, 0x14000000},
        {0x36003, 7, 0x18030007},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stamp);
        // Each version and build pair encodes to the listed stamp and decodes back to the same
        // pair.
        EXPECT_EQ(RwChunkStampEncode(row.version, row.build), row.stamp);
        RwUInt32 version = 0, build = 0;
        RwChunkStampDecode(row.stamp, &version, &build);
        EXPECT_EQ(version, row.version);
        EXPECT_EQ(build, row.build);
    }
    // build starts at 1, so the check shows that decoding a bare version sets it to 0.
    RwUInt32 version = 0, build = 1;
    RwChunkStampDecode(0x0310, &version, &build);  // old style: the bare version
    EXPECT_EQ(version, 0x31000u);
    EXPECT_EQ(build, 0u);
}

TEST_F(Stream, FindChunkKeepsToTheVersionWindow) {
    struct Row { RwUInt32 version; bool accepted; };
    // 0x35000 and 0x37002 are the accepted bounds; one below or one above is refused.
    const Row rows[] = {{0x34FFF, false}, {0x35000, true}, {0x37002, true}, {0x37003, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        std::vector<RwUInt8> bytes = Write([&](RwStream* s) {
            // Chunk 7 and its 4-byte body come first, so FindChunk must skip them to reach chunk
            // 9.
            RwStreamWriteChunkHeader(s, 7, 4, 0x37002, 45);  // another chunk, skipped
            RwStreamWrite(s, "skip", 4);
            RwStreamWriteChunkHeader(s, 9, 2, row.version, 1);
        });
        RwStream* stream = Reader(bytes);
        RwUInt32 length = 0, version = 0;
        EXPECT_EQ(RwStreamFindChunk(stream, 9, &length, &version), row.accepted ? 1 : 0);
        if (row.accepted) {
            EXPECT_EQ(length, 2u);
            EXPECT_EQ(version, row.version);
        } else {
            EXPECT_EQ(TakeError().errorCode, E_RW_BADVERSION);
        }
        RwStreamClose(stream, nullptr);
    }
}

TEST_F(Stream, FindChunkFailsOnAChunkRunningPastTheEnd) {
    // The header claims a 1000-byte body but only 10 zero bytes follow, so skipping it while
    // looking for chunk 9 runs past the end.
    std::vector<RwUInt8> bytes = Write([](RwStream* s) { RwStreamWriteChunkHeader(s, 7, 1000, 0x37002, 45); });
    bytes.resize(bytes.size() + 10, 0);
    RwStream* stream = Reader(bytes);
    EXPECT_FALSE(RwStreamFindChunk(stream, 9, nullptr, nullptr));
    RwError error = TakeError();
    EXPECT_EQ(error.pluginID, 1u);
    EXPECT_EQ(error.errorCode, E_RW_ENDOFSTREAM);
    RwStreamClose(stream, nullptr);
}

TEST_F(Stream, MemoryWritesGrowByTheTable) {
    struct Row { const char* why; RwUInt32 pieces, pieceSize, capacity; };
    // 510 bytes stay within a first 512-byte buffer, 600 bytes need a second growth to 1024, and a
    // single 1000-byte write yields 1512.
    const Row rows[] = {
        {"one 1000-byte write", 1, 1000, 1512},
        {"51 10-byte writes", 51, 10, 512},
        {"60 10-byte writes", 60, 10, 1024},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        std::vector<RwUInt8> piece(row.pieceSize, 0x33);
        for (RwUInt32 i = 0; i < row.pieces; ++i) {
            ASSERT_NE(RwStreamWrite(stream, piece.data(), row.pieceSize), nullptr);
        }
        // nSize is the buffer's capacity, separate from the byte count that close reports.
        EXPECT_EQ(stream->Type.memory.nSize, row.capacity);
        RwMemory out;
        ASSERT_TRUE(RwStreamClose(stream, &out));
        EXPECT_EQ(out.length, row.pieces * row.pieceSize);
        RwFree(out.start);
    }
}

TEST_F(Stream, ClosingAWrittenStreamWithoutTakingItsBufferFreesIt) {
    RwStream* keeper = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);  // keeps the stream block
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
    // Measured after both opens, so the count moves only for the buffer holding the 3 written
    // bytes.
    long live = CountingMemory::Live();
    RwStreamWrite(stream, "abc", 3);
    EXPECT_EQ(CountingMemory::Live(), live + 1);
    // Closing with a null out frees that buffer, returning the count to where it was.
    RwStreamClose(stream, nullptr);
    EXPECT_EQ(CountingMemory::Live(), live);
    RwStreamClose(keeper, nullptr);
}

TEST_F(Stream, ShortReadsAndSkipsStopAtTheEnd) {
    std::vector<RwUInt8> bytes(8, 0x44);
    RwStream* stream = Reader(bytes);
    RwUInt8 buffer[20];
    // Only 8 bytes exist, so 8 of the 20 are returned and E_RW_ENDOFSTREAM is recorded under
    // plugin id 1.
    EXPECT_EQ(RwStreamRead(stream, buffer, 20), 8u);
    RwError error = TakeError();
    EXPECT_EQ(error.pluginID, 1u);
    EXPECT_EQ(error.errorCode, E_RW_ENDOFSTREAM);
    // Once at the end, a 1-byte skip and a 4-byte integer read both fail.
    EXPECT_EQ(RwStreamSkip(stream, 1), nullptr);
    RwInt32 word;
    EXPECT_EQ(RwStreamReadInt32(stream, &word, 4), nullptr);
    TakeError();
    RwStreamClose(stream, nullptr);

    // Access type 7 and stream type 9 lie outside the enums and are refused with different error
    // codes.
    EXPECT_EQ(RwStreamOpen(rwSTREAMMEMORY, static_cast<RwStreamAccessType>(7), &m_in), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADSTREAMACCESS);
    EXPECT_EQ(RwStreamOpen(static_cast<RwStreamType>(9), rwSTREAMREAD, &m_in), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADSTREAMTYPE);
}

TEST_F(Stream, AReadStreamIsNotWrittenOver) {
    std::vector<RwUInt8> bytes(8, 0x44);
    RwStream* stream = Reader(bytes);
    // Writing to a read stream fails and leaves the input bytes as they were; the error it records
    // is cleared below.
    EXPECT_EQ(RwStreamWrite(stream, "x", 1), nullptr);
    EXPECT_EQ(bytes[0], 0x44);
    RwStreamClose(stream, nullptr);
    TakeError();
}

TEST_F(Stream, StringChunksArePaddedToWholeWords) {
    struct Row { const char* text; RwUInt32 body; };
    // The body is the text plus its terminator, rounded up to 4: "abc" gives 3 + 1 = 4, "abcd"
    // gives 5 and so 8, and "" or null write just a terminator, 4.
    const Row rows[] = {{"abc", 4}, {"abcd", 8}, {"", 4}, {nullptr, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text != nullptr ? row.text : "(null)");
        std::vector<RwUInt8> bytes = Write([&](RwStream* s) { RwStringStreamWrite(row.text, s); });
        // 12 bytes of chunk header precede the body, and the size query must agree with what was
        // written.
        ASSERT_EQ(bytes.size(), 12 + row.body);
        EXPECT_EQ(RwStringStreamGetSize(row.text), 12 + row.body);
        // Byte 0 is the chunk type, 2 for a string; byte 4 is the low byte of the body length.
        EXPECT_EQ(bytes[0], 2);
        EXPECT_EQ(bytes[4], row.body);
        // Each byte after the text, terminator and padding alike, must be zero.
        for (size_t i = 12 + (row.text ? std::strlen(row.text) : 0); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0);
        RwStream* stream = Reader(bytes);
        // Prefilled, so the read must overwrite it; a null text reads back as empty.
        char buffer[16] = "sentinel";
        EXPECT_EQ(RwStringStreamRead(buffer, stream, sizeof(buffer)), buffer);
        EXPECT_STREQ(buffer, row.text != nullptr ? row.text : "");
        RwStreamClose(stream, nullptr);
    }
}

TEST_F(Stream, StringReadsIntoANewBufferAndFromWideChunks) {
    std::vector<RwUInt8> bytes = Write([](RwStream* s) {
        // Chunk 5 is not a string chunk, so the read skips it on the way to the next.
        RwStreamWriteChunkHeader(s, 5, 2, 0x37002, 45);  // skipped on the way
        RwStreamWrite(s, "zz", 2);
        // Two-byte characters, low byte first, padded with zeros to 8 bytes; read through chunk
        // type 19 they come back as the narrow "Hi".
        const char wide[] = {'H', 0, 'i', 0, 0, 0, 0, 0};
        RwStreamWriteChunkHeader(s, 19, sizeof(wide), 0x37002, 45);
        RwStreamWrite(s, wide, sizeof(wide));
        std::string longText(150, 'w');
        RwStringStreamWrite(longText.c_str(), s);
    });
    RwStream* stream = Reader(bytes);
    // A null buffer with capacity 0 makes the read allocate a buffer for the string, which the
    // caller frees with RwFree.
    RwChar* hi = RwStringStreamRead(nullptr, stream, 0);
    ASSERT_NE(hi, nullptr);
    EXPECT_STREQ(hi, "Hi");
    RwFree(hi);
    RwChar* text = RwStringStreamRead(nullptr, stream, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), std::string(150, 'w'));
    RwFree(text);
    RwStreamClose(stream, nullptr);
}

TEST_F(Stream, BadStringChunksFailCleanly) {
    // make builds each bad input through Write; capacity is the buffer size handed to the read.
    struct Row { const char* why; std::vector<RwUInt8> (*make)(Stream*); RwUInt32 capacity; };
    // An 11-character name for an 8-byte buffer, a 4-byte body without a zero, a 0x7FFFFFF0 length
    // with 2 bytes behind it, a 3-byte wide body that cannot hold whole two-byte characters, and
    // version 0x31000 below the 0x35000 lower bound.
    const Row rows[] = {
        {"longer than the buffer",
         [](Stream* t) { return t->Write([](RwStream* s) { RwStringStreamWrite("a long name", s); }); }, 8},
        {"no terminating zero",
         [](Stream* t) {
             return t->Write([](RwStream* s) { RwStreamWriteChunkHeader(s, 2, 4, 0x37002, 45); RwStreamWrite(s, "abcd", 4); });
         }, 16},
        {"length past the end",
         [](Stream* t) {
             return t->Write([](RwStream* s) { RwStreamWriteChunkHeader(s, 2, 0x7FFFFFF0, 0x37002, 45); RwStreamWrite(s, "ab", 2); });
         }, 16},
        {"odd wide length",
         [](Stream* t) {
             return t->Write([](RwStream* s) { RwStreamWriteChunkHeader(s, 19, 3, 0x37002, 45); RwStreamWrite(s, "a\0\0", 3); });
         }, 16},
        {"old version",
         [](Stream* t) {
             return t->Write([](RwStream* s) { RwStreamWriteChunkHeader(s, 2, 4, 0x31000, 0); RwStreamWrite(s, "ab\0\0", 4); });
         }, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        for (bool allocate : {false, true}) {
            if (allocate && row.capacity < 16) {
                continue;  // a new buffer has no capacity to exceed
            }
            std::vector<RwUInt8> bytes = row.make(this);
            RwStream* stream = Reader(bytes);
            long live = CountingMemory::Live();
            // Four extra 'X' bytes past the capacity reveal any write beyond it.
            std::vector<RwChar> buffer(row.capacity + 4, 'X');
            EXPECT_EQ(RwStringStreamRead(allocate ? nullptr : buffer.data(), stream, row.capacity), nullptr);
            // A failing read must free anything it allocated.
            EXPECT_EQ(CountingMemory::Live(), live);
            if (!allocate) {
                // Even on failure, a caller's buffer gets a terminator within capacity while the
                // byte just past capacity stays 'X'.
                EXPECT_NE(std::memchr(buffer.data(), 0, row.capacity), nullptr) << "not terminated";
                EXPECT_EQ(buffer[row.capacity], 'X') << "written past the capacity";
            }
            // Every bad row records some error.
            EXPECT_NE(TakeError().errorCode, E_RW_NOERROR);
            RwStreamClose(stream, nullptr);
        }
    }
}

TEST_F(Stream, IntegersAndRealsAreLittleEndian) {
    std::vector<RwUInt8> bytes = Write([](RwStream* s) {
        RwInt32 word = 0x01020304;
        RwReal real = 1.0f;
        RwStreamWriteInt32(s, &word, 4);
        RwStreamWriteReal(s, &real, 4);
    });
    ASSERT_EQ(bytes.size(), 8u);
    // 0x01020304 is written low byte first, so 0x04 leads; 1.0f is 0x3F800000, so its high byte
    // 0x3F ends the 8 bytes.
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[7], 0x3F);
    RwStream* stream = Reader(bytes);
    RwInt32 words[2];
    // Reading all 8 bytes as two words, then copying the second into a real, shows reals use the
    // same byte order as integers.
    ASSERT_NE(RwStreamReadInt32(stream, words, 8), nullptr);
    EXPECT_EQ(words[0], 0x01020304);
    RwReal real;
    std::memcpy(&real, &words[1], 4);
    EXPECT_EQ(real, 1.0f);
    RwStreamClose(stream, nullptr);
}

struct CustomData { std::string written; size_t readAt = 0; bool closed = false; };

TEST_F(Stream, CustomStreamsCallTheirCallbacks) {
    CustomData data;
    // Members follow RwStreamCustom's order: close, read, write, skip, then the data pointer
    // passed to each callback.
    RwStreamCustom custom = {
        [](void* d) -> RwBool { static_cast<CustomData*>(d)->closed = true; return TRUE; },
        [](void* d, void* buffer, RwUInt32 length) -> RwUInt32 {
            CustomData* c = static_cast<CustomData*>(d);
            // Copies at most the bytes left after readAt, so a read near the end comes back short
            // rather than past the string.
            RwUInt32 n = static_cast<RwUInt32>(std::min<size_t>(length, c->written.size() - c->readAt));
            std::memcpy(buffer, c->written.data() + c->readAt, n);
            c->readAt += n;
            return n;
        },
        [](void* d, const void* buffer, RwUInt32 length) -> RwBool {
            static_cast<CustomData*>(d)->written.append(static_cast<const char*>(buffer), length);
            return TRUE;
        },
        [](void* d, RwUInt32 offset) -> RwBool { static_cast<CustomData*>(d)->readAt += offset; return TRUE; },
        &data};
    RwStream* out = RwStreamOpen(rwSTREAMCUSTOM, rwSTREAMWRITE, &custom);
    RwStringStreamWrite("ram", out);
    RwStreamClose(out, nullptr);
    EXPECT_TRUE(data.closed);
    // The same callbacks read back what the write stored, starting from readAt 0.
    RwStream* in = RwStreamOpen(rwSTREAMCUSTOM, rwSTREAMREAD, &custom);
    char buffer[8];
    ASSERT_NE(RwStringStreamRead(buffer, in, sizeof(buffer)), nullptr);
    EXPECT_STREQ(buffer, "ram");
    RwStreamClose(in, nullptr);
}

class StreamFiles : public test::FileSystemFixture {};

TEST_F(StreamFiles, FilesOpenByPathAndByHandle) {
    RwStream* out = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, "chunk.bin");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(RwStreamWriteChunkHeader(out, 6, 4, 0x37002, 45));
    ASSERT_NE(RwStreamWrite(out, "wool", 4), nullptr);
    ASSERT_TRUE(RwStreamClose(out, nullptr));
    // 16 bytes: the 12-byte chunk header and the 4-byte body, present once the stream is closed.
    EXPECT_EQ(ReadFile("chunk.bin").size(), 16u);

    // Opened by an upper-case name, so this file system matches names regardless of case.
    RtFile* file = RtFSFileOpen("CHUNK.BIN", "rb");
    ASSERT_NE(file, nullptr);
    // rwSTREAMFILE wraps a handle the caller already opened.
    RwStream* in = RwStreamOpen(rwSTREAMFILE, rwSTREAMREAD, file);
    ASSERT_NE(in, nullptr);
    RwUInt32 length = 0;
    ASSERT_TRUE(RwStreamFindChunk(in, 6, &length, nullptr));
    EXPECT_EQ(length, 4u);
    // Only the 4-byte body remains; skipping 5 fails with end of stream, yet the following skip of
    // 4 succeeds, so the failed skip left the position where it was.
    EXPECT_EQ(RwStreamSkip(in, 5), nullptr) << "skipped past the end of the file";
    EXPECT_EQ(TakeError().errorCode, E_RW_ENDOFSTREAM);
    EXPECT_NE(RwStreamSkip(in, 4), nullptr);
    RwStreamClose(in, nullptr);
    // Closing a stream over a handle leaves the handle open, so the caller's own close returns 0.
    EXPECT_EQ(RtFSFileClose(file), 0) << "the caller's file stays open";

    // A path that does not exist is refused with E_RW_BADOPEN.
    EXPECT_EQ(RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "missing.bin"), nullptr);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADOPEN);
}

}  // namespace
