/*
 * Hands out fixed-size entries from blocks, each holding a link, a bitmap with one bit per entry
 * (set while in use, most significant bit first) and then the entries at the list's alignment.
 * Alloc takes the first clear bit in the first block that has one, newest block first, and adds a
 * block when none has. Free clears the bit and drops a block once its bitmap is all zero, which
 * Create's FREEBLOCKS flag enables. Every list sits on a global list, so PurgeAll and ModuleClose
 * can reach it. Headers the caller does not supply come from a header free list, which
 * ModuleCreateHeaderList makes after ModuleOpen resets the global list; until then they come from
 * RwMalloc.
 */
#include "engine/core/RwFreeList.h"

#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwMemory.h"

namespace {

RwLLLink s_freeLists = {&s_freeLists, &s_freeLists};  // every live free list, newest first
RwBool s_moduleOpen = FALSE;
RwBool s_preallocate = TRUE;
RwFreeList s_headerListStorage;
RwFreeList* s_headerList = nullptr;  // the free list of free-list headers


// Recovers the list from its lFreeList link by subtracting that member's offset, so the global
// list needs no separate nodes.
RwFreeList* FromGlobalLink(RwLLLink* link) {
    return reinterpret_cast<RwFreeList*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RwFreeList, lFreeList));
}

// A block: its links, the bitmap, then the entries at the first aligned address after them.
RwUInt8* Bitmap(RwLLLink* block) { return reinterpret_cast<RwUInt8*>(block + 1); }

// Rounds the address just past the bitmap up to the alignment; the mask trick needs the alignment
// to be a power of two, which Create checks.
RwUInt8* FirstEntry(const RwFreeList* list, RwLLLink* block) {
    uintptr_t after = reinterpret_cast<uintptr_t>(Bitmap(block)) + list->heapSize;
    uintptr_t aligned = (after + list->alignment - 1) & ~static_cast<uintptr_t>(list->alignment - 1);
    return reinterpret_cast<RwUInt8*>(aligned);
}

// The alignment - 1 slack covers the largest gap FirstEntry can skip, so the last entry fits
// whatever address RwMalloc returns.
size_t BlockBytes(const RwFreeList* list) {
    return static_cast<size_t>(list->entrySize) * list->entriesPerBlock + sizeof(RwLLLink) + list->heapSize +
           list->alignment - 1;
}

// New blocks go to the head, so Alloc searches them first; only the bitmap is zeroed, and the
// entries are left as RwMalloc returns them.
RwLLLink* NewBlock(RwFreeList* list, RwUInt32 hint) {
    RwLLLink* block = static_cast<RwLLLink*>(RwMalloc(BlockBytes(list), hint));
    if (block == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    std::memset(Bitmap(block), 0, list->heapSize);
    RwLLLinkAddAtHead(&list->blockList, block);
    return block;
}

bool BitmapEmpty(const RwFreeList* list, RwLLLink* block) {
    const RwUInt8* bitmap = Bitmap(block);
    for (RwUInt32 i = 0; i < list->heapSize; ++i) {
        if (bitmap[i] != 0) {
            return false;
        }
    }
    return true;
}

// Caller-supplied storage (STATIC) is never freed; otherwise the header goes back to the header
// list, unless it is that list or no header list exists, when RwFree releases it.
void ReleaseHeader(RwFreeList* list) {
    if (list->flags & rwFREELISTFLAG_STATIC) {
        return;
    }
    if (s_headerList != nullptr && list != s_headerList) {
        RwEngineInstance->memoryFree(s_headerList, list);
    } else {
        RwFree(list);
    }
}

void FreeAllBlocks(RwFreeList* list) {
    while (list->blockList.next != &list->blockList) {
        RwLLLink* block = list->blockList.next;
        RwLLLinkRemove(block);
        RwFree(block);
    }
}

}  // namespace

void RwFreeListSetPreallocation(RwBool on) { s_preallocate = on; }

