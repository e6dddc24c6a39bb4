/*
 * Provides table-based square roots, vector lengths, normalisation, bounding boxes and the four
 * replaceable point and vector transforms. The module's state lives inside the engine instance at
 * the offset given to RwVectorModuleOpen. That state holds two 4096-entry tables that RwFastSqrt
 * and RwFastInvSqrt read, and four function pointers that the public transform calls dispatch
 * through. Open must run before any lookup or transform, because it builds the tables and installs
 * the plain transforms; Close frees the tables. The x87 routines only keep a current and a saved
 * control word in two statics.
 */
#include "engine/core/RwVector.h"

#include <bit>
#include <cmath>

#include "engine/core/RwEngine.h"
#include "engine/core/RwError.h"
#include "engine/core/RwMatrix.h"
#include "engine/core/RwMemory.h"

namespace {

struct VectorGlobals {
    RwUInt32* sqrtTable;
    RwUInt32* invSqrtTable;
    rwVectorMultFn transformPoint;
    rwVectorsMultFn transformPoints;
    rwVectorMultFn transformVector;
    rwVectorsMultFn transformVectors;
};

// The engine reserves rwVECTORMODULEGLOBALSSIZE bytes for this record, six pointer-sized slots, so
// adding a field without changing that size fails to compile.
static_assert(sizeof(VectorGlobals) == rwVECTORMODULEGLOBALSSIZE, "the size the engine registers");

constexpr RwInt32 kTableEntries = 4096;
constexpr RwUInt32 kTableHint = rwMEMHINTDUR_GLOBAL | rwID_VECTORMODULE;

// Set by RwVectorModuleOpen; Globals reads it, so every call that uses Globals depends on Open
// having run first.
RwInt32 s_vectorOffset = -1;

VectorGlobals* Globals() {
    return reinterpret_cast<VectorGlobals*>(reinterpret_cast<RwUInt8*>(RwEngineInstance) + s_vectorOffset);
}

// The table index: the exponent's lowest bit and the 11 highest mantissa bits, rounded.
RwUInt32 TableIndex(RwUInt32 biased) { return (biased >> 12) & 0xFFFu; }

// Both tables walk x from 1.0 to 4.0 in steps of one unit of the 12th mantissa bit; the
// offsets subtracted leave the mantissa and the part of the exponent the lookup cannot add.
template <typename Root>
void BuildTable(RwUInt32* table, Root root, RwUInt32 offsetOneToTwo, RwUInt32 offsetTwoToFour) {
    RwUInt32 bits = std::bit_cast<RwUInt32>(1.0f);
    // The first loop covers 1.0 up to 2.0 and fills the upper half (index 2048 and up); the second
    // continues through 2.0 up to 4.0 and fills the lower half. Together they take 4096 steps of
    // 0x1000.
    for (RwInt32 i = 0; i < kTableEntries / 2; ++i, bits += 0x1000u) {
        table[kTableEntries / 2 + i] = std::bit_cast<RwUInt32>(root(std::bit_cast<RwReal>(bits))) - offsetOneToTwo;
    }
    for (RwInt32 i = 0; i < kTableEntries / 2; ++i, bits += 0x1000u) {
        table[i] = std::bit_cast<RwUInt32>(root(std::bit_cast<RwReal>(bits))) - offsetTwoToFour;
    }
}

RwReal Sqrt(RwReal x) { return static_cast<RwReal>(std::sqrt(static_cast<double>(x))); }
RwReal InvSqrt(RwReal x) { return static_cast<RwReal>(1.0 / std::sqrt(static_cast<double>(x))); }

// out = x·right + y·up + z·at (+ pos), summed left to right: both function sets share this one
// body, so they give the same bits. The matrix is loaded once into locals, then each item is read
// whole and written.
template <bool kPoint>
RwV3d* TransformUnrolled(RwV3d* out, const RwV3d* in, RwInt32 count, const RwMatrix* m) {
    const RwReal rx = m->right.x, ry = m->right.y, rz = m->right.z;
    const RwReal ux = m->up.x, uy = m->up.y, uz = m->up.z;
    const RwReal ax = m->at.x, ay = m->at.y, az = m->at.z;
    const RwReal px = m->pos.x, py = m->pos.y, pz = m->pos.z;
    for (RwInt32 i = 0; i < count; ++i) {
        // The whole input item is read before the output is written, which is what lets out equal
        // in.
        const RwReal x = in[i].x, y = in[i].y, z = in[i].z;
        RwReal ox = x * rx + y * ux + z * ax;
        RwReal oy = x * ry + y * uy + z * ay;
        RwReal oz = x * rz + y * uz + z * az;
        if (kPoint) {
            ox = ox + px;
            oy = oy + py;
            oz = oz + pz;
        }
        out[i].x = ox;
        out[i].y = oy;
        out[i].z = oz;
    }
    return out;
}

RwUInt16 s_x87Control = 0x037F;  // the processor's word after reset: extended precision, all masked
RwUInt16 s_x87Saved = 0x037F;

RwUInt16 SinglePrecision(RwUInt16 word) {
    // Clears precision bits 8-9 (mask 0x0300) and ORs in the masked single-precision bits; from
    // the reset word 0x037F this gives 0x007F.
    return static_cast<RwUInt16>((word & ~0x0300u) | rwX87SINGLEPRECISIONMASKED);
}

}  // namespace

