/*
 * Keeps rebuildable data in one fixed arena, carved up by its own first-fit heap, and evicts the
 * least recently used entries when an allocation does not fit. The module's block in the engine
 * instance holds the arena, a byte count and two sentinel lists whose roles swap. Entries are
 * linked at the head of the current-frame list when they are allocated or used, and
 * RwResourcesRecycleUsed moves everything into the reusable list once a frame. Eviction takes the
 * tail of the reusable list first, and only then the oldest entry of the current frame. Freeing or
 * evicting an entry runs its destroy callback and nulls the owner's pointer before the block goes
 * back to the heap, which merges free neighbours.
 */
#include "engine/core/RwResources.h"

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"

#include <initializer_list>

namespace {

// The record sits at s_resourcesOffset inside the engine instance. listA and listB are the only
// sentinels; reusable and currentFrame each point at one of them and trade places in
// RwResourcesRecycleUsed.
struct ResourcesGlobals {
    RwUInt32 arenaSize;
    RwUInt32 inUse;            // sum of entry data sizes
    RwUInt32 evictedThisFrame; // bytes evicted from entries used in this frame
    RwArenaHeap* heap;         // the arena memory starts with the heap record
    RwResEntry listA;          // two circular lists with sentinels
    RwResEntry listB;
    RwResEntry* reusable;      // most recently used at the head, oldest at the tail
    RwResEntry* currentFrame;  // entries used in this frame
};

// Negative until RwResourcesModuleOpen succeeds and again after close, so Globals returns null and
// the public functions fall back to failure or zero.
RwInt32 s_resourcesOffset = -1;

ResourcesGlobals* Globals() {
    if (s_resourcesOffset < 0) {
        return nullptr;
    }
    return reinterpret_cast<ResourcesGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_resourcesOffset);
}

// An arena entry's record starts at its block's data, so the block header lies rwARENABLOCKHEADER
// bytes before it.
RwArenaHeapBlock* BlockOf(void* data) {
    return reinterpret_cast<RwArenaHeapBlock*>(static_cast<RwUInt8*>(data) - rwARENABLOCKHEADER);
}

void* DataOf(RwArenaHeapBlock* block) { return reinterpret_cast<RwUInt8*>(block) + rwARENABLOCKHEADER; }

void EmptyList(RwResEntry* sentinel) { sentinel->next = sentinel->prev = sentinel; }

// Inserting right after the sentinel makes the entry the most recent; sentinel->prev is always the
// oldest.
void LinkAtHead(RwResEntry* sentinel, RwResEntry* entry) {
    entry->next = sentinel->next;
    entry->prev = sentinel;
    sentinel->next->prev = entry;
    sentinel->next = entry;
}

// Nulled links mark the entry as being in no list, which DestroyEntry and RwResourcesUseResEntry
// test.
void Unlink(RwResEntry* entry) {
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    entry->next = entry->prev = nullptr;
}

// Runs the destructor, clears the owner's pointer and gives the block back.
void DestroyEntry(ResourcesGlobals* g, RwResEntry* entry) {
    if (entry->destroyNotify != nullptr) {
        entry->destroyNotify(entry);
    }
    if (entry->ownerRef != nullptr) {
        *entry->ownerRef = nullptr;
    }
    // Only entries still in a list came from the arena and were counted in inUse.
    if (entry->next != nullptr) {
        Unlink(entry);
        g->inUse -= static_cast<RwUInt32>(entry->size);
        RwArenaHeapFree(entry);
    } else {
        RwFree(entry);  // made outside the arena
    }
}

// Follows the address-ordered block list from block to the first block whose used bit is clear, or
// to null.
RwArenaHeapBlock* NextFree(RwArenaHeapBlock* block) {
    while (block != nullptr && (block->used & 1u)) {
        block = block->next;
    }
    return block;
}

}  // namespace

RwInt32 RwResourcesModuleGlobalsSize(void) { return static_cast<RwInt32>(sizeof(ResourcesGlobals)); }

// With a zero resArenaInitSize no heap is made, and every later allocation fails with
// E_RW_RESOURCEARENAFULL. The offset is recorded only once the arena is ready, so a failed open
// leaves the module looking closed.
void* RwResourcesModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    ResourcesGlobals* g = reinterpret_cast<ResourcesGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    g->arenaSize = static_cast<RwGlobals*>(instance)->resArenaInitSize;
    g->inUse = g->evictedThisFrame = 0;
    g->heap = nullptr;
    EmptyList(&g->listA);
    EmptyList(&g->listB);
    g->reusable = &g->listB;
    g->currentFrame = &g->listA;
    if (g->arenaSize != 0) {
        void* memory = RwMalloc(g->arenaSize, rwMEMHINTDUR_GLOBAL | rwID_RESOURCESMODULE);
        if (memory == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return nullptr;
        }
        if (!RwArenaHeapInit(memory, g->arenaSize)) {
            RwFree(memory);
            RwErrorSetCore(E_RW_RESOURCEARENAFULL);
            return nullptr;
        }
        g->heap = static_cast<RwArenaHeap*>(memory);
    }
    s_resourcesOffset = offset;
    return instance;
}

