/*
 * Keeps the current object's world matrix for vertex-shader drawing in one file-level state and
 * derives from it, on demand and cached, the inverse, an orthonormalised direction matrix and the
 * view-projection product. Setting a world matrix drops the cached inverse and direction.
 * RwD3D9ViewProjectionDrop drops the view-projection, so the next world-view-projection query
 * rebuilds it from the camera's view and projection. Direction always asks Inverse first, because
 * Inverse may already decide what the direction matrix is.
 */
#include "engine/d3d9/RwD3D9ShaderTransform.h"

#include <d3dx9.h>

#include <cstring>

#include "engine/core/RwMatrix.h"
#include "engine/core/RwVector.h"
#include "engine/d3d9/RwD3D9Camera.h"

namespace {

constexpr RwUInt32 kIdentityFlag = 0x20000;
constexpr RwUInt32 kOrthonormalFlags = 0x3;

const D3DXMATRIX kIdentity = {{{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, 1.0f}}}};

// How a cached matrix was obtained: None means not yet computed, Identity means use kIdentity,
// Work means the struct's own matrix, and Inverse (direction only) means reuse inverseMatrix.
enum class Derived { None, Identity, Work, Inverse };

struct ShaderTransform {
    const RwMatrix* world = nullptr;
    D3DXMATRIX worldCopy;
    Derived inverse = Derived::None;    // Work: inverseMatrix
    Derived direction = Derived::None;  // Inverse: inverseMatrix; Work: directionMatrix
    D3DXMATRIX inverseMatrix;
    D3DXMATRIX directionMatrix;
    bool viewProjectionValid = false;
    D3DXMATRIX viewProjection;
};
ShaderTransform s_state;

// Converts RwMatrix axes to the D3DX row-vector layout: rows right, up, at and pos, with a last
// column of 0, 0, 0, 1.
D3DXMATRIX FromRw(const RwMatrix& m) {
    D3DXMATRIX out;
    const float rows[16] = {m.right.x, m.right.y, m.right.z, 0.0f, m.up.x, m.up.y, m.up.z, 0.0f,
                            m.at.x,    m.at.y,    m.at.z,    0.0f, m.pos.x, m.pos.y, m.pos.z, 1.0f};
    std::memcpy(&out, rows, sizeof(rows));
    return out;
}

// A cached result returns at once. A null or identity-flagged world makes both inverse and
// direction identity. With both orthonormal bits set, the cheap orthonormal inverse is used, and
// direction reuses it because there is no scale to strip.
const D3DXMATRIX& Inverse() {
    if (s_state.inverse != Derived::None) return s_state.inverse == Derived::Identity ? kIdentity : s_state.inverseMatrix;
    const RwMatrix* world = s_state.world;
    if (world == nullptr || (world->flags & kIdentityFlag)) {
        s_state.inverse = s_state.direction = Derived::Identity;
        return kIdentity;
    }
    if ((world->flags & kOrthonormalFlags) == kOrthonormalFlags) {
        RwD3D9MatrixInvertOrthonormal(&s_state.inverseMatrix, world);
        s_state.direction = Derived::Inverse;
    } else {
        RwMatrix inverse;
        // A singular world cannot be inverted, so it falls back to identity, which keeps later
        // transforms finite.
        if (RwMatrixInvert(&inverse, world) == nullptr) RwMatrixSetIdentity(&inverse);  // singular: nothing sensible
        s_state.inverseMatrix = FromRw(inverse);
    }
    s_state.inverse = Derived::Work;
    return s_state.inverseMatrix;
}

// Strips scale from the inverse by orthonormalising it, so directions keep their length. It is
// computed only when Inverse left direction as None, which is the general-inverse case.
const D3DXMATRIX& Direction() {
    const D3DXMATRIX& inverse = Inverse();
    if (s_state.direction == Derived::Identity) return kIdentity;
    if (s_state.direction == Derived::Inverse) return inverse;
    if (s_state.direction == Derived::None) {
        RwMatrix in;
        std::memset(&in, 0, sizeof(in));
        in.right = {inverse._11, inverse._12, inverse._13};
        in.up = {inverse._21, inverse._22, inverse._23};
        in.at = {inverse._31, inverse._32, inverse._33};
        in.pos = {inverse._41, inverse._42, inverse._43};
        RwMatrix ortho;
        RwMatrixOrthoNormalize(&ortho, &in);
        s_state.directionMatrix = FromRw(ortho);
        s_state.direction = Derived::Work;
    }
    return s_state.directionMatrix;
}

}  // namespace

