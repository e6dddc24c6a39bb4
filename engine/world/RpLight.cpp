/*
 * Lights come from a per-engine free list whose pointer sits in the engine instance at the
 * module's offset, so every create, destroy and stream read needs the module open first.
 * RpLightCreate sets defaults and runs the plug-in constructors, and RpLightStreamRead lays a
 * stored 24-byte struct and the extension chunks over such a light. Each free runs the plug-in
 * destructors, unlinks the frame and returns the block. The colour setter and the reader both keep
 * a grey marker in the object's private flags.
 */
#include "engine/world/RpLight.h"

#include <cmath>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwStream.h"
#include "engine/world/RpWorld.h"

// The free list takes its block size from sizeOfStruct when the module opens, so the value at that
// moment sizes every light.
RwPluginRegistry lightTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RpLight)));

namespace {

enum : RwUInt32 {
    kLightHint = rwMEMHINTDUR_EVENT | 0x12,
    kLightListHint = rwMEMHINTDUR_GLOBAL | rwID_LIGHTMODULE,
};

struct StoredLight {
    RwReal radius;
    RwReal red;
    RwReal green;
    RwReal blue;
    RwReal minusCosAngle;
    RwUInt16 flags;
    RwUInt16 type;
};
static_assert(sizeof(StoredLight) == 24, "the stored light struct");

// Stays -1 until RpLightModuleOpen stores the engine's offset; FreeList reads the slot at it.
RwInt32 s_offset = -1;

RwFreeList* FreeList() {
    return *reinterpret_cast<RwFreeList**>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_offset);
}

RwObjectHasFrame* PassThrough(RwObjectHasFrame* object) { return object; }

// Plug-in destructors run first, while the light still has its frame and its memory.
void FreeLight(RpLight* light, RwFreeList* list) {
    RwPluginRegistryDestructObject(&lightTKList, light);
    RwObjectUnlinkFrame(&light->object);
    RwEngineFreeListFree(list, light);
}

// Adapter for RwFreeListForAllUsed at close: each light still allocated is freed as RpLightDestroy
// would free it.
void* FreeLeftOver(void* entry, void* list) {
    FreeLight(static_cast<RpLight*>(entry), static_cast<RwFreeList*>(list));
    return entry;
}

// Exact comparison: 0.5, 0.5, 0.5 is grey; 0.5, 0.5, 0.50001 is not.
bool Grey(const RwRGBAReal& c) { return c.red == c.green && c.red == c.blue; }

}  // namespace

void* RpLightModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    s_offset = offset;
    RwFreeList* list = RwFreeListCreate(lightTKList.sizeOfStruct, 32, sizeof(void*), kLightListHint);
    *reinterpret_cast<RwFreeList**>(static_cast<RwUInt8*>(instance) + offset) = list;
    return list != nullptr ? instance : nullptr;
}

// Lights still allocated are freed, plug-in destructors included, before the list goes; the slot
// is then cleared.
void* RpLightModuleClose(void* instance, RwInt32 offset, RwInt32) {
    RwFreeList*& list = *reinterpret_cast<RwFreeList**>(static_cast<RwUInt8*>(instance) + offset);
    if (list != nullptr) {
        RwFreeListForAllUsed(list, FreeLeftOver, list);
        RwFreeListDestroy(list);
    }
    list = nullptr;
    return instance;
}

RpLight* RpLightCreate(RwInt32 type) {
    RpLight* light = static_cast<RpLight*>(RwEngineFreeListAlloc(FreeList(), kLightHint));
    if (light == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    RwObjectInitialize(&light->object.object, rpLIGHT, static_cast<RwUInt8>(type));
    // Defaults the plug-in constructors will see: both light flags, radius 0, white, minusCosAngle
    // 0.
    light->object.object.flags = rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD;
    // 1 marks the default white colour as grey, as Grey would for it.
    light->object.object.privateFlags = 1;
    RwLLLinkInitialize(&light->object.lFrame);
    light->object.sync = PassThrough;
    light->radius = 0.0f;
    light->color = {1.0f, 1.0f, 1.0f, 1.0f};
    light->minusCosAngle = 0.0f;
    RwLLLinkInitialize(&light->WorldSectorsInLight);
    RwLLLinkInitialize(&light->inWorld);
    // Unsigned 16-bit arithmetic: an engine counter of 0 gives 0xFFFF, so the new light never
    // equals the current counter.
    light->lightFrame = static_cast<RwUInt16>(RwEngineInstance->lightFrame - 1);
    // On failure the block goes straight back; no destructors run and no frame is linked yet.
    if (!RwPluginRegistryConstructObject(&lightTKList, light)) {
        RwEngineFreeListFree(FreeList(), light);
        return nullptr;
    }
    return light;
}

RwBool RpLightDestroy(RpLight* light) {
    FreeLight(light, FreeList());
    return TRUE;
}

RpLight* RpLightSetColour(RpLight* light, const RwRGBAReal* colour) {
    light->color = *colour;
    light->object.object.privateFlags = Grey(*colour) ? 1 : 0;
    return light;
}

RwReal RpLightGetConeAngle(const RpLight* light) {
    const RwReal x = -light->minusCosAngle;
    if (x <= -1.0f) return 3.14159265f;
    if (x >= 1.0f) return 0.0f;
    return std::acos(x);
}

RpLight* RpLightStreamRead(RwStream* stream) {
    StoredLight stored;
    if (!RpWorldStructRead(stream, &stored, sizeof(stored))) return nullptr;
    // Only the low byte of the stored type becomes the sub-type.
    RpLight* light = RpLightCreate(stored.type & 0xFF);
    if (light == nullptr) return nullptr;
    light->radius = stored.radius;
    light->color.red = stored.red;
    light->color.green = stored.green;
    light->color.blue = stored.blue;
    light->minusCosAngle = stored.minusCosAngle;
    // The colour was copied field by field, bypassing RpLightSetColour, so the grey marker is
    // recomputed here; alpha keeps the 1 set by RpLightCreate.
    light->object.object.privateFlags = Grey(light->color) ? 1 : 0;
    // Object flags are 8-bit, so the upper byte of the stored flags is dropped.
    light->object.object.flags = static_cast<RwUInt8>(stored.flags & 0xFF);
    if (!RwPluginRegistryReadExtensions(&lightTKList, stream, light)) {
        RpLightDestroy(light);  // not left to the caller, who never saw it
        return nullptr;
    }
    return light;
}

RwInt32 RpLightRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&lightTKList, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RpLightRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB, RwPluginDataChunkGetSizeCallBack getSizeCB) {
    return RwPluginRegistrySetStreamCallbacks(&lightTKList, pluginID, readCB, writeCB, getSizeCB);
}

RwInt32 RpLightGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&lightTKList, pluginID); }
