// The transforms of objects drawn with a vertex shader, which cannot rely on the fixed-function
// world, view and projection: the current object's world matrix and, each computed at most once
// per object, the transposed world-view-projection for the shader constants, the inverse world
// matrix, and directions, points and lengths brought into object space.
#pragma once

#include <d3d9.h>

#include "engine/core/RwTypes.h"

struct RwMatrix;
struct RwV3d;

// The object's frame matrix (null: none); the derived matrices become invalid.
void RwD3D9VertexShaderSetWorldMatrix(const RwMatrix* matrix);
// transpose(world x view x projection), or of view x projection without a world matrix.
D3DMATRIX* RwD3D9VertexShaderGetWorldViewProjTransposed(D3DMATRIX* out);
void RwD3D9VertexShaderGetInverseWorldMatrix(D3DMATRIX* out);
// A direction in object space (by the orthonormalised inverse: a scale is not applied to it).
void RwD3D9VertexShaderTransformDirection(RwV3d* out, const RwV3d* in);
void RwD3D9VertexShaderTransformPoint(RwV3d* out, const RwV3d* in);
// A world length in object space: divided by the world's scale when it is not orthonormal.
void RwD3D9VertexShaderScaleLength(RwReal length, RwReal* out);
// The inverse of an orthonormal matrix.
void RwD3D9MatrixInvertOrthonormal(D3DMATRIX* out, const RwMatrix* in);
// Every camera begin: the view-projection product is computed again on next use.
void RwD3D9ViewProjectionDrop(void);
