/*
 * Keeps, for each object kind's registry, a doubly linked list of entries taken from one shared
 * free list. Each entry gives a plug-in a pointer-aligned block at a fixed offset past the
 * registry's size at the time it registered. Registration works only while the layer is open and
 * the engine's open count is zero. Construction, copying, size and write callbacks then walk the
 * list forward; destruction walks it backward. Streams carry one extension chunk of sub-chunks
 * tagged by plug-in id. Closing the layer frees the entries of every registry that took one and
 * restores each registry's original size.
 */
#include "engine/core/RwPlugin.h"

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwStream.h"

namespace {

// Set by RwPluginRegistryModuleOpen and cleared by close; while FALSE, RwPluginRegistryRegister
// returns -1 without recording an error.
RwBool s_registryOpen = FALSE;
// Entries of all registries come from this one list, so ResetRegistry must give each entry back
// before the list is destroyed.
RwFreeList* s_entryFreeList = nullptr;
// Every registry that took an entry, so that closing the layer can reset each of them.
RwGrowableArray* s_registries = nullptr;

// Default constructor and destructor: returning the object (never null for a real object) keeps
// RwPluginRegistryConstructObject from taking it as a failure.
void* PassThrough(void* object, RwInt32, RwInt32) { return object; }
// Default copy: the destination block is left as it was.
void* CopyPassThrough(void* dst, const void*, RwInt32, RwInt32) { return dst; }

// Linear search from the head. Register refuses a second entry with the same id, so the first
// match is the only one.
RwPluginRegEntry* FindEntry(const RwPluginRegistry* reg, RwUInt32 pluginID) {
    for (RwPluginRegEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->nextRegEntry) {
        if (entry->pluginID == pluginID) {
            return entry;
        }
    }
    return nullptr;
}

// The array is made on the first registration, and reg is added only if absent. FALSE only when
// the array cannot be made or grown; Register then stops before changing reg.
RwBool RememberRegistry(RwPluginRegistry* reg) {
    if (s_registries == nullptr) {
        s_registries = RwGrowableArrayCreate(sizeof(RwPluginRegistry*), rwMEMHINTDUR_GLOBAL);
        if (s_registries == nullptr) {
            return FALSE;
        }
    }
    RwInt32 count = RwGrowableArrayGetCount(s_registries);
    for (RwInt32 i = 0; i < count; ++i) {
        if (*static_cast<RwPluginRegistry**>(RwGrowableArrayGetEntry(s_registries, i)) == reg) {
            return TRUE;
        }
    }
    void* slot = RwGrowableArrayAppend(s_registries, rwMEMHINTDUR_GLOBAL);
    if (slot == nullptr) {
        return FALSE;
    }
    *static_cast<RwPluginRegistry**>(slot) = reg;
    return TRUE;
}

// The next pointer is read before each entry is freed. Restoring the size makes a later
// registration start again right after the base record.
void ResetRegistry(RwPluginRegistry* reg) {
    RwPluginRegEntry* entry = reg->firstRegEntry;
    while (entry != nullptr) {
        RwPluginRegEntry* next = entry->nextRegEntry;
        RwEngineFreeListFree(s_entryFreeList, entry);
        entry = next;
    }
    reg->sizeOfStruct = reg->origSizeOfStruct;
    reg->firstRegEntry = reg->lastRegEntry = nullptr;
}

// End-of-stream is the error ReadSubChunks records for every length that runs past its chunk and
// every reader that consumed the wrong amount.
void FailRead() { RwErrorSetCore(E_RW_ENDOFSTREAM); }

}  // namespace

// When the free list cannot be made, FALSE is returned and the layer stays closed.
RwBool RwPluginRegistryModuleOpen(void) {
    s_entryFreeList = RwFreeListCreate(sizeof(RwPluginRegEntry), 64, 0, rwMEMHINTDUR_GLOBAL);
    if (s_entryFreeList == nullptr) {
        return FALSE;
    }
    s_registries = nullptr;
    s_registryOpen = TRUE;
    return TRUE;
}

