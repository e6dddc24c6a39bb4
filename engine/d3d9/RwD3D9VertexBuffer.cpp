/*
 * Sub-allocates static vertex ranges out of shared managed buffers, keeps reusable dynamic buffers
 * per size, and runs a ring of dynamic buffers for vertices that live for one draw. Static ranges
 * follow a first-fit path: RwD3D9CreateVertexBuffer carves the front of a free block in the
 * stride's pool, and RwD3D9DestroyVertexBuffer returns the range, coalescing it with touching
 * blocks of the same buffer. Dynamic entries remember the caller's variable, so Release and
 * Restore around a Reset can null it and then rewrite it. Ring slots are themselves dynamic
 * entries whose variable is the slot's buffer field. All state is file-static; creates fail until
 * Open has made the free lists, and Close tears everything down.
 */
#include "engine/d3d9/RwD3D9VertexBuffer.h"

#include <cstdio>
#include <initializer_list>

#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/d3d9/RwD3D9Device.h"

namespace {

// A free byte range [offset, offset + size) inside one shared buffer, doubly linked so UnlinkBlock
// needs no search.
struct FreeBlock {
    RwUInt32 offset;
    RwUInt32 size;
    IDirect3DVertexBuffer9* buffer;
    FreeBlock* next;
    FreeBlock* prev;
};

// One shared device buffer owned by a pool; its full size is what ReleaseIfWhollyFree compares a
// free block against.
struct BufferRecord {
    IDirect3DVertexBuffer9* buffer;
    RwUInt32 size;
    BufferRecord* next;
};

// Pools form a singly linked list headed by s_pools, at most one per stride as FindPool is checked
// before a pool is made.
struct StridePool {
    RwUInt32 stride;
    FreeBlock* blocks;
    BufferRecord* buffers;
    StridePool* next;
};

// inUse is nonzero while a caller holds the buffer; owner is the address written on Release and
// Restore, null while the entry is free.
struct DynamicEntry {
    RwUInt32 size;
    RwUInt32 inUse;
    IDirect3DVertexBuffer9* buffer;
    IDirect3DVertexBuffer9** owner;
    DynamicEntry* next;
};

// used counts bytes handed out since the slot was last discarded or NextFrame ran.
struct RingSlot {
    IDirect3DVertexBuffer9* buffer;
    RwUInt32 size;
    RwUInt32 used;
};

constexpr RwUInt32 kHint = rwMEMHINTDUR_GLOBAL | rwID_DEVICEMODULE;

// Made by Open and nulled by Close; a null s_poolList or s_entryList makes the public create calls
// return FALSE.
RwFreeList* s_poolList = nullptr;
RwFreeList* s_blockList = nullptr;
RwFreeList* s_bufferList = nullptr;
RwFreeList* s_entryList = nullptr;
StridePool* s_pools = nullptr;
DynamicEntry* s_entries = nullptr;
// s_current is the slot a lock tries first.
RingSlot s_ring[rwD3D9RINGSLOTS];
RwUInt32 s_current = 0;
// Set only by a successful ring lock.
const void* s_lastLock = nullptr;
RwUInt32 s_lastLockBytes = 0;

void LogFailure(const char* what, RwUInt32 bytes) { std::fprintf(stderr, "FAILED: %s (%u bytes)\n", what, bytes); }

// Dynamic buffers live in video memory only when the card transforms and lights: then a Reset
// loses them. Without it they sit in system memory and survive.
bool HardwareTnL() { return (RwD3D9GetCaps()->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0; }

// Static buffers go to the managed pool, which the runtime restores across a Reset; dynamic ones
// follow HardwareTnL. Returns null with no device or on a failed create, logging the latter.
IDirect3DVertexBuffer9* CreateBuffer(RwUInt32 size, bool dynamic) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return nullptr;
    DWORD usage = D3DUSAGE_WRITEONLY;
    D3DPOOL pool = D3DPOOL_MANAGED;
    if (dynamic) {
        usage |= D3DUSAGE_DYNAMIC;
        pool = HardwareTnL() ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM;
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(size, usage, 0, pool, &buffer, nullptr))) {
        LogFailure(dynamic ? "dynamic vertex buffer creation" : "static vertex buffer creation", size);
        return nullptr;
    }
    return buffer;
}

