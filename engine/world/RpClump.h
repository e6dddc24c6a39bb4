// Clumps: the atomics, lights and cameras of one model under one frame hierarchy; the unit that
// model files store and the game loads, clones, adds to the world and destroys.
#pragma once

#include "engine/core/RwCamera.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"
#include "engine/world/RpAtomic.h"

struct RpGeometry;
struct RpLight;
struct RwStream;

constexpr RwUInt8 rpCLUMP = 2;  // object type
constexpr RwUInt32 rwID_CLUMP = 0x10;
constexpr RwUInt32 rwID_LIGHT = 0x12;

struct RpClump;
typedef RpClump* (*RpClumpCallBack)(RpClump* clump, void* data);
typedef RpLight* (*RpLightCallBack)(RpLight* light, void* data);
typedef RwCamera* (*RwCameraCallBack)(RwCamera* camera, void* data);

struct RpClump {
    RwObject object;  // type 2; parent: the root frame
    RwLLLink atomicList;
    RwLLLink lightList;
    RwLLLink cameraList;
    RwLLLink inWorldLink;
    RpClumpCallBack callback;
    // the plug-in blocks follow
};

// The clump link of lights and cameras (plug-in 0x10).
struct RpClumpLink {
    RpClump* clump;
    RwLLLink link;
};
constexpr RwUInt32 rwID_CLUMPLINK = 0x10;

// The geometries a clump stream shares between its atomics; each entry holds one reference.
struct RpGeometryList {
    RpGeometry** geometries;
    RwInt32 numGeoms;
};
void RpGeometryListDestroy(RpGeometryList* list);

extern RwPluginRegistry clumpTKList;

RpClump* RpClumpCreate(void);
RwBool RpClumpDestroy(RpClump* clump);  // the clump must have left its world
RpClump* RpClumpClone(RpClump* clump);
inline RwFrame* RpClumpGetFrame(const RpClump* clump) { return static_cast<RwFrame*>(clump->object.parent); }
inline RpClump* RpClumpSetFrame(RpClump* clump, RwFrame* frame) {
    clump->object.parent = frame;
    return clump;
}
RpClump* RpClumpAddAtomic(RpClump* clump, RpAtomic* atomic);
RpClump* RpClumpRemoveAtomic(RpClump* clump, RpAtomic* atomic);
RpClump* RpClumpAddLight(RpClump* clump, RpLight* light);
RpClump* RpClumpRemoveLight(RpClump* clump, RpLight* light);
RpClump* RpClumpAddCamera(RpClump* clump, RwCamera* camera);
RpLight* RpClumpDestroyLight(RpLight* light, void* data);
RwCamera* RpClumpDestroyCamera(RwCamera* camera, void* data);
RpClump* RpClumpSetCallBack(RpClump* clump, RpClumpCallBack callback);
RwInt32 RpClumpGetNumAtomics(const RpClump* clump);
RwInt32 RpClumpGetNumLights(const RpClump* clump);
RwInt32 RpClumpGetNumCameras(const RpClump* clump);
RpClump* RpClumpForAllAtomics(RpClump* clump, RpAtomicCallBack callback, void* data);
RpClump* RpClumpForAllLights(RpClump* clump, RpLightCallBack callback, void* data);
RpClump* RpClumpForAllCameras(RpClump* clump, RwCameraCallBack callback, void* data);
// The clump a light or camera belongs to (null for none).
RpClump* RpLightGetClump(const RpLight* light);
RpClump* RwCameraGetClump(const RwCamera* camera);

// The clump chunk (0x10), positioned after its header. Every failure frees all it made.
RpClump* RpClumpStreamRead(RwStream* stream);

RwInt32 RpClumpRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpClumpGetPluginOffset(RwUInt32 pluginID);

// The clump links on lights and cameras (run by the world library's attach).
RwBool RpClumpRegisterLinks(void);

// Engine module 0x504: the atomic and clump free lists.
enum : RwInt32 { rpATOMICCLUMPMODULEGLOBALSSIZE = static_cast<RwInt32>(2 * sizeof(void*)) };
void* RpAtomicClumpModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RpAtomicClumpModuleClose(void* instance, RwInt32 offset, RwInt32 size);
// The atomic free list (for the atomic module).
RwFreeList* RpAtomicClumpGetAtomicFreeList(void);
