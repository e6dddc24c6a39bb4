/*
 * Checks the resource arena's eviction order and per-frame accounting through the engine, and the
 * arena heap's block splitting, alignment and merging directly on a 2048-byte buffer. Entries
 * carry their owner's name as a C string, so Destroyed can record in g_destroyed the order in
 * which the arena evicts them. The Resources fixture starts the engine with a 4096-byte arena and
 * clears that record before each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/RwResources.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::TakeError;

std::vector<std::string> g_destroyed;
// The owner pointer is the name string passed at allocation, read back as text.
void Destroyed(RwResEntry* entry) { g_destroyed.push_back(static_cast<const char*>(entry->owner)); }

class Resources : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        g_destroyed.clear();
        ASSERT_TRUE(StartEngine(0, 4096));
    }
};

// Allocating 1000-byte entries in a 4 KiB arena: three fit, the fourth evicts.
TEST_F(Resources, TheOldestEntriesGoFirst) {
    RwResEntry* a = nullptr;
    RwResEntry* b = nullptr;
    RwResEntry* c = nullptr;
    RwResEntry* d = nullptr;
    RwResEntry* e = nullptr;
    ASSERT_NE(RwResourcesAllocateEntry(const_cast<char*>("a"), &a, 1000, Destroyed), nullptr);
    ASSERT_NE(RwResourcesAllocateEntry(const_cast<char*>("b"), &b, 1000, Destroyed), nullptr);
    ASSERT_NE(RwResourcesAllocateEntry(const_cast<char*>("c"), &c, 1000, Destroyed), nullptr);
    EXPECT_EQ(RwResourcesGetArenaUsage(), 3000u);
    // Moves all three entries out of the current frame into the reusable list.
    RwResourcesRecycleUsed();
    RwResourcesUseResEntry(a);  // a is drawn in the new frame: it becomes current
    // b is now the oldest reusable entry; evicting it frees 1000 bytes and counts nothing against
    // this frame, since b was not used in it.
    ASSERT_NE(RwResourcesAllocateEntry(const_cast<char*>("d"), &d, 1000, Destroyed), nullptr);
    EXPECT_EQ(g_destroyed, std::vector<std::string>{"b"});
    EXPECT_EQ(b, nullptr) << "the owner lost its pointer";
    EXPECT_EQ(RwResourcesGetEvictedThisFrame(), 0u);
    ASSERT_NE(RwResourcesAllocateEntry(const_cast<char*>("e"), &e, 2000, Destroyed), nullptr);
    // c was the last reusable entry; then the current frame's entries, oldest first, until
    // the freed blocks merge into one large enough.
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"b", "c", "a", "d"}));
    // a and d, 1000 bytes each, belonged to the current frame, so 2000 bytes are counted.
    EXPECT_EQ(RwResourcesGetEvictedThisFrame(), 2000u);
    EXPECT_EQ(d, nullptr);
    RwResourcesFreeEntry(e);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(RwResourcesGetArenaUsage(), 0u);
    // Starting a new frame resets the evicted count to 0.
    RwResourcesRecycleUsed();
    EXPECT_EQ(RwResourcesGetEvictedThisFrame(), 0u);
}

TEST_F(Resources, ARequestLargerThanTheArenaFailsAndEmptiesIt) {
    RwResEntry* a = nullptr;
    // Preset to a non-null value, so the test sees the failing call write null.
    RwResEntry* big = reinterpret_cast<RwResEntry*>(0x1);
    ASSERT_NE(RwResourcesAllocateEntry(const_cast<char*>("a"), &a, 100, Destroyed), nullptr);
    // 8000 bytes exceed the 4096-byte arena; the call evicts everything while trying, destroying a
    // too, and records the error under plugin id 1.
    EXPECT_EQ(RwResourcesAllocateEntry(const_cast<char*>("big"), &big, 8000, Destroyed), nullptr);
    EXPECT_EQ(big, nullptr);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(RwResourcesGetArenaUsage(), 0u);
    RwError error = TakeError();
    EXPECT_EQ(error.pluginID, 1u);
    EXPECT_EQ(error.errorCode, E_RW_RESOURCEARENAFULL);
}

// Aligned to 32, so the 32-byte alignment checked on each allocation follows from the buffer
// itself.
struct alignas(32) Arena {
    RwUInt8 bytes[2048];
};

TEST(ArenaHeap, SplitsOnlyWhenMoreThan64BytesAreLeft) {
    struct Row { RwUInt32 freeSize, request; bool split; };
    // The heap's first block spans 2048 - 32 - 32 = 1984 data bytes.
    const Row rows[] = {{1984, 1984 - 64, false}, {1984, 1984 - 96, true}, {1984, 1, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        Arena arena;
        ASSERT_TRUE(RwArenaHeapInit(arena.bytes, sizeof(arena.bytes)));
        RwArenaHeap* heap = reinterpret_cast<RwArenaHeap*>(arena.bytes);
        ASSERT_EQ(heap->firstBlock->size, row.freeSize);
        void* data = RwArenaHeapAlloc(heap, row.request);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 32, 0u);
        // A split puts a second block after the first and makes it the head of the free list.
        EXPECT_EQ(heap->firstBlock->next != nullptr, row.split);
        EXPECT_EQ(heap->firstFreeBlock != nullptr, row.split);
        RwArenaHeapFree(data);
        EXPECT_EQ(heap->firstBlock->size, row.freeSize) << "freeing merges back";
        EXPECT_EQ(heap->firstBlock->next, nullptr);
    }
}

TEST(ArenaHeap, FreeingBetweenTwoFreeNeighboursLeavesOneBlock) {
    Arena arena;
    ASSERT_TRUE(RwArenaHeapInit(arena.bytes, sizeof(arena.bytes)));
    RwArenaHeap* heap = reinterpret_cast<RwArenaHeap*>(arena.bytes);
    // Each 100-byte request takes a 128-byte data area behind a 32-byte header, as the merged size
    // below shows.
    void* a = RwArenaHeapAlloc(heap, 100);
    void* b = RwArenaHeapAlloc(heap, 100);
    void* c = RwArenaHeapAlloc(heap, 100);
    void* d = RwArenaHeapAlloc(heap, 100);
    ASSERT_TRUE(a && b && c && d);
    RwArenaHeapFree(a);
    RwArenaHeapFree(c);
    // First fit takes a's block, the lowest free one, before c's.
    EXPECT_EQ(RwArenaHeapAlloc(heap, 100), a) << "first fit";
    RwArenaHeapFree(a);
    RwArenaHeapFree(b);  // a and c are free on either side
    RwArenaHeapBlock* first = heap->firstBlock;
    EXPECT_EQ(first->used & 1u, 0u);
    // a, b and c merge into one: three 128-byte areas plus the two headers no longer needed, 448
    // bytes.
    EXPECT_EQ(first->size, 3 * 128u + 2 * 32u);
    EXPECT_EQ(heap->firstFreeBlock, first);
    // 3 * 128 + 64 = 448 fills the merged block exactly, so the request is served from a's
    // address.
    EXPECT_EQ(RwArenaHeapAlloc(heap, 3 * 128 + 64), a) << "the merged block serves a larger request";
    // 80 bytes cannot hold the heap header plus a block header with data.
    EXPECT_FALSE(RwArenaHeapInit(arena.bytes, 80)) << "too small for a block";
}

}  // namespace
