// The resource arena: rebuildable data (instanced vertices, skinning data) in entries carved
// from one fixed arena. When it is full the oldest entries are evicted and their owners lose
// the pointer; once a frame the entries used in that frame become the most recent.
#pragma once

#include "engine/core/RwTypes.h"

struct RwResEntry;
typedef void (*RwResEntryDestroyNotify)(RwResEntry* resEntry);

struct RwResEntry {
    RwResEntry* next;  // null when the entry is in no list
    RwResEntry* prev;
    RwInt32 size;      // data bytes
    void* owner;
    RwResEntry** ownerRef;
    RwResEntryDestroyNotify destroyNotify;
    // the data follows, aligned for any use
};

// The arena's own first-fit heap: blocks on 32-byte boundaries, each behind a 32-byte header.
struct RwArenaHeapBlock;
struct RwArenaHeap {
    RwArenaHeapBlock* firstBlock;
    RwArenaHeapBlock* firstFreeBlock;
};
struct RwArenaHeapBlock {
    RwArenaHeap* heap;
    RwArenaHeapBlock* next;
    RwArenaHeapBlock* prev;
    RwUInt32 size;  // data bytes
    RwUInt32 used;  // bit 0
};
static_assert(sizeof(RwArenaHeapBlock) <= 32, "arena block headers are 32 bytes");

enum : RwUInt32 { rwARENABLOCKHEADER = 32 };

RwResEntry* RwResourcesAllocateEntry(void* owner, RwResEntry** ownerRef, RwInt32 size,
                                     RwResEntryDestroyNotify destroyNotify);
RwBool RwResourcesFreeEntry(RwResEntry* entry);
void RwResourcesRecycleUsed(void);
RwBool RwResourcesEmptyArena(void);
// A renderer that draws from an entry makes it the most recent of the current frame.
void RwResourcesUseResEntry(RwResEntry* entry);
void* RwResEntryGetData(RwResEntry* entry);

// Counters of the arena (bytes in use, bytes evicted this frame from entries of this frame).
RwUInt32 RwResourcesGetArenaUsage(void);
RwUInt32 RwResourcesGetEvictedThisFrame(void);

RwInt32 RwResourcesModuleGlobalsSize(void);
void* RwResourcesModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwResourcesModuleClose(void* instance, RwInt32 offset, RwInt32 size);

RwBool RwArenaHeapInit(void* memory, RwUInt32 size);
void* RwArenaHeapAlloc(RwArenaHeap* heap, RwUInt32 size);
void RwArenaHeapFree(void* data);
void RwArenaHeapSplitBlock(RwArenaHeapBlock* block, RwUInt32 size);
