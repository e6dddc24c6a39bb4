/*
 * Matrix module with per-engine globals. Matrices come from a free list kept in a globals block
 * inside the engine instance, at the offset that RwMatrixModuleOpen stores, so that call must come
 * before any other. Each matrix carries flag bits that Multiply, Invert and Rotate use for
 * shortcuts: identity copies, and a transpose for orthonormal matrices. Optimize re-derives those
 * bits from error measures and tolerances. Multiplication goes through a replaceable function
 * pointer. Streaming writes a 52-byte struct chunk and re-orthonormalises orthonormal matrices on
 * both write and read.
 */
#include "engine/core/RwMatrix.h"

#include <bit>
#include <cmath>
#include <initializer_list>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwFreeList.h"
#include "engine/core/RwStream.h"

namespace {

// Lives inside the engine instance at s_matrixOffset rather than as a static, so each engine
// instance has its own free list, multiply function and tolerances.
struct MatrixGlobals {
    RwFreeList* matrixFreeList;
    RwUInt32 identityMask;  // every identity shortcut tests flags AND this
    rwMatrixMultFn multiply;
    RwMatrixTolerance tolerance;
};

static_assert(sizeof(MatrixGlobals) == rwMATRIXMODULEGLOBALSSIZE, "the size the engine registers");

constexpr RwUInt32 kListHint = rwMEMHINTDUR_GLOBAL | rwID_MATRIXMODULE;
constexpr RwUInt32 kMatrixHint = rwMEMHINTDUR_EVENT | rwID_MATRIXMODULE;
constexpr RwInt32 kMatricesPerBlock = 50;
constexpr RwUInt32 kStructBytes = 52;  // four rows of three floats and the flags
// Thirteen 32-bit words: twelve floats row by row, with the flags in word 12.
constexpr RwUInt32 kStructWords = kStructBytes / 4;

// Stays -1 until RwMatrixModuleOpen stores the offset the engine gives it; Globals() uses it
// unchecked.
RwInt32 s_matrixOffset = -1;

MatrixGlobals* Globals() {
    return reinterpret_cast<MatrixGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_matrixOffset);
}

// Trusts the flag alone: a matrix with the bit set is handled as identity whatever its rows hold.
bool IsIdentity(const RwMatrix* matrix) { return (matrix->flags & Globals()->identityMask) != 0; }

// Callers return null straight after a false result, before touching the matrix, so a bad combine
// value leaves it unchanged.
bool CombineValid(RwOpCombineType combine) {
    if (combine == rwCOMBINEREPLACE || combine == rwCOMBINEPRECONCAT || combine == rwCOMBINEPOSTCONCAT) {
        return true;
    }
    RwErrorSetCommon(E_RW_BADPARAM);
    return false;
}

// v × B's 3×3 part, summed left to right (the order every transform set keeps).
RwV3d Rotate(const RwV3d& v, const RwMatrix* b) {
    // Row-vector convention: the result is v.x·right + v.y·up + v.z·at with no translation, so v =
    // (1,0,0) yields B's right row.
    return {v.x * b->right.x + v.y * b->up.x + v.z * b->at.x, v.x * b->right.y + v.y * b->up.y + v.z * b->at.y,
            v.x * b->right.z + v.y * b->up.z + v.z * b->at.z};
}

RwReal Square(RwReal x) { return x * x; }

// Scales by the table's inverse length; a zero vector stays zero and records nothing.
RwV3d FastNormalised(const RwV3d& v, RwReal* inverseLength) {
    RwReal k = RwFastInvSqrt(RwV3dDotProduct(&v, &v));
    if (inverseLength != nullptr) {
        *inverseLength = k;
    }
    return {v.x * k, v.y * k, v.z * k};
}

RwV3d Cross(const RwV3d& a, const RwV3d& b) {
    RwV3d out;
    RwV3dCrossProduct(&out, &a, &b);
    return out;
}

void SetRows(RwMatrix* m, const RwV3d& right, const RwV3d& up, const RwV3d& at, const RwV3d& pos) {
    m->right = right;
    m->up = up;
    m->at = at;
    m->pos = pos;
}

}  // namespace

