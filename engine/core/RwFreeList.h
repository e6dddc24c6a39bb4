// Free lists: pools of equal entries held in blocks, each block with a use bitmap
// (entry 0 in the most significant bit of byte 0). Block headers carry no per-entry links.
#pragma once

#include "engine/core/RwTypes.h"

struct RwLLLink {
    RwLLLink* next;
    RwLLLink* prev;
};

// Circular lists of links: a head (or a link alone) points at itself when empty.
inline void RwLLLinkInitialize(RwLLLink* link) { link->next = link->prev = link; }
inline void RwLLLinkAddAtHead(RwLLLink* head, RwLLLink* link) {
    link->next = head->next;
    link->prev = head;
    head->next->prev = link;
    head->next = link;
}
// Takes the link out of its list; it is left pointing at itself.
inline void RwLLLinkRemove(RwLLLink* link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
    RwLLLinkInitialize(link);
}

enum : RwUInt32 {
    rwFREELISTFLAG_STATIC = 0x1,    // the header lies in caller storage and is never freed
    rwFREELISTFLAG_FREEBLOCKS = 0x2  // a block whose last entry is freed is released at once
};

struct RwFreeList {
    RwUInt32 entrySize;        // rounded up to the alignment
    RwUInt32 entriesPerBlock;
    RwUInt32 heapSize;         // bitmap bytes per block
    RwUInt32 alignment;
    RwLLLink blockList;        // circular; empty when it points at itself
    RwUInt32 flags;
    RwLLLink lFreeList;        // link in the global list of free lists
};

typedef void* (*RwFreeListCallBack)(void* entry, void* data);
typedef void* (*RwFreeListAllocFunctionPtr)(RwFreeList* freeList, RwUInt32 hint);
typedef RwFreeList* (*RwFreeListFreeFunctionPtr)(RwFreeList* freeList, void* entry);

void RwFreeListSetPreallocation(RwBool on);

RwFreeList* RwFreeListCreate(RwInt32 entrySize, RwInt32 entriesPerBlock, RwInt32 alignment, RwUInt32 hint);
RwFreeList* RwFreeListCreateWithStorage(RwInt32 entrySize, RwInt32 entriesPerBlock, RwInt32 alignment,
                                        RwInt32 numBlocksToPreallocate, RwFreeList* storage, RwUInt32 hint);
RwFreeList* RwFreeListCreateWithStorageForward(RwInt32 entrySize, RwInt32 entriesPerBlock, RwInt32 alignment,
                                               RwInt32 numBlocksToPreallocate, RwFreeList* storage,
                                               RwUInt32 hint);
RwBool RwFreeListDestroy(RwFreeList* freeList);

void* RwFreeListAlloc(RwFreeList* freeList, RwUInt32 hint);
// Null when the address is no used entry of the list (outside its blocks, between entries,
// or already free): nothing is changed then.
RwFreeList* RwFreeListFree(RwFreeList* freeList, void* entry);

RwInt32 RwFreeListPurge(RwFreeList* freeList);
RwInt32 RwFreeListPurgeAll(void);
RwFreeList* RwFreeListForAllUsed(RwFreeList* freeList, RwFreeListCallBack callback, void* data);

// The instance's free-list hooks, as installed by RwEngineInit.
void* RwEngineFreeListAlloc(RwFreeList* freeList, RwUInt32 hint);
RwFreeList* RwEngineFreeListFree(RwFreeList* freeList, void* entry);
// Hooks of an engine run without free lists: entries come straight from the engine malloc.
void* RwEngineFreeListAllocByMalloc(RwFreeList* freeList, RwUInt32 hint);
RwFreeList* RwEngineFreeListFreeByFree(RwFreeList* freeList, void* entry);

// Used by the memory layer.
void RwFreeListModuleOpen(void);
RwBool RwFreeListModuleCreateHeaderList(void);
void RwFreeListModuleClose(void);
