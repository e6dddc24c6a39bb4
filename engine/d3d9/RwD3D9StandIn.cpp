#include "engine/d3d9/RwD3D9StandIn.h"

#include <cstring>

#include "engine/core/RwCoreModuleStandIns.h"
#include "engine/d3d9/RwD3D9Processor.h"

namespace {

RwDevice s_device = {
    1.0f,
    RwD3D9DeviceSystem,
    0.0f,
    1.0f,
    RwD3D9EngineRenderStateSet,
    RwD3D9EngineRenderStateGet,
    RwD3D9Im2DRenderLine,
    RwD3D9Im2DRenderTriangle,
    RwD3D9Im2DRenderPrimitive,
    RwD3D9Im2DRenderIndexedPrimitive,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Declaration types UBYTE4, UBYTE4N, SHORT2N, SHORT4N, USHORT2N, USHORT4N; no DEC3N.
RwD3D9Caps s_caps = {0x3Fu, 256u, 1.0f, 0u};

void* s_renderStates[rwD3D9RENDERSTATECOUNT];
RwInt32 s_currentMode = 0;
bool s_deviceOpen = false;

const RwVideoMode kVideoModes[] = {
    {1024, 768, 32, 0, 0, 0},
};
const RwInt32 kNumVideoModes = static_cast<RwInt32>(sizeof(kVideoModes) / sizeof(kVideoModes[0]));

RwBool StandardNothing(void*, void*, RwInt32) { return TRUE; }
RwBool StandardNotBuilt(void*, void*, RwInt32) { return FALSE; }

}  // namespace

RwDevice* RwD3D9GetDeviceRecord(void) { return &s_device; }

RwD3D9Caps* RwD3D9GetCaps(void) { return &s_caps; }

RwBool RwD3D9GetStandardFunctions(RwStandardFunc* table, RwInt32 count) {
    for (RwInt32 slot = 0; slot < count; ++slot) {
        table[slot] = StandardNotBuilt;
    }
    if (count > 22) {
        table[0] = StandardNothing;
        table[22] = StandardNothing;
    }
    return TRUE;
}

RwBool RwD3D9DeviceSystem(RwInt32 request, void* out, void* inOut, RwInt32 integer) {
    switch (request) {
        case rwDEVICESYSTEMOPEN: {
            RwEngineOpenParams* params = static_cast<RwEngineOpenParams*>(inOut);
            if (params == nullptr || s_deviceOpen) {
                return FALSE;
            }
            s_deviceOpen = true;
            RwD3D9ProcessorTest();  // processor features are fixed at open
            return TRUE;
        }
        case rwDEVICESYSTEMCLOSE:
            s_deviceOpen = false;
            return TRUE;
        case rwDEVICESYSTEMSTART:
            std::memset(s_renderStates, 0, sizeof(s_renderStates));
            return TRUE;
        case rwDEVICESYSTEMSTOP:
            RwD3D9ProcessorStop();  // the floating-point modes of the start undone
            return TRUE;
        case rwDEVICESYSTEMREGISTER:
            std::memcpy(out, &s_device, sizeof(RwDevice));
            return TRUE;
        case rwDEVICESYSTEMGETNUMMODES:
            *static_cast<RwInt32*>(out) = kNumVideoModes;
            return TRUE;
        case rwDEVICESYSTEMGETMODEINFO:
            if (integer < 0 || integer >= kNumVideoModes) {
                return FALSE;
            }
            *static_cast<RwVideoMode*>(out) = kVideoModes[integer];
            return TRUE;
        case rwDEVICESYSTEMUSEMODE:
            if (integer < 0 || integer >= kNumVideoModes) {
                return FALSE;
            }
            s_currentMode = integer;
            return TRUE;
        case rwDEVICESYSTEMGETMODE:
            *static_cast<RwInt32*>(out) = s_currentMode;
            return TRUE;
        case rwDEVICESYSTEMSTANDARDS:
            return RwD3D9GetStandardFunctions(static_cast<RwStandardFunc*>(out), integer);
        case rwDEVICESYSTEMFINALIZESTART:
            RwD3D9ProcessorStart();  // the modules are open: their transform slots can be replaced
            return TRUE;
        default:
            return FALSE;  // the core answers the sub-system requests itself
    }
}

RwBool RwD3D9RasterExtensionAttach(void) {
    return RwRasterRegisterPlugin(rwD3D9RASTEREXTENSIONSIZE, rwID_DEVICEMODULE, nullptr, nullptr, nullptr) >= 0;
}

RwBool RwD3D9EngineRenderStateSet(RwInt32 state, void* value) {
    if (state < 0 || state >= rwD3D9RENDERSTATECOUNT) {
        return FALSE;
    }
    s_renderStates[state] = value;
    return TRUE;
}

RwBool RwD3D9EngineRenderStateGet(RwInt32 state, void* value) {
    if (state < 0 || state >= rwD3D9RENDERSTATECOUNT || value == nullptr) {
        return FALSE;
    }
    *static_cast<void**>(value) = s_renderStates[state];
    return TRUE;
}

RwBool RwD3D9Im2DRenderLine(void*, RwInt32, RwInt32, RwInt32) { return FALSE; }
RwBool RwD3D9Im2DRenderTriangle(void*, RwInt32, RwInt32, RwInt32, RwInt32) { return FALSE; }
RwBool RwD3D9Im2DRenderPrimitive(RwInt32, void*, RwInt32) { return FALSE; }
RwBool RwD3D9Im2DRenderIndexedPrimitive(RwInt32, void*, RwInt32, RwUInt16*, RwInt32) { return FALSE; }
