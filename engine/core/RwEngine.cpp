/*
 * Drives the engine through the idle, initialised, opened and started states, each call checking
 * the state it needs before it moves on. Initialising picks the allocators, opens the memory and
 * plug-in registry layers, and registers every core module and the D3D9 plug-in. Opening allocates
 * a zeroed instance of the registry's total size, copies the static core block into it, and has
 * the driver register, open and hand over its standard functions. Starting runs every module's
 * open through the registry; stopping and closing undo these steps, and closing copies the core
 * part back into the static block before freeing the instance.
 */
#include "engine/core/RwCamera.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwIm3D.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwPipeline.h"
#include "engine/core/RwRaster.h"
#include "engine/core/RwVector.h"

#include <cstring>

#include "engine/core/RwError.h"
#include "engine/core/RwImage.h"
#include "engine/core/RwTexture.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwResources.h"
#include "engine/core/RwStream.h"
#include "engine/d3d9/RwD3D9Device.h"

namespace {

RwGlobals s_staticGlobals;  // the core part while no instance is open
// Counts instances opened and not yet closed; RwEngineTerm refuses to run while it is non-zero.
RwInt32 s_openCount = 0;
// Starts at the size of the core part, and each registration adds its module's size, so
// sizeOfStruct ends as the size of the whole instance that RwEngineOpen allocates.
RwPluginRegistry s_engineRegistry = RWPLUGINREGISTRY_INITIALISER(static_cast<RwInt32>(sizeof(RwGlobals)));

// The open counter module (0x40D) only counts.
RwInt32 s_coreModuleOpens = 0;
// Registered with size 0: it has no globals of its own.
void* CoreCounterOpen(void* instance, RwInt32, RwInt32) {
    ++s_coreModuleOpens;
    return instance;
}
void* CoreCounterClose(void* instance, RwInt32, RwInt32) {
    --s_coreModuleOpens;
    return instance;
}

// The entry-pool module (0x412): a pool of 33-byte entries kept for the engine's lifetime.
RwFreeList s_entryPoolStorage;
// Makes the pool in s_entryPoolStorage and stores its pointer in the module's pointer-sized block;
// a null result makes this open fail.
void* EntryPoolOpen(void* instance, RwInt32 offset, RwInt32) {
    RwFreeList* pool = RwFreeListCreateWithStorageForward(33, 16, 4, 1, &s_entryPoolStorage,
                                                          rwMEMHINTDUR_GLOBAL | rwID_ENTRYPOOLMODULE);
    if (pool == nullptr) {
        return nullptr;
    }
    *reinterpret_cast<RwFreeList**>(static_cast<RwUInt8*>(instance) + offset) = pool;
    return instance;
}
// Destroys the pool and nulls the stored pointer, so the block keeps no pointer to a destroyed
// list.
void* EntryPoolClose(void* instance, RwInt32 offset, RwInt32) {
    RwFreeList** pool = reinterpret_cast<RwFreeList**>(static_cast<RwUInt8*>(instance) + offset);
    RwFreeListDestroy(*pool);
    *pool = nullptr;
    return instance;
}

// One registration: block size, plug-in id, and the open and close hooks the registry runs on the
// instance.
struct CoreModule {
    RwInt32 size;
    RwUInt32 id;
    RwPluginObjectConstructor open;
    RwPluginObjectDestructor close;
};

// Registration order fixes the offsets and the open order (closing runs in reverse).
const CoreModule kCoreModules[] = {
    {static_cast<RwInt32>(sizeof(RwError)), rwID_ERRORMODULE, RwErrorModuleOpen, RwErrorModuleClose},
    {rwVECTORMODULEGLOBALSSIZE, rwID_VECTORMODULE, RwVectorModuleOpen, RwVectorModuleClose},
    {0, rwID_COREPLUGIN, CoreCounterOpen, CoreCounterClose},
    {rwMATRIXMODULEGLOBALSSIZE, rwID_MATRIXMODULE, RwMatrixModuleOpen, RwMatrixModuleClose},
    {rwFRAMEMODULEGLOBALSSIZE, rwID_FRAMEMODULE, RwFrameModuleOpen, RwFrameModuleClose},
    {0, rwID_STREAMMODULE, RwStreamModuleOpen, RwStreamModuleClose},
    {rwCAMERAMODULEGLOBALSSIZE, rwID_CAMERAMODULE, RwCameraModuleOpen, RwCameraModuleClose},
    {0, rwID_IMAGEMODULE, RwImageModuleOpen, RwImageModuleClose},
    {rwRASTERMODULEGLOBALSSIZE, rwID_RASTERMODULE, RwRasterModuleOpen, RwRasterModuleClose},
    {0, rwID_TEXTUREMODULE, RwTextureModuleOpen, RwTextureModuleClose},
    {rwPIPEMODULEGLOBALSSIZE, rwID_PIPEMODULE, RwPipelineModuleOpen, RwPipelineModuleClose},
    {static_cast<RwInt32>(sizeof(RwFreeList*)), rwID_ENTRYPOOLMODULE, EntryPoolOpen, EntryPoolClose},
    {rwIM3DMODULEGLOBALSSIZE, rwID_IMMEDIATEMODULE, RwIm3DModuleOpen, RwIm3DModuleClose},
    {0, rwID_RESOURCESMODULE, RwResourcesModuleOpen, RwResourcesModuleClose},
};

// Four modules register the size their own functions report instead of the table entry; for the
// image module, the table's 0 is replaced by RwImageModuleGlobalsSize().
RwInt32 CoreModuleSize(const CoreModule& module) {
    switch (module.id) {
        case rwID_STREAMMODULE: return RwStreamModuleGlobalsSize();
        case rwID_RESOURCESMODULE: return RwResourcesModuleGlobalsSize();
        case rwID_IMAGEMODULE: return RwImageModuleGlobalsSize();
        case rwID_TEXTUREMODULE: return RwTextureModuleGlobalsSize();
        default: return module.size;
    }
}

// Goes through the device record held in the current instance, so after open it reaches the driver
// record copied in by the register request.
RwBool Request(RwInt32 request, void* out, void* inOut, RwInt32 integer) {
    return RwEngineSystemRequest(&RwEngineInstance->dOpenDevice, request, out, inOut, integer);
}

// Closes the layers in the reverse of the order RwEngineInit opened them.
void CloseLayers() {
    RwPluginRegistryModuleClose();
    RwMemoryModuleClose();
}

// Back to the static block, keeping the core part of the instance that goes.
void ReturnToStaticBlock(RwGlobals* closing) {
    // The static block becomes the instance again and receives only the core part; the module
    // globals beyond it are freed along with the instance.
    RwEngineInstance = &s_staticGlobals;
    std::memcpy(&s_staticGlobals, closing, sizeof(RwGlobals));
    RwFree(closing);
}

}  // namespace

