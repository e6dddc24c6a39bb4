// Generated vertex shaders, named by a 32-bit descriptor of what they do: lights of each kind,
// the vertex components read, skinning or morphing, fog and texture effect. The cache keeps
// one shader per descriptor (null too, so a failed generation is not retried every draw),
// sorted for a binary search, with the last hit tried first since consecutive meshes usually
// share a descriptor.
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"

// Compared as one unsigned 32-bit word, byte 0 lowest:
//   byte 0: bits 0-3 directional lights, bits 4-7 point lights (0-15 each)
//   byte 1: bits 0-3 spot lights, bits 4-7 texture-coordinate sets
//   byte 2: bit 0 morph, bits 1-3 weights per vertex (0 = not skinned), bit 4 prelit,
//           bit 5 normal, bit 6 renormalise, bit 7 modulate by the material colour
//   byte 3: bits 0-1 fog (0 none, 1 linear, 2 exponential, 3 exponential squared),
//           bits 2-7 texture effect type
typedef RwUInt32 RwD3D9VertexShaderDescriptor;

enum : RwUInt32 {
    rwD3D9VSDESC_MORPH = 0x00010000,
    rwD3D9VSDESC_PRELIT = 0x00100000,
    rwD3D9VSDESC_NORMAL = 0x00200000,
    rwD3D9VSDESC_RENORMALISE = 0x00400000,
    rwD3D9VSDESC_MATERIALCOLOR = 0x00800000,
};

inline RwUInt32 RwD3D9VSDescDirectional(RwD3D9VertexShaderDescriptor d) { return d & 0xF; }
inline RwUInt32 RwD3D9VSDescPoint(RwD3D9VertexShaderDescriptor d) { return (d >> 4) & 0xF; }
inline RwUInt32 RwD3D9VSDescSpot(RwD3D9VertexShaderDescriptor d) { return (d >> 8) & 0xF; }
inline RwUInt32 RwD3D9VSDescTexSets(RwD3D9VertexShaderDescriptor d) { return (d >> 12) & 0xF; }
inline RwUInt32 RwD3D9VSDescWeights(RwD3D9VertexShaderDescriptor d) { return (d >> 17) & 0x7; }
inline RwUInt32 RwD3D9VSDescFog(RwD3D9VertexShaderDescriptor d) { return (d >> 24) & 0x3; }
inline RwUInt32 RwD3D9VSDescEffect(RwD3D9VertexShaderDescriptor d) { return d >> 26; }

// Where the shader wants its per-material constants: register numbers, 0xFF = none.
struct RwD3D9VertexShaderRecord {
    RwUInt8 materialColor;
    RwUInt8 fogConstants;
    RwUInt8 effect;        // first effect register
    RwUInt8 morphWeights;
    RwUInt8 bones;         // first bone register
    RwUInt8 unused[3];     // always 0xFF
};
static_assert(sizeof(RwD3D9VertexShaderRecord) == 8, "the record is 8 bytes");

struct RwD3D9VertexShaderCacheEntry {
    RwD3D9VertexShaderDescriptor descriptor;
    RwUInt32 lastUsed;  // the engine's 16-bit frame counter, zero-extended
    IDirect3DVertexShader9* shader;
    RwD3D9VertexShaderRecord record;
};

enum { rwD3D9VERTEXSHADERCACHESIZE = 256 };

// Shader levels: 0 none, 10 "vs_1_1", 20 "vs_2_0", 25 "vs_2_x".
RwUInt32 RwD3D9VertexShaderGetLevel(void);
// The caps' constant count, at most 256.
RwUInt32 RwD3D9VertexShaderGetRegisterLimit(void);
// Constant registers an effect type needs (types 1, 2, 3, 6, 7, 9, 10, 11 need any).
RwUInt32 RwD3D9VertexShaderEffectRegisters(RwUInt32 effect);

// Registers used below the bones; the skin node compares it plus 3 per bone with the limit.
RwUInt32 RwD3D9VertexShaderCountRegisters(RwD3D9VertexShaderDescriptor descriptor);

// Through the cache; generates on a miss. May return null (cached as such).
IDirect3DVertexShader9* RwD3D9VertexShaderCacheFind(RwD3D9VertexShaderDescriptor descriptor,
                                                    RwD3D9VertexShaderRecord* record);
// The skin node's material-shader callback: the material plays no part.
IDirect3DVertexShader9* RwD3D9VertexShaderGetForDescriptor(const void* material,
                                                           RwD3D9VertexShaderDescriptor descriptor,
                                                           RwD3D9VertexShaderRecord* record);
// Releases every cached shader and empties the cache.
void RwD3D9VertexShaderCacheEmpty(void);
// Reads the caps: shader level and constant limit; empties the table without releasing.
void RwD3D9VertexShaderStateInit(void);

struct RwD3D9InstanceHeader;
struct RwD3D9InstanceMesh;

// The callbacks of the vertex-shader render path.
// Begin: the descriptor of what the object's vertices hold (texture sets, prelit, normals to be
// renormalised, material colour) and the fog the engine has on. objectType 1: an atomic, else a
// world sector (whose world's flags and sets count).
void RwD3D9VertexShaderBeginCallback(void* object, RwUInt32 objectType, RwD3D9VertexShaderDescriptor* descriptor);
// Lighting: c4 (ambient) onward from `constants` (four floats a register) and the light counts
// into the descriptor, up to 15 lights of each kind in the object's own space; returns the
// register after the last written.
RwReal* RwD3D9VertexShaderLightingCallback(void* object, RwUInt32 objectType, RwReal* constants,
                                           RwD3D9VertexShaderDescriptor* descriptor);
// Scales c4's colour by the ambient factor and every light colour by the diffuse factor, then
// uploads c4 to the end of the light block in one call.
RwBool RwD3D9VertexShaderScaleLightColours(RwReal* constants, RwD3D9VertexShaderDescriptor descriptor,
                                           RwReal ambientFactor, RwReal diffuseFactor);
// One register at the record's material-colour slot: the bytes scaled by 1/255.
void RwD3D9VertexShaderSetMaterialColour(const RwUInt8 rgba[4], const RwD3D9VertexShaderRecord* record);

// The fog register (none on a device that fogs by w): linear from the current camera's far and
// fog distances, exponential from the fog density.
void RwD3D9VertexShaderSetFogConstants(RwD3D9VertexShaderDescriptor descriptor, const RwD3D9VertexShaderRecord* record);
// Binds the mesh's shader and texture, flushes the queued states and draws the mesh.
void RwD3D9VertexShaderRenderCallback(const RwD3D9InstanceHeader* header, const RwD3D9InstanceMesh* mesh,
                                      RwD3D9VertexShaderDescriptor descriptor, const RwD3D9VertexShaderRecord* record);

// Test access: the cache's entries in table order, and their count.
const RwD3D9VertexShaderCacheEntry* RwD3D9VertexShaderCacheEntries(RwInt32* count);