StridePool* FindPool(RwUInt32 stride) {
    for (StridePool* pool = s_pools; pool != nullptr; pool = pool->next) {
        if (pool->stride == stride) return pool;
    }
    return nullptr;
}

// Pushes at the head, so the newest free range is the first one a create tries.
void LinkBlock(StridePool* pool, FreeBlock* block) {
    block->prev = nullptr;
    block->next = pool->blocks;
    if (pool->blocks != nullptr) pool->blocks->prev = block;
    pool->blocks = block;
}

// Leaves the block's own links as they are; callers free it right after.
void UnlinkBlock(StridePool* pool, FreeBlock* block) {
    if (block->prev != nullptr) block->prev->next = block->next;
    else pool->blocks = block->next;
    if (block->next != nullptr) block->next->prev = block->prev;
}

// The first other free block of the same buffer that ends where [offset, offset + size) starts or
// starts where it ends.
FreeBlock* TouchingBlock(StridePool* pool, const FreeBlock* except, IDirect3DVertexBuffer9* buffer, RwUInt32 offset,
                         RwUInt32 size) {
    // Only ranges of the same buffer can merge, even when offsets of different buffers line up.
    for (FreeBlock* block = pool->blocks; block != nullptr; block = block->next) {
        if (block == except || block->buffer != buffer) continue;
        if (block->offset + block->size == offset || offset + size == block->offset) return block;
    }
    return nullptr;
}

// Valid for a range on either side: block {64, 32} with range {32, 32} becomes {32, 64}; with
// range {96, 16} it becomes {64, 48}.
void MergeInto(FreeBlock* block, RwUInt32 offset, RwUInt32 size) {
    if (offset < block->offset) block->offset = offset;
    block->size += size;
}

// A shared buffer whose every range has come back is released, and a pool left without buffers
// goes with it: kept, they would hold a buffer for each stride ever asked for, and strides read
// from a file can be any of 65,535.
void ReleaseIfWhollyFree(StridePool* pool, FreeBlock* block) {
    BufferRecord** link = &pool->buffers;
    while (*link != nullptr && (*link)->buffer != block->buffer) link = &(*link)->next;
    BufferRecord* record = *link;
    // Callers merge touching blocks first, so a fully returned buffer shows as one block from 0 to
    // the record's size.
    if (record == nullptr || block->offset != 0 || block->size != record->size) return;
    UnlinkBlock(pool, block);
    RwFreeListFree(s_blockList, block);
    *link = record->next;
    record->buffer->Release();
    RwFreeListFree(s_bufferList, record);
    // A pool stays while it still holds a buffer or a free block.
    if (pool->buffers != nullptr || pool->blocks != nullptr) return;
    StridePool** at = &s_pools;
    while (*at != pool) at = &(*at)->next;
    *at = pool->next;
    RwFreeListFree(s_poolList, pool);
}

// Nulling the caller's variable keeps it from holding a released pointer; size and inUse are left
// for Restore.
void ReleaseEntryBuffer(DynamicEntry* entry) {
    if (entry->buffer != nullptr) entry->buffer->Release();
    entry->buffer = nullptr;
    if (entry->owner != nullptr) *entry->owner = nullptr;
}

DynamicEntry* EntryOf(const IDirect3DVertexBuffer9* buffer) {
    for (DynamicEntry* entry = s_entries; entry != nullptr; entry = entry->next) {
        if (entry->buffer == buffer) return entry;
    }
    return nullptr;
}