RwGlobals* RwEngineInstance = &s_staticGlobals;

// The driver's system function goes first, and any non-zero answer is passed back as it is. Only a
// request the driver declines gets the built-in answers: one subsystem, index 0 as current and as
// the only one that can be set, and success for the start-finalising and stop-initiating notices.
// Anything else, such as subsystem info for index 1 or any video-mode request, records
// E_RW_DEVICEREQUEST and returns FALSE.
RwBool RwEngineSystemRequest(RwDevice* device, RwInt32 request, void* out, void* inOut, RwInt32 integer) {
    if (device->fpSystem != nullptr) {
        RwBool handled = device->fpSystem(request, out, inOut, integer);
        if (handled) {
            return handled;
        }
    }
    switch (request) {
        case rwDEVICESYSTEMGETNUMSUBSYSTEMS:
            *static_cast<RwInt32*>(out) = 1;
            return TRUE;
        case rwDEVICESYSTEMGETSUBSYSTEMINFO:
            if (integer == 0) {
                RwEngineInstance->stringFuncs.vecStrcpy(static_cast<RwSubSystemInfo*>(out)->name,
                                                        "Only rendering sub system");
                return TRUE;
            }
            break;
        case rwDEVICESYSTEMGETCURRENTSUBSYSTEM:
            *static_cast<RwInt32*>(out) = 0;
            return TRUE;
        case rwDEVICESYSTEMSETSUBSYSTEM:
            if (integer == 0) {
                return TRUE;
            }
            break;
        case rwDEVICESYSTEMFINALIZESTART:
        case rwDEVICESYSTEMINITIATESTOP:
            return TRUE;
        default:
            break;
    }
    RwErrorSetCore(E_RW_DEVICEREQUEST);
    return FALSE;
}

