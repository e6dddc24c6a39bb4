/*
 * Builds seeded random skinning input and works out the expected blend the plain way.
 * MakeSkinBlendData makes one random affine matrix per bone and stores it twice, in the engine
 * layout and in the row layout. It then adds, per vertex, the weights, four packed bone bytes, a
 * position and a normal. ReferenceBlend reads that data back and sums the weighted matrix products
 * for each vertex. A given seed always gives the same data, because every draw comes from one
 * mt19937 in a fixed order.
 */
#include "tests/support/SkinBlendData.h"

#include <cmath>
#include <random>

namespace test {

SkinBlendData MakeSkinBlendData(RwUInt32 count, RwUInt32 bones, int weightsPerVertex, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    SkinBlendData data;
    for (RwUInt32 b = 0; b < bones; ++b) {
        // A rotation about a random axis, a little scale and a translation.
        // (Rodrigues, by hand: the engine need not be open.)
        float ax = unit(random), ay = unit(random), az = unit(random) + 2.0f;
        const float length = std::sqrt(ax * ax + ay * ay + az * az);
        ax /= length;
        ay /= length;
        az /= length;
        // The angle lies within ±1.5 radians and the scale within 0.9 to 1.1.
        const float angle = 1.5f * unit(random);
        const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
        const float scale = 1.0f + 0.1f * unit(random);
        RwMatrix m;
        m.right = {scale * (t * ax * ax + c), scale * (t * ax * ay + s * az), scale * (t * ax * az - s * ay)};
        m.up = {scale * (t * ax * ay - s * az), scale * (t * ay * ay + c), scale * (t * ay * az + s * ax)};
        m.at = {scale * (t * ax * az + s * ay), scale * (t * ay * az - s * ax), scale * (t * az * az + c)};
        m.pos = {unit(random), unit(random), unit(random)};
        m.flags = m.pad1 = m.pad2 = m.pad3 = 0;
        data.palette.push_back(m);
        RwD3D9SkinRowMatrix r = {};
        // Transposes the matrix: row r holds component r of right, up, at and pos, so row 0 is
        // (right.x, up.x, at.x, pos.x), the terms of the output x.
        const RwV3d* axes[4] = {&m.right, &m.up, &m.at, &m.pos};
        for (int row = 0; row < 3; ++row) {
            for (int c = 0; c < 4; ++c) r.row[row][c] = (&axes[c]->x)[row];
        }
        data.rows.push_back(r);
    }
    std::uniform_int_distribution<RwUInt32> bone(0, bones - 1);
    for (RwUInt32 v = 0; v < count; ++v) {
        float w[4] = {0, 0, 0, 0};
        float sum = 0;
        for (int k = 0; k < weightsPerVertex; ++k) sum += (w[k] = 0.2f + 0.8f * std::fabs(unit(random)));
        // Unused slots stay 0 after the division; drawn weights 0.5 and 1.0 sum to 1.5 and give
        // (1/3, 2/3, 0, 0).
        for (float& x : w) x /= sum;
        // A single weight is set to exactly 1, so ReferenceBlend's w0 >= 1 test holds despite
        // rounding.
        if (weightsPerVertex == 1) w[0] = 1.0f;
        data.weights.push_back({w[0], w[1], w[2], w[3]});
        // Byte k names the bone for weight k, with the lowest byte for w0.
        data.indices.push_back(bone(random) | bone(random) << 8 | bone(random) << 16 | bone(random) << 24);
        data.positions.push_back({2 * unit(random), 2 * unit(random), 2 * unit(random)});
        RwV3d n = {unit(random), unit(random), unit(random)};
        // The 1e-3 keeps the division finite when the drawn vector is near zero, so each normal
        // comes out slightly under unit length.
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) + 1e-3f;
        data.normals.push_back({n.x / length, n.y / length, n.z / length});
    }
    return data;
}

void ReferenceBlend(const SkinBlendData& data, int maxWeights, std::vector<RwV3d>* positions,
                    std::vector<RwV3d>* normals) {
    positions->assign(data.positions.size(), {0, 0, 0});
    normals->assign(data.positions.size(), {0, 0, 0});
    for (size_t v = 0; v < data.positions.size(); ++v) {
        const RwMatrixWeights& w = data.weights[v];
        float weight[4] = {w.w0, w.w1, w.w2, w.w3};
        // With maxWeights 4 and weights (0.5, 0.5, 0, 0), terms starts at 4 and drops to 2 on the
        // next line because w2 is 0. With maxWeights 2, two terms are used unless w0 is 1 or more.
        int terms = maxWeights <= 1 || w.w0 >= 1.0f ? 1 : (maxWeights == 2 ? 2 : 4);
        if (terms == 4 && !(w.w2 > 0)) terms = 2;
        else if (terms == 4 && !(w.w3 > 0)) terms = 3;
        if (terms == 1) weight[0] = 1.0f;
        const RwV3d& p = data.positions[v];
        const RwV3d& n = data.normals[v];
        for (int k = 0; k < terms; ++k) {
            // Byte k of the packed index picks the palette matrix for term k.
            const RwMatrix& m = data.palette[(data.indices[v] >> (8 * k)) & 0xFF];
            RwV3d& op = (*positions)[v];
            RwV3d& on = (*normals)[v];
            op.x += weight[k] * (m.right.x * p.x + m.up.x * p.y + m.at.x * p.z + m.pos.x);
            op.y += weight[k] * (m.right.y * p.x + m.up.y * p.y + m.at.y * p.z + m.pos.y);
            op.z += weight[k] * (m.right.z * p.x + m.up.z * p.y + m.at.z * p.z + m.pos.z);
            // Normals take only the 3×3 part, because translation does not apply to directions.
            on.x += weight[k] * (m.right.x * n.x + m.up.x * n.y + m.at.x * n.z);
            on.y += weight[k] * (m.right.y * n.x + m.up.y * n.y + m.at.y * n.z);
            on.z += weight[k] * (m.right.z * n.x + m.up.z * n.y + m.at.z * n.z);
        }
    }
}

}  // namespace test