// Destroy only frees each slot's entry; the device buffer stays with that entry for a later create
// of the same size.
void EmptyRing() {
    for (RingSlot& slot : s_ring) {
        if (slot.buffer != nullptr) RwD3D9DynamicVertexBufferDestroy(slot.buffer);
        slot = RingSlot{nullptr, 0, 0};
    }
    s_current = 0;
}

// Bytes used rounded up to a whole vertex: where the next stride x count bytes would start.
RwUInt32 RoundedStart(const RingSlot& slot, RwUInt32 stride) { return (slot.used + stride - 1) / stride * stride; }

// The sum is taken in 64 bits so a byte count near 2^32 cannot wrap and seem to fit.
bool Fits(const RingSlot& slot, RwUInt32 stride, RwUInt32 bytes) {
    const unsigned long long end = static_cast<unsigned long long>(RoundedStart(slot, stride)) + bytes;
    return slot.buffer != nullptr && end <= slot.size;
}

}  // namespace

// First fit: the first free block at least size bytes long in the stride's pool is used.
RwBool RwD3D9CreateVertexBuffer(RwUInt32 stride, RwUInt32 size, IDirect3DVertexBuffer9** buffer, RwUInt32* offset) {
    if (s_poolList == nullptr || stride == 0 || buffer == nullptr || offset == nullptr) return FALSE;
    StridePool* pool = FindPool(stride);
    if (pool == nullptr) {
        pool = static_cast<StridePool*>(RwFreeListAlloc(s_poolList, kHint));
        if (pool == nullptr) return FALSE;
        *pool = StridePool{stride, nullptr, nullptr, s_pools};
        s_pools = pool;
    }
    FreeBlock* block = pool->blocks;
    while (block != nullptr && block->size < size) block = block->next;
    if (block == nullptr) {
        // A new buffer is rwD3D9STATICBUFFERSIZE rounded up to whole vertices: for stride 24,
        // 131072 becomes 131088 (5462 vertices); a larger request gets a buffer of exactly its
        // size.
        RwUInt32 bytes = (rwD3D9STATICBUFFERSIZE + stride - 1) / stride * stride;
        if (size > bytes) bytes = size;
        block = static_cast<FreeBlock*>(RwFreeListAlloc(s_blockList, kHint));
        BufferRecord* record = static_cast<BufferRecord*>(RwFreeListAlloc(s_bufferList, kHint));
        // Both records are taken before the device buffer, so a failed allocation never leaves a
        // created buffer to release.
        IDirect3DVertexBuffer9* created = block != nullptr && record != nullptr ? CreateBuffer(bytes, false) : nullptr;
        if (created == nullptr) {
            if (block != nullptr) RwFreeListFree(s_blockList, block);
            if (record != nullptr) RwFreeListFree(s_bufferList, record);
            return FALSE;
        }
        *block = FreeBlock{0, bytes, created, nullptr, nullptr};
        LinkBlock(pool, block);
        *record = BufferRecord{created, bytes, pool->buffers};
        pool->buffers = record;
    }
    *buffer = block->buffer;
    *offset = block->offset;
    // Ranges are cut from the block's front: sizes 48 then 96 from a fresh buffer get offsets 0
    // and 48.
    block->offset += size;
    block->size -= size;
    // A block used up exactly is dropped rather than kept with size 0.
    if (block->size == 0) {
        UnlinkBlock(pool, block);
        RwFreeListFree(s_blockList, block);
    }
    return TRUE;
}

