/*
 * Materials come from a per-engine free list reached through the engine instance at the module
 * offset, and they carry a reference count that starts at 1 for the creator. RpMaterialDestroy
 * frees a material only when its last reference drops, and it releases the texture reference at
 * that point. Material lists keep a growable array holding one reference per entry, so a material
 * listed twice holds two. RpMaterialStreamRead builds one material from its struct, optional
 * texture chunk and extensions. RpMaterialListStreamRead reads a list chunk's index table, reading
 * new materials or sharing earlier entries, and on any failure leaves nothing for the caller to
 * free.
 */
#include "engine/world/RpMaterial.h"

#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwStream.h"
#include "engine/core/RwTexture.h"
#include "engine/core/RwTextureStream.h"
#include "engine/world/RpWorld.h"

RwPluginRegistry materialTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RpMaterial)));

namespace {

enum : RwUInt32 {
    kMaterialHint = rwMEMHINTDUR_EVENT | rwID_MATERIAL,
    kMaterialListHint = rwMEMHINTDUR_GLOBAL | rwID_MATERIALMODULE,
    kArrayHint = rwMEMHINTFLAG_RESIZABLE | rwMEMHINTDUR_EVENT | rwID_MATLIST,
    kScratchHint = rwMEMHINTDUR_FUNCTION | rwID_MATERIALMODULE,
};

// Appending to a full array adds 20 slots at a time: 0, 20, 40 and so on.
constexpr RwInt32 kGrowBy = 20;
constexpr RwUInt32 kStructSize = 28;

// -1 until RpMaterialModuleOpen stores the offset; FreeList returns a reference to the engine slot
// there.
RwInt32 s_offset = -1;

RwFreeList*& FreeList() {
    return *reinterpret_cast<RwFreeList**>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_offset);
}

// Only colour, textured and the three surface values are used on read; flags and unused are read
// past.
struct StoredMaterial {
    RwInt32 flags;
    RwRGBA color;
    RwInt32 unused;
    RwInt32 textured;
    RwReal ambient;
    RwReal specular;
    RwReal diffuse;
};
static_assert(sizeof(StoredMaterial) == kStructSize, "the stored material struct");

// Plug-in destructors run before the texture reference is released and the block is returned.
void FreeMaterial(RpMaterial* material) {
    RwPluginRegistryDestructObject(&materialTKList, material);
    if (material->texture != nullptr) RwTextureDestroy(material->texture);
    RwEngineFreeListFree(FreeList(), material);
}

}  // namespace

void* RpMaterialModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    s_offset = offset;
    // 256 materials per free-list block, each sized from the registry as it stands at this point.
    RwFreeList* list = RwFreeListCreate(materialTKList.sizeOfStruct, 256, sizeof(void*), kMaterialListHint);
    *reinterpret_cast<RwFreeList**>(static_cast<RwUInt8*>(instance) + offset) = list;
    return list != nullptr ? instance : nullptr;
}

// Only the free list is destroyed; the slot is cleared so FreeList yields null afterwards.
void* RpMaterialModuleClose(void* instance, RwInt32 offset, RwInt32) {
    RwFreeList*& list = *reinterpret_cast<RwFreeList**>(static_cast<RwUInt8*>(instance) + offset);
    if (list != nullptr) RwFreeListDestroy(list);
    list = nullptr;
    return instance;
}

RpMaterial* RpMaterialCreate(void) {
    RpMaterial* material = static_cast<RpMaterial*>(RwEngineFreeListAlloc(FreeList(), kMaterialHint));
    if (material == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    material->texture = nullptr;
    material->color = {255, 255, 255, 255};
    material->pipeline = nullptr;
    material->surfaceProps = {1.0f, 1.0f, 1.0f};
    // This one reference belongs to the caller of RpMaterialCreate.
    material->refCount = 1;
    if (!RwPluginRegistryConstructObject(&materialTKList, material)) {
        RwEngineFreeListFree(FreeList(), material);
        return nullptr;
    }
    return material;
}

// Example: refCount 3 becomes 2 and the material lives on; at 1 it is freed.
RwBool RpMaterialDestroy(RpMaterial* material) {
    if (material->refCount != 1) {
        --material->refCount;
        return TRUE;
    }
    FreeMaterial(material);
    return TRUE;
}

RpMaterial* RpMaterialSetTexture(RpMaterial* material, RwTexture* texture) {
    // The new reference first, so that setting the current texture again cannot free it.
    if (texture != nullptr) RwTextureAddRef(texture);
    // Releases the old reference; a null texture leaves the material untextured.
    if (material->texture != nullptr) RwTextureDestroy(material->texture);
    material->texture = texture;
    return material;
}

RpMaterial* RpMaterialStreamRead(RwStream* stream) {
    StoredMaterial stored;
    // The 28-byte struct must be read whole, or no material is created.
    if (!RpWorldStructRead(stream, &stored, kStructSize)) return nullptr;
    RpMaterial* material = RpMaterialCreate();
    if (material == nullptr) return nullptr;
    material->color = stored.color;
    material->surfaceProps = {stored.ambient, stored.specular, stored.diffuse};
    if (stored.textured != 0) {
        RwUInt32 length = 0;
        // A texture chunk longer than what the stream still holds is refused before any of it is
        // read; the destroy drops the only reference and frees the material.
        if (!RwStreamFindChunk(stream, rwID_TEXTURE, &length, nullptr) || length > RwStreamGetBytesLeft(stream)) {
            RpMaterialDestroy(material);
            return nullptr;
        }
        // A texture that cannot be found leaves the material untextured; either way the reader
        // must have stayed inside its chunk, or what follows would be read out of step.
        const RwUInt32 start = stream->position;
        material->texture = RwTextureStreamRead(stream);
        const RwUInt32 used = stream->position - start;
        // Example: a 40-byte chunk whose reader used 32 bytes has its last 8 skipped; one whose
        // reader used 44 fails.
        if (used > length || (used < length && RwStreamSkip(stream, length - used) == nullptr)) {
            RwErrorSetCommon(E_RW_READ);
            RpMaterialDestroy(material);
            return nullptr;
        }
    }
    // The extensions come last in the chunk, after the optional texture.
    if (!RpWorldReadExtensions(&materialTKList, stream, material)) {
        RpMaterialDestroy(material);
        return nullptr;
    }
    return material;
}

RwInt32 RpMaterialRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                                 RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&materialTKList, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpMaterialRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                       RwPluginDataChunkWriteCallBack writeCB,
                                       RwPluginDataChunkGetSizeCallBack getSizeCB) {
    return RwPluginRegistrySetStreamCallbacks(&materialTKList, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpMaterialSetStreamRightsCallBack(RwUInt32 pluginID, RwPluginDataChunkRightsCallBack rightsCB) {
    return RwPluginRegistrySetStreamRightsCallback(&materialTKList, pluginID, rightsCB);
}

RwInt32 RpMaterialGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&materialTKList, pluginID); }

