/*
 * Caches Direct3D 9 render, texture-stage and sampler states, and maps the engine's numbered
 * render states onto them. Render and stage sets are queued and reach the device only in
 * RwD3D9RenderStateFlush, and only when the value differs from the one last sent; a changed
 * sampler state goes to the device at once. Shadows keep the engine-level values, so device states
 * built from two inputs can be rebuilt: z enable from z test and z write, and blending from vertex
 * and raster alpha. RwD3D9RenderStateSetDefaults and RwD3D9RenderStateRestore mark every cached
 * value unknown, send a full set of states (the latter from the shadows) and then flush.
 */
#include "engine/d3d9/RwD3D9RenderState.h"

#include <cstdint>
#include <cstring>

#include "engine/core/RwRaster.h"
#include "engine/core/RwTexture.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9Raster.h"
#include "engine/world/RpGeometry.h"
#include "engine/world/RpMaterial.h"

namespace {

// The marker for a cached value the device is not known to hold; a later set of any other value
// differs from it and is queued.
constexpr RwUInt32 kUnknown = 0xFFFFFFFFu;
constexpr RwUInt32 kStages = rwD3D9TEXTURESTAGES;
// 1/255, which turns 0-255 colour bytes into 0-1 reals.
constexpr RwReal kOneOver255 = 0.003921569f;

// value is the latest requested value; queued is non-zero while the state sits in a flush queue,
// so a state is listed at most once.
struct CachedValue {
    RwUInt32 value;
    RwUInt32 queued;
};

struct StageQueueEntry {
    RwUInt8 stage;
    RwUInt8 type;
};

// What the driver last gave each texture stage, in engine terms.
struct StageRecord {
    RwRaster* raster;
    RwUInt32 addressU;  // engine addressing modes 0-4
    RwUInt32 addressV;
    RwUInt32 filter;    // engine filter mode 0-13
    RwUInt32 border;
    RwUInt32 maxAnisotropy;
};

// render and stage hold requested values, and renderSent and stageSent what the flush last gave
// the device. Each queue lists states changed since the last flush, each once, so a count never
// exceeds its array size.
struct Cache {
    CachedValue render[rwD3D9RENDERSTATES];
    RwUInt32 renderSent[rwD3D9RENDERSTATES];
    RwUInt32 renderQueue[rwD3D9RENDERSTATES];
    RwUInt32 renderQueued;
    CachedValue stage[kStages][rwD3D9TEXTURESTAGESTATES];
    RwUInt32 stageSent[kStages][rwD3D9TEXTURESTAGESTATES];
    StageQueueEntry stageQueue[kStages * rwD3D9TEXTURESTAGESTATES];
    RwUInt32 stageQueued;
    // Sampler states have no queue: this array holds both the requested and the sent value.
    RwUInt32 sampler[kStages][rwD3D9SAMPLERSTATES];
    StageRecord stages[kStages];
};

// The engine states as the engine last set them (engine values, before the tables).
struct Shadows {
    RwBool zTest;
    RwBool zWrite;
    RwUInt32 shadeMode;
    RwUInt32 srcBlend;
    RwUInt32 destBlend;
    RwBool vertexAlpha;
    RwBool rasterAlpha;  // stage 0's raster has alpha
    RwBool fogOn;
    RwUInt32 fogType;
    RwUInt32 fogColour;
    RwReal fogDensity;
    RwUInt32 cullMode;
    RwUInt32 stencil[8];  // enable, fail, z-fail, pass, function, reference, mask, write mask
    RwUInt32 alphaFunction;
    RwBool alphaTestActive;
};

// The inputs of the last material, so an unchanged one never reaches the device.
struct MaterialInputs {
    // FALSE after MarkUnknown, which forces the next material through to the device.
    RwBool known;
    RwReal diffuse;
    RwReal ambient;
    RwUInt32 colour;
    RwUInt32 flags;
    RwReal light[3];
};

Cache s_cache;
Shadows s_shadow;
MaterialInputs s_materialInputs;
// The last material built, which RwD3D9GetMaterial returns.
D3DMATERIAL9 s_material;
// Set by RwD3D9SetAmbientLightColour and used only when the next material is built.
RwReal s_ambientLight[3] = {0.0f, 0.0f, 0.0f};

// Engine value -> Direct3D value. Addressing and cull mode map onto themselves.
const RwUInt32 kFogTypes[] = {D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
// Engine shade mode 0 sends 0 to the device.
const RwUInt32 kShadeModes[] = {0, D3DSHADE_FLAT, D3DSHADE_GOURAUD};
constexpr RwUInt32 kAddressModes = 5;
constexpr RwUInt32 kCullModes = 4;

struct FilterModes {
    RwUInt8 minMag;
    RwUInt8 mip;
};
// Indexed by engine filter mode: each entry holds the min/mag filter and the mip filter, both sent
// as sampler values.
const FilterModes kFilters[rwD3D9TEXTUREFILTERMODES] = {
    {0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 0}, {3, 0}, {3, 0}, {3, 1}, {3, 1}, {3, 2}, {3, 2},
};

constexpr RwUInt32 kStencilStates = 8;  // engine 21-28 -> D3DRS_STENCILENABLE (52) ...

// States whose useful values include all bits set: their unknown marker is 0, the value the
// device holds after a Reset.
RwUInt32 UnknownMarker(RwUInt32 state) {
    switch (state) {
        case D3DRS_FOGCOLOR:
        case D3DRS_STENCILMASK:
        case D3DRS_STENCILWRITEMASK:
        case D3DRS_AMBIENT:
            return 0;
        default:
            return kUnknown;
    }
}

// Forgets what the device holds. Every render and stage state, requested and sent alike, goes to
// its marker, both queues are emptied and the samplers become unknown. Stage records are kept, so
// SendStages can send them again.
void MarkUnknown() {
    for (RwUInt32 state = 0; state < rwD3D9RENDERSTATES; ++state) {
        const RwUInt32 marker = UnknownMarker(state);
        // The queued flags are cleared together with the counts, so no stale flag keeps a changed
        // state out of the next queue.
        s_cache.render[state] = {marker, 0};
        s_cache.renderSent[state] = marker;
    }
    s_cache.renderQueued = 0;
    for (RwUInt32 stage = 0; stage < kStages; ++stage) {
        for (RwUInt32 type = 0; type < rwD3D9TEXTURESTAGESTATES; ++type) {
            s_cache.stage[stage][type] = {kUnknown, 0};
            s_cache.stageSent[stage][type] = kUnknown;
        }
        for (RwUInt32 type = 0; type < rwD3D9SAMPLERSTATES; ++type) s_cache.sampler[stage][type] = kUnknown;
    }
    s_cache.stageQueued = 0;
    // The device forgot its material too: the next one must reach it whatever it is.
    s_materialInputs = MaterialInputs{};
    s_material = D3DMATERIAL9{};
}

// Float states travel as their bit pattern; the fog density shadow is also compared by bits.
RwUInt32 FloatBits(RwReal value) {
    RwUInt32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

const D3DCAPS9& Caps() { return *RwD3D9GetCaps(); }

// ---- the raster's driver block
IDirect3DBaseTexture9* RasterTexture(RwRaster* raster) {
    return static_cast<IDirect3DBaseTexture9*>(RwD3D9RasterExtGet(raster)->object);
}
bool RasterHasAlpha(RwRaster* raster) { return RwD3D9RasterExtGet(raster)->alpha != 0; }
// The device palette of a palettised raster.
bool RasterPaletteNumber(RwRaster* raster, UINT* number) {
    const RwD3D9Palette* palette = RwD3D9RasterExtGet(raster)->palette;
    if (palette == nullptr) return false;
    *number = palette->number;
    return true;
}

// Table fog is used only when the device offers both table and w fog, vertex fog otherwise; the
// unused mode is set to none.
void SetFogModes(RwUInt32 mode) {
    const DWORD tableFog = D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG;
    if ((Caps().RasterCaps & tableFog) == tableFog) {
        RwD3D9SetRenderState(D3DRS_FOGTABLEMODE, mode);
        RwD3D9SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    } else {
        RwD3D9SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        RwD3D9SetRenderState(D3DRS_FOGVERTEXMODE, mode);
    }
}

// Blending follows vertex or raster alpha; the alpha test only while blending.
void SendBlending(RwBool blend) {
    RwD3D9SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    RwD3D9SetRenderState(D3DRS_ALPHATESTENABLE, blend && s_shadow.alphaTestActive ? TRUE : FALSE);
}

// Blending is sent again only while vertex alpha is off, because vertex alpha on already keeps
// blending enabled.
void SetRasterAlpha(RwBool on) {
    if (on == s_shadow.rasterAlpha) return;
    s_shadow.rasterAlpha = on;
    if (!s_shadow.vertexAlpha) SendBlending(on);
}

// The samplers' filters of an engine mode; an anisotropic magnification only where the device
// has one.
void SendFilter(RwUInt32 stage, RwUInt32 mode) {
    const FilterModes& f = kFilters[mode];
    RwUInt32 mag = f.minMag;
    if (f.minMag == D3DTEXF_ANISOTROPIC && (Caps().TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) == 0) {
        mag = D3DTEXF_LINEAR;
    }
    RwD3D9SetSamplerState(stage, D3DSAMP_MINFILTER, f.minMag);
    RwD3D9SetSamplerState(stage, D3DSAMP_MAGFILTER, mag);
    RwD3D9SetSamplerState(stage, D3DSAMP_MIPFILTER, f.mip);
    // Recorded as the engine mode, which is what RwD3D9EngineRenderStateGet reports.
    s_cache.stages[stage].filter = mode;
}

// Modes 0-4 go to the sampler unchanged; 5 and above are refused, leaving the sampler and the
// record as they were.
RwBool SetAddress(RwUInt32 stage, bool u, RwUInt32 mode) {
    if (mode >= kAddressModes) return FALSE;
    RwUInt32& kept = u ? s_cache.stages[stage].addressU : s_cache.stages[stage].addressV;
    if (kept != mode) {
        kept = mode;
        RwD3D9SetSamplerState(stage, u ? D3DSAMP_ADDRESSU : D3DSAMP_ADDRESSV, mode);
    }
    return TRUE;
}

// Z enable follows z test only while z write is off, so either one needing the buffer keeps it
// enabled. With the test off, ZFUNC ALWAYS lets every pixel pass.
void SetZTest(RwBool on) {
    s_shadow.zTest = on;
    RwD3D9SetRenderState(D3DRS_ZFUNC, on ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    if (!s_shadow.zWrite) RwD3D9SetRenderState(D3DRS_ZENABLE, on ? TRUE : FALSE);
}

// The mirror of SetZTest: z enable follows z write only while z test is off.
void SetZWrite(RwBool on) {
    s_shadow.zWrite = on;
    RwD3D9SetRenderState(D3DRS_ZWRITEENABLE, on ? TRUE : FALSE);
    if (!s_shadow.zTest) RwD3D9SetRenderState(D3DRS_ZENABLE, on ? TRUE : FALSE);
}

// Every stage unbound at once; its samplers as the stage record says.
void SendStages() {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    for (RwUInt32 stage = 0; stage < kStages; ++stage) {
        // SetTexture goes straight to the device; the samplers go through the sampler cache, and
        // after MarkUnknown every one of them is sent.
        if (device != nullptr) device->SetTexture(stage, nullptr);
        StageRecord& record = s_cache.stages[stage];
        record.raster = nullptr;
        SendFilter(stage, record.filter);
        RwD3D9SetSamplerState(stage, D3DSAMP_ADDRESSU, record.addressU);
        RwD3D9SetSamplerState(stage, D3DSAMP_ADDRESSV, record.addressV);
        RwD3D9SetSamplerState(stage, D3DSAMP_BORDERCOLOR, record.border);
        RwD3D9SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, record.maxAnisotropy);
        // Stages after 0 are disabled; stage 0's operations come from SendFixedFunctionDefaults.
        if (stage > 0) {
            RwD3D9SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            RwD3D9SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    }
}

// The fixed-function values both the start and the restore end with.
void SendFixedFunctionDefaults() {
    RwD3D9SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    RwD3D9SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    RwD3D9SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    RwD3D9SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    RwD3D9SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    RwD3D9SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    RwD3D9SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    if (Caps().RasterCaps & D3DPRASTERCAPS_DITHER) RwD3D9SetRenderState(D3DRS_DITHERENABLE, TRUE);
    RwD3D9SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    RwD3D9SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    RwD3D9SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    RwD3D9SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
}

void SendStencil() {
    for (RwUInt32 i = 0; i < kStencilStates; ++i) RwD3D9SetRenderState(D3DRS_STENCILENABLE + i, s_shadow.stencil[i]);
}

// Engine values travel inside a void pointer, and their low 32 bits are the value.
RwUInt32 ValueOf(const void* value) { return static_cast<RwUInt32>(reinterpret_cast<uintptr_t>(value)); }

// A changed engine value of a plain state: kept and sent; an unchanged one does nothing.
RwBool SetPlain(RwUInt32* shadow, RwUInt32 value, RwUInt32 d3dState) {
    if (*shadow != value) {
        *shadow = value;
        RwD3D9SetRenderState(d3dState, value);
    }
    return TRUE;
}

}  // namespace

// Only queues. A changed value, or any value while the cache is bypassed, is stored and its state
// listed once for the next flush. A value set back before the flush stays queued, and the flush
// skips it because it equals the sent one.
RwBool RwD3D9SetRenderState(RwUInt32 state, RwUInt32 value) {
    if (state >= rwD3D9RENDERSTATES) return FALSE;
    CachedValue& cached = s_cache.render[state];
    if (cached.value != value || RwD3D9GetCacheBypass()) {
        cached.value = value;
        if (!cached.queued) {
            cached.queued = 1;
            s_cache.renderQueue[s_cache.renderQueued++] = state;
        }
    }
    return TRUE;
}

// The requested value, which may not have reached the device yet.
RwBool RwD3D9GetRenderState(RwUInt32 state, RwUInt32* value) {
    if (state >= rwD3D9RENDERSTATES || value == nullptr) return FALSE;
    *value = s_cache.render[state].value;
    return TRUE;
}

RwBool RwD3D9RenderStateQueued(RwUInt32 state) {
    return state < rwD3D9RENDERSTATES && s_cache.render[state].queued ? TRUE : FALSE;
}

RwBool RwD3D9SetTextureStageState(RwUInt32 stage, RwUInt32 type, RwUInt32 value) {
    if (stage >= kStages || type >= rwD3D9TEXTURESTAGESTATES) return FALSE;
    CachedValue& cached = s_cache.stage[stage][type];
    if (cached.value != value || RwD3D9GetCacheBypass()) {
        cached.value = value;
        if (!cached.queued) {
            cached.queued = 1;
            s_cache.stageQueue[s_cache.stageQueued++] = {static_cast<RwUInt8>(stage), static_cast<RwUInt8>(type)};
        }
    }
    return TRUE;
}

RwBool RwD3D9GetTextureStageState(RwUInt32 stage, RwUInt32 type, RwUInt32* value) {
    if (stage >= kStages || type >= rwD3D9TEXTURESTAGESTATES || value == nullptr) return FALSE;
    *value = s_cache.stage[stage][type].value;
    return TRUE;
}

// Unlike render and stage states, a changed sampler state is sent at once.
RwBool RwD3D9SetSamplerState(RwUInt32 sampler, RwUInt32 type, RwUInt32 value) {
    if (sampler >= kStages || type >= rwD3D9SAMPLERSTATES) return FALSE;
    RwUInt32& cached = s_cache.sampler[sampler][type];
    if (cached != value || RwD3D9GetCacheBypass()) {
        cached = value;
        IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
        if (device != nullptr) device->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value);
    }
    return TRUE;
}

RwBool RwD3D9GetSamplerState(RwUInt32 sampler, RwUInt32 type, RwUInt32* value) {
    if (sampler >= kStages || type >= rwD3D9SAMPLERSTATES || value == nullptr) return FALSE;
    *value = s_cache.sampler[sampler][type];
    return TRUE;
}

// Walks each queue in the order its states were first changed and sends only values that differ
// from the last sent one, or all of them under bypass; both queues end empty. Without a device,
// the sent values are still recorded.
void RwD3D9RenderStateFlush(void) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    for (RwUInt32 i = 0; i < s_cache.renderQueued; ++i) {
        const RwUInt32 state = s_cache.renderQueue[i];
        CachedValue& cached = s_cache.render[state];
        cached.queued = 0;
        if (cached.value != s_cache.renderSent[state] || RwD3D9GetCacheBypass()) {
            s_cache.renderSent[state] = cached.value;
            if (device != nullptr) device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), cached.value);
        }
    }
    s_cache.renderQueued = 0;
    for (RwUInt32 i = 0; i < s_cache.stageQueued; ++i) {
        const StageQueueEntry entry = s_cache.stageQueue[i];
        CachedValue& cached = s_cache.stage[entry.stage][entry.type];
        cached.queued = 0;
        if (cached.value != s_cache.stageSent[entry.stage][entry.type] || RwD3D9GetCacheBypass()) {
            s_cache.stageSent[entry.stage][entry.type] = cached.value;
            if (device != nullptr) {
                device->SetTextureStageState(entry.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(entry.type),
                                             cached.value);
            }
        }
    }
    s_cache.stageQueued = 0;
}

