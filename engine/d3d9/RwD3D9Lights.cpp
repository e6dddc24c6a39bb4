/*
 * Gives each engine light a Direct3D light index through a plugin block on the RpLight, and
 * decides per drawn object which indices are enabled on the device. Indices come from a counter or
 * from a stack of freed ones, and go back onto that stack when the light is destroyed. For each
 * object, the set and enable calls fill two reused D3DLIGHT9 templates, send them, record each
 * index in the current list and sum the ambient colour. RwD3D9LightsApply then compares that list
 * with the previous object's and swaps the two lists. RwD3D9LightsOpen must run first, since it
 * reads the device limit and resets the templates.
 */
#include "engine/d3d9/RwD3D9Lights.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/core/RwFrame.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwMemory.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpWorld.h"

namespace {

// Growth steps, in entries: the freed stack grows 256 at a time and the per-object lists grow 8 at
// a time.
constexpr RwUInt32 kStackGrowth = 256;
constexpr RwUInt32 kListGrowth = 8;
constexpr RwUInt32 kHint = 0x10505;

// A growable array: capacity entries are allocated and count of them are in use; all zero means
// empty, with nothing allocated.
struct IndexList {
    RwUInt32* index;
    RwUInt32 count;
    RwUInt32 capacity;
};

struct Lights {
    // Stays -1 until RwD3D9LightExtensionAttach registers the plugin.
    RwInt32 offset = -1;
    // Indices handed out so far run from 0 to nextIndex-1.
    RwUInt32 nextIndex = 0;
    IndexList freed = {};     // indices given back, most recent last
    IndexList current = {};   // set for the object being lit
    IndexList previous = {};  // enabled for the object before
    RwUInt32 limit = 0;       // 0: none
    RwRGBAReal ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    D3DLIGHT9 directional;
    D3DLIGHT9 local;
    RwUInt16 frame = 0;
};
Lights s_lights;

void Free(IndexList* list) {
    RwFree(list->index);
    *list = IndexList{};
}

// Appends value, growing the array by growth entries when it is full; a failed reallocation leaves
// the list as it was and returns false. Example: capacity 8 with count 8 and growth 8 reallocates
// to 16 entries, then stores the value at slot 8.
bool Push(IndexList* list, RwUInt32 value, RwUInt32 growth) {
    if (list->count == list->capacity) {
        const RwUInt32 capacity = list->capacity + growth;
        RwUInt32* grown = static_cast<RwUInt32*>(RwRealloc(list->index, sizeof(RwUInt32) * capacity, kHint));
        if (grown == nullptr) return false;
        list->index = grown;
        list->capacity = capacity;
    }
    list->index[list->count++] = value;
    return true;
}

bool Holds(const IndexList& list, RwUInt32 value) {
    for (RwUInt32 i = 0; i < list.count; ++i) {
        if (list.index[i] == value) return true;
    }
    return false;
}

// Zeroes both templates and sets the fields that no per-light call rewrites: type, diffuse alpha,
// specular and ambient on the directional template; specular, ambient and falloff on the local
// one.
void ResetTemplates() {
    std::memset(&s_lights.directional, 0, sizeof(D3DLIGHT9));
    s_lights.directional.Type = D3DLIGHT_DIRECTIONAL;
    s_lights.directional.Diffuse.a = 1.0f;
    s_lights.directional.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    s_lights.directional.Ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memset(&s_lights.local, 0, sizeof(D3DLIGHT9));
    s_lights.local.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    s_lights.local.Ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    s_lights.local.Falloff = 1.0f;
}

// The light's index, handed out on first use: the most recently freed one, else a new one.
bool IndexOf(RwD3D9LightExtension* ext) {
    // An assigned index is kept for the light's whole life.
    if (ext->index >= 0) return true;
    if (s_lights.freed.count > 0) {
        // Pops from the end of the stack, so the most recently freed index is reused first.
        ext->index = static_cast<RwInt32>(s_lights.freed.index[--s_lights.freed.count]);
    } else {
        ext->index = static_cast<RwInt32>(s_lights.nextIndex++);
    }
    return true;
}

// Sends the template and lists the index for the next apply.
RwBool Set(RwD3D9LightExtension* ext, const D3DLIGHT9* light) {
    // The result is ignored because IndexOf cannot fail.
    IndexOf(ext);
    const RwUInt32 index = static_cast<RwUInt32>(ext->index);
    // A light set twice for one object is listed once but still resent below, so its latest
    // parameters reach the device; if the list cannot grow, nothing is sent.
    if (!Holds(s_lights.current, index) && !Push(&s_lights.current, index, kListGrowth)) {
        std::fprintf(stderr, "FAILED: RwD3D9LightSet - no room to enable light %u\n", index);
        return FALSE;
    }
    RwD3D9SetLight(index, light);
    return TRUE;
}

}  // namespace

