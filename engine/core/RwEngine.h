// The engine instance and its life cycle: initialise, open, start, stop, close, terminate.
// One global record reaches the memory and string functions, the driver's device record and
// standard functions, and (behind the core part) the private globals of every module.
#pragma once

#include "engine/core/RwFreeList.h"
#include "engine/core/RwMemory.h"
#include "engine/core/RwString.h"
#include "engine/core/RwTypes.h"

enum RwCoreDeviceSystemFn : RwInt32 {
    rwDEVICESYSTEMOPEN = 0,
    rwDEVICESYSTEMCLOSE = 1,
    rwDEVICESYSTEMSTART = 2,
    rwDEVICESYSTEMSTOP = 3,
    rwDEVICESYSTEMREGISTER = 4,
    rwDEVICESYSTEMGETNUMMODES = 5,
    rwDEVICESYSTEMGETMODEINFO = 6,
    rwDEVICESYSTEMUSEMODE = 7,
    rwDEVICESYSTEMFOCUS = 8,
    rwDEVICESYSTEMGETMODE = 10,
    rwDEVICESYSTEMSTANDARDS = 11,
    rwDEVICESYSTEMGETTEXMEMSIZE = 12,
    rwDEVICESYSTEMGETNUMSUBSYSTEMS = 13,
    rwDEVICESYSTEMGETSUBSYSTEMINFO = 14,
    rwDEVICESYSTEMGETCURRENTSUBSYSTEM = 15,
    rwDEVICESYSTEMSETSUBSYSTEM = 16,
    rwDEVICESYSTEMFINALIZESTART = 17,
    rwDEVICESYSTEMINITIATESTOP = 18,
    rwDEVICESYSTEMGETMAXTEXTURESIZE = 19,
    rwDEVICESYSTEMQUERY = 22,
};

enum { rwSTANDARDNUMOFSTANDARD = 29 };

// Slots of the standard-function table that the driver fills (request 11). Each function takes
// an out pointer, an in/out pointer and an integer and returns non-zero on success.
enum RwStandardFunctionSlot : RwInt32 {
    rwSTANDARDNASTANDARD = 0,
    rwSTANDARDCAMERABEGINUPDATE = 1,
    rwSTANDARDRGBTOPIXEL = 2,
    rwSTANDARDPIXELTORGB = 3,
    rwSTANDARDRASTERCREATE = 4,
    rwSTANDARDRASTERDESTROY = 5,
    rwSTANDARDIMAGEGETRASTER = 6,
    rwSTANDARDRASTERSETIMAGE = 7,
    rwSTANDARDTEXTURESETRASTER = 8,
    rwSTANDARDIMAGEFINDRASTERFORMAT = 9,
    rwSTANDARDCAMERAENDUPDATE = 10,
    rwSTANDARDSETRASTERCONTEXT = 11,
    rwSTANDARDRASTERSUBRASTER = 12,
    rwSTANDARDRASTERCLEARRECT = 13,
    rwSTANDARDRASTERCLEAR = 14,
    rwSTANDARDRASTERLOCK = 15,
    rwSTANDARDRASTERUNLOCK = 16,
    rwSTANDARDRASTERRENDER = 17,
    rwSTANDARDRASTERRENDERSCALED = 18,
    rwSTANDARDRASTERRENDERFAST = 19,
    rwSTANDARDRASTERSHOWRASTER = 20,
    rwSTANDARDCAMERACLEAR = 21,
    rwSTANDARDHINTRENDERF2B = 22,
    rwSTANDARDRASTERLOCKPALETTE = 23,
    rwSTANDARDRASTERUNLOCKPALETTE = 24,
    rwSTANDARDNATIVETEXTUREGETSIZE = 25,
    rwSTANDARDNATIVETEXTUREREAD = 26,
    rwSTANDARDNATIVETEXTUREWRITE = 27,
    rwSTANDARDRASTERGETMIPLEVELS = 28,
};

typedef RwBool (*RwSystemFunc)(RwInt32 request, void* out, void* inOut, RwInt32 integer);
typedef RwBool (*RwStandardFunc)(void* out, void* inOut, RwInt32 integer);
typedef RwBool (*RwRenderStateSetFunction)(RwInt32 state, void* value);
typedef RwBool (*RwRenderStateGetFunction)(RwInt32 state, void* value);
typedef RwBool (*RwIm2DRenderLineFunction)(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2);
typedef RwBool (*RwIm2DRenderTriangleFunction)(void* vertices, RwInt32 numVertices, RwInt32 vert1, RwInt32 vert2,
                                               RwInt32 vert3);
