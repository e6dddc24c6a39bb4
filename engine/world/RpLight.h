// Lights placed by frames: directional and ambient lights act on the whole world; point and
// spot lights are tied to the world sectors within their radius.
#pragma once

#include <cstddef>

#include "engine/core/RwFrame.h"
#include "engine/core/RwPlugin.h"
#include "engine/core/RwTypes.h"

struct RwStream;

constexpr RwUInt8 rpLIGHT = 3;  // object type
constexpr RwUInt32 rwID_LIGHTMODULE = 0x505;

struct RwRGBAReal {
    RwReal red;
    RwReal green;
    RwReal blue;
    RwReal alpha;
};

enum RpLightType : RwInt32 {
    rpNALIGHTTYPE = 0,
    rpLIGHTDIRECTIONAL = 1,
    rpLIGHTAMBIENT = 2,
    rpLIGHTPOINT = 0x80,
    rpLIGHTSPOT = 0x81,
    rpLIGHTSPOTSOFT = 0x82,
};
constexpr RwInt32 rpLIGHTPOSITIONINGSTART = 0x80;  // kinds from here on are local

enum RpLightFlag : RwUInt32 {
    rpLIGHTLIGHTATOMICS = 0x01,
    rpLIGHTLIGHTWORLD = 0x02,
};

struct RpLight {
    RwObjectHasFrame object;  // type 3; sub-type: the kind; flags: RpLightFlag
    RwReal radius;
    RwRGBAReal color;
    RwReal minusCosAngle;
    RwLLLink WorldSectorsInLight;  // the light's ties
    RwLLLink inWorld;              // in the world's local or global light list
    RwUInt16 lightFrame;
    // the plug-in blocks follow
};

// The light whose link in a world's light list this is.
inline RpLight* RpLightFromWorldLink(RwLLLink* link) {
    return reinterpret_cast<RpLight*>(reinterpret_cast<RwUInt8*>(link) - offsetof(RpLight, inWorld));
}

extern RwPluginRegistry lightTKList;

RpLight* RpLightCreate(RwInt32 type);
// The light must have left its world and clump.
RwBool RpLightDestroy(RpLight* light);
RpLight* RpLightSetColour(RpLight* light, const RwRGBAReal* colour);
RwReal RpLightGetConeAngle(const RpLight* light);
inline RwInt32 RpLightGetType(const RpLight* light) { return light->object.object.subType; }
inline RpLight* RpLightSetFlags(RpLight* light, RwUInt32 flags) {
    light->object.object.flags = static_cast<RwUInt8>(flags);
    return light;
}
inline RwUInt32 RpLightGetFlags(const RpLight* light) { return light->object.object.flags; }
inline RpLight* RpLightSetRadius(RpLight* light, RwReal radius) {
    light->radius = radius;
    return light;
}
inline RpLight* RpLightSetFrame(RpLight* light, RwFrame* frame) {
    RwObjectSetFrame(&light->object, frame);
    return light;
}
inline RwFrame* RpLightGetFrame(const RpLight* light) { return RwObjectGetFrame(&light->object); }

// The light chunk (0x12), positioned after its header; a light whose extensions fail is destroyed.
RpLight* RpLightStreamRead(RwStream* stream);

RwInt32 RpLightRegisterPlugin(RwInt32 size, RwUInt32 pluginID, RwPluginObjectConstructor constructCB,
                              RwPluginObjectDestructor destructCB, RwPluginObjectCopy copyCB);
RwInt32 RpLightRegisterPluginStream(RwUInt32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                    RwPluginDataChunkWriteCallBack writeCB, RwPluginDataChunkGetSizeCallBack getSizeCB);
RwInt32 RpLightGetPluginOffset(RwUInt32 pluginID);

// Engine module 0x505: the light free list.
void* RpLightModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RpLightModuleClose(void* instance, RwInt32 offset, RwInt32 size);