RwReal RwFastSqrt(RwReal x) {
    RwUInt32 bits = std::bit_cast<RwUInt32>(x);
    if (bits == 0) {
        return 0.0f;
    }
    // Adding 2048, half of one table step, rounds to the nearest entry. For 4.0f (0x40800000): b =
    // 0x40800800 and the index is 0x800 = 2048, whose entry is sqrt(1.0)'s bits minus 0x1FC00000 =
    // 0x1FC00000. The exponent term (b >> 1) & 0x3FC00000 = 0x20400000, and the sum 0x40000000 is
    // 2.0f.
    RwUInt32 b = bits + 2048u;
    return std::bit_cast<RwReal>(Globals()->sqrtTable[TableIndex(b)] + ((b >> 1) & 0x3FC00000u));
}

RwReal RwFastInvSqrt(RwReal x) {
    RwUInt32 bits = std::bit_cast<RwUInt32>(x);
    if (bits == 0) {
        return 0.0f;
    }
    RwUInt32 b = bits + 2048u;
    // Inverting b makes the exponent term fall as x grows. For 4.0f: index 2048 holds 0x3F800000 -
    // 0x20000000 = 0x1F800000, and (~0x40800800 >> 1) & 0x3FC00000 = 0x1F800000. The sum
    // 0x3F000000 is 0.5f.
    return std::bit_cast<RwReal>(Globals()->invSqrtTable[TableIndex(b)] + ((~b >> 1) & 0x3FC00000u));
}

RwReal RwV3dLength(const RwV3d* vector) { return RwFastSqrt(RwV3dDotProduct(vector, vector)); }

RwReal RwV2dLength(const RwV2d* vector) { return RwFastSqrt(vector->x * vector->x + vector->y * vector->y); }

RwReal RwV3dNormalize(RwV3d* out, const RwV3d* in) {
    RwReal squared = RwV3dDotProduct(in, in);
    RwReal length = RwFastSqrt(squared);
    // The negated test also catches a NaN length, which fails every comparison.
    if (!(length > 0.0f)) {
        RwErrorSetCore(E_RW_ZEROLENGTH);
        *out = {0.0f, 0.0f, 0.0f};
        return 0.0f;
    }
    // Scales by the table's inverse root of the squared length instead of dividing by length, so
    // the result carries the tables' precision.
    RwV3dScale(out, in, RwFastInvSqrt(squared));
    return length;
}

RwV3d* RwV3dTransformPoint(RwV3d* out, const RwV3d* point, const RwMatrix* matrix) {
    return Globals()->transformPoint(out, point, matrix);
}

RwV3d* RwV3dTransformPoints(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix) {
    return Globals()->transformPoints(out, points, count, matrix);
}

RwV3d* RwV3dTransformVector(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix) {
    return Globals()->transformVector(out, vector, matrix);
}

RwV3d* RwV3dTransformVectors(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix) {
    return Globals()->transformVectors(out, vectors, count, matrix);
}

RwBool RwV3dSetTransformFunctions(rwVectorMultFn point, rwVectorsMultFn points, rwVectorMultFn vector,
                                  rwVectorsMultFn vectors) {
    VectorGlobals* globals = Globals();
    // Each null slot falls back to the plain version, so after this call no slot is ever null.
    globals->transformPoint = point != nullptr ? point : RwV3dTransformPointDefault;
    globals->transformPoints = points != nullptr ? points : RwV3dTransformPointsDefault;
    globals->transformVector = vector != nullptr ? vector : RwV3dTransformVectorDefault;
    globals->transformVectors = vectors != nullptr ? vectors : RwV3dTransformVectorsDefault;
    return TRUE;
}

void RwV3dGetTransformFunctions(rwVectorMultFn* point, rwVectorsMultFn* points, rwVectorMultFn* vector,
                                rwVectorsMultFn* vectors) {
    const VectorGlobals* globals = Globals();
    if (point != nullptr) *point = globals->transformPoint;
    if (points != nullptr) *points = globals->transformPoints;
    if (vector != nullptr) *vector = globals->transformVector;
    if (vectors != nullptr) *vectors = globals->transformVectors;
}