void* RwResourcesModuleClose(void* instance, RwInt32 offset, RwInt32) {
    ResourcesGlobals* g = reinterpret_cast<ResourcesGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    // Emptying runs every destroy callback and clears owner pointers while Globals still works;
    // the offset is reset only afterwards.
    RwResourcesEmptyArena();
    // The heap record is the start of the block RwMalloc returned, so this releases the whole
    // arena.
    RwFree(g->heap);
    g->heap = nullptr;
    s_resourcesOffset = -1;
    return instance;
}

RwResEntry* RwResourcesAllocateEntry(void* owner, RwResEntry** ownerRef, RwInt32 size,
                                     RwResEntryDestroyNotify destroyNotify) {
    ResourcesGlobals* g = Globals();
    // *ownerRef is cleared on every failure, so the owner never keeps a stale entry.
    if (g == nullptr || g->heap == nullptr || size < 0) {
        if (ownerRef != nullptr) {
            *ownerRef = nullptr;
        }
        RwErrorSetCore(E_RW_RESOURCEARENAFULL);
        return nullptr;
    }
    for (;;) {
        // The record and its data share one block: a 100-byte request asks the heap for 100 +
        // sizeof(RwResEntry) bytes, rounded up to 32.
        void* memory = RwArenaHeapAlloc(g->heap, static_cast<RwUInt32>(size) + sizeof(RwResEntry));
        if (memory != nullptr) {
            RwResEntry* entry = static_cast<RwResEntry*>(memory);
            LinkAtHead(g->currentFrame, entry);
            entry->size = size;
            entry->owner = owner;
            entry->ownerRef = ownerRef;
            entry->destroyNotify = destroyNotify;
            g->inUse += static_cast<RwUInt32>(size);
            if (ownerRef != nullptr) {
                *ownerRef = entry;
            }
            return entry;
        }
        // Each pass destroys one victim and tries again, so the loop ends with an entry or with
        // both lists empty. The oldest reusable entry goes first; only when none are left is the
        // oldest entry of this frame taken, and its bytes are added to evictedThisFrame.
        RwResEntry* victim = nullptr;
        if (g->reusable->prev != g->reusable) {
            victim = g->reusable->prev;
        } else if (g->currentFrame->prev != g->currentFrame) {
            victim = g->currentFrame->prev;
            g->evictedThisFrame += static_cast<RwUInt32>(victim->size);
        } else {
            if (ownerRef != nullptr) {
                *ownerRef = nullptr;
            }
            RwErrorSetCore(E_RW_RESOURCEARENAFULL);
            return nullptr;
        }
        DestroyEntry(g, victim);
    }
}

RwBool RwResourcesFreeEntry(RwResEntry* entry) {
    DestroyEntry(Globals(), entry);
    return TRUE;
}

// Entries made outside the arena are in no list and are left alone.
void RwResourcesUseResEntry(RwResEntry* entry) {
    ResourcesGlobals* g = Globals();
    if (entry->next != nullptr) {
        Unlink(entry);
        LinkAtHead(g->currentFrame, entry);
    }
}

// The data starts right after the record, in the same arena block.
void* RwResEntryGetData(RwResEntry* entry) { return entry + 1; }

// Appends the reusable entries, most recent first, behind this frame's entries, then swaps the
// list roles. With current [A, B] and reusable [C, D], the merged list [A, B, C, D] becomes the
// reusable list, so D is evicted first, and the emptied list becomes the current frame.
void RwResourcesRecycleUsed(void) {
    ResourcesGlobals* g = Globals();
    if (g == nullptr) {
        return;
    }
    RwResEntry* from = g->reusable;
    RwResEntry* to = g->currentFrame;
    while (from->next != from) {
        RwResEntry* entry = from->next;  // oldest last: appending from the head keeps the order
        Unlink(entry);
        entry->next = to;
        entry->prev = to->prev;
        to->prev->next = entry;
        to->prev = entry;
    }
    g->reusable = to;
    g->currentFrame = from;
    g->evictedThisFrame = 0;
}

RwBool RwResourcesEmptyArena(void) {
    ResourcesGlobals* g = Globals();
    if (g == nullptr) {
        return TRUE;
    }
    // Every listed entry came from the arena, so each block goes back to the heap and inUse
    // returns to zero.
    for (RwResEntry* list : {&g->listA, &g->listB}) {
        while (list->next != list) {
            DestroyEntry(g, list->next);
        }
    }
    g->evictedThisFrame = 0;
    return TRUE;
}

RwUInt32 RwResourcesGetArenaUsage(void) {
    ResourcesGlobals* g = Globals();
    return g != nullptr ? g->inUse : 0;
}

RwUInt32 RwResourcesGetEvictedThisFrame(void) {
    ResourcesGlobals* g = Globals();
    return g != nullptr ? g->evictedThisFrame : 0;
}