// The value is an integer carried in the pointer, except for state 1, a raster pointer, and 17, a
// pointer to a real. Unlisted states, including 18 and 19, and out-of-range values return FALSE.
RwBool RwD3D9EngineRenderStateSet(RwInt32 state, void* value) {
    const RwUInt32 v = ValueOf(value);
    const RwBool on = v != 0 ? TRUE : FALSE;
    switch (state) {
        case 1:
            RwD3D9BindRasterTexture(static_cast<RwRaster*>(value), 0);
            return TRUE;
        case 2: {
            const RwBool u = SetAddress(0, true, v);
            const RwBool w = SetAddress(0, false, v);
            return u && w ? TRUE : FALSE;
        }
        case 3:
            return SetAddress(0, true, v);
        case 4:
            return SetAddress(0, false, v);
        case 5:
            return on;  // always perspective-correct: only asking for it succeeds
        case 6:
            // Z test and z write go through SetZTest and SetZWrite only when they change, since
            // those also decide ZENABLE.
            if (on != s_shadow.zTest) SetZTest(on);
            return TRUE;
        case 7:
            if (v >= sizeof(kShadeModes) / sizeof(kShadeModes[0])) return FALSE;
            if (v != s_shadow.shadeMode) {
                s_shadow.shadeMode = v;
                RwD3D9SetRenderState(D3DRS_SHADEMODE, kShadeModes[v]);
            }
            return TRUE;
        case 8:
            if (on != s_shadow.zWrite) SetZWrite(on);
            return TRUE;
        case 9:
            if (v >= rwD3D9TEXTUREFILTERMODES) return FALSE;
            if (v != s_cache.stages[0].filter) SendFilter(0, v);
            return TRUE;
        case 10:
            return SetPlain(&s_shadow.srcBlend, v, D3DRS_SRCBLEND);
        case 11:
            return SetPlain(&s_shadow.destBlend, v, D3DRS_DESTBLEND);
        case 12:
            // RwD3D9SetVertexAlpha combines vertex alpha with raster alpha into blending.
            if (on != s_shadow.vertexAlpha) RwD3D9SetVertexAlpha(on);
            return TRUE;
        case 13:
            if (v != s_cache.stages[0].border) {
                s_cache.stages[0].border = v;
                RwD3D9SetSamplerState(0, D3DSAMP_BORDERCOLOR, v);
            }
            return TRUE;
        case 14:
            // Turning fog on needs vertex or table fog in the caps; without either, the shadow
            // stays off and later requests try again.
            if (on == s_shadow.fogOn) return TRUE;
            if (!on) {
                s_shadow.fogOn = FALSE;
                RwD3D9SetRenderState(D3DRS_FOGENABLE, FALSE);
            } else if (Caps().RasterCaps & (D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE)) {
                s_shadow.fogOn = TRUE;
                RwD3D9SetRenderState(D3DRS_FOGENABLE, TRUE);
            }
            return TRUE;  // a device without fog draws on without it
        case 15:
            return SetPlain(&s_shadow.fogColour, v, D3DRS_FOGCOLOR);
        case 16:
            if (v >= sizeof(kFogTypes) / sizeof(kFogTypes[0])) return FALSE;
            if (v != s_shadow.fogType) {
                s_shadow.fogType = v;
                SetFogModes(kFogTypes[v]);
            }
            return TRUE;
        case 17: {
            if (value == nullptr) return FALSE;  // the density is read through the pointer
            const RwReal density = *static_cast<const RwReal*>(value);
            // Compared by bits: 0.0 and -0.0 count as different, and a NaN as equal to itself.
            if (FloatBits(density) != FloatBits(s_shadow.fogDensity)) {
                s_shadow.fogDensity = density;
                RwD3D9SetRenderState(D3DRS_FOGDENSITY, FloatBits(density));
            }
            return TRUE;
        }
        case 20:
            if (v >= kCullModes) return FALSE;
            return SetPlain(&s_shadow.cullMode, v, D3DRS_CULLMODE);
        case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 28:
            // Engine states 21-28 map in order onto the eight states from D3DRS_STENCILENABLE, so
            // engine 27 is D3DRS_STENCILENABLE + 6.
            return SetPlain(&s_shadow.stencil[state - 21], v, D3DRS_STENCILENABLE + static_cast<RwUInt32>(state - 21));
        case 29:
            if (v != s_shadow.alphaFunction) {
                s_shadow.alphaFunction = v;
                // Any function other than ALWAYS makes the alpha test worth enabling. It is
                // switched on now only if the cache has blending on; otherwise SendBlending
                // switches it on when blending starts.
                s_shadow.alphaTestActive = v != D3DCMP_ALWAYS ? TRUE : FALSE;
                RwD3D9SetRenderState(D3DRS_ALPHAFUNC, v);
                if (s_cache.render[D3DRS_ALPHABLENDENABLE].value == TRUE) {
                    RwD3D9SetRenderState(D3DRS_ALPHATESTENABLE, s_shadow.alphaTestActive);
                }
            }
            return TRUE;
        case 30:
            // Alpha reference has no shadow: the render cache holds it, and the getter reads it
            // there.
            return RwD3D9SetRenderState(D3DRS_ALPHAREF, v);
        default:
            return FALSE;
    }
}

