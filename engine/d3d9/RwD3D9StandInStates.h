// Stand-in, replaced by the render-state cache (engine/d3d9/, the driver's cached render,
// texture-stage and sampler states with the material set-up).
// The calls the pipelines make of that cache, sent straight to the device: a read asks the device,
// the flush has nothing queued, and a texture binds its raster's device object (none yet).
#pragma once

#include "engine/core/RwTypes.h"

struct RwTexture;
struct RwRGBA;
struct RpMaterialSurfaceProperties;

void RwD3D9GetRenderState(RwUInt32 state, RwUInt32* value);
void RwD3D9SetTextureStageState(RwUInt32 stage, RwUInt32 type, RwUInt32 value);
RwBool RwD3D9SetTexture(RwTexture* texture, RwUInt32 stage);
void RwD3D9SetVertexAlpha(RwBool on);
// The fixed-function material of a mesh: surface coefficients, colour and the geometry flags
// (0x40 modulate by the colour, 0x08 pre-lit), with the ambient sum of the lights reaching it.
RwBool RwD3D9SetMaterialLighting(const RpMaterialSurfaceProperties* surface, const RwRGBA* colour, RwUInt32 flags);
void RwD3D9RenderStateFlush(void);
