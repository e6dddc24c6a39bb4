// Vertex buffers of the driver. Geometry never gets a device buffer of its own: vertices that stay
// on the card are carved out of large shared buffers, one pool per vertex stride; vertices
// rewritten each frame go into a private dynamic buffer of the caller, or, when they live for one
// draw, are appended to a ring of four large dynamic buffers. Index buffers are not pooled
// (RwD3D9IndexBufferCreate of the device cache).
//
// Lifecycle: opened at device start, closed at stop; around a Reset the dynamic buffers (default
// pool) are released and made again, and every variable that holds one is rewritten.
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"

enum : RwUInt32 {
    rwD3D9STATICBUFFERSIZE = 0x20000,  // a new shared buffer, rounded up to whole vertices
    rwD3D9RINGBUFFERSIZE = 0x40000,    // each of the four ring buffers
    rwD3D9RINGSLOTS = 4,
};

// Static ranges: size bytes of a shared managed buffer for vertices of stride bytes. 1 on
// success with the buffer and the range's byte offset; 0 when the device refuses a buffer.
RwBool RwD3D9CreateVertexBuffer(RwUInt32 stride, RwUInt32 size, IDirect3DVertexBuffer9** buffer, RwUInt32* offset);
// Gives the range back to its stride's pool, merged with the free space it touches. Nothing
// happens for a stride with no pool. A device buffer all of whose ranges are back is released,
// and a pool left with none goes too.
void RwD3D9DestroyVertexBuffer(RwUInt32 stride, RwUInt32 size, IDirect3DVertexBuffer9* buffer, RwUInt32 offset);

// A private dynamic buffer of exactly size bytes, written into *variable; the variable's address
// is kept so that a Reset can write the new buffer into it (and null while it has none).
RwBool RwD3D9DynamicVertexBufferCreate(RwUInt32 size, IDirect3DVertexBuffer9** variable);
// The buffer's entry becomes free for reuse and forgets its variable; the buffer is kept.
void RwD3D9DynamicVertexBufferDestroy(IDirect3DVertexBuffer9* buffer);

// Reserves stride x count bytes in the ring and locks them: 1 with the buffer, the data pointer
// and the index of the first vertex; 0 (data null) when no buffer could be had or the lock failed.
// The caller fills, unlocks, binds the buffer at offset 0 and draws from the base index.
RwBool RwD3D9DynamicVertexBufferLock(RwUInt32 stride, RwUInt32 count, IDirect3DVertexBuffer9** buffer, void** data,
                                     RwUInt32* baseIndex);
RwBool RwD3D9DynamicVertexBufferUnlock(IDirect3DVertexBuffer9* buffer);
// Once a frame after Present: every slot empty, the next slot current.
void RwD3D9DynamicVertexBufferNextFrame(void);
RwBool RwD3D9DynamicVertexBufferRingCreate(void);

// Before a Reset: the ring emptied; with hardware transform and lighting every dynamic buffer
// released and the variables holding them set to null (entries keep size and use).
void RwD3D9DynamicVertexBufferRelease(void);
// After a Reset: a new buffer for every entry without one, written into its variable, then the
// ring again. 0 at the first failure.
RwBool RwD3D9DynamicVertexBufferRestore(void);

// At device start (closing whatever is left first) and stop.
RwBool RwD3D9VertexBuffersOpen(void);
void RwD3D9VertexBuffersClose(void);

// What the pools hold, for tests and benchmarks.
struct RwD3D9VertexBufferStats {
    RwInt32 pools;          // stride pools
    RwInt32 staticBuffers;  // device buffers of all pools
    RwInt32 freeBlocks;     // free ranges of the pool of the stride asked for
    RwUInt32 freeBytes;     // their bytes
    RwInt32 dynamicEntries; // private dynamic entries, ring included
    RwInt32 dynamicInUse;
    RwUInt32 currentSlot;
    RwUInt32 slotSize[rwD3D9RINGSLOTS];
    RwUInt32 slotUsed[rwD3D9RINGSLOTS];
};
void RwD3D9VertexBufferGetStats(RwUInt32 stride, RwD3D9VertexBufferStats* stats);

// Where the last ring lock pointed and how many bytes it covered: what the last draw from the
// ring read (for tests; valid until that buffer is released).
void RwD3D9DynamicVertexBufferLastLock(const void** data, RwUInt32* bytes);