// Sets the empty state without freeing anything, so it suits only a list that holds no array.
RpMaterialList* RpMaterialListInitialise(RpMaterialList* list) {
    list->materials = nullptr;
    list->numMaterials = 0;
    list->space = 0;
    return list;
}

// Drops one reference per entry, duplicates included, then frees the array and leaves the list
// empty.
RpMaterialList* RpMaterialListDestroy(RpMaterialList* list) {
    for (RwInt32 i = 0; i < list->numMaterials; ++i) {
        RpMaterialDestroy(list->materials[i]);
    }
    if (list->materials != nullptr) RwFree(list->materials);
    return RpMaterialListInitialise(list);
}

RwInt32 RpMaterialListAppendMaterial(RpMaterialList* list, RpMaterial* material) {
    // Example: space 20 with 20 entries reallocates to 40 slots; on failure the list and the
    // material's count are unchanged.
    if (list->numMaterials >= list->space) {
        const size_t capacity = static_cast<size_t>(list->space) + kGrowBy;
        void* grown = list->materials != nullptr
                          ? RwRealloc(list->materials, capacity * sizeof(RpMaterial*), kArrayHint)
                          : RwMalloc(capacity * sizeof(RpMaterial*), kArrayHint);
        if (grown == nullptr) {
            RwErrorSetCommon(E_RW_NOMEM);
            return -1;
        }
        list->materials = static_cast<RpMaterial**>(grown);
        list->space = static_cast<RwInt32>(capacity);
    }
    // This is the list's own reference, so the caller keeps theirs.
    RpMaterialAddRef(material);
    list->materials[list->numMaterials] = material;
    // Returns the slot just filled, then counts it.
    return list->numMaterials++;
}

// Searching from the end returns the last index of a material that sits at several.
RwInt32 RpMaterialListFindMaterialIndex(const RpMaterialList* list, const RpMaterial* material) {
    for (RwInt32 i = list->numMaterials - 1; i >= 0; --i) {
        if (list->materials[i] == material) return i;
    }
    return -1;
}

RpMaterialList* RpMaterialListStreamRead(RwStream* stream, RpMaterialList* list) {
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) return nullptr;
    RwInt32 count = 0;
    // The struct needs at least the 4-byte count and must lie inside the stream.
    if (length < 4 || length > RwStreamGetBytesLeft(stream) || RwStreamReadInt32(stream, &count, 4) == nullptr) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    // The list is emptied before the count is checked, so every later failure leaves it empty.
    RpMaterialListDestroy(list);
    // The entries must fill the struct exactly: a count cannot promise more than the chunk holds.
    if (count < 0 || static_cast<RwUInt64>(count) * 4 != length - 4) {
        RwErrorSetCommon(E_RW_READ);
        return nullptr;
    }
    if (count == 0) return list;
    // Exactly count slots; entries holds the raw table and is freed before returning.
    list->materials = static_cast<RpMaterial**>(RwMalloc(sizeof(RpMaterial*) * static_cast<size_t>(count), kArrayHint));
    RwInt32* entries = static_cast<RwInt32*>(RwMalloc(sizeof(RwInt32) * static_cast<size_t>(count), kScratchHint));
    bool ok = list->materials != nullptr && entries != nullptr;
    if (!ok) RwErrorSetCommon(E_RW_NOMEM);
    if (ok) {
        list->space = count;
        ok = RwStreamReadInt32(stream, entries, static_cast<RwUInt32>(count) * 4) != nullptr;
    }
    for (RwInt32 i = 0; ok && i < count; ++i) {
        RpMaterial* material = nullptr;
        if (entries[i] < 0) {
            if (RwStreamFindChunk(stream, rwID_MATERIAL, nullptr, nullptr)) material = RpMaterialStreamRead(stream);
        } else if (entries[i] < i) {
            material = RpMaterialAddRef(list->materials[entries[i]]);
        } else {
            RwErrorSetCommon(E_RW_READ);  // an entry not read yet
        }
        ok = material != nullptr;
        if (ok) {
            RpMaterialListAppendMaterial(list, material);  // room was made for every entry
            // Drops the reference from the read or the AddRef, leaving the list's as the only one
            // this entry holds.
            RpMaterialDestroy(material);
        }
    }
    if (entries != nullptr) RwFree(entries);
    if (!ok) {
        // Releases the references of the entries appended before the failure.
        RpMaterialListDestroy(list);
        return nullptr;
    }
    return list;
}
