/*
 * Manages raster objects, with plug-in blocks stored behind each RwRaster in a free list sized by
 * the raster registry. The module's globals live inside the engine instance at the offset given at
 * open; s_rasterOffset at -1 means closed. Creating, destroying, locking, sub-rasters and showing
 * go to the driver through the engine's standard function table. Plug-in construction follows the
 * driver's create, and destruction precedes its destroy. Parent links form chains that end at a
 * raster that is its own parent, and the context stack starts with a default context.
 */
#include "engine/core/RwRaster.h"

#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwResources.h"

namespace {

// Lives in bytes the engine instance sets aside; the static_assert keeps it within that size.
struct RasterGlobals {
    RwRaster* contextStack[rwRASTERCONTEXTSTACKSIZE];
    RwRaster defaultContext;
    RwFreeList* freeList;
    RwInt32 contextTop;
};
static_assert(sizeof(RasterGlobals) <= static_cast<size_t>(rwRASTERMODULEGLOBALSSIZE),
              "the engine reserves the raster globals by this size");

constexpr RwUInt32 kRasterHint = rwMEMHINTDUR_EVENT | rwID_RASTERMODULE;
constexpr RwInt32 kRastersPerBlock = 128;

// Stays -1 until an open succeeds and returns to -1 at close, so Globals then returns null.
RwInt32 s_rasterOffset = -1;

RasterGlobals* Globals() {
    if (s_rasterOffset < 0) {
        return nullptr;
    }
    return reinterpret_cast<RasterGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_rasterOffset);
}

// Calls the driver function in that slot and returns its success flag. What out, inOut and integer
// mean depends on the slot: creation passes the raster as inOut and the flags as integer.
RwBool Standard(RwStandardFunctionSlot slot, void* out, void* inOut, RwInt32 integer) {
    return RwEngineInstance->stdFunc[slot](out, inOut, integer);
}

// Null (with the error recorded) when the raster module is closed or the raster is null.
RasterGlobals* Usable(const void* raster) {
    RasterGlobals* g = Globals();
    if (g == nullptr) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return nullptr;
    }
    if (raster == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    return g;
}

void FreeRaster(RasterGlobals* g, RwRaster* raster) { RwEngineInstance->memoryFree(g->freeList, raster); }

}  // namespace

RwPluginRegistry rasterTKList = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RwRaster)));

void* RwRasterModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    // Zeroing leaves every stack slot but the first null.
    RasterGlobals* g = reinterpret_cast<RasterGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    std::memset(g, 0, sizeof(*g));
    // The default context has no pixels; it is its own parent so that walks up the parents end.
    g->defaultContext.parent = &g->defaultContext;
    g->defaultContext.flags = rwRASTERDONTALLOCATE;
    g->contextStack[0] = &g->defaultContext;
    g->contextTop = 0;
    // The element size is read here, so each raster has room only for plug-ins registered before
    // this call.
    g->freeList = RwFreeListCreateWithStorage(rasterTKList.sizeOfStruct, kRastersPerBlock, 0, 1, nullptr,
                                              rwMEMHINTDUR_GLOBAL | rwID_RASTERMODULE);
    if (g->freeList == nullptr) {
        return nullptr;
    }
    // Published only after success, so a failed open leaves Globals returning null.
    s_rasterOffset = offset;
    return instance;
}

void* RwRasterModuleClose(void* instance, RwInt32 offset, RwInt32) {
    RasterGlobals* g = reinterpret_cast<RasterGlobals*>(static_cast<RwUInt8*>(instance) + offset);
    if (g->freeList != nullptr) {
        RwFreeListDestroy(g->freeList);
        g->freeList = nullptr;
    }
    s_rasterOffset = -1;
    return instance;
}

RwRaster* RwRasterCreate(RwInt32 width, RwInt32 height, RwInt32 depth, RwInt32 flags) {
    RasterGlobals* g = Globals();
    if (g == nullptr) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return nullptr;
    }
    // A negative size would reach the driver's storage arithmetic.
    if (width < 0 || height < 0 || depth < 0) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    RwRaster* raster = static_cast<RwRaster*>(RwEngineInstance->memoryAlloc(g->freeList, kRasterHint));
    if (raster == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    // Only the RwRaster fields are zeroed; plug-in blocks are left to their constructors. Parent
    // set to itself makes a top-level raster.
    std::memset(raster, 0, sizeof(RwRaster));
    raster->parent = raster;
    raster->width = width;
    raster->height = height;
    raster->depth = depth;
    // When the driver refuses, the raster goes back to the free list before any plug-in has run.
    if (!Standard(rwSTANDARDRASTERCREATE, nullptr, raster, flags)) {
        FreeRaster(g, raster);
        return nullptr;
    }
    if (!RwPluginRegistryConstructObject(&rasterTKList, raster)) {
        // The driver made its storage: give it back too, so that nothing is left behind.
        Standard(rwSTANDARDRASTERDESTROY, nullptr, raster, 0);
        FreeRaster(g, raster);
        return nullptr;
    }
    return raster;
}

RwBool RwRasterDestroy(RwRaster* raster) {
    RasterGlobals* g = Usable(raster);
    if (g == nullptr) {
        return FALSE;
    }
    // The reverse of creation: plug-ins first, then the driver's storage, then the memory.
    RwPluginRegistryDestructObject(&rasterTKList, raster);
    Standard(rwSTANDARDRASTERDESTROY, nullptr, raster, 0);
    FreeRaster(g, raster);
    return TRUE;
}