RwBool RwEngineInit(const RwMemoryFunctions* memFuncs, RwUInt32 initFlags, RwUInt32 resArenaSize) {
    // A live engine is left exactly as it is: its hooks and arena size stay its own.
    if (RwEngineInstance->engineStatus != rwENGINESTATUSIDLE) {
        return FALSE;
    }
    // The static block stays the instance throughout initialisation.
    RwEngineInstance = &s_staticGlobals;
    // Without free lists, free-list entries come straight from malloc and free and preallocation
    // is off; otherwise the free-list allocators are used with preallocation on.
    if (initFlags & rwENGINEINITNOFREELISTS) {
        s_staticGlobals.memoryAlloc = RwEngineFreeListAllocByMalloc;
        s_staticGlobals.memoryFree = RwEngineFreeListFreeByFree;
        RwFreeListSetPreallocation(FALSE);
    } else {
        s_staticGlobals.memoryAlloc = RwFreeListAlloc;
        s_staticGlobals.memoryFree = RwFreeListFree;
        RwFreeListSetPreallocation(TRUE);
    }
    s_staticGlobals.resArenaInitSize = resArenaSize;
    RwStringFunctionsInstall();
    // The memory layer opens first and the registry second; each failure closes what had opened,
    // so a failed call leaves the engine idle.
    if (!RwMemoryModuleOpen(memFuncs)) {
        RwMemoryModuleClose();
        return FALSE;
    }
    if (!RwPluginRegistryModuleOpen()) {
        RwMemoryModuleClose();
        return FALSE;
    }
    // Table order fixes each module's offset in the instance and the order the opens run; a
    // negative offset means the registration failed.
    for (const CoreModule& module : kCoreModules) {
        if (RwEngineRegisterPlugin(CoreModuleSize(module), module.id, module.open, module.close) < 0) {
            CloseLayers();
            return FALSE;
        }
    }
    // Attached after the core modules; if it fails, both layers are closed as well.
    if (!RwD3D9PluginAttach()) {
        CloseLayers();
        return FALSE;
    }
    // The status goes on the static block, which is still the instance.
    s_staticGlobals.engineStatus = rwENGINESTATUSINITED;
    return TRUE;
}

RwBool RwEngineOpen(RwEngineOpenParams* initParams) {
    if (RwEngineInstance->engineStatus != rwENGINESTATUSINITED) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return FALSE;
    }
    if (initParams == nullptr) {
        RwErrorSetCommon(E_RW_NULLP);
        return FALSE;
    }
    RwDevice* device = RwD3D9GetDeviceRecord();
    if (device == nullptr) {
        return FALSE;
    }
    // One block holds the core part and every registered module's globals. It is zeroed, then the
    // static core is copied over its start, so the memory hooks, string functions and status carry
    // over.
    RwGlobals* instance = static_cast<RwGlobals*>(
        RwMalloc(static_cast<size_t>(s_engineRegistry.sizeOfStruct), rwMEMHINTDUR_GLOBAL));
    if (instance == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        RwEngineInstance = &s_staticGlobals;
        return FALSE;
    }
    std::memset(instance, 0, static_cast<size_t>(s_engineRegistry.sizeOfStruct));
    std::memcpy(instance, &s_staticGlobals, sizeof(RwGlobals));
    RwEngineInstance = instance;

    // The register request fills instance->dOpenDevice from the driver and receives the memory
    // functions. The device is opened only if that succeeds, and the 29 standard functions are
    // fetched into stdFunc last.
    if (RwEngineSystemRequest(device, rwDEVICESYSTEMREGISTER, &instance->dOpenDevice, &instance->memoryFuncs, 0) &&
        Request(rwDEVICESYSTEMOPEN, nullptr, initParams, 0)) {
        // Without its standard functions the device is of no use: close it again.
        if (Request(rwDEVICESYSTEMSTANDARDS, instance->stdFunc, nullptr, rwSTANDARDNUMOFSTANDARD)) {
            ++s_openCount;
            instance->engineStatus = rwENGINESTATUSOPENED;
            return TRUE;
        }
        Request(rwDEVICESYSTEMCLOSE, nullptr, nullptr, 0);
    }
    // Any failure copies the core part back to the static block and frees the instance, leaving
    // the engine initialised.
    ReturnToStaticBlock(instance);
    return FALSE;
}

RwBool RwEngineStart(void) {
    if (RwEngineInstance->engineStatus != rwENGINESTATUSOPENED) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return FALSE;
    }
    // The device starts before the module globals are built, and it is stopped again if any
    // module's open fails.
    if (!Request(rwDEVICESYSTEMSTART, nullptr, nullptr, 0)) {
        return FALSE;
    }
    if (!RwPluginRegistryConstructObject(&s_engineRegistry, RwEngineInstance)) {
        Request(rwDEVICESYSTEMSTOP, nullptr, nullptr, 0);
        return FALSE;
    }
    // Gamma tables come from the device's gamma once the modules are open; neither this result nor
    // the finalising request's result is checked.
    RwImageBuildGammaTables(RwEngineInstance->dOpenDevice.gammaCorrection);
    Request(rwDEVICESYSTEMFINALIZESTART, nullptr, nullptr, 0);
    RwEngineInstance->engineStatus = rwENGINESTATUSSTARTED;
    return TRUE;
}

