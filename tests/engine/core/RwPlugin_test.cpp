/*
 * Tests the plug-in registry. Registering blocks grows an object's size in whole pointer words,
 * constructors run in order and are undone on failure, and engine shutdown returns registries to
 * their base size. The Extensions fixture registers a Blob plug-in with stream callbacks and
 * starts the engine. It writes an object's extensions to a memory stream and reads them back,
 * checking the chunk layout byte by byte, skipping of unknown sub-chunks, and that bad lengths
 * fail without leaking. A file-system fixture repeats the round trip through a file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RwPlugin.h"
#include "engine/core/RwStream.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::CountingMemory;
using test::TakeError;

// Shared by the constructor and destructor callbacks and cleared in SetUp, so a test sees its own
// call order.
std::vector<std::string> g_log;

void* Construct(const char* name, void* object, bool ok) {
    g_log.push_back(std::string("construct ") + name);
    return ok ? object : nullptr;
}
void* ConstructA(void* o, RwInt32, RwInt32) { return Construct("A", o, true); }
void* ConstructB(void* o, RwInt32, RwInt32) { return Construct("B", o, true); }
// Returning null is how a constructor reports failure.
void* ConstructFails(void* o, RwInt32, RwInt32) { return Construct("C", o, false); }
void* DestructA(void* o, RwInt32, RwInt32) { g_log.push_back("destruct A"); return o; }
void* DestructB(void* o, RwInt32, RwInt32) { g_log.push_back("destruct B"); return o; }
void* DestructC(void* o, RwInt32, RwInt32) { g_log.push_back("destruct C"); return o; }

// A test plug-in whose block holds a length and up to 60 bytes, streamed as they are.
struct Blob {
    RwUInt32 length;
    RwUInt8 bytes[60];
};
constexpr RwUInt32 kBlobId = 0xF0;
constexpr RwUInt32 kOtherId = 0xF1;  // a plug-in the reader does not know

// A plug-in's block lives offset bytes into the object; the const_cast lets the reader and the
// writer share this helper.
Blob* BlobOf(const void* object, RwInt32 offset) {
    return reinterpret_cast<Blob*>(const_cast<RwUInt8*>(static_cast<const RwUInt8*>(object)) + offset);
}
RwStream* ReadBlob(RwStream* stream, RwInt32 length, void* object, RwInt32 offset, RwInt32) {
    Blob* blob = BlobOf(object, offset);
    // More than 60 bytes cannot fit in the block, so the read fails.
    if (length > static_cast<RwInt32>(sizeof(blob->bytes))) return nullptr;
    blob->length = static_cast<RwUInt32>(length);
    // Succeeds only if the stream yields exactly length bytes.
    return RwStreamRead(stream, blob->bytes, blob->length) == blob->length ? stream : nullptr;
}
RwStream* WriteBlob(RwStream* stream, RwInt32, const void* object, RwInt32 offset, RwInt32) {
    const Blob* blob = BlobOf(object, offset);
    return RwStreamWrite(stream, blob->bytes, blob->length);
}
// The body length, which the writer puts in the sub-chunk header: 11 for "hello sheep".
RwInt32 SizeBlob(const void* object, RwInt32 offset, RwInt32) { return static_cast<RwInt32>(BlobOf(object, offset)->length); }
// A reader that reads one byte less than its sub-chunk.
RwStream* ReadBlobShort(RwStream* stream, RwInt32 length, void* object, RwInt32 offset, RwInt32 size) {
    return ReadBlob(stream, length - 1, object, offset, size);
}
// A reader that reads four bytes more than its sub-chunk.
RwStream* ReadBlobLong(RwStream* stream, RwInt32 length, void* object, RwInt32 offset, RwInt32 size) {
    return ReadBlob(stream, length + 4, object, offset, size);
}

class Plugin : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        g_log.clear();
        ASSERT_TRUE(InitEngine());
    }
    // Registries outlive the engine's term, which resets them.
    RwPluginRegistry m_registry = RWPLUGINREGISTRY_INITIALISER(16);
    // Its base size is not a multiple of 8, so the first block has to be moved to a word boundary
    // when pointers are 8 bytes.
    RwPluginRegistry m_odd = RWPLUGINREGISTRY_INITIALISER(52);
};

TEST_F(Plugin, RegistrationRoundsSizesAndRefusesARepeatedIdentifier) {
    // Blocks take whole pointer words, so that the pointers they hold are aligned.
    constexpr RwInt32 word = static_cast<RwInt32>(sizeof(void*));
    // The first block goes at the base size, 16.
    EXPECT_EQ(RwPluginRegistryRegister(&m_registry, 3, 0x10, nullptr, nullptr, nullptr), 16);
    EXPECT_EQ(m_registry.sizeOfStruct, 16 + word) << "a 3-byte block takes a whole word";
    EXPECT_EQ(m_registry.firstRegEntry->size, 3) << "callbacks still see the size registered";
    // The second block starts after the first one's rounded size.
    EXPECT_EQ(RwPluginRegistryRegister(&m_registry, 8, 0x11, nullptr, nullptr, nullptr), 16 + word);
    // A repeated identifier gets back 16, where 0x10 already sits, and records PLUGININIT.
    EXPECT_EQ(RwPluginRegistryRegister(&m_registry, 32, 0x10, nullptr, nullptr, nullptr), 16);
    EXPECT_EQ(TakeError().errorCode, E_RW_PLUGININIT);
    EXPECT_EQ(m_registry.sizeOfStruct, 16 + word + 8) << "a repeated identifier does not grow the object";
    EXPECT_EQ(RwPluginRegistryGetOffset(&m_registry, 0x11), 16 + word);
    EXPECT_EQ(RwPluginRegistryGetOffset(&m_registry, 0x12), -1);
    EXPECT_EQ(RwPluginRegistrySetStreamCallbacks(&m_registry, 0x12, nullptr, nullptr, nullptr), -1);

    EXPECT_EQ(RwPluginRegistryRegister(&m_odd, 4, 0x10, nullptr, nullptr, nullptr) % word, 0)
        << "a block after an odd-sized base starts on a word";

    // Only 4 bytes of room are left, so an 8-byte block is refused with -1 and the size stays the
    // same.
    m_registry.maxSizeOfStruct = m_registry.sizeOfStruct + 4;
    EXPECT_EQ(RwPluginRegistryRegister(&m_registry, 8, 0x13, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(m_registry.sizeOfStruct, 16 + word + 8);
}

TEST_F(Plugin, AFailingConstructorUndoesTheOnesBeforeItInReverse) {
    RwPluginRegistryRegister(&m_registry, 4, 1, ConstructA, DestructA, nullptr);
    RwPluginRegistryRegister(&m_registry, 4, 2, ConstructB, DestructB, nullptr);
    RwPluginRegistryRegister(&m_registry, 4, 3, ConstructFails, DestructC, nullptr);
    // Sized after all three registrations, so every block fits.
    std::vector<RwUInt8> object(static_cast<size_t>(m_registry.sizeOfStruct));
    EXPECT_FALSE(RwPluginRegistryConstructObject(&m_registry, object.data()));
    // C's destructor is not called, because C was never constructed.
    EXPECT_EQ(g_log, (std::vector<std::string>{"construct A", "construct B", "construct C", "destruct B",
                                               "destruct A"}));
}

TEST_F(Plugin, TheLayerClosesEveryRegistryBackToItsBaseSize) {
    RwPluginRegistryRegister(&m_registry, 4, 1, nullptr, nullptr, nullptr);
    // Shutting the engine down resets the registry.
    ShutDown();
    EXPECT_EQ(m_registry.sizeOfStruct, 16);
    EXPECT_EQ(m_registry.firstRegEntry, nullptr);
}

class Extensions : public Plugin {
protected:
    void SetUp() override {
        Plugin::SetUp();
        // Registered first, so the Blob block is not the first block.
        RwPluginRegistryRegister(&m_registry, 4, 0x20, nullptr, nullptr, nullptr);
        m_offset = RwPluginRegistryRegister(&m_registry, sizeof(Blob), kBlobId, nullptr, nullptr, nullptr);
        RwPluginRegistrySetStreamCallbacks(&m_registry, kBlobId, ReadBlob, WriteBlob, SizeBlob);
        ASSERT_TRUE(OpenEngine());
        ASSERT_TRUE(RwEngineStart());
        m_written.assign(static_cast<size_t>(m_registry.sizeOfStruct), 0);
        m_read.assign(static_cast<size_t>(m_registry.sizeOfStruct), 0);
        Blob* blob = BlobOf(m_written.data(), m_offset);
        // 11 bytes with no terminator.
        blob->length = 11;
        std::memcpy(blob->bytes, "hello sheep", 11);
    }

    // Writes the object's extensions and hands out the stream's bytes.
    std::vector<RwUInt8> Written() {
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, nullptr);
        EXPECT_TRUE(RwPluginRegistryWriteExtensions(&m_registry, stream, m_written.data()));
        RwMemory out;
        // Closing a memory stream hands its buffer over in out, and the caller frees it with
        // RwFree.
        RwStreamClose(stream, &out);
        std::vector<RwUInt8> bytes(out.start, out.start + out.length);
        RwFree(out.start);
        return bytes;
    }

    RwBool ReadBack(std::vector<RwUInt8> bytes) {
        // bytes is a copy held by this call, so the stream reads from memory that lives until it
        // is closed.
        RwMemory in = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &in);
        RwBool ok = RwPluginRegistryReadExtensions(&m_registry, stream, m_read.data());
        RwStreamClose(stream, nullptr);
        return ok;
    }

    RwInt32 m_offset = 0;
    std::vector<RwUInt8> m_written;
    std::vector<RwUInt8> m_read;
};

void Put32(std::vector<RwUInt8>& bytes, size_t at, RwUInt32 value) {
    // Little-endian, least significant byte first.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<RwUInt8>(value >> (8 * i));
}

TEST_F(Extensions, ReadBackIdenticalThroughMemory) {
    std::vector<RwUInt8> bytes = Written();
    // 12-byte chunk header, 12-byte sub-chunk header, 11 body bytes.
    ASSERT_EQ(bytes.size(), 12u + 12u + 11u);
    EXPECT_EQ(bytes[0], 3);                            // extension chunk
    EXPECT_EQ(bytes[4], 23);                           // one sub-chunk: header and body
    EXPECT_EQ(bytes[12], kBlobId);
    // The sub-chunk length, equal to the blob's length.
    EXPECT_EQ(bytes[16], 11);
    ASSERT_TRUE(ReadBack(bytes));
    EXPECT_EQ(std::memcmp(BlobOf(m_read.data(), m_offset), BlobOf(m_written.data(), m_offset), sizeof(Blob)), 0);
}

TEST_F(Extensions, AnEmptyObjectWritesAnEmptyChunk) {
    BlobOf(m_written.data(), m_offset)->length = 0;
    std::vector<RwUInt8> bytes = Written();
    // Only the chunk header is written, with a length of zero.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_TRUE(ReadBack(bytes));
}

TEST_F(Extensions, AnUnknownSubChunkIsSkipped) {
    std::vector<RwUInt8> bytes = Written();
    // Put an unknown plug-in's 5-byte sub-chunk in front of the known one.
    std::vector<RwUInt8> unknown(12 + 5, 0xAB);
    // An identifier, a 5-byte length and a version stamp, followed by 5 filler bytes.
    Put32(unknown, 0, kOtherId);
    Put32(unknown, 4, 5);
    Put32(unknown, 8, RwChunkStampEncode(0x37002, 45));
    // Placed right after the chunk header, ahead of the Blob sub-chunk.
    bytes.insert(bytes.begin() + 12, unknown.begin(), unknown.end());
    // The chunk length grows by the 17 inserted bytes.
    Put32(bytes, 4, 23 + 17);
    ASSERT_TRUE(ReadBack(bytes));
    EXPECT_EQ(BlobOf(m_read.data(), m_offset)->length, 11u);
}

TEST_F(Extensions, BadLengthsFailTheReadInsteadOfDesynchronisingIt) {
    struct Row { const char* why; void (*spoil)(std::vector<RwUInt8>&); RwPluginDataChunkReadCallBack reader; };
    const Row rows[] = {
        {"sub-chunk longer than its chunk", [](std::vector<RwUInt8>& b) { Put32(b, 16, 12); }, ReadBlob},
        {"chunk too short for a sub-chunk header", [](std::vector<RwUInt8>& b) { Put32(b, 4, 8); }, ReadBlob},
        {"chunk longer than the stream", [](std::vector<RwUInt8>& b) { Put32(b, 4, 200); }, ReadBlob},
        {"stream cut inside the body", [](std::vector<RwUInt8>& b) { b.resize(b.size() - 3); }, ReadBlob},
        {"huge sub-chunk length", [](std::vector<RwUInt8>& b) { Put32(b, 16, 0xFFFFFFF0u); }, ReadBlob},
        {"version outside the window", [](std::vector<RwUInt8>& b) { Put32(b, 8, 0x0310); }, ReadBlob},
        {"reader consumes less", [](std::vector<RwUInt8>&) {}, ReadBlobShort},
        {"reader consumes more", [](std::vector<RwUInt8>& b) { b.insert(b.end(), 8, 0); }, ReadBlobLong},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwPluginRegistrySetStreamCallbacks(&m_registry, kBlobId, row.reader, WriteBlob, SizeBlob);
        std::vector<RwUInt8> bytes = Written();
        row.spoil(bytes);
        long live = CountingMemory::Live();
        EXPECT_FALSE(ReadBack(bytes));
        EXPECT_NE(TakeError().errorCode, E_RW_NOERROR) << "no error recorded";
        // The live count before and after shows that nothing allocated during the failing read is
        // left behind.
        EXPECT_EQ(CountingMemory::Live(), live);
    }
}

TEST_F(Extensions, SkipWalksOverEverySubChunk) {
    std::vector<RwUInt8> bytes = Written();
    // A sentinel after the extensions: skipping must stop exactly before it.
    bytes.push_back(0x5A);
    RwMemory in = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &in);
    EXPECT_TRUE(RwPluginRegistrySkipExtensions(stream));
    RwUInt8 next = 0;
    EXPECT_EQ(RwStreamRead(stream, &next, 1), 1u);
    EXPECT_EQ(next, 0x5A);
    RwStreamClose(stream, nullptr);
}

class ExtensionFiles : public test::FileSystemFixture {
protected:
    void AttachPlugins() override {
        // Runs during the file-system fixture's set-up, so the Blob block is registered before the
        // test body runs.
        m_offset = RwPluginRegistryRegister(&m_registry, sizeof(Blob), kBlobId, nullptr, nullptr, nullptr);
        RwPluginRegistrySetStreamCallbacks(&m_registry, kBlobId, ReadBlob, WriteBlob, SizeBlob);
    }
    RwPluginRegistry m_registry = RWPLUGINREGISTRY_INITIALISER(8);
    RwInt32 m_offset = -1;
};

TEST_F(ExtensionFiles, ReadBackIdenticalThroughAFile) {
    std::vector<RwUInt8> written(static_cast<size_t>(m_registry.sizeOfStruct), 0);
    std::vector<RwUInt8> read(written.size(), 0);
    BlobOf(written.data(), m_offset)->length = 7;
    std::memcpy(BlobOf(written.data(), m_offset)->bytes, "fleeces", 7);
    // An empty file under data, so that the directory exists before the stream writes into it.
    WriteFile("data/.keep", "");

    RwStream* out = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMWRITE, "data\\Object.bin");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(RwPluginRegistryWriteExtensions(&m_registry, out, written.data()));
    ASSERT_TRUE(RwStreamClose(out, nullptr));
    // Written with a backslash and mixed case and read with a forward slash in other cases, so
    // both names must reach the same file.
    RwStream* in = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, "DATA/object.BIN");
    ASSERT_NE(in, nullptr);
    ASSERT_TRUE(RwPluginRegistryReadExtensions(&m_registry, in, read.data()));
    ASSERT_TRUE(RwStreamClose(in, nullptr));
    EXPECT_EQ(std::memcmp(BlobOf(read.data(), m_offset), BlobOf(written.data(), m_offset), sizeof(Blob)), 0);
}

}  // namespace