// Writes the value through value as a void*, except for state 17, which writes a real. State 2
// writes null and fails when U and V addressing differ, and state 5 cannot be read.
RwBool RwD3D9EngineRenderStateGet(RwInt32 state, void* value) {
    if (value == nullptr) return FALSE;
    uintptr_t out = 0;
    switch (state) {
        case 1:
            out = reinterpret_cast<uintptr_t>(s_cache.stages[0].raster);
            break;
        case 2:
            if (s_cache.stages[0].addressU != s_cache.stages[0].addressV) {
                *static_cast<void**>(value) = nullptr;
                return FALSE;
            }
            out = s_cache.stages[0].addressU;
            break;
        case 3: out = s_cache.stages[0].addressU; break;
        case 4: out = s_cache.stages[0].addressV; break;
        case 6: out = s_shadow.zTest; break;
        case 7: out = s_shadow.shadeMode; break;
        case 8: out = s_shadow.zWrite; break;
        case 9: out = s_cache.stages[0].filter; break;
        case 10: out = s_shadow.srcBlend; break;
        case 11: out = s_shadow.destBlend; break;
        case 12: out = s_shadow.vertexAlpha; break;
        case 13: out = s_cache.stages[0].border; break;
        case 14: out = s_shadow.fogOn; break;
        case 15: out = s_shadow.fogColour; break;
        case 16: out = s_shadow.fogType; break;
        case 17:
            *static_cast<RwReal*>(value) = s_shadow.fogDensity;
            return TRUE;
        case 20: out = s_shadow.cullMode; break;
        case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 28:
            out = s_shadow.stencil[state - 21];
            break;
        case 29: out = s_shadow.alphaFunction; break;
        case 30: out = s_cache.render[D3DRS_ALPHAREF].value; break;
        default:
            return FALSE;
    }
    *static_cast<void**>(value) = reinterpret_cast<void*>(out);
    return TRUE;
}

