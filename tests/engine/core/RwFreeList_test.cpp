/*
 * Tests the free-list allocator through its C functions, after the fixture's setup has initialised
 * the engine. Each test creates a list, hands out and returns entries, and checks the list's own
 * fields along with CountingMemory's count of live allocations. Between them the tests cover
 * alignment, reuse of freed entries, release and purging of emptied blocks, refusal of foreign
 * pointers and visits to used entries.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine/core/RwFreeList.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::CountingMemory;

class FreeList : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(InitEngine());
    }
};

TEST_F(FreeList, EntriesAreDistinctAlignedAndFilledInOrder) {
    struct Row { RwInt32 size, perBlock, alignment; RwUInt32 expectAlign; };
    // Alignments 0 and 4 still expect multiples of 8, so entry sizes and addresses are held to at
    // least 8 bytes whatever alignment is asked for.
    const Row rows[] = {{1, 10, 0, 8}, {12, 8, 4, 8}, {33, 16, 16, 16}, {40, 3, 64, 64}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.alignment);
        RwFreeList* list = RwFreeListCreate(row.size, row.perBlock, row.alignment, 0x30000);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->entrySize % row.expectAlign, 0u);
        std::set<uintptr_t> seen;
        std::vector<void*> entries;
        // Three times perBlock entries run past the first block, so addresses are checked for
        // overlap across blocks as well.
        for (RwInt32 i = 0; i < row.perBlock * 3; ++i) {
            void* entry = RwFreeListAlloc(list, 0x30000);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(entry) % row.expectAlign, 0u);
            // insert reports false for an address that was already handed out.
            EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(entry)).second);
            entries.push_back(entry);
        }
        // Within the first block the entries follow each other.
        EXPECT_EQ(static_cast<RwUInt8*>(entries[1]) - static_cast<RwUInt8*>(entries[0]),
                  static_cast<ptrdiff_t>(list->entrySize));
        // A freed entry is the next one handed out.
        ASSERT_EQ(RwFreeListFree(list, entries[2]), list);
        // The entry just freed comes back first, ahead of any entry not yet used.
        EXPECT_EQ(RwFreeListAlloc(list, 0x30000), entries[2]);
        RwFreeListDestroy(list);
    }
}

TEST_F(FreeList, AnEmptiedBlockIsReleasedAtOnce) {
    RwFreeList* list = RwFreeListCreateWithStorage(16, 4, 0, 0, nullptr, 0x30000);
    // Taken after creation, so the count sees only the blocks made by allocating.
    long live = CountingMemory::Live();
    void* entry = RwFreeListAlloc(list, 0x30000);
    EXPECT_EQ(CountingMemory::Live(), live + 1) << "the first allocation makes a block";
    RwFreeListFree(list, entry);
    EXPECT_EQ(CountingMemory::Live(), live);
    RwFreeListDestroy(list);
}

TEST_F(FreeList, AForeignPointerIsRefused) {
    RwFreeList* list = RwFreeListCreate(16, 4, 0, 0x30000);
    RwUInt8* entry = static_cast<RwUInt8*>(RwFreeListAlloc(list, 0x30000));
    RwUInt8* other = static_cast<RwUInt8*>(RwFreeListAlloc(list, 0x30000));
    int local = 0;
    struct Row { const char* why; void* pointer; };
    // With two entries handed out, the slot two entries past the first is still free; entry + 1
    // lies inside an entry rather than at its start.
    const Row rows[] = {{"outside every block", &local}, {"between entries", entry + 1},
                        {"a free entry", entry + 2 * list->entrySize}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(RwFreeListFree(list, row.pointer), nullptr);
    }
    EXPECT_EQ(RwFreeListFree(list, entry), list);
    // The second free of the same entry is refused.
    EXPECT_EQ(RwFreeListFree(list, entry), nullptr) << "freed twice";
    EXPECT_EQ(RwFreeListFree(list, other), list);
    RwFreeListDestroy(list);
}

TEST_F(FreeList, PurgeReleasesOnlyEmptyBlocks) {
    RwFreeList* list = RwFreeListCreateWithStorage(16, 2, 0, 3, nullptr, 0x30000);
    // With this flag cleared, emptied blocks are kept rather than released, which leaves them for
    // the purge.
    list->flags &= ~rwFREELISTFLAG_FREEBLOCKS;
    void* a = RwFreeListAlloc(list, 0x30000);
    RwFreeListAlloc(list, 0x30000);
    // The first purge returns 2 * 16 bytes; the second finds nothing left to release.
    EXPECT_EQ(RwFreeListPurge(list), 2 * 16);
    EXPECT_EQ(RwFreeListPurge(list), 0);
    RwFreeListFree(list, a);
    // The freed entry shares its block with the second entry, which is still in use.
    EXPECT_EQ(RwFreeListPurgeAll(), 0) << "a block with a used entry stays";
    RwFreeListDestroy(list);
}

TEST_F(FreeList, ForAllUsedVisitsEveryUsedEntryAndMayFreeThem) {
    RwFreeList* list = RwFreeListCreate(8, 4, 0, 0x30000);
    std::set<void*> used;
    for (int i = 0; i < 10; ++i) used.insert(RwFreeListAlloc(list, 0x30000));
    struct Visit { RwFreeList* list; std::set<void*> seen; } visit = {list, {}};
    RwFreeListForAllUsed(list, [](void* entry, void* data) -> void* {
        Visit* v = static_cast<Visit*>(data);
        v->seen.insert(entry);
        // Freeing from inside the visit empties every block, and the check on blockList below
        // relies on that.
        RwFreeListFree(v->list, entry);
        return entry;
    }, &visit);
    EXPECT_EQ(visit.seen, used);
    // An empty block list is its sentinel pointing to itself.
    EXPECT_EQ(list->blockList.next, &list->blockList) << "emptied blocks were released";
    RwFreeListDestroy(list);
}

TEST_F(FreeList, TermDestroysListsLeftBehind) {
    RwFreeList* list = RwFreeListCreate(8, 4, 0, 0x30000);
    RwFreeListAlloc(list, 0x30000);
    // TearDown checks that terminating gives every block back.
}

}  // namespace