RwBool RwD3D9LightExtensionAttach(void) {
    // A negative offset means registration failed and RwD3D9LightGetExtension must not be used.
    s_lights.offset = RpLightRegisterPlugin(static_cast<RwInt32>(sizeof(RwD3D9LightExtension)), rwID_D3D9LIGHTEXTENSION,
                                            RwD3D9LightExtensionConstructor, RwD3D9LightExtensionDestructor,
                                            RwD3D9LightExtensionCopy);
    return s_lights.offset >= 0 ? TRUE : FALSE;
}

RwD3D9LightExtension* RwD3D9LightGetExtension(const RpLight* light) {
    // Plain address arithmetic that relies on the offset from a successful attach.
    return reinterpret_cast<RwD3D9LightExtension*>(
        const_cast<RwUInt8*>(reinterpret_cast<const RwUInt8*>(light)) + s_lights.offset);
}

void* RwD3D9LightExtensionConstructor(void* light, RwInt32 offset, RwInt32) {
    RwD3D9LightExtension* ext = reinterpret_cast<RwD3D9LightExtension*>(static_cast<RwUInt8*>(light) + offset);
    *ext = {-1, 1.0f, 0.0f, 5.0f};
    return light;
}

void* RwD3D9LightExtensionDestructor(void* light, RwInt32 offset, RwInt32) {
    RwD3D9LightExtension* ext = reinterpret_cast<RwD3D9LightExtension*>(static_cast<RwUInt8*>(light) + offset);
    // A light that was never set holds no index and gives nothing back.
    if (ext->index < 0) return light;
    // When this is the last index still out, the pool is reset instead of stacked. Example:
    // nextIndex 3 with two indices already freed gives 2+1 >= 3, so the stack is dropped and
    // counting restarts at 0.
    if (s_lights.freed.count + 1 >= s_lights.nextIndex) {
        Free(&s_lights.freed);  // every index is free again: start over from 0
        s_lights.nextIndex = 0;
    } else if (!Push(&s_lights.freed, static_cast<RwUInt32>(ext->index), kStackGrowth)) {
        // Lost to reuse only: a new index is handed out in its place.
        std::fprintf(stderr, "FAILED: RwD3D9LightExtensionDestructor - index %d not kept\n", ext->index);
    }
    ext->index = -1;
    return light;
}

void* RwD3D9LightExtensionCopy(void* destination, const void* source, RwInt32 offset, RwInt32) {
    const RwD3D9LightExtension* from =
        reinterpret_cast<const RwD3D9LightExtension*>(static_cast<const RwUInt8*>(source) + offset);
    RwD3D9LightExtension* to = reinterpret_cast<RwD3D9LightExtension*>(static_cast<RwUInt8*>(destination) + offset);
    *to = *from;
    to->index = -1;
    return destination;
}

RwBool RwD3D9LightsOpen(void) {
    Free(&s_lights.freed);
    Free(&s_lights.current);
    Free(&s_lights.previous);
    s_lights.nextIndex = 0;
    s_lights.limit = RwD3D9GetCaps()->MaxActiveLights;
    s_lights.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    s_lights.frame = 0;
    ResetTemplates();
    return TRUE;
}

// Only the arrays are released; RwD3D9LightsOpen resets the rest.
void RwD3D9LightsClose(void) {
    Free(&s_lights.freed);
    Free(&s_lights.current);
    Free(&s_lights.previous);
}

RwBool RwD3D9LightSetDirectional(RpLight* light) {
    D3DLIGHT9& t = s_lights.directional;
    t.Diffuse.r = light->color.red;
    t.Diffuse.g = light->color.green;
    t.Diffuse.b = light->color.blue;
    const RwMatrix* ltm = RwFrameGetLTM(RpLightGetFrame(light));
    // The light shines along the at vector of the frame's world matrix.
    t.Direction = {ltm->at.x, ltm->at.y, ltm->at.z};
    return Set(RwD3D9LightGetExtension(light), &t);
}