void RwD3D9VertexShaderSetWorldMatrix(const RwMatrix* matrix) {
    s_state.world = matrix;
    // The copy is refreshed only for a non-null matrix. The world-view-projection query checks
    // world for null before it reads the copy.
    if (matrix != nullptr) s_state.worldCopy = FromRw(*matrix);
    s_state.inverse = s_state.direction = Derived::None;
}

D3DMATRIX* RwD3D9VertexShaderGetWorldViewProjTransposed(D3DMATRIX* out) {
    if (!s_state.viewProjectionValid) {
        D3DXMATRIX view, projection;
        std::memcpy(&view, RwD3D9GetViewMatrix(), sizeof(D3DMATRIX));
        std::memcpy(&projection, RwD3D9GetProjectionMatrix(), sizeof(D3DMATRIX));
        D3DXMatrixMultiply(&s_state.viewProjection, &view, &projection);
        s_state.viewProjectionValid = true;
    }
    D3DXMATRIX result;
    if (s_state.world != nullptr) {
        // Gives transpose(world x viewProjection) in one call, the layout the shader constants
        // take.
        D3DXMatrixMultiplyTranspose(&result, &s_state.worldCopy, &s_state.viewProjection);
    } else {
        D3DXMatrixTranspose(&result, &s_state.viewProjection);
    }
    std::memcpy(out, &result, sizeof(D3DMATRIX));
    return out;
}

void RwD3D9VertexShaderGetInverseWorldMatrix(D3DMATRIX* out) { std::memcpy(out, &Inverse(), sizeof(D3DMATRIX)); }

void RwD3D9VertexShaderTransformDirection(RwV3d* out, const RwV3d* in) {
    const D3DXMATRIX& m = Direction();
    if (s_state.direction == Derived::Identity) {
        *out = *in;
        return;
    }
    const D3DXVECTOR3 v = {in->x, in->y, in->z};
    D3DXVECTOR3 r;
    D3DXVec3TransformNormal(&r, &v, &m);
    *out = {r.x, r.y, r.z};
}

void RwD3D9VertexShaderTransformPoint(RwV3d* out, const RwV3d* in) {
    const D3DXMATRIX& m = Inverse();
    if (s_state.inverse == Derived::Identity) {
        *out = *in;
        return;
    }
    const D3DXVECTOR3 v = {in->x, in->y, in->z};
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, &v, &m);
    *out = {r.x, r.y, r.z};
}

// Lengths pass through unchanged for null, orthonormal or identity worlds. Otherwise the unit
// diagonal vector is taken through the inverse, and its length scales the input. Example: a
// uniform scale of 2 gives an inverse that halves the vector, so a length of 10 becomes 5.
void RwD3D9VertexShaderScaleLength(RwReal length, RwReal* out) {
    const RwMatrix* world = s_state.world;
    if (world == nullptr || (world->flags & kOrthonormalFlags) == kOrthonormalFlags ||
        (world->flags & kIdentityFlag)) {
        *out = length;
        return;
    }
    const D3DXVECTOR3 v = {0.57735026f, 0.57735026f, 0.57735026f};
    D3DXVECTOR3 r;
    D3DXVec3TransformNormal(&r, &v, &Inverse());
    *out = length * (1.0f / RwFastInvSqrt(r.x * r.x + r.y * r.y + r.z * r.z));
}

// The rotation part is transposed, and the translation becomes minus pos dotted with each axis.
// Example: identity axes with pos (5,0,0) give a last row of (-5, 0, 0, 1).
void RwD3D9MatrixInvertOrthonormal(D3DMATRIX* out, const RwMatrix* in) {
    const RwV3d& p = in->pos;
    const float rows[16] = {in->right.x, in->up.x, in->at.x, 0.0f, in->right.y, in->up.y, in->at.y, 0.0f,
                            in->right.z, in->up.z, in->at.z, 0.0f, -RwV3dDotProduct(&p, &in->right),
                            -RwV3dDotProduct(&p, &in->up), -RwV3dDotProduct(&p, &in->at), 1.0f};
    std::memcpy(out, rows, sizeof(rows));
}

void RwD3D9ViewProjectionDrop(void) { s_state.viewProjectionValid = false; }