// For stage 0, raster alpha is updated on every call, even when the raster is already bound. The
// device texture is set only when the raster changes or the cache is bypassed.
void RwD3D9BindRasterTexture(RwRaster* raster, RwUInt32 stage) {
    if (stage >= kStages) return;
    if (stage == 0) SetRasterAlpha(raster != nullptr && RasterHasAlpha(raster) ? TRUE : FALSE);
    StageRecord& record = s_cache.stages[stage];
    if (record.raster == raster && !RwD3D9GetCacheBypass()) return;
    record.raster = raster;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr) return;
    device->SetTexture(stage, raster != nullptr ? RasterTexture(raster) : nullptr);
    UINT palette = 0;
    // A palettised raster also makes its device palette the current one.
    if (raster != nullptr && RasterPaletteNumber(raster, &palette)) device->SetCurrentTexturePalette(palette);
}

RwRaster* RwD3D9GetStageRaster(RwUInt32 stage) { return stage < kStages ? s_cache.stages[stage].raster : nullptr; }

// A null texture unbinds the stage. Otherwise the texture's filter and addressing word sets the
// stage's samplers before its raster is bound: word 0x2102 gives filter 2, U mode 1 and V mode 2.
RwBool RwD3D9SetTexture(RwTexture* texture, RwUInt32 stage) {
    if (stage >= kStages) return FALSE;
    if (texture == nullptr) {
        if (stage == 0) SetRasterAlpha(FALSE);
        StageRecord& record = s_cache.stages[stage];
        if (record.raster != nullptr) {
            record.raster = nullptr;
            IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
            if (device != nullptr) device->SetTexture(stage, nullptr);
        }
        return TRUE;
    }
    // A mode past the tables (a damaged word) leaves the sampler as it was.
    const RwUInt32 word = texture->filterAddressing;
    SetAddress(stage, true, (word >> 8) & 0xF);
    SetAddress(stage, false, (word >> 12) & 0xF);
    const RwUInt32 filter = word & 0xFF;
    if (filter < rwD3D9TEXTUREFILTERMODES && filter != s_cache.stages[stage].filter) SendFilter(stage, filter);
    RwD3D9BindRasterTexture(texture->raster, stage);
    return TRUE;
}