RwBool RwD3D9LightSetLocal(RpLight* light) {
    D3DLIGHT9& t = s_lights.local;
    t.Diffuse = {light->color.red, light->color.green, light->color.blue, light->color.alpha};
    const RwMatrix* ltm = RwFrameGetLTM(RpLightGetFrame(light));
    t.Position = {ltm->pos.x, ltm->pos.y, ltm->pos.z};
    const RwReal radius = light->radius;
    t.Range = radius;
    // Checked before the divisions below, where a zero radius would divide by zero; Range is
    // already written by then.
    if (radius == 0.0f) return FALSE;
    const RwD3D9LightExtension* ext = RwD3D9LightGetExtension(light);
    // The stored terms are scaled by the radius. Example: the defaults 1, 0, 5 with radius 10 give
    // 1, 0 and 5/100 = 0.05.
    t.Attenuation0 = ext->constant;
    t.Attenuation1 = ext->linear / radius;
    t.Attenuation2 = ext->quadratic / (radius * radius);
    switch (RpLightGetType(light)) {
        case rpLIGHTPOINT:
            t.Type = D3DLIGHT_POINT;
            // Cleared because the shared template may still hold a previous spot light's cone.
            t.Direction = {0.0f, 0.0f, 0.0f};
            t.Theta = t.Phi = 0.0f;
            break;
        case rpLIGHTSPOT:
        case rpLIGHTSPOTSOFT: {
            t.Type = D3DLIGHT_SPOT;
            t.Direction = {ltm->at.x, ltm->at.y, ltm->at.z};
            // The outer cone is twice the cone angle. Example: a cone angle of 0.5 gives Phi 1.0.
            t.Phi = 2.0f * RpLightGetConeAngle(light);
            if (RpLightGetType(light) == rpLIGHTSPOTSOFT) {
                t.Theta = 0.0f;
            } else {
                // A hard spot gets an inner cone equal to the outer one, so there is no falloff
                // band; at Phi of pi or more the inner cone is kept just below Phi.
                t.Theta = t.Phi < 3.1415927f ? t.Phi : t.Phi - 0.001f;
            }
            break;
        }
        default: return FALSE;
    }
    return Set(RwD3D9LightGetExtension(light), &t);
}

RwBool RwD3D9LightsEnableForSector(RwUInt32 mask) { return RwD3D9LightsEnableGlobal(mask, TRUE); }

RwBool RwD3D9LightsEnableGlobal(RwUInt32 mask, RwBool setDirectional) {
    s_lights.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
    RpWorld* world = static_cast<RpWorld*>(RwEngineInstance->curWorld);
    bool counted = false;
    if (world != nullptr) {
        // Lights of other types found on this list are not set; their colours are added to the
        // ambient sum.
        RwLLLink* head = &world->directionalLightList;
        for (RwLLLink* link = head->next; link != head; link = link->next) {
            RpLight* light = RpLightFromWorldLink(link);
            // A light whose flags share no bit with mask is skipped and does not count.
            if ((RpLightGetFlags(light) & mask) == 0) continue;
            counted = true;
            if (RpLightGetType(light) == rpLIGHTDIRECTIONAL) {
                if (setDirectional) RwD3D9LightSetDirectional(light);
            } else {
                s_lights.ambient.red += light->color.red;
                s_lights.ambient.green += light->color.green;
                s_lights.ambient.blue += light->color.blue;
            }
        }
    }
    if (!counted) RwD3D9SetRenderState(D3DRS_AMBIENT, 0);
    return counted ? TRUE : FALSE;
}

void RwD3D9LightsApply(RwBool any) {
    // The material set-up of the draw reads the ambient colour from the render-state cache.
    RwD3D9SetAmbientLightColour(s_lights.ambient.red, s_lights.ambient.green, s_lights.ambient.blue);
    if (!any) {
        RwD3D9SetRenderState(D3DRS_LIGHTING, FALSE);
        return;
    }
    // Lights beyond the device limit are dropped from the end of the list, so the earliest ones
    // set are kept.
    if (s_lights.limit != 0 && s_lights.current.count > s_lights.limit) s_lights.current.count = s_lights.limit;
    // Only lights that were on for the previous object and are not wanted now are disabled.
    for (RwUInt32 i = 0; i < s_lights.previous.count; ++i) {
        const RwUInt32 index = s_lights.previous.index[i];
        if (!Holds(s_lights.current, index)) RwD3D9EnableLight(index, FALSE);
    }
    for (RwUInt32 i = 0; i < s_lights.current.count; ++i) RwD3D9EnableLight(s_lights.current.index[i], TRUE);
    // The arrays are swapped, not copied, so both allocations are reused. Example: previous
    // {0,1,2} and current {1,3} disable 0 and 2, enable 1 and 3, and leave previous {1,3} and
    // current empty.
    const IndexList swap = s_lights.previous;
    s_lights.previous = s_lights.current;
    s_lights.current = swap;
    s_lights.current.count = 0;
    RwD3D9SetRenderState(D3DRS_LIGHTING, TRUE);
}

RwRGBAReal* RwD3D9LightsGetAmbient(void) { return &s_lights.ambient; }

// A 16-bit counter, so it wraps from 65535 to 0.
RwUInt16 RwD3D9LightsNextFrame(void) { return ++s_lights.frame; }