// Rejects a rect outside the parent, a subRaster that already has pixels, and a subRaster found on
// raster's chain of parents. The inside test uses subtraction: for width 64, x 48 with w 16 passes
// (48 <= 48), while x 49 fails.
RwRaster* RwRasterSubRaster(RwRaster* subRaster, RwRaster* raster, const RwRect* rect) {
    if (rect == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    if (Usable(subRaster) == nullptr || Usable(raster) == nullptr) {
        return nullptr;
    }
    // Outside its parent a sub-raster would lock pixels beyond the parent's storage; a loop of
    // parents would never reach a top-level raster.
    bool inside = rect->x >= 0 && rect->y >= 0 && rect->w >= 0 && rect->h >= 0 &&
                  rect->x <= raster->width - rect->w && rect->y <= raster->height - rect->h;
    bool loop = false;
    for (const RwRaster* up = raster;; up = up->parent) {
        if (up == subRaster) {
            loop = true;
            break;
        }
        if (up->parent == up) {
            break;
        }
    }
    if (!inside || loop || subRaster->pixels != nullptr) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // Saved so that a driver refusal restores every field it changed.
    RwRaster before = *subRaster;
    subRaster->parent = raster;
    subRaster->width = rect->w;
    subRaster->height = rect->h;
    // Offsets add up along the chain: a parent at offset 10 with rect x 48 puts the sub-raster at
    // 58 in its top raster.
    subRaster->offsetX = static_cast<RwInt16>(raster->offsetX + rect->x);
    subRaster->offsetY = static_cast<RwInt16>(raster->offsetY + rect->y);
    if (!Standard(rwSTANDARDRASTERSUBRASTER, subRaster, raster, 0)) {
        *subRaster = before;
        return nullptr;
    }
    return subRaster;
}

RwRaster* RwRasterGetParent(const RwRaster* raster) { return raster != nullptr ? raster->parent : nullptr; }

// A top-level raster is its own parent, so it is returned unchanged.
RwRaster* RwRasterGetTopRaster(const RwRaster* raster) {
    if (raster == nullptr) {
        return nullptr;
    }
    RwRaster* top = raster->parent;
    while (top->parent != top) {
        top = top->parent;
    }
    return top;
}

const RwRaster* RwRasterGetOffset(const RwRaster* raster, RwInt16* x, RwInt16* y) {
    if (raster == nullptr || x == nullptr || y == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return nullptr;
    }
    *x = raster->offsetX;
    *y = raster->offsetY;
    return raster;
}

RwUInt8* RwRasterLock(RwRaster* raster, RwUInt8 level, RwInt32 lockMode) {
    if (Usable(raster) == nullptr) {
        return nullptr;
    }
    RwUInt8* pixels = nullptr;
    // The mip level goes above bit 8 and the mode into the low byte: level 2 with mode 3 gives
    // 0x203.
    RwInt32 lockWord = (static_cast<RwInt32>(level) << 8) | (lockMode & 0xFF);
    if (!Standard(rwSTANDARDRASTERLOCK, &pixels, raster, lockWord)) {
        return nullptr;
    }
    return pixels;
}

RwRaster* RwRasterUnlock(RwRaster* raster) {
    if (Usable(raster) == nullptr || !Standard(rwSTANDARDRASTERUNLOCK, nullptr, raster, 0)) {
        return nullptr;
    }
    return raster;
}

RwUInt8* RwRasterLockPalette(RwRaster* raster, RwInt32 lockMode) {
    if (Usable(raster) == nullptr) {
        return nullptr;
    }
    RwUInt8* palette = nullptr;
    if (!Standard(rwSTANDARDRASTERLOCKPALETTE, &palette, raster, lockMode)) {
        return nullptr;
    }
    return palette;
}

RwRaster* RwRasterUnlockPalette(RwRaster* raster) {
    if (Usable(raster) == nullptr || !Standard(rwSTANDARDRASTERUNLOCKPALETTE, nullptr, raster, 0)) {
        return nullptr;
    }
    // The palette-locked private flag is cleared only after the driver accepts the unlock.
    raster->privateFlags &= static_cast<RwUInt8>(~rwRASTERPALETTELOCKED);
    return raster;
}

RwInt32 RwRasterGetNumLevels(RwRaster* raster) {
    if (Usable(raster) == nullptr) {
        return -1;
    }
    // format holds the format flags shifted down by 8, so the mipmap flag is shifted to match.
    // Without it the answer is 1 and the driver is not asked.
    if ((raster->format & (rwRASTERFORMATMIPMAP >> 8)) == 0) {
        return 1;
    }
    RwInt32 levels = 0;
    if (!Standard(rwSTANDARDRASTERGETMIPLEVELS, &levels, raster, 0)) {
        return -1;
    }
    return levels;
}

RwRaster* RwRasterShowRaster(RwRaster* raster, void* dev, RwUInt32 flags) {
    if (Usable(raster) == nullptr) {
        return nullptr;
    }
    // Recycles used resources before the driver shows the raster.
    RwResourcesRecycleUsed();
    if (!Standard(rwSTANDARDRASTERSHOWRASTER, raster, dev, static_cast<RwInt32>(flags))) {
        return nullptr;
    }
    return raster;
}

RwRaster* RwRasterGetCurrentContext(void) {
    RasterGlobals* g = Globals();
    if (g == nullptr) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return nullptr;
    }
    // After open contextTop is 0, so this is the default context until something pushes.
    return g->contextStack[g->contextTop];
}

// Offsets come from the raster registry, so a plug-in must register before the module opens to get
// room in each raster.
RwInt32 RwRasterRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                               RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB) {
    return RwPluginRegistryRegister(&rasterTKList, size, pluginID, constructCB, destructCB, copyCB);
}

RwInt32 RwRasterGetPluginOffset(RwUInt32 pluginID) { return RwPluginRegistryGetOffset(&rasterTKList, pluginID); }
