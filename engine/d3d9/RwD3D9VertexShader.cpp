#include "engine/d3d9/RwD3D9VertexShader.h"

#include <cstring>

#include "engine/core/RwEngine.h"
#include "engine/d3d9/RwD3D9Device.h"
#include "engine/d3d9/RwD3D9DeviceCache.h"
#include "engine/d3d9/RwD3D9VertexShaderGen.h"

namespace {

RwD3D9VertexShaderCacheEntry s_cache[rwD3D9VERTEXSHADERCACHESIZE];
RwInt32 s_count = 0;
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
    std::memmove(&s_cache[oldest], &s_cache[oldest + 1],
                 static_cast<size_t>(s_count - oldest - 1) * sizeof(s_cache[0]));
    --s_count;
}

}  // namespace

RwUInt32 RwD3D9VertexShaderGetLevel(void) { return s_level; }
RwUInt32 RwD3D9VertexShaderGetRegisterLimit(void) { return s_registerLimit; }
RwUInt32 RwD3D9VertexShaderEffectRegisters(RwUInt32 effect) { return effect < 64 ? kEffectRegisters[effect] : 0; }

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
    if (s_count > 0 && s_lastHit->descriptor == descriptor) return Hit(s_lastHit, record);
    RwInt32 at = LowerBound(descriptor);
    if (at < s_count && s_cache[at].descriptor == descriptor) return Hit(&s_cache[at], record);

    RwD3D9VertexShaderCacheEntry entry;
    entry.descriptor = descriptor;
    entry.lastUsed = CurrentFrame();
    entry.shader = RwD3D9VertexShaderGenerate(descriptor, &entry.record);
    if (s_count == rwD3D9VERTEXSHADERCACHESIZE) {
        DropLeastRecentlyUsed();
        at = LowerBound(descriptor);
    }
    std::memmove(&s_cache[at + 1], &s_cache[at], static_cast<size_t>(s_count - at) * sizeof(s_cache[0]));
    s_cache[at] = entry;
    ++s_count;
    return Hit(&s_cache[at], record);
}

IDirect3DVertexShader9* RwD3D9VertexShaderGetForDescriptor(const void*, RwD3D9VertexShaderDescriptor descriptor,
                                                           RwD3D9VertexShaderRecord* record) {
    return RwD3D9VertexShaderCacheFind(descriptor, record);
}

void RwD3D9VertexShaderCacheEmpty(void) {
    for (RwInt32 i = 0; i < s_count; ++i) {
        if (s_cache[i].shader != nullptr) RwD3D9ReleaseObject(s_cache[i].shader);
    }
    ResetTable();
}

void RwD3D9VertexShaderStateInit(void) {
    ResetTable();
    D3DCAPS9* caps = RwD3D9GetCaps();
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
        s_level = 0;
        return;
    }
    s_registerLimit = caps->MaxVertexShaderConst < 256 ? caps->MaxVertexShaderConst : 256;
}

void RwD3D9VertexShaderSetMaterialColour(const RwUInt8 rgba[4], const RwD3D9VertexShaderRecord* record) {
    IDirect3DDevice9* device = RwD3D9GetCurrentD3DDevice();
    if (device == nullptr || record->materialColor == 0xFF) return;
    const float scale = 0.003921569f;
    const float colour[4] = {rgba[0] * scale, rgba[1] * scale, rgba[2] * scale, rgba[3] * scale};
    device->SetVertexShaderConstantF(record->materialColor, colour, 1);
}

const RwD3D9VertexShaderCacheEntry* RwD3D9VertexShaderCacheEntries(RwInt32* count) {
    *count = s_count;
    return s_cache;
}
