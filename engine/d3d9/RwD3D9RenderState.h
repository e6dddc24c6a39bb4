// The render-state cache: every render, texture-stage and sampler state the driver sets goes
// through here, so that the device hears of a state only when its value really changes. Render
// and texture-stage states wait in a queue until `RwD3D9RenderStateFlush`, which every draw path
// calls just before it draws; sampler states and texture bindings go out at once, but only when
// they differ from what the device holds. On top sit the engine's render states 1-30 (the device
// record's set and get), the binding of rasters and textures to stages with the alpha-blending
// rule, the fixed-function material, the start values and the re-sending after a Reset.
//
// A state, stage, stage type or sampler type past its array is refused (FALSE, nothing written).
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"

struct RwRaster;
struct RwTexture;
struct RpMaterialSurfaceProperties;

enum : RwUInt32 {
    rwD3D9RENDERSTATES = 210,       // D3DRENDERSTATETYPE values 0-209
    rwD3D9TEXTURESTAGES = 8,        // texture stages and samplers
    rwD3D9TEXTURESTAGESTATES = 33,  // D3DTEXTURESTAGESTATETYPE values 0-32
    rwD3D9SAMPLERSTATES = 14,       // D3DSAMPLERSTATETYPE values 0-13
    rwD3D9TEXTUREFILTERMODES = 14,  // engine filter modes 0-13
};

// Render states: stored and queued when the value differs from the cached one; sent at the flush
// only when it also differs from what was last sent.
RwBool RwD3D9SetRenderState(RwUInt32 state, RwUInt32 value);
RwBool RwD3D9GetRenderState(RwUInt32 state, RwUInt32* value);  // the cached value
// Texture-stage states: the same, with a queue of their own that flushes after the render states.
RwBool RwD3D9SetTextureStageState(RwUInt32 stage, RwUInt32 type, RwUInt32 value);
RwBool RwD3D9GetTextureStageState(RwUInt32 stage, RwUInt32 type, RwUInt32* value);
// Sampler states: sent at once when they differ from the cached value.
RwBool RwD3D9SetSamplerState(RwUInt32 sampler, RwUInt32 type, RwUInt32 value);
RwBool RwD3D9GetSamplerState(RwUInt32 sampler, RwUInt32 type, RwUInt32* value);
// Whether a render state waits in the queue for the next flush.
RwBool RwD3D9RenderStateQueued(RwUInt32 state);

// Sends what is queued: each render state, then each texture-stage state, at most once and only
// when it differs from what the device last received. Every draw calls it first.
void RwD3D9RenderStateFlush(void);

// The device record's render-state functions (engine states 1-30). Set takes the engine value in
// the pointer itself, but for state 1 (a raster) and state 17 (a pointer to the fog density, a
// float). Get writes a pointer-sized value (state 1: the raster), but for state 17, where it
// writes the float. Unknown states (0, 18, 19, above 30; 5 on get) fail and change nothing.
RwBool RwD3D9EngineRenderStateSet(RwInt32 state, void* value);
RwBool RwD3D9EngineRenderStateGet(RwInt32 state, void* value);

// Binds a raster's texture (null: none) to a stage; stage 0 also follows the raster's alpha.
void RwD3D9BindRasterTexture(RwRaster* raster, RwUInt32 stage);
RwRaster* RwD3D9GetStageRaster(RwUInt32 stage);
// Binds a texture with its filter and addressing (null: unbinds). Returns 1.
RwBool RwD3D9SetTexture(RwTexture* texture, RwUInt32 stage);
void RwD3D9SetVertexAlpha(RwBool on);
RwBool RwD3D9GetVertexAlpha(void);

// The fixed-function material of a draw. flags: the geometry flags (0x40 modulate by the
// material colour, 0x08 pre-lit). Reads the ambient light sum given below. Returns whether the
// device took the material, or 1 when nothing changed since the last call.
RwBool RwD3D9SetMaterialLighting(const RpMaterialSurfaceProperties* surfaceProps, const RwRGBA* colour,
                                 RwUInt32 flags);
// The material last given to the device.
const D3DMATERIAL9* RwD3D9GetMaterial(void);
// The sum of the ambient lights that reach the next draw, set by the lighting step.
void RwD3D9SetAmbientLightColour(RwReal red, RwReal green, RwReal blue);

// The minification/magnification and mip filters (D3DTEXF values) of an engine filter mode;
// FALSE for a mode past the table.
RwBool RwD3D9TextureFilterModes(RwUInt32 filterMode, RwUInt32* minMag, RwUInt32* mip);

// At device start: every cache unknown, the engine states at their start values, and those
// values sent. After each successful Reset: the same caches unknown, and the engine states as
// they were sent again. Returns 1.
void RwD3D9RenderStateSetDefaults(void);
RwBool RwD3D9RenderStateRestore(void);
