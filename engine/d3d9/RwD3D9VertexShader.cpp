/*
 * Caches generated vertex shaders in a fixed-size table sorted by descriptor, and fills the
 * constant registers those shaders read. BeginCallback builds a descriptor from geometry or world
 * flags, texture-coordinate sets and fog state; LightingCallback clears its low 12 bits, writes c4
 * and the light block, and stores the three light counts there. CacheFind then returns or
 * generates the shader for the finished descriptor, plus a record of where optional constants sit,
 * which SetMaterialColour and SetFogConstants read. StateInit must run first: it resets the table
 * and derives the level and register limit from device caps. ScaleLightColours rescales the block
 * LightingCallback wrote and uploads it from register 4.
 */
#include "engine/d3d9/RwD3D9VertexShader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/RwCamera.h"
#include "engine/core/RwEngine.h"
#include "engine/core/RwFrame.h"
#include "engine/d3d9/RwD3D9Instance.h"
#include "engine/d3d9/RwD3D9Lights.h"
#include "engine/d3d9/RwD3D9RenderState.h"
#include "engine/d3d9/RwD3D9ShaderTransform.h"
#include "engine/world/RpAtomic.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpLight.h"
#include "engine/world/RpMaterial.h"
#include "engine/world/RpWorld.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9VertexShaderGen.h"