// Registries are reset before the free list is destroyed, because ResetRegistry frees their
// entries into that list.
RwBool RwPluginRegistryModuleClose(void) {
    if (!s_registryOpen) {
        return FALSE;
    }
    if (s_registries != nullptr) {
        RwInt32 count = RwGrowableArrayGetCount(s_registries);
        for (RwInt32 i = 0; i < count; ++i) {
            ResetRegistry(*static_cast<RwPluginRegistry**>(RwGrowableArrayGetEntry(s_registries, i)));
        }
        RwGrowableArrayDestroy(s_registries);
        s_registries = nullptr;
    }
    RwFreeListDestroy(s_entryFreeList);
    s_entryFreeList = nullptr;
    s_registryOpen = FALSE;
    return TRUE;
}

RwInt32 RwPluginRegistryRegister(RwPluginRegistry* reg, RwInt32 size, RwUInt32 pluginID,
                                 RwPluginObjectConstructor constructCB, RwPluginObjectDestructor destructCB,
                                 RwPluginObjectCopy copyCB) {
    if (!s_registryOpen || size < 0) {
        return -1;
    }
    if (RwEngineGetOpenCount() != 0) {
        RwErrorSetCommon(E_RW_PLUGININIT);  // offsets are fixed once objects may exist
        return -1;
    }
    // A repeated id adds nothing: E_RW_PLUGININIT is recorded, yet the result is the offset the
    // plug-in already holds.
    if (RwPluginRegEntry* existing = FindEntry(reg, pluginID)) {
        RwErrorSetCommon(E_RW_PLUGININIT);
        return existing->offset;
    }
    // Blocks hold pointers on a 64-bit build: each starts and ends on a pointer boundary.
    constexpr RwInt32 kBlockAlignment = static_cast<RwInt32>(alignof(void*));
    // Both the start and the size are rounded up to the alignment. With 8-byte pointers,
    // sizeOfStruct 20 and size 5: start = 24, rounded = 8, so the block lies at 24 and
    // sizeOfStruct becomes 32.
    RwInt32 rounded = (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
    RwInt32 start = (reg->sizeOfStruct + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
    // A limit of 0 means unbounded; otherwise the rounded block must end at or before it. Refusal
    // returns -1 with no error recorded.
    if (reg->maxSizeOfStruct > 0 && start + rounded > reg->maxSizeOfStruct) {
        return -1;
    }
    // Done before the entry is taken. If that allocation fails, reg is remembered with no new
    // entry; resetting it later only restores its size.
    if (!RememberRegistry(reg)) {
        return -1;
    }
    RwPluginRegEntry* entry = static_cast<RwPluginRegEntry*>(RwEngineFreeListAlloc(s_entryFreeList,
                                                                                   rwMEMHINTDUR_GLOBAL));
    if (entry == nullptr) {
        return -1;
    }
    entry->offset = start;
    reg->sizeOfStruct = start + rounded;
    entry->size = size;
    entry->pluginID = pluginID;
    entry->readCB = nullptr;
    entry->writeCB = nullptr;
    entry->getSizeCB = nullptr;
    entry->alwaysCB = nullptr;
    entry->rightsCB = nullptr;
    // Null callbacks get the pass-through defaults, so the object walks below can call every entry
    // without null checks.
    entry->constructCB = constructCB != nullptr ? constructCB : PassThrough;
    entry->destructCB = destructCB != nullptr ? destructCB : PassThrough;
    entry->copyCB = copyCB != nullptr ? copyCB : CopyPassThrough;
    entry->reserved = 0;
    entry->nextRegEntry = nullptr;
    // Appended at the tail, so list order is registration order: constructors run in it and
    // destructors in reverse.
    entry->prevRegEntry = reg->lastRegEntry;
    entry->parentRegistry = reg;
    if (reg->lastRegEntry != nullptr) {
        reg->lastRegEntry->nextRegEntry = entry;
    } else {
        reg->firstRegEntry = entry;
    }
    reg->lastRegEntry = entry;
    return entry->offset;
}

RwInt32 RwPluginRegistryGetOffset(const RwPluginRegistry* reg, RwUInt32 pluginID) {
    RwPluginRegEntry* entry = FindEntry(reg, pluginID);
    return entry != nullptr ? entry->offset : -1;
}

RwInt32 RwPluginRegistrySetStreamCallbacks(RwPluginRegistry* reg, RwUInt32 pluginID,
                                           RwPluginDataChunkReadCallBack readCB,
                                           RwPluginDataChunkWriteCallBack writeCB,
                                           RwPluginDataChunkGetSizeCallBack getSizeCB) {
    RwPluginRegEntry* entry = FindEntry(reg, pluginID);
    if (entry == nullptr) {
        return -1;
    }
    entry->readCB = readCB;
    entry->writeCB = writeCB;
    entry->getSizeCB = getSizeCB;
    return entry->offset;
}

RwInt32 RwPluginRegistrySetStreamAlwaysCallback(RwPluginRegistry* reg, RwUInt32 pluginID,
                                                RwPluginDataChunkAlwaysCallBack alwaysCB) {
    RwPluginRegEntry* entry = FindEntry(reg, pluginID);
    if (entry == nullptr) {
        return -1;
    }
    entry->alwaysCB = alwaysCB;
    return entry->offset;
}

RwInt32 RwPluginRegistrySetStreamRightsCallback(RwPluginRegistry* reg, RwUInt32 pluginID,
                                                RwPluginDataChunkRightsCallBack rightsCB) {
    RwPluginRegEntry* entry = FindEntry(reg, pluginID);
    if (entry == nullptr) {
        return -1;
    }
    entry->rightsCB = rightsCB;
    return entry->offset;
}

// When a constructor returns null, only the entries before it are destroyed, newest first. The
// failing entry's own destructor is not called.
RwBool RwPluginRegistryConstructObject(const RwPluginRegistry* reg, void* object) {
    for (RwPluginRegEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->nextRegEntry) {
        if (entry->constructCB(object, entry->offset, entry->size) == nullptr) {
            for (RwPluginRegEntry* done = entry->prevRegEntry; done != nullptr; done = done->prevRegEntry) {
                done->destructCB(object, done->offset, done->size);
            }
            return FALSE;
        }
    }
    return TRUE;
}

void RwPluginRegistryDestructObject(const RwPluginRegistry* reg, void* object) {
    for (RwPluginRegEntry* entry = reg->lastRegEntry; entry != nullptr; entry = entry->prevRegEntry) {
        entry->destructCB(object, entry->offset, entry->size);
    }
}

void RwPluginRegistryCopyObject(const RwPluginRegistry* reg, void* dstObject, const void* srcObject) {
    for (RwPluginRegEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->nextRegEntry) {
        entry->copyCB(dstObject, srcObject, entry->offset, entry->size);
    }
}

// Each plug-in whose size callback reports a positive size adds that size plus one chunk header. A
// zero or negative size adds nothing. WriteExtensions writes this total as the extension chunk's
// length.
RwInt32 RwPluginRegistryGetExtensionsSize(const RwPluginRegistry* reg, const void* object) {
    RwInt32 total = 0;
    for (RwPluginRegEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->nextRegEntry) {
        if (entry->getSizeCB != nullptr) {
            RwInt32 size = entry->getSizeCB(object, entry->offset, entry->size);
            if (size > 0) {
                total += size + static_cast<RwInt32>(rwCHUNKHEADERSIZE);
            }
        }
    }
    return total;
}

// Writes the extension header first, then each plug-in's sub-chunk as a header followed by the
// writer's bytes. The stream position is compared around each writer.
RwBool RwPluginRegistryWriteExtensions(const RwPluginRegistry* reg, RwStream* stream, const void* object) {
    RwInt32 total = RwPluginRegistryGetExtensionsSize(reg, object);
    if (!RwStreamWriteChunkHeader(stream, rwID_EXTENSION, static_cast<RwUInt32>(total), rwLIBRARYVERSION,
                                  rwLIBRARYBUILD)) {
        return FALSE;
    }
    for (RwPluginRegEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->nextRegEntry) {
        if (entry->getSizeCB == nullptr || entry->writeCB == nullptr) {
            continue;
        }
        RwInt32 size = entry->getSizeCB(object, entry->offset, entry->size);
        if (size <= 0) {
            continue;
        }
        if (!RwStreamWriteChunkHeader(stream, entry->pluginID, static_cast<RwUInt32>(size), rwLIBRARYVERSION,
                                      rwLIBRARYBUILD)) {
            return FALSE;
        }
        RwUInt32 before = stream->position;
        if (entry->writeCB(stream, size, object, entry->offset, entry->size) == nullptr) {
            return FALSE;
        }
        // A writer that disagrees with its size callback would leave a chunk no reader can
        // follow.
        if (stream->position - before != static_cast<RwUInt32>(size)) {
            RwErrorSetCommon(E_RW_WRITE);
            return FALSE;
        }
    }
    return TRUE;
}

namespace {

// Walks the sub-chunks of the next extension chunk: each goes to its plug-in's reader when
// reg knows one, else it is skipped. Every length is checked against what is left.
RwBool ReadSubChunks(const RwPluginRegistry* reg, RwStream* stream, void* object) {
    // left starts at the extension chunk's payload length. Each sub-chunk's header and body are
    // taken off it, so the loop ends exactly at the chunk's end.
    RwUInt32 left = 0;
    if (!RwStreamFindChunk(stream, rwID_EXTENSION, &left, nullptr)) {
        return FALSE;
    }
    while (left > 0) {
        RwChunkHeaderInfo sub;
        // A header that does not fit in what is left would read past the extension chunk.
        if (left < rwCHUNKHEADERSIZE) {
            FailRead();
            return FALSE;
        }
        if (RwStreamReadChunkHeaderInfo(stream, &sub) == nullptr) {
            return FALSE;
        }
        left -= rwCHUNKHEADERSIZE;
        // The second bound keeps the length representable as the RwInt32 handed to the reader.
        if (sub.length > left || sub.length > 0x7FFFFFFFu) {
            FailRead();  // the sub-chunk would run past its extension chunk
            return FALSE;
        }
        // A null reg (RwPluginRegistrySkipExtensions) finds no entry, so every sub-chunk is
        // skipped. The same happens for unknown ids and plug-ins without a reader.
        RwPluginRegEntry* entry = reg != nullptr ? FindEntry(reg, sub.type) : nullptr;
        if (entry != nullptr && entry->readCB != nullptr) {
            RwUInt32 before = stream->position;
            if (entry->readCB(stream, static_cast<RwInt32>(sub.length), object, entry->offset, entry->size) ==
                nullptr) {
                return FALSE;
            }
            if (stream->position - before != sub.length) {
                FailRead();  // the reader did not consume its sub-chunk: the stream is out of step
                return FALSE;
            }
        } else if (RwStreamSkip(stream, sub.length) == nullptr) {
            return FALSE;
        }
        // Cannot wrap: both the header and sub.length were checked against left above.
        left -= sub.length;
    }
    return TRUE;
}

}  // namespace

// After all sub-chunks are read, every always callback runs in registration order, including those
// of plug-ins that had no sub-chunk. The first null result stops the walk with FALSE.
RwBool RwPluginRegistryReadExtensions(const RwPluginRegistry* reg, RwStream* stream, void* object) {
    if (!ReadSubChunks(reg, stream, object)) {
        return FALSE;
    }
    for (RwPluginRegEntry* entry = reg->firstRegEntry; entry != nullptr; entry = entry->nextRegEntry) {
        if (entry->alwaysCB != nullptr && entry->alwaysCB(object, entry->offset, entry->size) == nullptr) {
            return FALSE;
        }
    }
    return TRUE;
}

// With no registry every sub-chunk is skipped, and the object is never touched.
RwBool RwPluginRegistrySkipExtensions(RwStream* stream) { return ReadSubChunks(nullptr, stream, nullptr); }

// TRUE only when the plug-in is registered, has a rights callback, and that callback returns a
// positive value.
RwBool RwPluginRegistryApplyRights(const RwPluginRegistry* reg, RwUInt32 pluginID, void* object,
                                   RwUInt32 extraData) {
    RwPluginRegEntry* entry = FindEntry(reg, pluginID);
    return entry != nullptr && entry->rightsCB != nullptr &&
           entry->rightsCB(object, entry->offset, entry->size, extraData) > 0;
}
