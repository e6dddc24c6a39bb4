// The affine transformation: three axes and a position, each row padded to 16 bytes, with a
// flag word that lets products and inverses of identity and orthonormal matrices short-cut.
// Points are row vectors: p maps to p.x·right + p.y·up + p.z·at + pos, and A × B applies A
// first, then B.
#pragma once

#include "engine/core/RwTypes.h"
#include "engine/core/RwVector.h"

struct RwStream;

enum RwMatrixType : RwUInt32 {
    rwMATRIXTYPENORMAL = 0x1,      // the axes are of unit length
    rwMATRIXTYPEORTHOGONAL = 0x2,  // the axes are mutually orthogonal
    rwMATRIXTYPEORTHONORMAL = 0x3,
    rwMATRIXINTERNALIDENTITY = 0x20000,
    rwMATRIXTYPEMASK = 0x3,
};

enum RwOpCombineType : RwInt32 {
    rwCOMBINEREPLACE = 0,      // the matrix becomes the new transformation
    rwCOMBINEPRECONCAT = 1,    // new × matrix: the new transformation applies first
    rwCOMBINEPOSTCONCAT = 2,   // matrix × new
};

struct RwMatrix {
    RwV3d right;
    RwUInt32 flags;
    RwV3d up;
    RwUInt32 pad1;
    RwV3d at;
    RwUInt32 pad2;
    RwV3d pos;
    RwUInt32 pad3;
};
static_assert(sizeof(RwMatrix) == 64, "four 16-byte rows");

struct RwMatrixTolerance {
    RwReal normal;
    RwReal orthogonal;
    RwReal identity;
};

// Computes A × B into destination (which may be A or B); leaves the destination's flags to the
// caller.
typedef void (*rwMatrixMultFn)(RwMatrix* destination, const RwMatrix* a, const RwMatrix* b);

RwMatrix* RwMatrixCreate(void);  // the identity (flags 0x20003), or null
RwBool RwMatrixDestroy(RwMatrix* matrix);

// The identity with flags 0x20003, in place.
RwMatrix* RwMatrixSetIdentity(RwMatrix* matrix);
RwMatrix* RwMatrixCopy(RwMatrix* destination, const RwMatrix* source);

// destination = A × B. A factor flagged identity makes the destination a copy of the other
// (flags included); else the flags are A's AND B's. The destination may be A or B.
RwMatrix* RwMatrixMultiply(RwMatrix* destination, const RwMatrix* a, const RwMatrix* b);
RwBool RwMatrixSetMultiplyFunction(rwMatrixMultFn function);  // null restores the default
rwMatrixMultFn RwMatrixGetMultiplyFunction(void);
void RwMatrixMultiplyDefault(RwMatrix* destination, const RwMatrix* a, const RwMatrix* b);
// The driver's choice for a processor without a faster product: the same result, the same bits.
void RwX87MatrixMultiply(RwMatrix* destination, const RwMatrix* a, const RwMatrix* b);

// Recomputes the normal, orthogonal and identity bits (the others are kept); null uses the
// module's tolerances (0.01 each).
RwMatrix* RwMatrixOptimize(RwMatrix* matrix, const RwMatrixTolerance* tolerance);
RwReal RwMatrixDeterminant(const RwMatrix* matrix);
RwReal RwMatrixNormalError(const RwMatrix* matrix);
RwReal RwMatrixOrthogonalError(const RwMatrix* matrix);
RwReal RwMatrixIdentityError(const RwMatrix* matrix);

RwMatrix* RwMatrixOrthoNormalize(RwMatrix* destination, const RwMatrix* source);
// destination = the inverse of source (which may be the same matrix). A singular source
// cannot be inverted: null is returned with 0x80000003 recorded and the destination is
// left as it was.
RwMatrix* RwMatrixInvert(RwMatrix* destination, const RwMatrix* source);

// Combining operations: any combine other than 0, 1, 2 records 0x80000003 and returns null
// with the matrix unchanged.
RwMatrix* RwMatrixRotateOneMinusCosineSine(RwMatrix* matrix, const RwV3d* unitAxis, RwReal oneMinusCosine,
                                           RwReal sine, RwOpCombineType combine);
RwMatrix* RwMatrixRotate(RwMatrix* matrix, const RwV3d* axis, RwReal angle, RwOpCombineType combine);
RwMatrix* RwMatrixScale(RwMatrix* matrix, const RwV3d* scale, RwOpCombineType combine);
RwMatrix* RwMatrixTranslate(RwMatrix* matrix, const RwV3d* translation, RwOpCombineType combine);
RwMatrix* RwMatrixTransform(RwMatrix* matrix, const RwMatrix* transform, RwOpCombineType combine);

inline RwV3d* RwMatrixGetRight(RwMatrix* matrix) { return &matrix->right; }
inline RwV3d* RwMatrixGetUp(RwMatrix* matrix) { return &matrix->up; }
inline RwV3d* RwMatrixGetAt(RwMatrix* matrix) { return &matrix->at; }
inline RwV3d* RwMatrixGetPos(RwMatrix* matrix) { return &matrix->pos; }
inline void RwMatrixUpdate(RwMatrix* matrix) { matrix->flags &= ~(rwMATRIXTYPEMASK | rwMATRIXINTERNALIDENTITY); }

// The matrix chunk (type 13) holding a 52-byte struct: four rows of three floats, flags AND 3.
// GetSize answers the chunk's body (64), its header not included.
RwUInt32 RwMatrixStreamGetSize(void);
const RwMatrix* RwMatrixStreamWrite(const RwMatrix* matrix, RwStream* stream);
// Reads the struct of a matrix chunk whose header the caller has found, into matrix or into a
// new matrix when null. A struct shorter than 52 bytes is refused; bytes beyond 52 are skipped.
RwMatrix* RwMatrixStreamRead(RwStream* stream, RwMatrix* matrix);

// Engine module 0x402. Its globals: the matrix free list, the identity mask, the multiply
// function and the three tolerances.
enum : RwInt32 { rwMATRIXMODULEGLOBALSSIZE = static_cast<RwInt32>(3 * sizeof(void*) + 3 * sizeof(RwReal) + 4) };
void* RwMatrixModuleOpen(void* instance, RwInt32 offset, RwInt32 size);
void* RwMatrixModuleClose(void* instance, RwInt32 offset, RwInt32 size);
