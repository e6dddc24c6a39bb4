// Hardware lights: each engine light gets a Direct3D light index of its own on first use and
// keeps it while it lives. Before an atomic or sector is drawn its lighting callback sets the
// lights that reach it, and RwD3D9LightsApply switches exactly those on and the rest off; only
// differences between consecutive objects reach the device. Ambient lights are summed, not set.
#pragma once

#include "engine/core/RwTypes.h"

struct RpLight;
struct RwRGBAReal;

constexpr RwUInt32 rwID_D3D9LIGHTEXTENSION = 0x505;

// The 16-byte block on every light.
struct RwD3D9LightExtension {
    RwInt32 index;       // Direct3D light index, -1 none yet
    RwReal constant;     // attenuation terms: 1, 0, 5 when made
    RwReal linear;
    RwReal quadratic;
};

RwBool RwD3D9LightExtensionAttach(void);
RwD3D9LightExtension* RwD3D9LightGetExtension(const RpLight* light);
void* RwD3D9LightExtensionConstructor(void* light, RwInt32 offset, RwInt32 size);
void* RwD3D9LightExtensionDestructor(void* light, RwInt32 offset, RwInt32 size);
// A copy takes the attenuation, never the index: two lights on one index would overwrite each
// other on the device and give the index back twice.
void* RwD3D9LightExtensionCopy(void* destination, const void* source, RwInt32 offset, RwInt32 size);

// At default atomic pipeline creation: arrays freed, counts zeroed, the device limit read, the
// ambient sum and both templates reset.
RwBool RwD3D9LightsOpen(void);
void RwD3D9LightsClose(void);

// 1 when set; 0 when not (radius 0, an unknown type, or no room for its index: a log line).
RwBool RwD3D9LightSetDirectional(RpLight* light);
RwBool RwD3D9LightSetLocal(RpLight* light);
// The world's directional and ambient lights with a flag in mask; whether any counted.
RwBool RwD3D9LightsEnableForSector(RwUInt32 mask);
// The same for any object: directional lights are set only when setDirectional (an atomic
// without normals takes the ambient ones alone). The ambient sum starts again; nothing counted
// clears the device's ambient colour.
RwBool RwD3D9LightsEnableGlobal(RwUInt32 mask, RwBool setDirectional);
// Lighting off when nothing counted; else the lights set since the last apply enabled (cut to
// the device limit), the rest disabled.
void RwD3D9LightsApply(RwBool any);

// The ambient colours summed for the object being lit (red, green, blue; alpha 1).
RwRGBAReal* RwD3D9LightsGetAmbient(void);
// The light frame counter of a lighting pass: each light is considered once per pass.
RwUInt16 RwD3D9LightsNextFrame(void);