// Also zeroes the pads so whole-struct copies of an identity matrix carry no stray bytes.
RwMatrix* RwMatrixSetIdentity(RwMatrix* matrix) {
    SetRows(matrix, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
    matrix->flags = rwMATRIXTYPEORTHONORMAL | rwMATRIXINTERNALIDENTITY;
    matrix->pad1 = matrix->pad2 = matrix->pad3 = 0;
    return matrix;
}

// A plain struct copy, flags included, so the destination inherits the source's identity and type
// bits.
RwMatrix* RwMatrixCopy(RwMatrix* destination, const RwMatrix* source) {
    *destination = *source;
    return destination;
}

RwMatrix* RwMatrixCreate(void) {
    // Returns null when the free list cannot supply a block; otherwise the matrix starts as
    // identity.
    RwMatrix* matrix = static_cast<RwMatrix*>(RwEngineFreeListAlloc(Globals()->matrixFreeList, kMatrixHint));
    if (matrix == nullptr) {
        return nullptr;
    }
    return RwMatrixSetIdentity(matrix);
}

RwBool RwMatrixDestroy(RwMatrix* matrix) {
    RwEngineFreeListFree(Globals()->matrixFreeList, matrix);
    return TRUE;
}

// Computes a × b: each row of a goes through b's 3×3 part, and pos also gains b's translation. All
// four rows are built in locals before SetRows, so destination may alias a or b, as Rotate and
// Transform rely on.
void RwMatrixMultiplyDefault(RwMatrix* destination, const RwMatrix* a, const RwMatrix* b) {
    RwV3d right = Rotate(a->right, b);
    RwV3d up = Rotate(a->up, b);
    RwV3d at = Rotate(a->at, b);
    RwV3d pos = Rotate(a->pos, b);
    pos = {pos.x + b->pos.x, pos.y + b->pos.y, pos.z + b->pos.z};
    SetRows(destination, right, up, at, pos);
}

// The driver's set: the same sums in the same order, so both give the same bits.
void RwX87MatrixMultiply(RwMatrix* destination, const RwMatrix* a, const RwMatrix* b) {
    RwMatrixMultiplyDefault(destination, a, b);
}

RwBool RwMatrixSetMultiplyFunction(rwMatrixMultFn function) {
    // Null restores the default rather than leaving a null pointer for RwMatrixMultiply to call.
    Globals()->multiply = function != nullptr ? function : RwMatrixMultiplyDefault;
    return TRUE;
}

rwMatrixMultFn RwMatrixGetMultiplyFunction(void) { return Globals()->multiply; }

RwMatrix* RwMatrixMultiply(RwMatrix* destination, const RwMatrix* a, const RwMatrix* b) {
    // An identity operand copies the other one whole, flags included, and skips the multiply.
    if (IsIdentity(a)) {
        *destination = *b;
    } else if (IsIdentity(b)) {
        *destination = *a;
    } else {
        // Taken before the call, since destination may alias a or b. The result keeps only bits
        // both share, and with the mask set at open neither operand has the identity bit here, so
        // the result never has it.
        RwUInt32 flags = a->flags & b->flags;
        Globals()->multiply(destination, a, b);
        destination->flags = flags;
    }
    return destination;
}

RwReal RwMatrixDeterminant(const RwMatrix* matrix) {
    // Scalar triple product right · (up × at).
    RwV3d ua = Cross(matrix->up, matrix->at);
    return RwV3dDotProduct(&matrix->right, &ua);
}

RwReal RwMatrixNormalError(const RwMatrix* matrix) {
    // Sums each axis's squared-length error: a right row of length 2 contributes (4−1)² = 9.
    return Square(RwV3dDotProduct(&matrix->right, &matrix->right) - 1.0f) +
           Square(RwV3dDotProduct(&matrix->up, &matrix->up) - 1.0f) +
           Square(RwV3dDotProduct(&matrix->at, &matrix->at) - 1.0f);
}

RwReal RwMatrixOrthogonalError(const RwMatrix* matrix) {
    // Squared pairwise dot products; 0 when all three axes are perpendicular.
    return Square(RwV3dDotProduct(&matrix->right, &matrix->up)) +
           Square(RwV3dDotProduct(&matrix->right, &matrix->at)) + Square(RwV3dDotProduct(&matrix->up, &matrix->at));
}

RwReal RwMatrixIdentityError(const RwMatrix* matrix) {
    const RwMatrix* m = matrix;
    // Counts all twelve entries, pos included, so a pure translation by (0.2,0,0) scores 0.04,
    // above the default 0.01.
    return Square(m->right.x - 1.0f) + Square(m->right.y) + Square(m->right.z) + Square(m->up.x) +
           Square(m->up.y - 1.0f) + Square(m->up.z) + Square(m->at.x) + Square(m->at.y) + Square(m->at.z - 1.0f) +
           Square(m->pos.x) + Square(m->pos.y) + Square(m->pos.z);
}

RwMatrix* RwMatrixOptimize(RwMatrix* matrix, const RwMatrixTolerance* tolerance) {
    // Null uses the module defaults that RwMatrixModuleOpen sets to 0.01 each.
    const RwMatrixTolerance& tol = tolerance != nullptr ? *tolerance : Globals()->tolerance;
    // Type and identity bits are cleared and re-derived; other bits pass through. Rows scaled by
    // 1.05 give a normal error of 3·(1.1025−1)² ≈ 0.0315, so the normal bit stays clear.
    RwUInt32 flags = matrix->flags & ~(rwMATRIXTYPEMASK | rwMATRIXINTERNALIDENTITY);
    bool normal = RwMatrixNormalError(matrix) <= tol.normal;
    bool orthogonal = RwMatrixOrthogonalError(matrix) <= tol.orthogonal;
    if (normal) flags |= rwMATRIXTYPENORMAL;
    if (orthogonal) flags |= rwMATRIXTYPEORTHOGONAL;
    // Identity is only considered once both type tests pass.
    if (normal && orthogonal && RwMatrixIdentityError(matrix) <= tol.identity) {
        flags |= rwMATRIXINTERNALIDENTITY;
    }
    matrix->flags = flags;
    return matrix;
}

RwMatrix* RwMatrixOrthoNormalize(RwMatrix* destination, const RwMatrix* source) {
    RwReal kr, ku, ka;
    RwV3d r = FastNormalised(source->right, &kr);
    RwV3d u = FastNormalised(source->up, &ku);
    RwV3d a = FastNormalised(source->at, &ka);
    // Keep the axis P that agrees best with the others, rebuild N from P and Q, then Q from N
    // and P. The three roles name where each result goes.
    RwV3d* kept;
    RwV3d* second;
    RwV3d* rebuilt;
    auto choose = [&](RwV3d* p, RwV3d* q, RwV3d* n) {
        kept = p;
        second = q;
        rebuilt = n;
    };
    // A negated test so a NaN inverse length also counts as degenerate; that axis becomes the
    // rebuilt one.
    if (!(kr > 0.0f)) {
        choose(&u, &a, &r);
    } else if (!(ku > 0.0f)) {
        choose(&a, &r, &u);
    } else if (!(ka > 0.0f)) {
        choose(&r, &u, &a);
    } else {
        // Otherwise the most nearly perpendicular pair is kept. Example: r=(1,0,0), u≈(0.1,1,0),
        // a=(0,0,1) gives dua=dra=0 and dru≈0.1, so a and r are kept and u is rebuilt as
        // a×r=(0,1,0). Ties fall through to keeping r and u.
        RwReal dua = std::fabs(RwV3dDotProduct(&u, &a));
        RwReal dra = std::fabs(RwV3dDotProduct(&r, &a));
        RwReal dru = std::fabs(RwV3dDotProduct(&r, &u));
        if (dua < dra) {
            if (dua < dru) {
                choose(&u, &a, &r);
            } else {
                choose(&r, &u, &a);
            }
        } else if (dra < dru) {
            choose(&a, &r, &u);
        } else {
            choose(&r, &u, &a);
        }
    }
    *rebuilt = FastNormalised(Cross(*kept, *second), nullptr);
    *second = FastNormalised(Cross(*rebuilt, *kept), nullptr);
    // Read before SetRows so destination may be source itself; pos passes through unchanged.
    RwUInt32 flags = (source->flags & ~rwMATRIXINTERNALIDENTITY) | rwMATRIXTYPEORTHONORMAL;
    SetRows(destination, r, u, a, source->pos);
    destination->flags = flags;
    return destination;
}

RwMatrix* RwMatrixInvert(RwMatrix* destination, const RwMatrix* source) {
    // Identity source copies through with its flags.
    if (IsIdentity(source)) {
        *destination = *source;
        return destination;
    }
    const RwV3d& r = source->right;
    const RwV3d& u = source->up;
    const RwV3d& a = source->at;
    const RwV3d& p = source->pos;
    // An orthonormal inverse is the transpose, with pos = −(p·r, p·u, p·a). A pure translation by
    // (5,0,0) inverts to pos (−5,0,0).
    if ((source->flags & rwMATRIXTYPEORTHONORMAL) == rwMATRIXTYPEORTHONORMAL) {
        RwV3d pos = {-RwV3dDotProduct(&p, &r), -RwV3dDotProduct(&p, &u), -RwV3dDotProduct(&p, &a)};
        SetRows(destination, {r.x, u.x, a.x}, {r.y, u.y, a.y}, {r.z, u.z, a.z}, pos);
        destination->flags = rwMATRIXTYPEORTHONORMAL;
        return destination;
    }
    // The adjugate's columns are u × a, a × r and r × u. Without a determinant there is no
    // inverse: the adjugate alone would map every point onto a plane or a line.
    RwV3d ua = Cross(u, a);
    RwV3d ar = Cross(a, r);
    RwV3d ru = Cross(r, u);
    RwReal determinant = RwV3dDotProduct(&r, &ua);
    RwReal scale = 1.0f / determinant;
    // Also rejects a determinant so small that 1/det overflows, or rows holding NaN. The
    // destination is untouched on failure.
    if (determinant == 0.0f || !std::isfinite(scale)) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    RwMatrix inverse;
    SetRows(&inverse, {ua.x * scale, ar.x * scale, ru.x * scale}, {ua.y * scale, ar.y * scale, ru.y * scale},
            {ua.z * scale, ar.z * scale, ru.z * scale}, {0.0f, 0.0f, 0.0f});
    // The inverse translation is −p pushed through the inverse 3×3. The result claims no type, so
    // Optimize is needed to restore shortcuts.
    RwV3d pos = Rotate(p, &inverse);
    SetRows(destination, inverse.right, inverse.up, inverse.at, {-pos.x, -pos.y, -pos.z});
    destination->flags = 0;
    return destination;
}

RwMatrix* RwMatrixRotateOneMinusCosineSine(RwMatrix* matrix, const RwV3d* unitAxis, RwReal oneMinusCosine,
                                           RwReal sine, RwOpCombineType combine) {
    if (!CombineValid(combine)) {
        return nullptr;
    }
    const RwReal x = unitAxis->x, y = unitAxis->y, z = unitAxis->z;
    const RwReal t = oneMinusCosine, s = sine;
    RwMatrix rotation;
    // Axis-angle form with t = 1−cos and s = sin, for a unit-length axis. For the z axis at 90°
    // (t=1, s=1) the rows become (0,1,0), (−1,0,0), (0,0,1), so x turns to y.
    SetRows(&rotation, {1.0f - (1.0f - x * x) * t, x * y * t + z * s, x * z * t - y * s},
            {x * y * t - z * s, 1.0f - (1.0f - y * y) * t, y * z * t + x * s},
            {x * z * t + y * s, y * z * t - x * s, 1.0f - (1.0f - z * z) * t}, {0.0f, 0.0f, 0.0f});
    rotation.flags = rwMATRIXTYPEORTHONORMAL;
    // Replace, or an identity target, overwrites the rows; pos becomes zero.
    if (combine == rwCOMBINEREPLACE || IsIdentity(matrix)) {
        SetRows(matrix, rotation.right, rotation.up, rotation.at, rotation.pos);
        matrix->flags = rwMATRIXTYPEORTHONORMAL;
        return matrix;
    }
    // Only the orthonormal bits survive combining; the identity bit is dropped.
    RwUInt32 flags = matrix->flags & rwMATRIXTYPEORTHONORMAL;
    if (combine == rwCOMBINEPRECONCAT) {
        // Preconcat applies the rotation first, as rotation × matrix.
        Globals()->multiply(matrix, &rotation, matrix);
    } else {
        Globals()->multiply(matrix, matrix, &rotation);
    }
    matrix->flags = flags;
    return matrix;
}

RwMatrix* RwMatrixRotate(RwMatrix* matrix, const RwV3d* axis, RwReal angle, RwOpCombineType combine) {
    RwV3d unit = FastNormalised(*axis, nullptr);
    // Degrees to radians.
    RwReal radians = angle * 0.017453292f;
    return RwMatrixRotateOneMinusCosineSine(matrix, &unit, 1.0f - std::cos(radians), std::sin(radians), combine);
}

RwMatrix* RwMatrixScale(RwMatrix* matrix, const RwV3d* scale, RwOpCombineType combine) {
    if (!CombineValid(combine)) {
        return nullptr;
    }
    const RwReal sx = scale->x, sy = scale->y, sz = scale->z;
    RwMatrix* m = matrix;
    switch (combine) {
        case rwCOMBINEREPLACE:
            // Replace writes the diagonal and a zero pos but keeps the other flag bits, apart from
            // the two cleared below.
            SetRows(m, {sx, 0.0f, 0.0f}, {0.0f, sy, 0.0f}, {0.0f, 0.0f, sz}, {0.0f, 0.0f, 0.0f});
            break;
        case rwCOMBINEPRECONCAT:
            // Preconcat scales the axis rows only, so pos is unaffected.
            RwV3dScale(&m->right, &m->right, sx);
            RwV3dScale(&m->up, &m->up, sy);
            RwV3dScale(&m->at, &m->at, sz);
            break;
        default:
            // Postconcat scales each column, pos included.
            for (RwV3d* row : {&m->right, &m->up, &m->at, &m->pos}) {
                *row = {row->x * sx, row->y * sy, row->z * sz};
            }
            break;
    }
    // Cleared even for a scale of (1,1,1).
    m->flags &= ~(rwMATRIXTYPEORTHONORMAL | rwMATRIXINTERNALIDENTITY);
    return matrix;
}

RwMatrix* RwMatrixTranslate(RwMatrix* matrix, const RwV3d* translation, RwOpCombineType combine) {
    if (!CombineValid(combine)) {
        return nullptr;
    }
    const RwV3d t = *translation;
    RwMatrix* m = matrix;
    switch (combine) {
        case rwCOMBINEREPLACE: {
            // Replace starts from identity axes, so the orthonormal bits are set and the identity
            // bit is cleared.
            RwUInt32 flags = (m->flags | rwMATRIXTYPEORTHONORMAL) & ~rwMATRIXINTERNALIDENTITY;
            RwMatrixSetIdentity(m);
            m->pos = t;
            m->flags = flags;
            return matrix;
        }
        case rwCOMBINEPRECONCAT:
            // Preconcat moves by t in the matrix's own frame: pos += t.x·right + t.y·up + t.z·at.
            RwV3dIncrementScaled(&m->pos, &m->right, t.x);
            RwV3dIncrementScaled(&m->pos, &m->up, t.y);
            RwV3dIncrementScaled(&m->pos, &m->at, t.z);
            break;
        default:
            RwV3dAdd(&m->pos, &m->pos, &t);
            break;
    }
    // Axes are untouched, so the type bits stay as they were.
    m->flags &= ~rwMATRIXINTERNALIDENTITY;
    return matrix;
}

RwMatrix* RwMatrixTransform(RwMatrix* matrix, const RwMatrix* transform, RwOpCombineType combine) {
    if (!CombineValid(combine)) {
        return nullptr;
    }
    switch (combine) {
        case rwCOMBINEREPLACE: return RwMatrixCopy(matrix, transform);
        // Preconcat puts the transform first, as transform × matrix; RwMatrixMultiply handles the
        // aliasing.
        case rwCOMBINEPRECONCAT: return RwMatrixMultiply(matrix, transform, matrix);
        default: return RwMatrixMultiply(matrix, matrix, transform);
    }
}

// The matrix chunk's length covers the nested struct header and its 52 bytes.
RwUInt32 RwMatrixStreamGetSize(void) { return rwCHUNKHEADERSIZE + kStructBytes; }

const RwMatrix* RwMatrixStreamWrite(const RwMatrix* matrix, RwStream* stream) {
    // Works on a copy, so re-orthonormalising removes drift from the written data without altering
    // the caller's matrix.
    RwMatrix stored = *matrix;
    if ((stored.flags & rwMATRIXTYPEORTHONORMAL) == rwMATRIXTYPEORTHONORMAL) {
        RwMatrixOrthoNormalize(&stored, matrix);
    }
    const RwV3d* rows[4] = {&stored.right, &stored.up, &stored.at, &stored.pos};
    RwUInt32 words[kStructWords];
    for (int row = 0; row < 4; ++row) {
        words[row * 3 + 0] = std::bit_cast<RwUInt32>(rows[row]->x);
        words[row * 3 + 1] = std::bit_cast<RwUInt32>(rows[row]->y);
        words[row * 3 + 2] = std::bit_cast<RwUInt32>(rows[row]->z);
    }
    // Only the type bits are written; the identity bit never reaches the stream.
    words[12] = stored.flags & rwMATRIXTYPEMASK;
    // Any failing write sets E_RW_WRITE and returns null.
    if (!RwStreamWriteChunkHeader(stream, rwID_MATRIX, RwMatrixStreamGetSize(), rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        !RwStreamWriteChunkHeader(stream, rwID_STRUCT, kStructBytes, rwLIBRARYVERSION, rwLIBRARYBUILD) ||
        RwStreamWriteInt32(stream, reinterpret_cast<const RwInt32*>(words), kStructBytes) == nullptr) {
        RwErrorSetCommon(E_RW_WRITE);
        return nullptr;
    }
    return matrix;
}

RwMatrix* RwMatrixStreamRead(RwStream* stream, RwMatrix* matrix) {
    RwUInt32 length = 0;
    if (!RwStreamFindChunk(stream, rwID_STRUCT, &length, nullptr)) {
        return nullptr;
    }
    RwUInt32 words[kStructWords];
    // Reads into words before allocating, so a failed read never creates a matrix.
    if (RwStreamReadStructInt32(stream, length, reinterpret_cast<RwInt32*>(words), kStructBytes) == nullptr) {
        return nullptr;
    }
    RwMatrix* target = matrix != nullptr ? matrix : RwMatrixCreate();
    if (target == nullptr) {
        return nullptr;
    }
    RwV3d* rows[4] = {&target->right, &target->up, &target->at, &target->pos};
    for (int row = 0; row < 4; ++row) {
        *rows[row] = {std::bit_cast<RwReal>(words[row * 3 + 0]), std::bit_cast<RwReal>(words[row * 3 + 1]),
                      std::bit_cast<RwReal>(words[row * 3 + 2])};
    }
    // Read matrices never carry the identity bit, so identity shortcuts stay off until Optimize.
    target->flags = words[12] & rwMATRIXTYPEMASK;
    // Exact equality: only a matrix flagged purely orthonormal is rebuilt.
    if (target->flags == rwMATRIXTYPEORTHONORMAL) {
        RwMatrixOrthoNormalize(target, target);
    }
    return target;
}

void* RwMatrixModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    // Stored first because Globals() needs it on the next line.
    s_matrixOffset = offset;
    MatrixGlobals* globals = Globals();
    globals->matrixFreeList = RwFreeListCreate(sizeof(RwMatrix), kMatricesPerBlock, 16, kListHint);
    if (globals->matrixFreeList == nullptr) {
        // A null return tells the engine the module failed to open.
        return nullptr;
    }
    globals->identityMask = rwMATRIXINTERNALIDENTITY;
    globals->multiply = RwMatrixMultiplyDefault;
    globals->tolerance = {0.01f, 0.01f, 0.01f};
    return instance;
}

void* RwMatrixModuleClose(void* instance, RwInt32, RwInt32) {
    MatrixGlobals* globals = Globals();
    RwFreeListDestroy(globals->matrixFreeList);
    // Nulled after destroy so the globals hold no dangling list.
    globals->matrixFreeList = nullptr;
    return instance;
}
