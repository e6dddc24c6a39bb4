// The engine's memory functions. Every engine allocation goes through the instance's table
// with a hint (owner id, duration class, resizable bit); the defaults ignore the hint.
#pragma once

#include "engine/core/RwTypes.h"

struct RwMemoryFunctions {
    void* (*rwmalloc)(size_t size, RwUInt32 hint);
    void  (*rwfree)(void* memory);
    void* (*rwrealloc)(void* memory, size_t size, RwUInt32 hint);
    void* (*rwcalloc)(size_t count, size_t size, RwUInt32 hint);
};

// Through the current instance's table.
void* RwMalloc(size_t size, RwUInt32 hint);
void  RwFree(void* memory);
void* RwRealloc(void* memory, size_t size, RwUInt32 hint);
void* RwCalloc(size_t count, size_t size, RwUInt32 hint);

// Opens the memory layer: empties the list of free lists, creates the header free list and
// installs the caller's functions (or the defaults when null). Closing destroys every free list.
RwBool RwMemoryModuleOpen(const RwMemoryFunctions* functions);
void   RwMemoryModuleClose(void);
