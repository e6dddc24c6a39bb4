#include "engine/d3d9/RwD3D9Processor.h"

#include <windows.h>
#include <xmmintrin.h>

#include "engine/core/RwMatrix.h"
#include "engine/core/RwVector.h"

namespace {

RwBool s_hasMMX = FALSE;
RwBool s_hasSSE = FALSE;
RwBool s_hasSSE2 = FALSE;
RwBool s_has3DNow = FALSE;

constexpr unsigned kFlushToZero = 0x8000;

// The matrix rows with the fourth lane replaced by the third, so the flag word and the
// padding never reach a result.
struct Rows {
    __m128 right, up, at, pos;
};

__m128 LoadRow(const RwV3d* row) {
    __m128 v = _mm_loadu_ps(&row->x);
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 1, 0));
}

Rows LoadRows(const RwMatrix* m) { return {LoadRow(&m->right), LoadRow(&m->up), LoadRow(&m->at), LoadRow(&m->pos)}; }


// The first set: x and y in one 64-bit store, z on its own.
void StorePaired(RwV3d* out, __m128 r) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out->x), r);
    _mm_store_ss(&out->z, _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 2, 2)));
}

// The second set: one 32-bit store per component.
void StoreSingly(RwV3d* out, __m128 r) {
    _mm_store_ss(&out->x, r);
    _mm_store_ss(&out->y, _mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_store_ss(&out->z, _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 2, 2)));
}

// One matrix row laid out for each of the three output registers of a batch: the lanes of
// output k hold components (k·4 + lane) mod 3, so the row's x, y, z repeat from x, y or z.
struct Lanes {
    __m128 first, second, third;
};

Lanes LanesOf(const RwV3d& row) {
    return {_mm_setr_ps(row.x, row.y, row.z, row.x), _mm_setr_ps(row.y, row.z, row.x, row.y),
            _mm_setr_ps(row.z, row.x, row.y, row.z)};
}

// ((x·right + y·up) + z·at) (+ pos) in every lane, the plain versions' order.
template <bool kPoint>
__m128 Combine(__m128 x, __m128 y, __m128 z, __m128 right, __m128 up, __m128 at, __m128 pos) {
    __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, right), _mm_mul_ps(y, up)), _mm_mul_ps(z, at));
    return kPoint ? _mm_add_ps(r, pos) : r;
}

template <bool kPoint>
__m128 TransformOne(const RwV3d* in, const Rows& m) {
    return Combine<kPoint>(_mm_set1_ps(in->x), _mm_set1_ps(in->y), _mm_set1_ps(in->z), m.right, m.up, m.at, m.pos);
}

// Four packed items (48 bytes) are read into three registers and written back as three: each
// output register is computed in place from the input lanes it needs (no transposition), and
// a whole batch is read before any of it is written.
template <bool kPoint, void (*Store)(RwV3d*, __m128)>
RwV3d* TransformMany(RwV3d* out, const RwV3d* in, RwInt32 count, const RwMatrix* matrix) {
    const Rows rows = LoadRows(matrix);
    const Lanes r = LanesOf(matrix->right), u = LanesOf(matrix->up), a = LanesOf(matrix->at),
                p = LanesOf(matrix->pos);
    RwInt32 i = 0;
    for (; i + 4 <= count; i += 4) {
        const float* src = &in[i].x;
        const __m128 v0 = _mm_loadu_ps(src);      // x0 y0 z0 x1
        const __m128 v1 = _mm_loadu_ps(src + 4);  // y1 z1 x2 y2
        const __m128 v2 = _mm_loadu_ps(src + 8);  // z2 x3 y3 z3

        // X0 Y0 Z0 X1 from x0 x0 x0 x1, y0 y0 y0 y1, z0 z0 z0 z1
        const __m128 yz01 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
        const __m128 o0 = Combine<kPoint>(_mm_shuffle_ps(v0, v0, _MM_SHUFFLE(3, 0, 0, 0)),
                                          _mm_shuffle_ps(yz01, yz01, _MM_SHUFFLE(2, 0, 0, 0)),
                                          _mm_shuffle_ps(yz01, yz01, _MM_SHUFFLE(3, 1, 1, 1)), r.first, u.first,
                                          a.first, p.first);
        // Y1 Z1 X2 Y2 from x1 x1 x2 x2, y1 y1 y2 y2, z1 z1 z2 z2
        const __m128 o1 = Combine<kPoint>(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 2, 3, 3)),
                                          _mm_shuffle_ps(v1, v1, _MM_SHUFFLE(3, 3, 0, 0)),
                                          _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(0, 0, 1, 1)), r.second, u.second,
                                          a.second, p.second);
        // Z2 X3 Y3 Z3 from x2 x3 x3 x3, y2 y3 y3 y3, z2 z3 z3 z3
        const __m128 xy23 = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
        const __m128 o2 = Combine<kPoint>(_mm_shuffle_ps(xy23, xy23, _MM_SHUFFLE(2, 2, 2, 0)),
                                          _mm_shuffle_ps(xy23, xy23, _MM_SHUFFLE(3, 3, 3, 1)),
                                          _mm_shuffle_ps(v2, v2, _MM_SHUFFLE(3, 3, 3, 0)), r.third, u.third,
                                          a.third, p.third);
        float* dst = &out[i].x;
        _mm_storeu_ps(dst, o0);
        _mm_storeu_ps(dst + 4, o1);
        _mm_storeu_ps(dst + 8, o2);
    }
    for (; i < count; ++i) {
        Store(out + i, TransformOne<kPoint>(in + i, rows));
    }
    return out;
}