RwFreeList* RwFreeListCreate(RwInt32 entrySize, RwInt32 entriesPerBlock, RwInt32 alignment, RwUInt32 hint) {
    return RwFreeListCreateWithStorage(entrySize, entriesPerBlock, alignment, 1, nullptr, hint);
}

RwFreeList* RwFreeListCreateWithStorageForward(RwInt32 entrySize, RwInt32 entriesPerBlock, RwInt32 alignment,
                                               RwInt32 numBlocksToPreallocate, RwFreeList* storage,
                                               RwUInt32 hint) {
    return RwFreeListCreateWithStorage(entrySize, entriesPerBlock, alignment, numBlocksToPreallocate, storage,
                                       hint);
}

RwFreeList* RwFreeListCreateWithStorage(RwInt32 entrySize, RwInt32 entriesPerBlock, RwInt32 alignment,
                                        RwInt32 numBlocksToPreallocate, RwFreeList* storage, RwUInt32 hint) {
    // Alignment 0 is accepted and means 4; any other value must be a power of two.
    if (entrySize <= 0 || entriesPerBlock <= 0 || alignment < 0 || (alignment & (alignment - 1)) != 0) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // With preallocation switched off, blocks are made only by the first Alloc.
    if (!s_preallocate) {
        numBlocksToPreallocate = 0;
    }
    // Entries often hold pointers: on a 64-bit build they are never aligned below a pointer.
    RwUInt32 align = alignment == 0 ? 4u : static_cast<RwUInt32>(alignment);
    if (align < alignof(void*)) {
        align = alignof(void*);
    }
    RwFreeList* list = storage;
    RwUInt32 flags = rwFREELISTFLAG_STATIC | rwFREELISTFLAG_FREEBLOCKS;
    if (list == nullptr) {
        flags = rwFREELISTFLAG_FREEBLOCKS;
        if (s_headerList != nullptr) {
            list = static_cast<RwFreeList*>(RwEngineInstance->memoryAlloc(s_headerList, hint));
        } else {
            // Before the header list exists, the header comes from RwMalloc with only the 0xFF0000
            // bits of the hint kept.
            list = static_cast<RwFreeList*>(RwMalloc(sizeof(RwFreeList), hint & 0xFF0000u));
        }
        if (list == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return nullptr;
        }
    }
    // Rounded to a multiple of the alignment so every entry in a block starts aligned: on a 64-bit
    // build alignment 4 is raised to 8, and an entry size of 20 becomes 24.
    list->entrySize = (static_cast<RwUInt32>(entrySize) + align - 1) & ~(align - 1);
    list->entriesPerBlock = static_cast<RwUInt32>(entriesPerBlock);
    // One bit per entry: 16 entries take 2 bytes, and 10 entries also take 2, leaving 6 padding
    // bits that Alloc never hands out.
    list->heapSize = (list->entriesPerBlock + 7) / 8;
    list->alignment = align;
    list->blockList.next = list->blockList.prev = &list->blockList;
    list->flags = flags;
    // A failed preallocation undoes everything; the list is not yet on the global list, so nothing
    // needs unlinking.
    for (RwInt32 i = 0; i < numBlocksToPreallocate; ++i) {
        if (NewBlock(list, hint) == nullptr) {
            FreeAllBlocks(list);
            ReleaseHeader(list);
            return nullptr;
        }
    }
    RwLLLinkAddAtHead(&s_freeLists, &list->lFreeList);
    return list;
}

// Live entries go with their blocks, so any pointers into them dangle afterwards.
RwBool RwFreeListDestroy(RwFreeList* freeList) {
    FreeAllBlocks(freeList);
    RwLLLinkRemove(&freeList->lFreeList);
    ReleaseHeader(freeList);
    return TRUE;
}