// The first block starts at the first 32-byte boundary after the heap record, and the arena ends
// at the last 32-byte boundary inside the memory. For memory at 0x1000, 4096 bytes and a 16-byte
// heap record, the single free block sits at 0x1020 with 0x2000 - 0x1020 - 32 = 4032 data bytes.
// Room for fewer than 32 data bytes fails.
RwBool RwArenaHeapInit(void* memory, RwUInt32 size) {
    uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    uintptr_t first = (start + sizeof(RwArenaHeap) + 31) & ~static_cast<uintptr_t>(31);
    uintptr_t end = (start + size) & ~static_cast<uintptr_t>(31);
    if (end < first + rwARENABLOCKHEADER + 32) {
        return FALSE;
    }
    RwArenaHeap* heap = static_cast<RwArenaHeap*>(memory);
    RwArenaHeapBlock* block = reinterpret_cast<RwArenaHeapBlock*>(first);
    block->heap = heap;
    block->next = block->prev = nullptr;
    block->size = static_cast<RwUInt32>(end - first - rwARENABLOCKHEADER);
    block->used = 0;
    heap->firstBlock = heap->firstFreeBlock = block;
    return TRUE;
}

// Requests are rounded up to a multiple of 32, so 100 becomes 128; the guard stops that rounding
// from wrapping. The search is first fit in address order, starting at firstFreeBlock.
void* RwArenaHeapAlloc(RwArenaHeap* heap, RwUInt32 size) {
    if (size > 0xFFFFFFFFu - 31) {
        return nullptr;
    }
    RwUInt32 rounded = (size + 31) & ~31u;
    RwArenaHeapBlock* block = heap->firstFreeBlock;
    while (block != nullptr && ((block->used & 1u) || block->size < rounded)) {
        block = block->next;
    }
    if (block == nullptr) {
        return nullptr;
    }
    // A remainder is split off only when more than 64 bytes are left, which means at least 96, so
    // the new free block keeps its header and at least 64 data bytes. Smaller remainders stay with
    // the allocation.
    if (block->size - rounded > 64) {
        RwArenaHeapSplitBlock(block, rounded);
    }
    // firstFreeBlock moves only when the lowest free block was taken; after a split, the next free
    // block is the remainder.
    if (block == heap->firstFreeBlock) {
        heap->firstFreeBlock = NextFree(block->next);
    }
    block->used |= 1u;
    return DataOf(block);
}

// The remainder starts size bytes into the block's data. When the next block is free, the
// remainder absorbs it: it covers block->size - size old data bytes plus the neighbour's header
// and data, less its own header, so its size is block->size - size + following->size.
void RwArenaHeapSplitBlock(RwArenaHeapBlock* block, RwUInt32 size) {
    RwArenaHeap* heap = block->heap;
    RwArenaHeapBlock* rest = reinterpret_cast<RwArenaHeapBlock*>(static_cast<RwUInt8*>(DataOf(block)) + size);
    RwArenaHeapBlock* following = block->next;
    if (following != nullptr && !(following->used & 1u)) {
        rest->size = following->size + block->size - size;  // takes the free neighbour's place
        rest->next = following->next;
        if (heap->firstFreeBlock == following) {
            heap->firstFreeBlock = rest;
        }
    } else {
        rest->size = block->size - size - rwARENABLOCKHEADER;
        rest->next = following;
    }
    if (rest->next != nullptr) {
        rest->next->prev = rest;
    }
    rest->heap = heap;
    rest->prev = block;
    rest->used = 0;
    block->next = rest;
    block->size = size;
}

// A freed block merges with a free neighbour on each side, so no two free blocks stay adjacent.
// Comparing addresses keeps firstFreeBlock the lowest free block. Freeing a 96-byte block after a
// free 64-byte block gives 64 + 96 + 32 = 192 data bytes.
void RwArenaHeapFree(void* data) {
    RwArenaHeapBlock* block = BlockOf(data);
    RwArenaHeap* heap = block->heap;
    block->used &= ~1u;
    if (heap->firstFreeBlock == nullptr || block < heap->firstFreeBlock) {
        heap->firstFreeBlock = block;
    }
    RwArenaHeapBlock* previous = block->prev;
    if (previous != nullptr && !(previous->used & 1u)) {
        previous->size += block->size + rwARENABLOCKHEADER;
        previous->next = block->next;
        if (block->next != nullptr) {
            block->next->prev = previous;
        }
        if (heap->firstFreeBlock == block) {
            heap->firstFreeBlock = previous;
        }
        block = previous;
    }
    RwArenaHeapBlock* following = block->next;
    if (following != nullptr && !(following->used & 1u)) {
        block->size += following->size + rwARENABLOCKHEADER;
        block->next = following->next;
        if (following->next != nullptr) {
            following->next->prev = block;
        }
        if (heap->firstFreeBlock == following) {
            heap->firstFreeBlock = block;
        }
    }
}