// While raster alpha is on, blending is already enabled and stays so.
void RwD3D9SetVertexAlpha(RwBool on) {
    s_shadow.vertexAlpha = on ? TRUE : FALSE;
    if (!s_shadow.rasterAlpha) SendBlending(s_shadow.vertexAlpha);
}

RwBool RwD3D9GetVertexAlpha(void) { return s_shadow.vertexAlpha; }

void RwD3D9SetAmbientLightColour(RwReal red, RwReal green, RwReal blue) {
    s_ambientLight[0] = red;
    s_ambientLight[1] = green;
    s_ambientLight[2] = blue;
}

// Builds a Direct3D material from the surface properties, the colour and two geometry flags;
// inputs equal to the last call's skip the device unless the cache is bypassed. Without
// modulation, or with opaque white, diffuse is the diffuse coefficient in grey and ambient the
// light scaled by the ambient coefficient. With modulation the colour scales both, and prelit
// geometry takes ambient from vertex colour and puts the lit colour into emissive.
RwBool RwD3D9SetMaterialLighting(const RpMaterialSurfaceProperties* surfaceProps, const RwRGBA* colour,
                                 RwUInt32 flags) {
    if (surfaceProps == nullptr || colour == nullptr) return FALSE;
    const RwReal a = surfaceProps->ambient;
    const RwReal d = surfaceProps->diffuse;
    const RwUInt32 f = flags & (rpGEOMETRYMODULATEMATERIALCOLOR | rpGEOMETRYPRELIT);
    const RwUInt32 packed = D3DCOLOR_ARGB(colour->alpha, colour->red, colour->green, colour->blue);
    const RwReal* l = s_ambientLight;
    MaterialInputs& last = s_materialInputs;
    if (!RwD3D9GetCacheBypass() && last.known && last.diffuse == d && last.ambient == a && last.colour == packed && last.flags == f &&
        std::memcmp(last.light, l, sizeof(last.light)) == 0) {
        return TRUE;
    }
    last = {TRUE, d, a, packed, f, {l[0], l[1], l[2]}};
    const bool prelit = (f & rpGEOMETRYPRELIT) != 0;
    D3DMATERIAL9& m = s_material;
    if ((f & rpGEOMETRYMODULATEMATERIALCOLOR) == 0 || packed == 0xFFFFFFFFu) {
        m.Diffuse = {d, d, d, 1.0f};
        RwD3D9SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
        RwD3D9SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
        RwD3D9SetRenderState(D3DRS_COLORVERTEX, prelit ? TRUE : FALSE);
        RwD3D9SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, prelit ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
        // With a equal to 1 the multiply is skipped; the result is the same light values.
        if (a == 1.0f) {
            m.Ambient = {l[0], l[1], l[2], 1.0f};
        } else {
            m.Ambient = {l[0] * a, l[1] * a, l[2] * a, 1.0f};
        }
        m.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
    } else {
        // Example: red 255 with diffuse 0.5 gives 255 * 0.5 / 255 = 0.5 as the diffuse red.
        const RwReal s = d * kOneOver255;
        const RwReal k = a * kOneOver255;
        const RwReal r = colour->red, g = colour->green, b = colour->blue;
        m.Diffuse = {r * s, g * s, b * s, static_cast<RwReal>(colour->alpha) * kOneOver255};
        const D3DCOLORVALUE lit = {r * l[0] * k, g * l[1] * k, b * l[2] * k, 1.0f};
        if (prelit) {
            // Prelit and modulated: the packed colour becomes the device ambient, and vertex
            // colour 1 is the ambient material source.
            RwD3D9SetRenderState(D3DRS_AMBIENT, packed);
            RwD3D9SetRenderState(D3DRS_COLORVERTEX, TRUE);
            RwD3D9SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
            RwD3D9SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
            m.Ambient = {0.0f, 0.0f, 0.0f, 1.0f};
            m.Emissive = lit;
        } else {
            RwD3D9SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
            RwD3D9SetRenderState(D3DRS_COLORVERTEX, FALSE);
            RwD3D9SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
            RwD3D9SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
            m.Ambient = lit;
            m.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
        }
    }
    // Whichever branch ran, both alphas are 1 and specular and power are cleared.
    m.Ambient.a = 1.0f;
    m.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    m.Emissive.a = 1.0f;
    m.Power = 0.0f;
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    return device != nullptr && SUCCEEDED(device->SetMaterial(&m)) ? TRUE : FALSE;
}