RwV3d* RwV3dTransformPointDefault(RwV3d* out, const RwV3d* point, const RwMatrix* matrix) {
    // Each Default and X87 function forwards to the same template with a count of 1 or the given
    // count, so both sets give bit-identical results.
    return TransformUnrolled<true>(out, point, 1, matrix);
}

RwV3d* RwV3dTransformPointsDefault(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix) {
    return TransformUnrolled<true>(out, points, count, matrix);
}

RwV3d* RwV3dTransformVectorDefault(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix) {
    return TransformUnrolled<false>(out, vector, 1, matrix);
}

RwV3d* RwV3dTransformVectorsDefault(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix) {
    return TransformUnrolled<false>(out, vectors, count, matrix);
}

RwV3d* RwX87TransformPoint(RwV3d* out, const RwV3d* point, const RwMatrix* matrix) {
    return TransformUnrolled<true>(out, point, 1, matrix);
}

RwV3d* RwX87TransformPoints(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix) {
    return TransformUnrolled<true>(out, points, count, matrix);
}

RwV3d* RwX87TransformVector(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix) {
    return TransformUnrolled<false>(out, vector, 1, matrix);
}

RwV3d* RwX87TransformVectors(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix) {
    return TransformUnrolled<false>(out, vectors, count, matrix);
}

void RwX87FpuSinglePrecisionPush(void) {
    // Only the word before the last push is saved, so nested pushes lose the outer word.
    s_x87Saved = s_x87Control;
    s_x87Control = SinglePrecision(s_x87Control);
}

// Leaves the saved word alone, so a later Restore returns to the word before the last Push.
void RwX87FpuSinglePrecisionSet(void) { s_x87Control = SinglePrecision(s_x87Control); }

void RwX87FpuControlRestore(void) { s_x87Control = s_x87Saved; }

RwUInt16 RwX87FpuControlGet(void) { return s_x87Control; }

RwBBox* RwBBoxCalculate(RwBBox* box, const RwV3d* points, RwInt32 count) {
    if (count < 1) {
        RwErrorSetCommon(E_RW_BADPARAM);
        return nullptr;
    }
    // Both corners start at the first point, so a single point gives a box of zero size.
    box->sup = box->inf = points[0];
    for (RwInt32 i = 1; i < count; ++i) {
        const RwV3d& p = points[i];
        if (p.x < box->inf.x) box->inf.x = p.x;
        if (p.y < box->inf.y) box->inf.y = p.y;
        if (p.z < box->inf.z) box->inf.z = p.z;
        if (p.x > box->sup.x) box->sup.x = p.x;
        if (p.y > box->sup.y) box->sup.y = p.y;
        if (p.z > box->sup.z) box->sup.z = p.z;
    }
    return box;
}

void* RwVectorModuleOpen(void* instance, RwInt32 offset, RwInt32) {
    // The offset must be stored before Globals is called on the next line.
    s_vectorOffset = offset;
    VectorGlobals* globals = Globals();
    globals->sqrtTable = static_cast<RwUInt32*>(RwMalloc(kTableEntries * sizeof(RwUInt32), kTableHint));
    if (globals->sqrtTable == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        return nullptr;
    }
    globals->invSqrtTable = static_cast<RwUInt32*>(RwMalloc(kTableEntries * sizeof(RwUInt32), kTableHint));
    if (globals->invSqrtTable == nullptr) {
        RwErrorSetCommon(E_RW_NOMEM);
        // If the second allocation fails, the first table is freed and cleared, so a failed open
        // holds no table.
        RwFree(globals->sqrtTable);
        globals->sqrtTable = nullptr;
        return nullptr;
    }
    // The swapped offset pairs follow the inverse root's falling exponent; RwFastInvSqrt adds back
    // an exponent derived from ~b to match.
    BuildTable(globals->sqrtTable, Sqrt, 0x1FC00000u, 0x20000000u);
    BuildTable(globals->invSqrtTable, InvSqrt, 0x20000000u, 0x1FC00000u);
    // Installs the four plain transforms so the public calls never dispatch through an unset
    // pointer.
    RwV3dSetTransformFunctions(nullptr, nullptr, nullptr, nullptr);
    return instance;
}

void* RwVectorModuleClose(void* instance, RwInt32, RwInt32) {
    VectorGlobals* globals = Globals();
    RwFree(globals->invSqrtTable);
    RwFree(globals->sqrtTable);
    // Clears both pointers so a later lookup reads through null, not freed memory.
    globals->invSqrtTable = globals->sqrtTable = nullptr;
    return instance;
}
