// Software skinning: the bone palettes (one composed matrix per bone, rebuilt at most once per
// hierarchy, frame and atomic frame) and the blend routines that write posed positions and
// normals straight into locked vertex memory. Each routine has an SSE form reading the palette
// as engine matrices and a scalar twin reading the row form, for processors without SSE.
#pragma once

#include "engine/core/RwMatrix.h"
#include "engine/core/RwTypes.h"

struct RpAtomic;
struct RpHAnimHierarchy;
struct RpSkin;
struct RwMatrixWeights;

// One palette slot in the scalar form: output.r = row[r] . (x, y, z, 1). The fourth row is
// not written; slots keep the 64-byte stride of the shared palette.
struct RwD3D9SkinRowMatrix {
    RwReal row[3][4];
    RwReal unused[4];
};
static_assert(sizeof(RwD3D9SkinRowMatrix) == sizeof(RwMatrix), "palette slots share one stride");

// The palettes, in the module's shared bone palette. Built over the bones below the least of
// the hierarchy's node count, the skin's bone count and 256.
RwMatrix* RwD3D9SkinMatrixPaletteCompose(RpAtomic* atomic, const RpSkin* skin, RpHAnimHierarchy* hierarchy);
RwMatrix* RwD3D9SkinMatrixPaletteBuild(RpAtomic* atomic, const RpSkin* skin, RpHAnimHierarchy* hierarchy);
RwD3D9SkinRowMatrix* RwD3D9SkinMatrixPaletteBuildX87(RpAtomic* atomic, const RpSkin* skin, RpHAnimHierarchy* hierarchy);
// The vertex shader's form: three registers (48 bytes) a bone, rows as the scalar form.
RwReal* RwD3D9SkinVertexShaderPaletteBuild(RwReal* palette, RpAtomic* atomic, const RpSkin* skin);
// Forgets the reuse keys, so the next build composes again.
void RwD3D9SkinPaletteKeysReset(void);

// The blend routines. Normals are transformed without translation and not renormalised; either
// normal pointer null skips them. Strides are of the output, in bytes; inputs are packed RwV3d.
void RwD3D9SkinBlendSingleBone(RwUInt32 count, const RwMatrix* slot, RwV3d* outPositions, const RwV3d* positions,
                               RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride);
void RwD3D9SkinBlendOneBonePerVertex(RwUInt32 count, const RwUInt32* indices, const RwMatrix* palette,
                                     RwV3d* outPositions, const RwV3d* positions, RwV3d* outNormals,
                                     const RwV3d* normals, RwUInt32 stride);
void RwD3D9SkinBlendWeightedAll(RwUInt32 count, const RwMatrixWeights* weights, const RwUInt32* indices,
                                const RwMatrix* palette, RwV3d* outPositions, const RwV3d* positions,
                                RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride);
void RwD3D9SkinBlendWeightedSkipZero(RwUInt32 count, const RwMatrixWeights* weights, const RwUInt32* indices,
                                     const RwMatrix* palette, RwV3d* outPositions, const RwV3d* positions,
                                     RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride);

void RwD3D9SkinBlendSingleBoneX87(RwUInt32 count, const RwD3D9SkinRowMatrix* slot, RwV3d* outPositions,
                                  const RwV3d* positions, RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride);
void RwD3D9SkinBlendOneBonePerVertexX87(RwUInt32 count, const RwUInt32* indices, const RwD3D9SkinRowMatrix* palette,
                                        RwV3d* outPositions, const RwV3d* positions, RwV3d* outNormals,
                                        const RwV3d* normals, RwUInt32 stride);
void RwD3D9SkinBlendWeightedAllX87(RwUInt32 count, const RwMatrixWeights* weights, const RwUInt32* indices,
                                   const RwD3D9SkinRowMatrix* palette, RwV3d* outPositions, const RwV3d* positions,
                                   RwV3d* outNormals, const RwV3d* normals, RwUInt32 stride);
void RwD3D9SkinBlendWeightedSkipZeroX87(RwUInt32 count, const RwMatrixWeights* weights, const RwUInt32* indices,
                                        const RwD3D9SkinRowMatrix* palette, RwV3d* outPositions,
                                        const RwV3d* positions, RwV3d* outNormals, const RwV3d* normals,
                                        RwUInt32 stride);

// Blends a skin's vertices with the routine its weights call for: SSE when the processor has
// it, else the twins; one used bone takes the single-bone routine.
void RwD3D9SkinBlend(RpAtomic* atomic, const RpSkin* skin, RpHAnimHierarchy* hierarchy, RwUInt32 count,
                     RwV3d* outPositions, const RwV3d* positions, RwV3d* outNormals, const RwV3d* normals,
                     RwUInt32 stride);