void RwD3D9DestroyVertexBuffer(RwUInt32 stride, RwUInt32 size, IDirect3DVertexBuffer9* buffer, RwUInt32 offset) {
    StridePool* pool = s_poolList != nullptr ? FindPool(stride) : nullptr;
    if (pool == nullptr || size == 0) return;
    // A range of size 0 was refused above, so the search cannot match a range against itself.
    FreeBlock* merged = TouchingBlock(pool, nullptr, buffer, offset, size);
    if (merged == nullptr) {
        FreeBlock* block = static_cast<FreeBlock*>(RwFreeListAlloc(s_blockList, kHint));
        if (block == nullptr) return;  // the range is lost to the pool, not to the device
        *block = FreeBlock{offset, size, buffer, nullptr, nullptr};
        LinkBlock(pool, block);
        // A range covering a whole buffer by itself releases that buffer at once.
        ReleaseIfWhollyFree(pool, block);
        return;
    }
    MergeInto(merged, offset, size);
    // The grown block may now touch another: fold it into that one until none touches.
    for (;;) {
        // Returning [64, 96) between free [0, 64) and [96, 128) first gives [0, 96), then this
        // loop folds it into the other block as [0, 128).
        FreeBlock* other = TouchingBlock(pool, merged, buffer, merged->offset, merged->size);
        if (other == nullptr) break;
        UnlinkBlock(pool, merged);
        MergeInto(other, merged->offset, merged->size);
        RwFreeListFree(s_blockList, merged);
        merged = other;
    }
    ReleaseIfWhollyFree(pool, merged);
}

// Reuses a free entry of exactly this size that still has a buffer; failing that, the largest free
// entry gives up its buffer and is refilled; only with no free entry is a new one made.
RwBool RwD3D9DynamicVertexBufferCreate(RwUInt32 size, IDirect3DVertexBuffer9** variable) {
    if (s_entryList == nullptr || variable == nullptr) return FALSE;
    DynamicEntry* largest = nullptr;
    for (DynamicEntry* entry = s_entries; entry != nullptr; entry = entry->next) {
        if (entry->inUse) continue;
        if (entry->size == size && entry->buffer != nullptr) {
            entry->inUse = 1;
            entry->owner = variable;
            *variable = entry->buffer;
            return TRUE;
        }
        // Entries left without a buffer by a failed create also count here.
        if (largest == nullptr || entry->size > largest->size) largest = entry;
    }
    DynamicEntry* entry = largest;
    if (entry != nullptr) {
        ReleaseEntryBuffer(entry);
    } else {
        entry = static_cast<DynamicEntry*>(RwFreeListAlloc(s_entryList, kHint));
        if (entry == nullptr) return FALSE;
        *entry = DynamicEntry{0, 0, nullptr, nullptr, s_entries};
        s_entries = entry;
    }
    entry->owner = nullptr;
    *variable = CreateBuffer(size, true);
    if (*variable == nullptr) return FALSE;  // the entry stays free, without a buffer
    entry->size = size;
    entry->inUse = 1;
    entry->buffer = *variable;
    entry->owner = variable;
    return TRUE;
}

// An unknown or null buffer is ignored; the buffer is not released.
void RwD3D9DynamicVertexBufferDestroy(IDirect3DVertexBuffer9* buffer) {
    DynamicEntry* entry = buffer != nullptr ? EntryOf(buffer) : nullptr;
    if (entry == nullptr) return;
    entry->inUse = 0;
    entry->owner = nullptr;
}

