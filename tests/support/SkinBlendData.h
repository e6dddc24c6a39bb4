// Seeded vertices, weights, bone indices and palettes for the software skinning tests and
// benchmark, with the plain reference every blend routine is checked against.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/RwMatrix.h"
#include "engine/d3d9/RwD3D9SkinBlend.h"
#include "engine/world/RpSkin.h"

namespace test {

struct SkinBlendData {
    std::vector<RwMatrix> palette;               // engine matrices, fourth words 0
    std::vector<RwD3D9SkinRowMatrix> rows;       // the same bones in the row form
    std::vector<RwMatrixWeights> weights;
    std::vector<RwUInt32> indices;               // four bone bytes per vertex
    std::vector<RwV3d> positions;
    std::vector<RwV3d> normals;
};

// count vertices over bones bones; weightsPerVertex 1 to 4, every weight above 0 and summing to 1.
SkinBlendData MakeSkinBlendData(RwUInt32 count, RwUInt32 bones, int weightsPerVertex, uint32_t seed);

// sum over k of w(k) * M(k) * p, for the terms the vertex uses: all four weights with w0 < 1,
// stopping at the first zero from w2 on; only bone 0 when w0 is 1 or more. Normals without
// translation. Output packed.
void ReferenceBlend(const SkinBlendData& data, int maxWeights, std::vector<RwV3d>* positions,
                    std::vector<RwV3d>* normals);

}  // namespace test
