/*
 * Sends every engine allocation through the memory function table held by the current engine
 * instance, whose defaults are the C library's malloc, free, realloc and calloc. Opening installs
 * the caller's table or the defaults before starting the free-list module; closing shuts that
 * module down.
 */
#include "engine/core/RwMemory.h"

#include <cstdlib>

#include "engine/core/RwEngine.h"
#include "engine/core/RwFreeList.h"

namespace {

// The hint is dropped; only sizes and pointers reach the C library.
void* DefaultMalloc(size_t size, RwUInt32) { return std::malloc(size); }
void DefaultFree(void* memory) { std::free(memory); }
void* DefaultRealloc(void* memory, size_t size, RwUInt32) { return std::realloc(memory, size); }
void* DefaultCalloc(size_t count, size_t size, RwUInt32) { return std::calloc(count, size); }

const RwMemoryFunctions kDefaultMemoryFunctions = {DefaultMalloc, DefaultFree, DefaultRealloc, DefaultCalloc};

}  // namespace

void* RwMalloc(size_t size, RwUInt32 hint) { return RwEngineInstance->memoryFuncs.rwmalloc(size, hint); }
void RwFree(void* memory) { RwEngineInstance->memoryFuncs.rwfree(memory); }
void* RwRealloc(void* memory, size_t size, RwUInt32 hint) {
    return RwEngineInstance->memoryFuncs.rwrealloc(memory, size, hint);
}
void* RwCalloc(size_t count, size_t size, RwUInt32 hint) {
    return RwEngineInstance->memoryFuncs.rwcalloc(count, size, hint);
}

RwBool RwMemoryModuleOpen(const RwMemoryFunctions* functions) {
    // The functions go in first: the header free list is allocated through them.
    RwEngineInstance->memoryFuncs = functions != nullptr ? *functions : kDefaultMemoryFunctions;
    RwFreeListModuleOpen();
    return RwFreeListModuleCreateHeaderList();
}

void RwMemoryModuleClose(void) { RwFreeListModuleClose(); }