RwBool RwD3D9DynamicVertexBufferLock(RwUInt32 stride, RwUInt32 count, IDirect3DVertexBuffer9** buffer, void** data,
                                     RwUInt32* baseIndex) {
    // Cleared first so that each FALSE return leaves data null.
    if (data != nullptr) *data = nullptr;
    if (stride == 0 || buffer == nullptr || data == nullptr || baseIndex == nullptr ||
        static_cast<unsigned long long>(stride) * count > 0xFFFFFFFFull) {
        return FALSE;
    }
    const RwUInt32 bytes = stride * count;
    RwUInt32 start = 0;
    // Without hardware transform and lighting start stays 0, so each lock discards the current
    // slot and writes from its start.
    if (HardwareTnL()) {
        if (Fits(s_ring[s_current], stride, bytes)) {
            start = RoundedStart(s_ring[s_current], stride);
        } else {
            RwUInt32 slot = 0;
            while (slot < rwD3D9RINGSLOTS && (slot == s_current || !Fits(s_ring[slot], stride, bytes))) ++slot;
            if (slot < rwD3D9RINGSLOTS) {
                s_current = slot;
                start = RoundedStart(s_ring[slot], stride);
            } else {
                // No slot has room: the next slot is taken and, with start 0, discarded from its
                // beginning.
                s_current = (s_current + 1) % rwD3D9RINGSLOTS;
            }
        }
    }
    RingSlot& slot = s_ring[s_current];
    if (bytes > slot.size || slot.buffer == nullptr) {
        // Too small (or never made, or lost): the slot gets a buffer of exactly this size.
        if (slot.buffer != nullptr) RwD3D9DynamicVertexBufferDestroy(slot.buffer);
        slot.buffer = nullptr;
        slot.used = 0;
        const RwUInt32 size = bytes > slot.size ? bytes : slot.size;
        // Zeroed so a failed create leaves the slot recognisably empty for the next lock.
        slot.size = 0;
        // The slot's own field is the registered variable, so Release and Restore rewrite
        // slot.buffer directly.
        if (!RwD3D9DynamicVertexBufferCreate(size, &slot.buffer)) return FALSE;
        slot.size = size;
        start = 0;
    }
    HRESULT hr;
    if (start == 0) {
        // DISCARD hands out fresh memory while the device may still read the old contents;
        // NOOVERWRITE below promises not to touch ranges already drawn from.
        hr = slot.buffer->Lock(0, bytes, data, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
        slot.used = bytes;
        *baseIndex = 0;
    } else {
        hr = slot.buffer->Lock(start, bytes, data, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK);
        slot.used = start + bytes;
        *baseIndex = start / stride;
    }
    *buffer = slot.buffer;
    if (FAILED(hr) || *data == nullptr) {
        *data = nullptr;
        LogFailure("ring vertex buffer lock", bytes);
        return FALSE;
    }
    s_lastLock = *data;
    s_lastLockBytes = bytes;
    return TRUE;
}

RwBool RwD3D9DynamicVertexBufferUnlock(IDirect3DVertexBuffer9* buffer) {
    return buffer != nullptr && SUCCEEDED(buffer->Unlock()) ? TRUE : FALSE;
}

// Every slot's next lock then starts at 0 and discards.
void RwD3D9DynamicVertexBufferNextFrame(void) {
    for (RingSlot& slot : s_ring) slot.used = 0;
    s_current = (s_current + 1) % rwD3D9RINGSLOTS;
}

RwBool RwD3D9DynamicVertexBufferRingCreate(void) {
    EmptyRing();
    // Without hardware transform and lighting only slot 0 is filled; the loop stops at the first
    // failed create, leaving later slots empty.
    const RwUInt32 slots = HardwareTnL() ? static_cast<RwUInt32>(rwD3D9RINGSLOTS) : 1u;
    for (RwUInt32 i = 0; i < slots; ++i) {
        // A slot whose buffer could not be made stays empty: its first lock makes one.
        if (!RwD3D9DynamicVertexBufferCreate(rwD3D9RINGBUFFERSIZE, &s_ring[i].buffer)) return FALSE;
        s_ring[i].size = rwD3D9RINGBUFFERSIZE;
    }
    return TRUE;
}

void RwD3D9DynamicVertexBufferRelease(void) {
    EmptyRing();
    s_lastLock = nullptr;
    s_lastLockBytes = 0;
    // System-memory buffers survive a Reset and are kept; the ring entries freed by EmptyRing
    // still hold their buffers and are released here with the rest.
    if (!HardwareTnL()) return;
    for (DynamicEntry* entry = s_entries; entry != nullptr; entry = entry->next) ReleaseEntryBuffer(entry);
}

RwBool RwD3D9DynamicVertexBufferRestore(void) {
    // System-memory buffers survived the Reset; only the ring, emptied before it, comes back.
    for (DynamicEntry* entry = s_entries; HardwareTnL() && entry != nullptr; entry = entry->next) {
        if (entry->buffer != nullptr) continue;
        // Every entry without a buffer is rebuilt, free or in use, at the size it kept.
        entry->buffer = CreateBuffer(entry->size, true);
        if (entry->buffer == nullptr) return FALSE;
        // The caller's variable is pointed at the new buffer.
        if (entry->owner != nullptr) *entry->owner = entry->buffer;
    }
    return RwD3D9DynamicVertexBufferRingCreate();
}

RwBool RwD3D9VertexBuffersOpen(void) {
    // Closing first means a second Open does not leak the earlier lists and buffers.
    RwD3D9VertexBuffersClose();
    s_poolList = RwFreeListCreate(sizeof(StridePool), 16, 8, kHint);
    s_blockList = RwFreeListCreate(sizeof(FreeBlock), 100, 8, kHint);
    s_bufferList = RwFreeListCreate(sizeof(BufferRecord), 100, 8, kHint);
    s_entryList = RwFreeListCreate(sizeof(DynamicEntry), 42, 8, kHint);
    if (s_poolList == nullptr || s_blockList == nullptr || s_bufferList == nullptr || s_entryList == nullptr) {
        RwD3D9VertexBuffersClose();
        return FALSE;
    }
    // A ring that could not be made whole fills its empty slots on their first lock.
    RwD3D9DynamicVertexBufferRingCreate();
    return TRUE;
}

void RwD3D9VertexBuffersClose(void) {
    // Order matters: the ring frees its entries, entries release buffers and null their variables,
    // pools release their buffers, and only then are the free lists that hold all these records
    // destroyed.
    EmptyRing();
    s_lastLock = nullptr;
    s_lastLockBytes = 0;
    while (s_entries != nullptr) {
        DynamicEntry* entry = s_entries;
        s_entries = entry->next;
        ReleaseEntryBuffer(entry);
        RwFreeListFree(s_entryList, entry);
    }
    while (s_pools != nullptr) {
        StridePool* pool = s_pools;
        s_pools = pool->next;
        while (pool->blocks != nullptr) {
            FreeBlock* block = pool->blocks;
            pool->blocks = block->next;
            RwFreeListFree(s_blockList, block);
        }
        while (pool->buffers != nullptr) {
            BufferRecord* record = pool->buffers;
            pool->buffers = record->next;
            record->buffer->Release();
            RwFreeListFree(s_bufferList, record);
        }
        RwFreeListFree(s_poolList, pool);
    }
    // Nulling the list pointers makes later create calls return FALSE until the next Open.
    for (RwFreeList** list : {&s_poolList, &s_blockList, &s_bufferList, &s_entryList}) {
        if (*list != nullptr) RwFreeListDestroy(*list);
        *list = nullptr;
    }
}

// Pool and buffer counts cover every pool, free blocks only the pool of the given stride; the
// struct is zeroed first.
void RwD3D9VertexBufferGetStats(RwUInt32 stride, RwD3D9VertexBufferStats* stats) {
    *stats = RwD3D9VertexBufferStats{};
    for (StridePool* pool = s_pools; pool != nullptr; pool = pool->next) {
        ++stats->pools;
        for (BufferRecord* record = pool->buffers; record != nullptr; record = record->next) ++stats->staticBuffers;
        if (pool->stride != stride) continue;
        for (FreeBlock* block = pool->blocks; block != nullptr; block = block->next) {
            ++stats->freeBlocks;
            stats->freeBytes += block->size;
        }
    }
    for (DynamicEntry* entry = s_entries; entry != nullptr; entry = entry->next) {
        ++stats->dynamicEntries;
        if (entry->inUse) ++stats->dynamicInUse;
    }
    stats->currentSlot = s_current;
    for (RwUInt32 i = 0; i < rwD3D9RINGSLOTS; ++i) {
        stats->slotSize[i] = s_ring[i].size;
        stats->slotUsed[i] = s_ring[i].used;
    }
}

void RwD3D9DynamicVertexBufferLastLock(const void** data, RwUInt32* bytes) {
    *data = s_lastLock;
    *bytes = s_lastLockBytes;
}