namespace {

// Entries [0, s_count) are kept sorted ascending by descriptor so LowerBound can binary-search
// them.
RwD3D9VertexShaderCacheEntry s_cache[rwD3D9VERTEXSHADERCACHESIZE];
RwInt32 s_count = 0;
// Inserts and drops shift entries, so this may come to point at another descriptor; CacheFind
// compares the descriptor, so a stale pointer only costs a search.
RwD3D9VertexShaderCacheEntry* s_lastHit = &s_cache[0];
// Constant registers each texture effect type reads; the generator lays out its programs by it
// whether or not the state has been initialised.
const RwUInt32 kEffectRegisters[64] = {0, 2, 2, 4, 0, 0, 2, 2, 0, 2, 4, 6};
RwUInt32 s_level = 0;
RwUInt32 s_registerLimit = 0;

// Entry 0 of an empty table holds all bits set. That word is a descriptor too, so the last-hit
// test also needs a non-empty table, or a lookup of it would return the blank entry.
void ResetTable() {
    s_count = 0;
    s_lastHit = &s_cache[0];
    std::memset(&s_cache[0], 0xFF, sizeof(s_cache[0]));
}

// Frame 0 is used when no engine instance exists.
RwUInt32 CurrentFrame() {
    return RwEngineInstance != nullptr ? RwEngineInstance->renderFrame : 0;
}

IDirect3DVertexShader9* Hit(RwD3D9VertexShaderCacheEntry* entry, RwD3D9VertexShaderRecord* record) {
    s_lastHit = entry;
    entry->lastUsed = CurrentFrame();
    if (record != nullptr) *record = entry->record;
    return entry->shader;
}

// The first entry whose descriptor is not below the key.
RwInt32 LowerBound(RwD3D9VertexShaderDescriptor key) {
    // Descriptors {3, 7, 9}: key 7 gives 1, key 8 gives 2, key 10 gives 3, the append position.
    RwInt32 lo = 0;
    RwInt32 hi = s_count;
    while (lo < hi) {
        const RwInt32 mid = (lo + hi) / 2;
        if (s_cache[mid].descriptor < key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// A full table drops its least recently used entry; the first in table order wins a tie. The
// stored counters are compared as plain numbers, as they are kept.
void DropLeastRecentlyUsed() {
    RwInt32 oldest = 0;
    for (RwInt32 i = 1; i < s_count; ++i) {
        if (s_cache[i].lastUsed < s_cache[oldest].lastUsed) oldest = i;
    }
    if (s_cache[oldest].shader != nullptr) RwD3D9ReleaseObject(s_cache[oldest].shader);
    // Later entries move down one place, keeping the order LowerBound needs.
    std::memmove(&s_cache[oldest], &s_cache[oldest + 1],
                 static_cast<size_t>(s_count - oldest - 1) * sizeof(s_cache[0]));
    --s_count;
}

enum : RwUInt32 {
    kFlagPrelit = 0x08,
    kFlagNormals = 0x10,
    kFlagLight = 0x20,
    kFlagModulate = 0x40,
    // 15 is the largest count that fits the 4 bits each kind gets in the descriptor (d, p << 4, s
    // << 8).
    kMaxLightsOfAKind = 15,
};

struct CollectedLights {
    RpLight* directional[kMaxLightsOfAKind];
    RpLight* point[kMaxLightsOfAKind];
    RpLight* spot[kMaxLightsOfAKind];
    RwUInt32 d = 0, p = 0, s = 0;

    // A light beyond the 15th of its kind is left out.
    void Add(RpLight* light) {
        // Spot and soft spot lights share one list; ambient and other types are not collected
        // here.
        switch (RpLightGetType(light)) {
            case rpLIGHTDIRECTIONAL:
                if (d < kMaxLightsOfAKind) directional[d++] = light;
                break;
            case rpLIGHTPOINT:
                if (p < kMaxLightsOfAKind) point[p++] = light;
                break;
            case rpLIGHTSPOT:
            case rpLIGHTSPOTSOFT:
                if (s < kMaxLightsOfAKind) spot[s++] = light;
                break;
            default:
                break;
        }
    }
    bool Empty() const { return d + p + s == 0; }
};

// Only red, green and blue are summed; the fourth float keeps what the first Put wrote.
void AddAmbient(RwReal* c4, const RpLight* light) {
    c4[0] += light->color.red;
    c4[1] += light->color.green;
    c4[2] += light->color.blue;
}

// Writes one four-float register and moves the cursor past it.
void Put(RwReal*& at, RwReal x, RwReal y, RwReal z, RwReal w) {
    at[0] = x;
    at[1] = y;
    at[2] = z;
    at[3] = w;
    at += 4;
}

const RwMatrix* LightMatrix(RpLight* light) { return RwFrameGetLTM(RpLightGetFrame(light)); }

void PutColour(RwReal*& at, const RpLight* light) {
    Put(at, light->color.red, light->color.green, light->color.blue, 0.0f);
}

void PutPosition(RwReal*& at, RpLight* light) {
    RwV3d p;
    RwD3D9VertexShaderTransformPoint(&p, &LightMatrix(light)->pos);
    Put(at, p.x, p.y, p.z, 0.0f);
}

void PutDirection(RwReal*& at, RpLight* light) {
    RwV3d d;
    RwD3D9VertexShaderTransformDirection(&d, &LightMatrix(light)->at);
    Put(at, d.x, d.y, d.z, 0.0f);
}

// Groups of four local lights: one register of their inverse radii in object space, then each.
template <typename PerLight>
void PutGroups(RwReal*& at, RpLight* const* lights, RwUInt32 count, PerLight perLight) {
    // Six point lights give a register of four inverse radii, those four lights, then a register
    // of two radii and two zeros, then the last two lights; a radius of 0 gives 0, not a division.
    for (RwUInt32 g = 0; g < count; g += 4) {
        RwReal inverse[4] = {0, 0, 0, 0};
        const RwUInt32 n = count - g < 4 ? count - g : 4;
        for (RwUInt32 i = 0; i < n; ++i) {
            RwReal radius = 0;
            RwD3D9VertexShaderScaleLength(lights[g + i]->radius, &radius);
            inverse[i] = radius > 0 ? 1.0f / radius : 0.0f;
        }
        Put(at, inverse[0], inverse[1], inverse[2], inverse[3]);
        for (RwUInt32 i = 0; i < n; ++i) perLight(at, lights[g + i]);
    }
}

// The cone factors: a hard edge (or a cone too narrow to soften) as a steep ramp.
void PutCone(RwReal*& at, const RpLight* light) {
    // A soft cone gets x = 1/(1 - c) and y = -c·x, so x·cos + y runs from 0 at the edge to 1 on
    // the axis: a 60° cone gives c 0.5, x 2, y -1.
    const RwReal c = std::cos(RpLightGetConeAngle(light));
    RwReal x;
    if (RpLightGetType(light) == rpLIGHTSPOT || c >= 0.999f) {
        // A fixed bit pattern instead of 1/(1 - c), which would blow up as c nears 1.
        const RwUInt32 bits = 0x4479FFFF;
        std::memcpy(&x, &bits, sizeof(x));
    } else {
        x = 1.0f / (1.0f - c);
    }
    Put(at, x, -c * x, 0.5f, 0.0f);
}

// Registers of c4 and the light block a descriptor's counts give.
RwUInt32 LightBlockRegisters(RwD3D9VertexShaderDescriptor descriptor) {
    // Keeps only the low 12 bits, where the light counts sit, and drops the first four of
    // CountRegisters' fixed five: two directional lights give 5 + 4 - 4 = 5 registers, c4 and two
    // pairs.
    return RwD3D9VertexShaderCountRegisters(descriptor & 0xFFF) - 4;
}

}  // namespace

RwUInt32 RwD3D9VertexShaderGetLevel(void) { return s_level; }
RwUInt32 RwD3D9VertexShaderGetRegisterLimit(void) { return s_registerLimit; }
RwUInt32 RwD3D9VertexShaderEffectRegisters(RwUInt32 effect) { return effect < 64 ? kEffectRegisters[effect] : 0; }

// Each count follows what LightingCallback writes: two registers per directional light, two per
// point and four per spot light, plus one inverse-radius register per group of four. One
// directional and five point lights with fog give 5 + 2 + 12 + 1 = 20.
RwUInt32 RwD3D9VertexShaderCountRegisters(RwD3D9VertexShaderDescriptor descriptor) {
    const RwUInt32 d = RwD3D9VSDescDirectional(descriptor);
    const RwUInt32 p = RwD3D9VSDescPoint(descriptor);
    const RwUInt32 s = RwD3D9VSDescSpot(descriptor);
    RwUInt32 count = 5 + 2 * d;
    if (p > 0) count += 2 * p + (p + 3) / 4;
    if (s > 0) count += 4 * s + (s + 3) / 4;
    if (descriptor & rwD3D9VSDESC_MATERIALCOLOR) ++count;
    if (RwD3D9VSDescFog(descriptor) != 0) ++count;
    count += RwD3D9VertexShaderEffectRegisters(RwD3D9VSDescEffect(descriptor));
    if (descriptor & rwD3D9VSDESC_MORPH) ++count;
    return count;
}

IDirect3DVertexShader9* RwD3D9VertexShaderCacheFind(RwD3D9VertexShaderDescriptor descriptor,
                                                    RwD3D9VertexShaderRecord* record) {
    // The count test keeps a lookup of the blank entry's descriptor from returning it.
    if (s_count > 0 && s_lastHit->descriptor == descriptor) return Hit(s_lastHit, record);
    RwInt32 at = LowerBound(descriptor);
    if (at < s_count && s_cache[at].descriptor == descriptor) return Hit(&s_cache[at], record);

    RwD3D9VertexShaderCacheEntry entry;
    entry.descriptor = descriptor;
    entry.lastUsed = CurrentFrame();
    // The shader is generated before any drop; a null result is cached like any other, so that
    // descriptor is not generated again while its entry stays.
    entry.shader = RwD3D9VertexShaderGenerate(descriptor, &entry.record);
    if (s_count == rwD3D9VERTEXSHADERCACHESIZE) {
        DropLeastRecentlyUsed();
        // The drop may have shifted entries below the insert point, so the position is searched
        // again.
        at = LowerBound(descriptor);
    }
    // Opens a gap at the insert point; appending at s_count moves nothing.
    std::memmove(&s_cache[at + 1], &s_cache[at], static_cast<size_t>(s_count - at) * sizeof(s_cache[0]));
    s_cache[at] = entry;
    ++s_count;
    return Hit(&s_cache[at], record);
}

// The first argument is ignored.
IDirect3DVertexShader9* RwD3D9VertexShaderGetForDescriptor(const void*, RwD3D9VertexShaderDescriptor descriptor,
                                                           RwD3D9VertexShaderRecord* record) {
    return RwD3D9VertexShaderCacheFind(descriptor, record);
}

void RwD3D9VertexShaderCacheEmpty(void) {
    for (RwInt32 i = 0; i < s_count; ++i) {
        if (s_cache[i].shader != nullptr) RwD3D9ReleaseObject(s_cache[i].shader);
    }
    // Releasing every cached shader before the reset leaves none held by the table.
    ResetTable();
}

void RwD3D9VertexShaderStateInit(void) {
    ResetTable();
    D3DCAPS9* caps = RwD3D9GetCaps();
    // The low 16 bits carry the major version in the high byte, so 0x0300 and above is version 3.
    const RwUInt32 version = caps->VertexShaderVersion & 0xFFFF;
    if (version >= 0x0300) {
        s_level = 25;
    } else if (version >= 0x0200) {
        s_level = caps->VS20Caps.DynamicFlowControlDepth >= 1 ? 25 : 20;
    } else if (version >= 0x0100) {
        s_level = 10;
        // Version 1 shaders read none of the packed normalised types: no declaration may use them.
        caps->DeclTypes &= ~static_cast<DWORD>(0x3E);
    } else {
        // Returns before the register limit is set, so it keeps its earlier value.
        s_level = 0;
        return;
    }
    // Capped at 256 registers.
    s_registerLimit = caps->MaxVertexShaderConst < 256 ? caps->MaxVertexShaderConst : 256;
}

void RwD3D9VertexShaderSetMaterialColour(const RwUInt8 rgba[4], const RwD3D9VertexShaderRecord* record) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    // 0xFF in the record means the shader has no material colour register.
    if (device == nullptr || record->materialColor == 0xFF) return;
    // Maps byte colours to 0..1: 255 gives about 1.0.
    const float scale = 0.003921569f;
    const float colour[4] = {rgba[0] * scale, rgba[1] * scale, rgba[2] * scale, rgba[3] * scale};
    device->SetVertexShaderConstantF(record->materialColor, colour, 1);
}

// Any object type other than an atomic takes its flags and sets from the current world; with no
// world the descriptor gets no flag bits.
void RwD3D9VertexShaderBeginCallback(void* object, RwUInt32 objectType, RwD3D9VertexShaderDescriptor* descriptor) {
    RwUInt32 flags = 0;
    RwUInt32 sets = 0;
    if (objectType == rwD3D9INSTANCEATOMIC) {
        const RpGeometry* geometry = static_cast<RpAtomic*>(object)->geometry;
        flags = geometry->flags;
        sets = static_cast<RwUInt32>(geometry->numTexCoordSets);
    } else if (const RpWorld* world = static_cast<RpWorld*>(RwEngineInstance->curWorld)) {
        flags = world->flags;
        sets = static_cast<RwUInt32>(world->numTexCoordSets);
    }
    // Texture-coordinate sets go in bits 12 to 15, masked to four bits.
    RwD3D9VertexShaderDescriptor d = (sets & 0xF) << 12;
    if (flags & kFlagPrelit) d |= rwD3D9VSDESC_PRELIT;
    // Normals also ask for renormalisation.
    if (flags & kFlagNormals) d |= rwD3D9VSDESC_NORMAL | rwD3D9VSDESC_RENORMALISE;
    if (flags & kFlagModulate) d |= rwD3D9VSDESC_MATERIALCOLOR;
    void* fog = nullptr;
    if (RwD3D9EngineRenderStateGet(14, &fog) && fog != nullptr) {
        void* type = nullptr;
        RwD3D9EngineRenderStateGet(16, &type);
        const RwUInt32 fogType = static_cast<RwUInt32>(reinterpret_cast<uintptr_t>(type));
        // Only values 1 to 3 of engine render state 16 enable fog, and only while state 14 reads
        // non-null.
        if (fogType >= 1 && fogType <= 3) d |= fogType << 24;
    }
    *descriptor = d;
}

// Returns the cursor past the last register written; worst case is 1 + 30 + 34 + 64 = 129
// registers (516 floats), which constants must have room for.
RwReal* RwD3D9VertexShaderLightingCallback(void* object, RwUInt32 objectType, RwReal* constants,
                                           RwD3D9VertexShaderDescriptor* descriptor) {
    *descriptor &= ~static_cast<RwUInt32>(0x0FFF);
    RpWorld* world = static_cast<RpWorld*>(RwEngineInstance->curWorld);
    const bool atomic = objectType == rwD3D9INSTANCEATOMIC;
    const RwUInt32 flags = atomic ? static_cast<RpAtomic*>(object)->geometry->flags : (world ? world->flags : 0);
    RwReal* c4 = constants;
    RwReal* at = constants;
    // c4 starts as zero ambient, its fourth float 0 for prelit geometry and 1 otherwise.
    Put(at, 0.0f, 0.0f, 0.0f, (flags & kFlagPrelit) ? 0.0f : 1.0f);
    // Without the light flag or a world only c4 is written and the counts stay 0.
    if (!(flags & kFlagLight) || world == nullptr) return at;

    CollectedLights lights;
    const RwUInt32 mask = atomic ? rpLIGHTLIGHTATOMICS : rpLIGHTLIGHTWORLD;
    const bool normals = (flags & kFlagNormals) != 0;
    RwLLLink* head = &world->directionalLightList;
    for (RwLLLink* link = head->next; link != head; link = link->next) {
        RpLight* light = RpLightFromWorldLink(link);
        if ((RpLightGetFlags(light) & mask) == 0) continue;
        if (RpLightGetType(light) == rpLIGHTDIRECTIONAL) {
            // An atomic without normals gets ambient from this list but no directional lights.
            if (!atomic || normals) lights.Add(light);
        } else if (RpLightGetType(light) == rpLIGHTAMBIENT) {
            AddAmbient(c4, light);
        }
    }
    if (atomic && normals) {
        RpAtomic* a = static_cast<RpAtomic*>(object);
        // The stamp marks each light once per call, so a light in several sectors the atomic
        // touches is added only once.
        const RwUInt16 frame = RwD3D9LightsNextFrame();
        const RwSphere* sphere = RpAtomicGetWorldBoundingSphere(a);
        RwLLLink* ties = &a->llWorldSectorsInAtomic;
        for (RwLLLink* t = ties->next; t != ties; t = t->next) {
            RwLLLink* local = &RpTieFromAtomicLink(t)->worldSector->lightsInWorldSector;
            for (RwLLLink* l = local->next; l != local; l = l->next) {
                RpLight* light = RpLightTieFromSectorLink(l)->light;
                if (light->lightFrame == frame || (RpLightGetFlags(light) & mask) == 0) continue;
                light->lightFrame = frame;
                RwV3d d;
                RwV3dSub(&d, &LightMatrix(light)->pos, &sphere->center);
                const RwReal reach = light->radius + sphere->radius;
                // Overlap must be strict: a light of radius 10 and a sphere of radius 2 with
                // centres 12 apart give 144 against 144 and are left out.
                if (reach * reach > RwV3dDotProduct(&d, &d)) lights.Add(light);
            }
        }
    } else if (!atomic) {
        const RwUInt16 frame = RwD3D9LightsNextFrame();
        RwLLLink* local = &static_cast<RpWorldSector*>(object)->lightsInWorldSector;
        for (RwLLLink* l = local->next; l != local; l = l->next) {
            RpLight* light = RpLightTieFromSectorLink(l)->light;
            if (light->lightFrame == frame || (RpLightGetFlags(light) & mask) == 0) continue;
            light->lightFrame = frame;
            lights.Add(light);
        }
    }
    if (lights.Empty()) return at;

    // Directional pairs, then point groups, then spot groups: the order CountRegisters and
    // ScaleLightColours also assume.
    for (RwUInt32 i = 0; i < lights.d; ++i) {
        PutDirection(at, lights.directional[i]);
        PutColour(at, lights.directional[i]);
    }
    PutGroups(at, lights.point, lights.p, [](RwReal*& out, RpLight* light) {
        PutPosition(out, light);
        PutColour(out, light);
    });
    PutGroups(at, lights.spot, lights.s, [](RwReal*& out, RpLight* light) {
        PutPosition(out, light);
        PutDirection(out, light);
        PutCone(out, light);
        PutColour(out, light);
    });
    *descriptor |= lights.d | lights.p << 4 | lights.s << 8;
    return at;
}

// Expects constants laid out by LightingCallback for the same descriptor; scaling is in place, so
// a second call compounds the factors.
RwBool RwD3D9VertexShaderScaleLightColours(RwReal* constants, RwD3D9VertexShaderDescriptor descriptor,
                                           RwReal ambientFactor, RwReal diffuseFactor) {
    const auto scale = [](RwReal* reg, RwReal f) {
        reg[0] *= f;
        reg[1] *= f;
        reg[2] *= f;
    };
    scale(constants, ambientFactor);
    RwReal* reg = constants + 4;
    // Each directional light spans 8 floats; its colour is the second register.
    for (RwUInt32 i = 0; i < RwD3D9VSDescDirectional(descriptor); ++i, reg += 8) scale(reg + 4, diffuseFactor);
    const auto groups = [&](RwUInt32 count, RwUInt32 perLight) {
        for (RwUInt32 g = 0; g < count; g += 4) {
            const RwUInt32 n = count - g < 4 ? count - g : 4;
            reg += 4;  // the group's inverse radii
            // A light's colour is its last register: the second of a point light's two, the fourth
            // of a spot light's four.
            for (RwUInt32 i = 0; i < n; ++i, reg += 4 * perLight) scale(reg + 4 * (perLight - 1), diffuseFactor);
        }
    };
    groups(RwD3D9VSDescPoint(descriptor), 2);
    groups(RwD3D9VSDescSpot(descriptor), 4);
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return FALSE;
    // Uploads c4 and the light block from register 4 in one call.
    return SUCCEEDED(device->SetVertexShaderConstantF(4, constants, LightBlockRegisters(descriptor))) ? TRUE : FALSE;
}

void RwD3D9VertexShaderSetFogConstants(RwD3D9VertexShaderDescriptor descriptor, const RwD3D9VertexShaderRecord* record) {
    // Nothing is set when the device reports W-based fog.
    if (RwD3D9GetCaps()->RasterCaps & D3DPRASTERCAPS_WFOG) return;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr || record->fogConstants == 0xFF) return;
    RwReal fog[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (RwD3D9VSDescFog(descriptor) == 1) {
        const RwCamera* camera = static_cast<const RwCamera*>(RwEngineInstance->curCamera);
        if (camera == nullptr) return;
        const RwReal range = camera->farPlane - camera->fogPlane;
        fog[0] = -1.0f / range;
        // z·fog[0] + fog[1] equals (far - z) / range: far 100, fog plane 50 gives -0.02 and 2, so
        // 1 at z 50 and 0 at z 100.
        fog[1] = camera->farPlane / range;
    } else {
        RwUInt32 density = 0;
        RwD3D9GetRenderState(D3DRS_FOGDENSITY, &density);
        RwReal value;
        // The device keeps fog density as the bits of a float in a DWORD, so they are
        // reinterpreted, not converted.
        std::memcpy(&value, &density, sizeof(value));
        fog[0] = value * 1.442695f;  // log2(e): the shader raises 2, not e
    }
    device->SetVertexShaderConstantF(record->fogConstants, fog, 1);
}

// The descriptor and record are ignored; stage 0 passes diffuse through without a texture and
// modulates it with the texture otherwise.
void RwD3D9VertexShaderRenderCallback(const RwD3D9InstanceHeader* header, const RwD3D9InstanceMesh* mesh,
                                      RwD3D9VertexShaderDescriptor, const RwD3D9VertexShaderRecord*) {
    RwD3D9SetPixelShader(nullptr);
    RwTexture* texture = mesh->material != nullptr ? mesh->material->texture : nullptr;
    if (texture == nullptr) {
        RwD3D9SetTexture(nullptr, 0);
        RwD3D9SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        RwD3D9SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RwD3D9SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        RwD3D9SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    } else {
        RwD3D9SetTexture(texture, 0);
        RwD3D9SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        RwD3D9SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        RwD3D9SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RwD3D9SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        RwD3D9SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        RwD3D9SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    RwD3D9SetVertexShader(mesh->vertexShader);
    // Cached states are flushed so the draw sees the texture and shader set above.
    RwD3D9RenderStateFlush();
    RwD3D9DrawInstanceMesh(header, mesh);
}

// Only the first *count entries are meaningful.
const RwD3D9VertexShaderCacheEntry* RwD3D9VertexShaderCacheEntries(RwInt32* count) {
    *count = s_count;
    return s_cache;
}