RwBool RwEngineStop(void) {
    if (RwEngineInstance->engineStatus != rwENGINESTATUSSTARTED) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return FALSE;
    }
    // The stop notice goes out while the modules are still open, and the module closes run before
    // the device stops. Only a successful device stop returns the status to opened.
    Request(rwDEVICESYSTEMINITIATESTOP, nullptr, nullptr, 0);
    RwPluginRegistryDestructObject(&s_engineRegistry, RwEngineInstance);
    RwBool stopped = Request(rwDEVICESYSTEMSTOP, nullptr, nullptr, 0);
    if (stopped) {
        RwEngineInstance->engineStatus = rwENGINESTATUSOPENED;
    }
    return stopped;
}

RwBool RwEngineClose(void) {
    if (RwEngineInstance->engineStatus != rwENGINESTATUSOPENED) {
        RwErrorSetCommon(E_RW_BADENGINESTATE);
        return FALSE;
    }
    RwBool closed = Request(rwDEVICESYSTEMCLOSE, nullptr, nullptr, 0);
    if (closed) {
        // The copy brings the instance's opened status back with it, which is why the static
        // status is set to initialised afterwards.
        ReturnToStaticBlock(RwEngineInstance);
        --s_openCount;
        s_staticGlobals.engineStatus = rwENGINESTATUSINITED;
    }
    return closed;
}

RwBool RwEngineTerm(void) {
    // Returns FALSE without recording an error while any instance is open or the engine is not
    // initialised.
    if (s_openCount != 0 || RwEngineInstance->engineStatus != rwENGINESTATUSINITED) {
        return FALSE;
    }
    CloseLayers();
    s_staticGlobals.engineStatus = rwENGINESTATUSIDLE;
    return TRUE;
}

// Returns the block's offset in the instance, negative on failure. An instance already allocated
// by RwEngineOpen does not grow to fit a later registration.
RwInt32 RwEngineRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor initCB,
                               RwPluginObjectDestructor termCB) {
    return RwPluginRegistryRegister(&s_engineRegistry, size, pluginID, initCB, termCB, nullptr);
}

RwInt32 RwEngineGetPluginOffset(RwUInt32 pluginID) {
    return RwPluginRegistryGetOffset(&s_engineRegistry, pluginID);
}

RwInt32 RwEngineGetOpenCount(void) { return s_openCount; }

RwInt32 RwEngineGetVersion(void) { return static_cast<RwInt32>(rwLIBRARYVERSION); }

// Stays 1 when the request fails.
RwInt32 RwEngineGetNumSubSystems(void) {
    RwInt32 count = 1;
    Request(rwDEVICESYSTEMGETNUMSUBSYSTEMS, &count, nullptr, 0);
    return count;
}

RwSubSystemInfo* RwEngineGetSubSystemInfo(RwSubSystemInfo* subSystemInfo, RwInt32 subSystemIndex) {
    return Request(rwDEVICESYSTEMGETSUBSYSTEMINFO, subSystemInfo, nullptr, subSystemIndex) ? subSystemInfo
                                                                                           : nullptr;
}

// -1 when the request fails.
RwInt32 RwEngineGetCurrentSubSystem(void) {
    RwInt32 current = -1;
    return Request(rwDEVICESYSTEMGETCURRENTSUBSYSTEM, &current, nullptr, 0) ? current : -1;
}

// TRUE only for a strictly positive answer.
RwBool RwEngineSetSubSystem(RwInt32 subSystemIndex) {
    return Request(rwDEVICESYSTEMSETSUBSYSTEM, nullptr, nullptr, subSystemIndex) > 0 ? TRUE : FALSE;
}

// Mode requests have no built-in answer, so if the driver declines, this records an error and
// returns -1.
RwInt32 RwEngineGetNumVideoModes(void) {
    RwInt32 count = -1;
    return Request(rwDEVICESYSTEMGETNUMMODES, &count, nullptr, 0) ? count : -1;
}

RwVideoMode* RwEngineGetVideoModeInfo(RwVideoMode* modeInfo, RwInt32 modeIndex) {
    return Request(rwDEVICESYSTEMGETMODEINFO, modeInfo, nullptr, modeIndex) ? modeInfo : nullptr;
}

RwInt32 RwEngineGetCurrentVideoMode(void) {
    RwInt32 current = -1;
    return Request(rwDEVICESYSTEMGETMODE, &current, nullptr, 0) ? current : -1;
}

RwBool RwEngineSetVideoMode(RwInt32 modeIndex) {
    return Request(rwDEVICESYSTEMUSEMODE, nullptr, nullptr, modeIndex) > 0 ? TRUE : FALSE;
}
