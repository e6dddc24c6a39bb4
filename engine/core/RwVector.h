// Vectors, bounding boxes and the replaceable transform routines. Square roots come from two
// 4096-entry tables built when the module opens (about 12 mantissa bits), so lengths and
// normalisation cost a table read, an add and a shift. All bulk transformation of points and
// vectors goes through four installed functions; the driver puts processor-specific ones in
// when the device starts, and every set gives the plain versions' results.
#pragma once

#include "engine/core/RwTypes.h"

struct RwMatrix;

struct RwV2d {
    RwReal x;
    RwReal y;
};

struct RwV3d {
    RwReal x;
    RwReal y;
    RwReal z;
};

// The axis-aligned box: the maximum corner first, in memory and in every stream.
struct RwBBox {
    RwV3d sup;
    RwV3d inf;
};

// Module code of the core: a zero-length vector was normalised.
constexpr RwUInt32 E_RW_ZEROLENGTH = 25;

// The one-item transforms read the whole input before writing, so out may equal in; the
// many-item ones take out == in or two arrays that do not overlap.
typedef RwV3d* (*rwVectorMultFn)(RwV3d* out, const RwV3d* in, const RwMatrix* matrix);
typedef RwV3d* (*rwVectorsMultFn)(RwV3d* out, const RwV3d* in, RwInt32 count, const RwMatrix* matrix);

// Table lookups; an argument whose bits are all 0 gives 0. Valid while the engine is started.
RwReal RwFastSqrt(RwReal x);
RwReal RwFastInvSqrt(RwReal x);

RwReal RwV3dLength(const RwV3d* vector);
RwReal RwV2dLength(const RwV2d* vector);
// out = in scaled to unit length; returns the length of in. A length of zero or less records
// error 25 and gives the zero vector.
RwReal RwV3dNormalize(RwV3d* out, const RwV3d* in);

// A point gains the matrix position, a vector does not: out = x·right + y·up + z·at (+ pos).
RwV3d* RwV3dTransformPoint(RwV3d* out, const RwV3d* point, const RwMatrix* matrix);
RwV3d* RwV3dTransformPoints(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix);
RwV3d* RwV3dTransformVector(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix);
RwV3d* RwV3dTransformVectors(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix);

// Installs the four transforms; each null argument installs the plain version.
RwBool RwV3dSetTransformFunctions(rwVectorMultFn point, rwVectorsMultFn points, rwVectorMultFn vector,
                                  rwVectorsMultFn vectors);

// The four installed now (any out pointer may be null).
void RwV3dGetTransformFunctions(rwVectorMultFn* point, rwVectorsMultFn* points, rwVectorMultFn* vector,
                                rwVectorsMultFn* vectors);

// The plain versions.
RwV3d* RwV3dTransformPointDefault(RwV3d* out, const RwV3d* point, const RwMatrix* matrix);
RwV3d* RwV3dTransformPointsDefault(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix);
RwV3d* RwV3dTransformVectorDefault(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix);
RwV3d* RwV3dTransformVectorsDefault(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix);

// The set installed on a processor without SSE: unrolled loops over the 16-byte matrix rows.
RwV3d* RwX87TransformPoint(RwV3d* out, const RwV3d* point, const RwMatrix* matrix);
RwV3d* RwX87TransformPoints(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix);
RwV3d* RwX87TransformVector(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix);
RwV3d* RwX87TransformVectors(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix);

// The x87 control-word steps of the driver's start, stop and camera begin. On x86_64 every
// float goes through SSE, so they keep their order and their word but change no result.
constexpr RwUInt16 rwX87SINGLEPRECISIONMASKED = 0x003F;  // precision bits 8-9 clear, exceptions masked
void RwX87FpuSinglePrecisionPush(void);  // saves the word, then sets single precision
void RwX87FpuSinglePrecisionSet(void);   // sets it again without saving
void RwX87FpuControlRestore(void);       // back to the saved word
RwUInt16 RwX87FpuControlGet(void);

// The box around count points (count at least 1; else null with 0x80000003 recorded).
RwBBox* RwBBoxCalculate(RwBBox* box, const RwV3d* points, RwInt32 count);

// Engine module 0x401: builds the tables and installs the plain transforms. Its globals: the
// two tables and the four installed functions.
enum : RwInt32 { rwVECTORMODULEGLOBALSSIZE = static_cast<RwInt32>(6 * sizeof(void*)) };
void* RwVectorModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwVectorModuleClose(void* instance, RwInt32 offset, RwInt32 size);

// Small helpers, evaluated left to right as written.
inline RwV3d* RwV3dAssign(RwV3d* out, const RwV3d* in) {
    *out = *in;
    return out;
}
inline RwV3d* RwV3dAdd(RwV3d* out, const RwV3d* a, const RwV3d* b) {
    *out = {a->x + b->x, a->y + b->y, a->z + b->z};
    return out;
}
inline RwV3d* RwV3dSub(RwV3d* out, const RwV3d* a, const RwV3d* b) {
    *out = {a->x - b->x, a->y - b->y, a->z - b->z};
    return out;
}
inline RwV3d* RwV3dScale(RwV3d* out, const RwV3d* in, RwReal scale) {
    *out = {in->x * scale, in->y * scale, in->z * scale};
    return out;
}
// out += in × scale
inline RwV3d* RwV3dIncrementScaled(RwV3d* out, const RwV3d* in, RwReal scale) {
    *out = {out->x + in->x * scale, out->y + in->y * scale, out->z + in->z * scale};
    return out;
}
inline RwV3d* RwV3dNegate(RwV3d* out, const RwV3d* in) {
    *out = {-in->x, -in->y, -in->z};
    return out;
}
inline RwReal RwV3dDotProduct(const RwV3d* a, const RwV3d* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
inline RwV3d* RwV3dCrossProduct(RwV3d* out, const RwV3d* a, const RwV3d* b) {
    *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    return out;
}
