// Row-vector products: v' = v x M, the translation in the fourth row. Every product is worked
// in locals first, so out may alias an operand.
#include <d3dx9.h>

namespace {

// r = a x b, row by row; the sums run left to right in one fixed order (no fused multiply-add
// in this build), so results repeat across machines.
inline void Multiply(float r[4][4], const float a[4][4], const float b[4][4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
        }
    }
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
    float r[4][4];
    Multiply(r, pM1->m, pM2->m);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) pOut->m[i][j] = r[i][j];
    }
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixMultiplyTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
    float r[4][4];
    Multiply(r, pM1->m, pM2->m);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) pOut->m[i][j] = r[j][i];
    }
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM) {
    float r[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r[i][j] = pM->m[j][i];
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) pOut->m[i][j] = r[i][j];
    }
    return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
    const float x = pV->x, y = pV->y, z = pV->z;
    const float (*m)[4] = pM->m;
    pOut->x = x * m[0][0] + y * m[1][0] + z * m[2][0];
    pOut->y = x * m[0][1] + y * m[1][1] + z * m[2][1];
    pOut->z = x * m[0][2] + y * m[1][2] + z * m[2][2];
    return pOut;
}

D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
    const float x = pV->x, y = pV->y, z = pV->z;
    const float (*m)[4] = pM->m;
    const float rx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    const float ry = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    const float rz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    const float rw = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
    pOut->x = rx;
    pOut->y = ry;
    pOut->z = rz;
    pOut->w = rw;
    return pOut;
}

// The division by w stays even for affine matrices (w = 1): callers pass affine matrices, and a
// projective one must give the projected point.
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, pV, pM);
    pOut->x = r.x / r.w;
    pOut->y = r.y / r.w;
    pOut->z = r.z / r.w;
    return pOut;
}