typedef RwBool (*RwIm2DRenderPrimitiveFunction)(RwInt32 primType, void* vertices, RwInt32 numVertices);
typedef RwBool (*RwIm2DRenderIndexedPrimitiveFunction)(RwInt32 primType, void* vertices, RwInt32 numVertices,
                                                       RwUInt16* indices, RwInt32 numIndices);

// The driver's device record: 14 words, copied into the instance by request 4.
struct RwDevice {
    RwReal gammaCorrection;
    RwSystemFunc fpSystem;
    RwReal zBufferNear;
    RwReal zBufferFar;
    RwRenderStateSetFunction fpRenderStateSet;
    RwRenderStateGetFunction fpRenderStateGet;
    RwIm2DRenderLineFunction fpIm2DRenderLine;
    RwIm2DRenderTriangleFunction fpIm2DRenderTriangle;
    RwIm2DRenderPrimitiveFunction fpIm2DRenderPrimitive;
    RwIm2DRenderIndexedPrimitiveFunction fpIm2DRenderIndexedPrimitive;
    void* fpIm3DRenderLine;
    void* fpIm3DRenderTriangle;
    void* fpIm3DRenderPrimitive;
    void* fpIm3DRenderIndexedPrimitive;
};

enum RwEngineStatus : RwUInt32 {
    rwENGINESTATUSIDLE = 0,
    rwENGINESTATUSINITED = 1,
    rwENGINESTATUSOPENED = 2,
    rwENGINESTATUSSTARTED = 3,
};

// The core part of the instance; the module globals follow it at registry offsets.
struct RwGlobals {
    void* curCamera;
    void* curWorld;
    RwUInt16 renderFrame;
    RwUInt16 lightFrame;
    RwUInt32 reserved0;
    RwDevice dOpenDevice;
    RwStandardFunc stdFunc[rwSTANDARDNUMOFSTANDARD];
    RwLLLink dirtyFrameList;
    RwStringFunctions stringFuncs;
    RwMemoryFunctions memoryFuncs;
    RwFreeListAllocFunctionPtr memoryAlloc;
    RwFreeListFreeFunctionPtr memoryFree;
    RwUInt32 reserved1;
    RwUInt32 engineStatus;
    RwUInt32 resArenaInitSize;
};

// The instance: the static core block before open and after close, else the open instance.
extern RwGlobals* RwEngineInstance;

enum RwEngineInitFlag : RwUInt32 {
    rwENGINEINITFREELISTS = 0x0,
    rwENGINEINITNOFREELISTS = 0x1,  // entries straight from malloc; no preallocated blocks
};

struct RwEngineOpenParams {
    void* displayID;  // the window handle
};

struct RwVideoMode {
    RwInt32 width;
    RwInt32 height;
    RwInt32 depth;
    RwUInt32 flags;  // bit 0: full screen
    RwInt32 refRate;
    RwInt32 format;
};
enum : RwUInt32 { rwVIDEOMODEEXCLUSIVE = 0x1 };

struct RwSubSystemInfo {
    RwChar name[80];
};

RwBool RwEngineInit(const RwMemoryFunctions* memFuncs, RwUInt32 initFlags, RwUInt32 resArenaSize);
RwBool RwEngineOpen(RwEngineOpenParams* initParams);
RwBool RwEngineStart(void);
RwBool RwEngineStop(void);
RwBool RwEngineClose(void);
RwBool RwEngineTerm(void);

RwInt32 RwEngineRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor initCB,
                               RwPluginObjectDestructor termCB);
RwInt32 RwEngineGetPluginOffset(RwUInt32 pluginID);
RwInt32 RwEngineGetOpenCount(void);
RwInt32 RwEngineGetVersion(void);

RwBool RwEngineSystemRequest(RwDevice* device, RwInt32 request, void* out, void* inOut, RwInt32 integer);

RwInt32 RwEngineGetNumSubSystems(void);
RwSubSystemInfo* RwEngineGetSubSystemInfo(RwSubSystemInfo* subSystemInfo, RwInt32 subSystemIndex);
RwInt32 RwEngineGetCurrentSubSystem(void);
RwBool RwEngineSetSubSystem(RwInt32 subSystemIndex);
RwInt32 RwEngineGetNumVideoModes(void);
RwVideoMode* RwEngineGetVideoModeInfo(RwVideoMode* modeInfo, RwInt32 modeIndex);
RwInt32 RwEngineGetCurrentVideoMode(void);
RwBool RwEngineSetVideoMode(RwInt32 modeIndex);