// Points at the cached material, which the next call that builds one overwrites.
const D3DMATERIAL9* RwD3D9GetMaterial(void) { return &s_material; }

// Reads the filter table without touching any sampler; either output may be null.
RwBool RwD3D9TextureFilterModes(RwUInt32 filterMode, RwUInt32* minMag, RwUInt32* mip) {
    if (filterMode >= rwD3D9TEXTUREFILTERMODES) return FALSE;
    if (minMag != nullptr) *minMag = kFilters[filterMode].minMag;
    if (mip != nullptr) *mip = kFilters[filterMode].mip;
    return TRUE;
}

// Sets the shadows and the device to the start values. Every state is marked unknown, so each set
// below is queued, and the stage records are reset to wrap addressing. Their filter is engine mode
// 2 when the device can minify linearly, else 1. One flush ends it.
void RwD3D9RenderStateSetDefaults(void) {
    MarkUnknown();
    s_shadow = Shadows{};
    // The shadows must match the device values sent below, because later engine sets compare
    // against them and skip equal values.
    s_shadow.fogType = 1;
    s_shadow.fogDensity = 1.0f;
    s_shadow.shadeMode = 2;
    s_shadow.zTest = TRUE;
    s_shadow.zWrite = TRUE;
    const RwUInt32 stencil[kStencilStates] = {FALSE, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
                                              D3DCMP_ALWAYS, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::memcpy(s_shadow.stencil, stencil, sizeof(stencil));
    s_shadow.srcBlend = D3DBLEND_SRCALPHA;
    s_shadow.destBlend = D3DBLEND_INVSRCALPHA;
    s_shadow.alphaFunction = D3DCMP_GREATER;
    s_shadow.alphaTestActive = TRUE;
    s_shadow.cullMode = D3DCULL_CW;

    RwD3D9SetRenderState(D3DRS_FOGENABLE, FALSE);
    SetFogModes(D3DFOG_LINEAR);
    RwD3D9SetRenderState(D3DRS_FOGCOLOR, 0);
    RwD3D9SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    RwD3D9SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    RwD3D9SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    RwD3D9SetRenderState(D3DRS_ZENABLE, TRUE);
    SendStencil();

    const bool linear = (Caps().TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) != 0;
    for (StageRecord& record : s_cache.stages) {
        record = {nullptr, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, linear ? 2u : 1u, 0xFF000000u, 1};
    }
    SendStages();

    RwD3D9SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    RwD3D9SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    RwD3D9SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    RwD3D9SetRenderState(D3DRS_ALPHAREF, 0);
    RwD3D9SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    RwD3D9SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    RwD3D9SetRenderState(D3DRS_LIGHTING, FALSE);
    RwD3D9SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SendFixedFunctionDefaults();
    RwD3D9RenderStateFlush();
}

// Run after a device reset: marks every cached value unknown and sends the shadowed engine state
// again. Fog start, fog end and the alpha reference have no shadow, so their cached values are
// read before MarkUnknown erases them.
RwBool RwD3D9RenderStateRestore(void) {
    const RwUInt32 fogStart = s_cache.render[D3DRS_FOGSTART].value;
    const RwUInt32 fogEnd = s_cache.render[D3DRS_FOGEND].value;
    const RwUInt32 alphaRef = s_cache.render[D3DRS_ALPHAREF].value;
    MarkUnknown();
    RwD3D9SetRenderState(D3DRS_FOGDENSITY, FloatBits(s_shadow.fogDensity));
    RwD3D9SetRenderState(D3DRS_FOGENABLE, s_shadow.fogOn);
    SetFogModes(kFogTypes[s_shadow.fogType]);
    RwD3D9SetRenderState(D3DRS_FOGSTART, fogStart);
    RwD3D9SetRenderState(D3DRS_FOGEND, fogEnd);
    RwD3D9SetRenderState(D3DRS_FOGCOLOR, s_shadow.fogColour);
    RwD3D9SetRenderState(D3DRS_SHADEMODE, kShadeModes[s_shadow.shadeMode]);
    RwD3D9SetRenderState(D3DRS_ZWRITEENABLE, s_shadow.zWrite);
    RwD3D9SetRenderState(D3DRS_ZFUNC, s_shadow.zTest ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    // Z enable is on if either the test or the write needs the buffer, as in SetZTest and
    // SetZWrite.
    RwD3D9SetRenderState(D3DRS_ZENABLE, s_shadow.zTest || s_shadow.zWrite ? TRUE : FALSE);
    SendStencil();
    // Unbinds every stage, so textures must be bound again after a restore.
    SendStages();
    RwD3D9SetRenderState(D3DRS_SRCBLEND, s_shadow.srcBlend);
    RwD3D9SetRenderState(D3DRS_DESTBLEND, s_shadow.destBlend);
    RwD3D9SetRenderState(D3DRS_ALPHAFUNC, s_shadow.alphaFunction);
    RwD3D9SetRenderState(D3DRS_ALPHAREF, alphaRef);
    // Every stage is unbound now: only vertex alpha can ask for blending.
    s_shadow.rasterAlpha = FALSE;
    SendBlending(s_shadow.vertexAlpha);
    RwD3D9SetRenderState(D3DRS_LIGHTING, FALSE);
    RwD3D9SetRenderState(D3DRS_CULLMODE, s_shadow.cullMode);
    SendFixedFunctionDefaults();
    RwD3D9RenderStateFlush();
    return TRUE;
}