template <bool kPoint, void (*Store)(RwV3d*, __m128)>
RwV3d* TransformSingle(RwV3d* out, const RwV3d* in, const RwMatrix* matrix) {
    Store(out, TransformOne<kPoint>(in, LoadRows(matrix)));
    return out;
}

}  // namespace

RwBool RwD3D9CpuHasMMX(void) { return s_hasMMX; }
RwBool RwD3D9CpuHasSSE(void) { return s_hasSSE; }
RwBool RwD3D9CpuHasSSE2(void) { return s_hasSSE2; }
RwBool RwD3D9CpuHas3DNow(void) { return s_has3DNow; }

void RwD3D9ProcessorTest(void) {
    s_hasMMX = IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) ? TRUE : FALSE;
    s_hasSSE2 = IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) ? TRUE : FALSE;
    // Either bit of the identification word (SSE or SSE2) counts as SSE.
    s_hasSSE = (IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) || s_hasSSE2) ? TRUE : FALSE;
    s_has3DNow = IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE) ? TRUE : FALSE;
}

void RwD3D9ProcessorStart(void) {
    RwX87FpuSinglePrecisionPush();
    if (s_hasSSE) {
        _mm_setcsr(_mm_getcsr() | kFlushToZero);
    }
    RwMatrixSetMultiplyFunction(RwX87MatrixMultiply);
    if (s_hasSSE && s_hasSSE2 && !s_has3DNow) {
        RwV3dSetTransformFunctions(RwD3D9SSE2TransformPoint, RwD3D9SSE2TransformPoints, RwD3D9SSE2TransformVector,
                                   RwD3D9SSE2TransformVectors);
    } else if (s_hasSSE) {
        RwV3dSetTransformFunctions(RwD3D9SSETransformPoint, RwD3D9SSETransformPoints, RwD3D9SSETransformVector,
                                   RwD3D9SSETransformVectors);
    } else {
        RwV3dSetTransformFunctions(RwX87TransformPoint, RwX87TransformPoints, RwX87TransformVector,
                                   RwX87TransformVectors);
    }
}

void RwD3D9ProcessorStop(void) {
    RwX87FpuControlRestore();
    if (s_hasSSE) {
        _mm_setcsr(_mm_getcsr() & ~kFlushToZero);
    }
}

RwV3d* RwD3D9SSETransformPoint(RwV3d* out, const RwV3d* point, const RwMatrix* matrix) {
    return TransformSingle<true, StorePaired>(out, point, matrix);
}
RwV3d* RwD3D9SSETransformPoints(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix) {
    return TransformMany<true, StorePaired>(out, points, count, matrix);
}
RwV3d* RwD3D9SSETransformVector(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix) {
    return TransformSingle<false, StorePaired>(out, vector, matrix);
}
RwV3d* RwD3D9SSETransformVectors(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix) {
    return TransformMany<false, StorePaired>(out, vectors, count, matrix);
}

RwV3d* RwD3D9SSE2TransformPoint(RwV3d* out, const RwV3d* point, const RwMatrix* matrix) {
    return TransformSingle<true, StoreSingly>(out, point, matrix);
}
RwV3d* RwD3D9SSE2TransformPoints(RwV3d* out, const RwV3d* points, RwInt32 count, const RwMatrix* matrix) {
    return TransformMany<true, StoreSingly>(out, points, count, matrix);
}
RwV3d* RwD3D9SSE2TransformVector(RwV3d* out, const RwV3d* vector, const RwMatrix* matrix) {
    return TransformSingle<false, StoreSingly>(out, vector, matrix);
}
RwV3d* RwD3D9SSE2TransformVectors(RwV3d* out, const RwV3d* vectors, RwInt32 count, const RwMatrix* matrix) {
    return TransformMany<false, StoreSingly>(out, vectors, count, matrix);
}