void* RwFreeListAlloc(RwFreeList* freeList, RwUInt32 hint) {
    // First fit: blocks in list order, bytes in order, with full bytes skipped.
    for (RwLLLink* block = freeList->blockList.next; block != &freeList->blockList; block = block->next) {
        RwUInt8* bitmap = Bitmap(block);
        for (RwUInt32 byte = 0; byte < freeList->heapSize; ++byte) {
            if (bitmap[byte] == 0xFF) {
                continue;  // full: skipped without looking at its bits
            }
            RwUInt32 bit = 0;
            // The byte is not 0xFF, so this stops at a clear bit before bit 8.
            while (bitmap[byte] & (0x80u >> bit)) {
                ++bit;
            }
            RwUInt32 index = byte * 8 + bit;
            // Example: with 10 entries per block and byte 1 at 0xC0, bit 2 gives index 10, which
            // is past the end, so the block counts as full and the next one is tried.
            if (index >= freeList->entriesPerBlock) {
                break;  // only the padding bits of the last byte are clear
            }
            bitmap[byte] = static_cast<RwUInt8>(bitmap[byte] | (0x80u >> bit));
            return FirstEntry(freeList, block) + static_cast<size_t>(index) * freeList->entrySize;
        }
    }
    RwLLLink* block = NewBlock(freeList, hint);
    if (block == nullptr) {
        return nullptr;
    }
    // Entry 0 of the new block is taken.
    Bitmap(block)[0] = 0x80;
    return FirstEntry(freeList, block);
}

RwFreeList* RwFreeListFree(RwFreeList* freeList, void* entry) {
    uintptr_t address = reinterpret_cast<uintptr_t>(entry);
    // The owning block is found by address range, so the cost grows with the number of blocks.
    for (RwLLLink* block = freeList->blockList.next; block != &freeList->blockList; block = block->next) {
        uintptr_t first = reinterpret_cast<uintptr_t>(FirstEntry(freeList, block));
        uintptr_t end = first + static_cast<uintptr_t>(freeList->entrySize) * freeList->entriesPerBlock;
        if (address < first || address >= end) {
            continue;
        }
        // An address between entries or an entry already free would corrupt the bitmap.
        if ((address - first) % freeList->entrySize != 0) {
            return nullptr;
        }
        RwUInt32 index = static_cast<RwUInt32>((address - first) / freeList->entrySize);
        RwUInt8* bitmap = Bitmap(block);
        RwUInt8 mask = static_cast<RwUInt8>(0x80u >> (index & 7));
        if ((bitmap[index >> 3] & mask) == 0) {
            return nullptr;
        }
        bitmap[index >> 3] = static_cast<RwUInt8>(bitmap[index >> 3] & ~mask);
        // When a block's only live entry is freed and then allocated again in turn, each pair
        // frees and mallocs a whole block.
        if ((freeList->flags & rwFREELISTFLAG_FREEBLOCKS) && BitmapEmpty(freeList, block)) {
            RwLLLinkRemove(block);
            RwFree(block);
        }
        return freeList;
    }
    return nullptr;
}

RwInt32 RwFreeListPurge(RwFreeList* freeList) {
    // Empty blocks are freed; the rest move to a local list and back, and the two head insertions
    // restore their order.
    RwLLLink kept = {&kept, &kept};
    RwInt32 freed = 0;
    while (freeList->blockList.next != &freeList->blockList) {
        RwLLLink* block = freeList->blockList.next;
        RwLLLinkRemove(block);
        if (BitmapEmpty(freeList, block)) {
            RwFree(block);
            ++freed;
        } else {
            RwLLLinkAddAtHead(&kept, block);
        }
    }
    while (kept.next != &kept) {
        RwLLLink* block = kept.next;
        RwLLLinkRemove(block);
        RwLLLinkAddAtHead(&freeList->blockList, block);
    }
    // The result is entrySize times the number of blocks freed.
    return static_cast<RwInt32>(freeList->entrySize) * freed;
}

RwInt32 RwFreeListPurgeAll(void) {
    RwInt32 total = 0;
    // Covers every registered list, the header list included; only positive results are added.
    for (RwLLLink* link = s_freeLists.next; link != &s_freeLists; link = link->next) {
        RwInt32 released = RwFreeListPurge(FromGlobalLink(link));
        if (released > 0) {
            total += released;
        }
    }
    return total;
}

RwFreeList* RwFreeListForAllUsed(RwFreeList* freeList, RwFreeListCallBack callback, void* data) {
    for (RwLLLink* block = freeList->blockList.next; block != &freeList->blockList;) {
        RwLLLink* next = block->next;  // the callback may free the block's last entry
        // The callback may free entries, so the walk reads a copy of the bitmap taken before any
        // call; entries allocated in this block during the walk are not visited. If the copy
        // cannot be made, blocks already walked stay visited and null is returned.
        RwUInt8* copy = static_cast<RwUInt8*>(RwMalloc(freeList->heapSize, rwMEMHINTDUR_FUNCTION));
        if (copy == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return nullptr;
        }
        std::memcpy(copy, Bitmap(block), freeList->heapSize);
        RwUInt8* first = FirstEntry(freeList, block);
        for (RwUInt32 index = 0; index < freeList->entriesPerBlock; ++index) {
            if (copy[index >> 3] & (0x80u >> (index & 7))) {
                callback(first + static_cast<size_t>(index) * freeList->entrySize, data);
            }
        }
        RwFree(copy);
        block = next;
    }
    return freeList;
}

// Routes through the engine's memoryAlloc hook; the ByMalloc pair below has the same shape but
// bypasses the blocks with one RwMalloc per entry.
void* RwEngineFreeListAlloc(RwFreeList* freeList, RwUInt32 hint) {
    return RwEngineInstance->memoryAlloc(freeList, hint);
}

RwFreeList* RwEngineFreeListFree(RwFreeList* freeList, void* entry) {
    return RwEngineInstance->memoryFree(freeList, entry);
}

void* RwEngineFreeListAllocByMalloc(RwFreeList* freeList, RwUInt32 hint) {
    void* entry = RwMalloc(freeList->entrySize, hint);
    if (entry == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
    }
    return entry;
}

// The list is unused apart from being returned, as RwFreeListFree does on success.
RwFreeList* RwEngineFreeListFreeByFree(RwFreeList* freeList, void* entry) {
    RwFree(entry);
    return freeList;
}

// Forgets every list without destroying it; RwFreeListModuleCreateHeaderList must follow before
// headers come from the header list.
void RwFreeListModuleOpen(void) {
    s_freeLists.next = s_freeLists.prev = &s_freeLists;
    s_headerList = nullptr;
    s_moduleOpen = TRUE;
}

RwBool RwFreeListModuleCreateHeaderList(void) {
    // The header list lives in its own static storage, so it needs no header of its own, and it
    // preallocates no block.
    s_headerList = RwFreeListCreateWithStorage(sizeof(RwFreeList), 16, 4, 0, &s_headerListStorage,
                                               rwMEMHINTDUR_GLOBAL);
    return s_headerList != nullptr;
}

void RwFreeListModuleClose(void) {
    // Every other list first: their headers live in the header list's blocks.
    RwLLLink* link = s_freeLists.next;
    // The next link is read first because destroying a list unlinks it.
    while (link != &s_freeLists) {
        RwLLLink* next = link->next;
        RwFreeList* list = FromGlobalLink(link);
        if (list != s_headerList) {
            RwFreeListDestroy(list);
        }
        link = next;
    }
    // s_headerList is cleared before the destroy, so any later Create falls back to RwMalloc for
    // headers.
    if (s_headerList != nullptr) {
        RwFreeList* headers = s_headerList;
        s_headerList = nullptr;
        RwFreeListDestroy(headers);
    }
    s_moduleOpen = FALSE;
}
