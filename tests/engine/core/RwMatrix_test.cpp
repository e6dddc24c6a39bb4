/*
 * Tests the matrix routines against a double-precision reference. The routines covered are rotate,
 * scale, translate and transform under replace, pre- and post-concatenation; multiply; optimize;
 * orthonormalize; invert; and the matrix chunk's stream format. Every test runs on the Matrices
 * fixture, which starts the engine first so that each test can read the last error back with
 * TakeError. Helpers copy a matrix's four rows into an Affine of doubles, and Product composes two
 * of these. Results are then checked within a tolerance, or byte for byte where a routine is
 * expected to copy or leave its destination alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/RwMatrix.h"
#include "engine/core/RwStream.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/StreamBytes.h"

namespace {

using test::TakeError;

// Fixture for every test here; the ASSERT in SetUp ends a test before its body if the engine fails
// to start.
class Matrices : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
    }
};

// The empty braces zero every member not set below, padding words included, so whole-struct memcmp
// comparisons between copies start from known bytes.
RwMatrix Make(RwV3d right, RwV3d up, RwV3d at, RwV3d pos, RwUInt32 flags) {
    RwMatrix m{};
    m.right = right;
    m.up = up;
    m.at = at;
    m.pos = pos;
    m.flags = flags;
    return m;
}

// A × B in double precision: the reference for every product.
struct Affine {
    // row[i] is right, up, at and pos for i = 0 to 3, and column j is x, y, z.
    double row[4][3];
};

Affine FromMatrix(const RwMatrix& m) {
    const RwV3d* rows[4] = {&m.right, &m.up, &m.at, &m.pos};
    Affine a;
    for (int i = 0; i < 4; ++i) {
        a.row[i][0] = rows[i]->x;
        a.row[i][1] = rows[i]->y;
        a.row[i][2] = rows[i]->z;
    }
    return a;
}

// Treats each matrix as a 4×4 with an implicit last column (0, 0, 0, 1) and row vectors, so a is
// applied first and then b, and only the pos row picks up b's translation. Example: a translates
// by (1, 2, 3) and b scales by (2, 3, 4), giving pos (2, 6, 12).
Affine Product(const Affine& a, const Affine& b) {
    Affine out;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            out.row[i][j] = a.row[i][0] * b.row[0][j] + a.row[i][1] * b.row[1][j] + a.row[i][2] * b.row[2][j];
            if (i == 3) out.row[i][j] += b.row[3][j];
        }
    }
    return out;
}

// Rows and flags; the padding words carry nothing.
void ExpectSame(const RwMatrix& a, const RwMatrix& b) {
    // Bitwise rather than by value, so +0 and -0 count as different here.
    EXPECT_EQ(std::memcmp(&a.right, &b.right, sizeof(RwV3d)), 0);
    EXPECT_EQ(std::memcmp(&a.up, &b.up, sizeof(RwV3d)), 0);
    EXPECT_EQ(std::memcmp(&a.at, &b.at, sizeof(RwV3d)), 0);
    EXPECT_EQ(std::memcmp(&a.pos, &b.pos, sizeof(RwV3d)), 0);
    EXPECT_EQ(a.flags, b.flags);
}

// A tolerance of 0 demands equal values after widening to double.
void ExpectNear(const RwMatrix& actual, const Affine& expected, double tolerance) {
    Affine a = FromMatrix(actual);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(a.row[i][j], expected.row[i][j], tolerance) << "row " << i << " column " << j;
        }
    }
}

Affine Identity() { return FromMatrix(Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 0)); }

enum class Op { kRotate, kScale, kTranslate, kTransform };
// Labels SCOPED_TRACE output; any value other than the first three falls to "transform".
const char* Name(Op op) {
    switch (op) {
        case Op::kRotate: return "rotate";
        case Op::kScale: return "scale";
        case Op::kTranslate: return "translate";
        default: return "transform";
    }
}

// The new transformation of each operation, and the matrix that stands for it.
const double kCos30 = std::cos(30.0 * 3.14159265358979323846 / 180.0);
// Both are used only by the kRotate case of NewTransformation.
const double kSin30 = std::sin(30.0 * 3.14159265358979323846 / 180.0);
// A quarter turn about x (up becomes +z, at becomes -y) plus a move of 7 along z, flagged
// orthonormal so that replacing or combining with it can keep flags 3.
const RwMatrix kOther = Make({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 7}, rwMATRIXTYPEORTHONORMAL);

// Row-vector form of each operation that Apply performs. The rotation turns about z because
// Apply's axis (0, 0, 4) normalises to z, so the right row becomes (cos 30, sin 30, 0).
Affine NewTransformation(Op op) {
    switch (op) {
        case Op::kRotate: {
            Affine r = Identity();
            r.row[0][0] = kCos30;
            r.row[0][1] = kSin30;
            r.row[1][0] = -kSin30;
            r.row[1][1] = kCos30;
            return r;
        }
        case Op::kScale: return FromMatrix(Make({2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {0, 0, 0}, 0));
        case Op::kTranslate: return FromMatrix(Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, 0));
        default: return FromMatrix(kOther);
    }
}

// Returns whatever the routine returns; the tests expect m itself on success and null on failure.
RwMatrix* Apply(Op op, RwMatrix* m, RwOpCombineType combine) {
    const RwV3d axis = {0.0f, 0.0f, 4.0f};  // not of unit length: the operation normalises it
    const RwV3d scale = {2.0f, 3.0f, 4.0f};
    const RwV3d translation = {1.0f, 2.0f, 3.0f};
    switch (op) {
        case Op::kRotate: return RwMatrixRotate(m, &axis, 30.0f, combine);
        case Op::kScale: return RwMatrixScale(m, &scale, combine);
        case Op::kTranslate: return RwMatrixTranslate(m, &translation, combine);
        default: return RwMatrixTransform(m, &kOther, combine);
    }
}

// Inputs: the identity (0x20003), an orthonormal matrix (3) and a general one (0).
std::vector<RwMatrix> Inputs() {
    RwMatrix identity;
    RwMatrixSetIdentity(&identity);
    RwMatrix orthonormal;
    const RwV3d axis = {1.0f, 2.0f, 2.0f};
    const RwV3d move = {5.0f, -1.0f, 2.0f};
    RwMatrixRotate(&orthonormal, &axis, 40.0f, rwCOMBINEREPLACE);
    RwMatrixTranslate(&orthonormal, &move, rwCOMBINEPOSTCONCAT);
    RwMatrix general = Make({2.0f, 0.5f, 0.0f}, {0.1f, 1.5f, 0.3f}, {0.0f, -0.2f, 0.8f}, {1.0f, 2.0f, 3.0f}, 0);
    return {identity, orthonormal, general};
}

TEST_F(Matrices, CombiningOperationsTable) {
    struct Row {
        Op op;
        RwOpCombineType combine;
        RwUInt32 flags[3];  // after the identity, the orthonormal and the general input
    };
    // Scale always yields flags 0. Every other operation yields 3, except that combining it with
    // the general input leaves 0. The identity input also ends with 3, so combining clears its
    // identity bit.
    const Row rows[] = {
        {Op::kRotate, rwCOMBINEREPLACE, {3, 3, 3}},    {Op::kRotate, rwCOMBINEPRECONCAT, {3, 3, 0}},
        {Op::kRotate, rwCOMBINEPOSTCONCAT, {3, 3, 0}}, {Op::kScale, rwCOMBINEREPLACE, {0, 0, 0}},
        {Op::kScale, rwCOMBINEPRECONCAT, {0, 0, 0}},   {Op::kScale, rwCOMBINEPOSTCONCAT, {0, 0, 0}},
        {Op::kTranslate, rwCOMBINEREPLACE, {3, 3, 3}}, {Op::kTranslate, rwCOMBINEPRECONCAT, {3, 3, 0}},
        {Op::kTranslate, rwCOMBINEPOSTCONCAT, {3, 3, 0}}, {Op::kTransform, rwCOMBINEREPLACE, {3, 3, 3}},
        {Op::kTransform, rwCOMBINEPRECONCAT, {3, 3, 0}}, {Op::kTransform, rwCOMBINEPOSTCONCAT, {3, 3, 0}},
    };
    const std::vector<RwMatrix> inputs = Inputs();
    ASSERT_EQ(inputs[1].flags, rwMATRIXTYPEORTHONORMAL);
    for (const Row& row : rows) {
        for (size_t input = 0; input < inputs.size(); ++input) {
            SCOPED_TRACE(::testing::Message() << Name(row.op) << " combine " << row.combine << " input " << input);
            RwMatrix m = inputs[input];
            ASSERT_EQ(Apply(row.op, &m, row.combine), &m);
            const Affine n = NewTransformation(row.op);
            const Affine before = FromMatrix(inputs[input]);
            // Replace expects the new transformation alone; preconcat applies the new one first (n
            // × before); postconcat applies it after (before × n).
            const Affine expected = row.combine == rwCOMBINEREPLACE     ? n
                                    : row.combine == rwCOMBINEPRECONCAT ? Product(n, before)
                                                                        : Product(before, n);
            // 2e-5 allows for float rounding in the routine against the double reference.
            ExpectNear(m, expected, 2e-5);
            EXPECT_EQ(m.flags, row.flags[input]);
        }
    }
    // None of the 36 runs in the table may leave an error behind.
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);
}

TEST_F(Matrices, AnUnknownCombineFailsAndLeavesTheMatrix) {
    for (Op op : {Op::kRotate, Op::kScale, Op::kTranslate, Op::kTransform}) {
        SCOPED_TRACE(Name(op));
        RwMatrix m = Inputs()[2];
        const RwMatrix before = m;
        // 3 is none of the three combine values, so each operation must fail before writing
        // anything.
        EXPECT_EQ(Apply(op, &m, static_cast<RwOpCombineType>(3)), nullptr);
        EXPECT_EQ(std::memcmp(&m, &before, sizeof(m)), 0);
        RwError error = TakeError();
        // Plugin 0 with E_RW_BADPARAM is the error every operation must report here.
        EXPECT_EQ(error.pluginID, 0u);
        EXPECT_EQ(error.errorCode, E_RW_BADPARAM);
    }
}

// Replace discards the general input entirely, including its pos, which ends at zero.
TEST_F(Matrices, RotatingAQuarterTurnAboutZ) {
    RwMatrix m = Inputs()[2];
    const RwV3d z = {0.0f, 0.0f, 1.0f};
    ASSERT_EQ(RwMatrixRotate(&m, &z, 90.0f, rwCOMBINEREPLACE), &m);
    ExpectNear(m, FromMatrix(Make({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0)), 1e-6);
    EXPECT_EQ(m.flags, rwMATRIXTYPEORTHONORMAL);
}

TEST_F(Matrices, MultiplyingByAnIdentityFlaggedFactorCopiesTheOther) {
    RwMatrix other = Inputs()[2];
    // These high bits and pad patterns show that the copy carries every byte of the other factor.
    other.flags = 0x12340000u;  // bits the product must not touch
    other.pad1 = 0xAAAAAAAAu;
    other.pad3 = 0x55555555u;
    // Flagged identity though it is not: the flag alone decides.
    RwMatrix flagged = Make({3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {9, 9, 9}, rwMATRIXINTERNALIDENTITY | 3);
    RwMatrix out;
    RwMatrixMultiply(&out, &flagged, &other);
    EXPECT_EQ(std::memcmp(&out, &other, sizeof(out)), 0);
    RwMatrixMultiply(&out, &other, &flagged);
    EXPECT_EQ(std::memcmp(&out, &other, sizeof(out)), 0);

    RwMatrix a = Inputs()[1];
    RwMatrix b = Inputs()[2];
    // The product's flags are the AND of the factors': 3 & 0x10002 gives 2.
    b.flags = 0x10002u;
    RwMatrixMultiply(&out, &a, &b);
    ExpectNear(out, Product(FromMatrix(a), FromMatrix(b)), 1e-5);
    EXPECT_EQ(out.flags, a.flags & b.flags);
    RwMatrixMultiply(&a, &a, &b);  // the destination may be a factor
    ExpectSame(a, out);
}

// Rows show bit 1 is the normal bit, bit 2 the orthogonal bit and 0x20000 the identity bit, and
// that bits outside these, such as 0x40000, are kept.
TEST_F(Matrices, OptimizeSetsEachBitWithinItsTolerance) {
    struct Row {
        const char* why;
        RwMatrix m;
        RwUInt32 flags;
    };
    const Row rows[] = {
        {"identity", Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 0x40000u), 0x40000u | 0x20003u},
        {"moved: orthonormal", Make({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2f, 0, 0}, 0x20003u), 3},
        {"long axis", Make({1.2f, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, 0x20003u), 2},
        {"slanted axis", Make({1, 0, 0}, {0.2f, 0.98f, 0}, {0, 0, 1}, {0, 0, 0}, 0), 1},
        {"nearly identity", Make({1.02f, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.05f, 0, 0}, 0), 0x20003u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        RwMatrix m = row.m;
        // With nullptr the default tolerances apply; the rows show they admit a 1.02 axis and a
        // 0.05 move but not a 1.2 axis, a 0.2 skew or a 0.2 move.
        RwMatrixOptimize(&m, nullptr);
        EXPECT_EQ(m.flags, row.flags);
    }
    // Each bounds is inclusive: an error equal to the tolerance still sets the bit.
    RwMatrix m = Make({1.05f, 0, 0}, {0.1f, 1, 0}, {0, 0, 1}, {0.3f, 0, 0}, 0);
    const RwReal normal = RwMatrixNormalError(&m);
    const RwReal orthogonal = RwMatrixOrthogonalError(&m);
    const RwReal identity = RwMatrixIdentityError(&m);
    // The braces fill normal, orthogonal and identity tolerances in that order; each equals this
    // matrix's own error, the boundary case.
    RwMatrixTolerance exact = {normal, orthogonal, identity};
    RwMatrixOptimize(&m, &exact);
    EXPECT_EQ(m.flags, 0x20003u);
    // nextafter toward zero gives the largest float below the error, so exactly one comparison
    // fails. m is reused, so each call must also clear bits that an earlier call set.
    RwMatrixTolerance below = {std::nextafter(normal, 0.0f), orthogonal, identity};
    RwMatrixOptimize(&m, &below);
    EXPECT_EQ(m.flags, 2u);
    below = {normal, std::nextafter(orthogonal, 0.0f), identity};
    RwMatrixOptimize(&m, &below);
    EXPECT_EQ(m.flags, 1u);
    below = {normal, orthogonal, std::nextafter(identity, 0.0f)};
    RwMatrixOptimize(&m, &below);
    EXPECT_EQ(m.flags, 3u);
}

// Computes the length in double and rounds only the result back to RwReal.
RwV3d Normalised(const RwV3d& v) {
    double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return {RwReal(v.x / length), RwReal(v.y / length), RwReal(v.z / length)};
}

// The rows expect a zero axis to hand over to the next axis in the cycle right, up, at, right.
// Otherwise the pair of input axes closest to perpendicular decides, and its earlier member in
// that cycle is kept.
TEST_F(Matrices, OrthoNormalizeKeepsTheAxisThatAgreesBest) {
    enum { kRight, kUp, kAt };
    struct Row {
        const char* why;
        RwV3d right, up, at;
        int kept;    // the axis whose direction survives
        int second;  // the axis rebuilt last, which stays in the plane of the kept one and itself
    };
    const Row rows[] = {
        {"zero right", {0, 0, 0}, {0, 2, 0}, {0, 1, 1}, kUp, kAt},
        {"zero up", {3, 0, 0}, {0, 0, 0}, {0, 0.5f, 1}, kAt, kRight},
        {"zero at", {1, 0.2f, 0}, {0, 3, 0}, {0, 0, 0}, kRight, kUp},
        {"up and at agree best", {1, 0.3f, 0.2f}, {0, 1, 0.05f}, {0.1f, 0, 1}, kUp, kAt},
        {"right and up agree best, right and at least", {1, 0, 0.4f}, {0, 1, 0.2f}, {0.1f, 0.1f, 1}, kRight, kUp},
        {"right and at agree best", {1, 0.3f, 0.1f}, {0.2f, 1, 0.3f}, {0.05f, 0, 1}, kAt, kRight},
        {"up and at agree least", {1, 0, 0.1f}, {0.05f, 1, 0}, {0, 0.5f, 1}, kRight, kUp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Starts with identity bit 0x20000 and an unrelated 0x100. The result must keep 0x100,
        // drop the identity bit and gain 3, and copy pos unchanged.
        RwMatrix source = Make(row.right, row.up, row.at, {4, 5, 6}, 0x20000u | 0x100u);
        RwMatrix m;
        ASSERT_EQ(RwMatrixOrthoNormalize(&m, &source), &m);
        EXPECT_EQ(m.flags, 0x103u);
        EXPECT_LT(RwMatrixNormalError(&m), 1e-6f);
        EXPECT_LT(RwMatrixOrthogonalError(&m), 1e-10f);
        // A determinant near +1 rather than -1 means the rebuilt axes stay right-handed.
        EXPECT_NEAR(RwMatrixDeterminant(&m), 1.0f, 1e-3f) << "right-handed";
        EXPECT_EQ(m.pos.x, 4.0f);
        EXPECT_EQ(m.pos.z, 6.0f);
        const RwV3d in[3] = {row.right, row.up, row.at};
        const RwV3d out[3] = {m.right, m.up, m.at};
        RwV3d expected = Normalised(in[row.kept]);
        EXPECT_NEAR(out[row.kept].x, expected.x, 1e-3f);
        EXPECT_NEAR(out[row.kept].y, expected.y, 1e-3f);
        EXPECT_NEAR(out[row.kept].z, expected.z, 1e-3f);
        // The third axis is the normal of the plane of the kept and the second input axis.
        const int third = 3 - row.kept - row.second;
        RwV3d normal;
        RwV3dCrossProduct(&normal, &in[row.kept], &in[row.second]);
        normal = Normalised(normal);
        // A dot product near +1, not -1, requires the third axis to point along kept × second in
        // that order.
        EXPECT_NEAR(RwV3dDotProduct(&out[third], &normal), 1.0f, 1e-3f);
    }
}

TEST_F(Matrices, InversesRoundTripOnBothPaths) {
    // A fixed seed makes the 200 cases the same on every run.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        // Adding 3 puts z in [1, 5], so the rotation axis never has zero length.
        RwV3d axis = {value(random), value(random), value(random) + 3.0f};
        RwV3d move = {value(random), value(random), value(random)};
        RwMatrix orthonormal;
        RwMatrixRotate(&orthonormal, &axis, value(random) * 90.0f, rwCOMBINEREPLACE);
        RwMatrixTranslate(&orthonormal, &move, rwCOMBINEPOSTCONCAT);
        ASSERT_EQ(orthonormal.flags, 3u);
        RwMatrix general = orthonormal;
        RwV3d scale = {1.0f + value(random) * 0.4f, 1.5f, 0.5f};
        // Pre-concatenated unequal scales and then a shear break both the normal and the
        // orthogonal properties, which is why flags must be 0.
        RwMatrixScale(&general, &scale, rwCOMBINEPRECONCAT);
        general.up.x += 0.3f;  // sheared
        ASSERT_EQ(general.flags, 0u);

        for (RwMatrix* m : {&orthonormal, &general}) {
            RwMatrix inverse;
            ASSERT_EQ(RwMatrixInvert(&inverse, m), &inverse);
            // Inverting keeps the flags of the source on both paths.
            EXPECT_EQ(inverse.flags, m->flags);
            // m × inverse, formed in double, must be close to the identity for the inverse to be
            // right.
            Affine roundTrip = Product(FromMatrix(*m), FromMatrix(inverse));
            RwMatrix product = Make({RwReal(roundTrip.row[0][0]), RwReal(roundTrip.row[0][1]), RwReal(roundTrip.row[0][2])},
                                    {RwReal(roundTrip.row[1][0]), RwReal(roundTrip.row[1][1]), RwReal(roundTrip.row[1][2])},
                                    {RwReal(roundTrip.row[2][0]), RwReal(roundTrip.row[2][1]), RwReal(roundTrip.row[2][2])},
                                    {RwReal(roundTrip.row[3][0]), RwReal(roundTrip.row[3][1]), RwReal(roundTrip.row[3][2])}, 0);
            // Rotations are built from an axis normalised to the table's 12 bits.
            ExpectNear(product, Identity(), 2e-3);
            // Inverting the inverse must bring back the original within the same tolerance.
            RwMatrix back;
            ASSERT_EQ(RwMatrixInvert(&back, &inverse), &back);
            ExpectNear(back, FromMatrix(*m), 2e-3);
        }
        // The transposing path and the general one agree on an orthonormal matrix.
        RwMatrix unflagged = orthonormal;
        unflagged.flags = 0;
        RwMatrix transposed, adjugate;
        // The flagged copy takes the transposing path and the unflagged copy the general one; both
        // must give the same inverse.
        RwMatrixInvert(&transposed, &orthonormal);
        RwMatrixInvert(&adjugate, &unflagged);
        ExpectNear(adjugate, FromMatrix(transposed), 2e-3);
        // In place.
        RwMatrix inPlace = general;
        RwMatrix separate;
        RwMatrixInvert(&separate, &general);
        // Source and destination are the same matrix here, and the result must match the separate
        // inversion bit for bit.
        RwMatrixInvert(&inPlace, &inPlace);
        ExpectSame(inPlace, separate);
    }
    RwMatrix identity;
    RwMatrixSetIdentity(&identity);
    identity.pos.x = 3.0f;  // flagged identity: copied as it is
    RwMatrix out;
    RwMatrixInvert(&out, &identity);
    // Whole-struct equality shows the stray pos.x was copied rather than inverted.
    EXPECT_EQ(std::memcmp(&out, &identity, sizeof(out)), 0);
}

TEST_F(Matrices, ASingularMatrixHasNoInverse) {
    struct Row { const char* why; RwMatrix m; };
    // Each row has no usable inverse. In the last one every diagonal entry is nonzero, yet the
    // determinant would be 1e-60, which is below the smallest float.
    const Row rows[] = {
        {"dependent rows", Make({1, 2, 3}, {0, 1, 1}, {1, 3, 4}, {1, 1, 1}, 0)},
        {"a zero scale", Make({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 0)},
        {"all zero", Make({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 0, 0}, 0)},
        {"a vanishing determinant", Make({1e-20f, 0, 0}, {0, 1e-20f, 0}, {0, 0, 1e-20f}, {0, 0, 0}, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The sentinel shows that a failed inversion writes nothing to its destination.
        RwMatrix sentinel = Make({7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}, 0x77u);
        const RwMatrix before = sentinel;
        EXPECT_EQ(RwMatrixInvert(&sentinel, &row.m), nullptr);
        EXPECT_EQ(std::memcmp(&sentinel, &before, sizeof(before)), 0);
        RwError error = TakeError();
        EXPECT_EQ(error.pluginID, 0u);
        EXPECT_EQ(error.errorCode, E_RW_BADPARAM);
    }
}

// A null into asks the read to allocate the matrix, which the caller must then destroy.
RwMatrix* ReadMatrix(std::vector<RwUInt8>& bytes, RwMatrix* into) {
    return test::ReadChunk<RwMatrix>(bytes, rwID_MATRIX,
                                     [into](RwStream* stream) { return RwMatrixStreamRead(stream, into); });
}

// Carries the identity bit although it is not an identity; the stored flags word keeps only flags
// AND 3, which here is 0.
const RwMatrix kStored = Make({1.5f, 0.25f, 0}, {0, 2, 0.5f}, {0.125f, 0, 3}, {10, -20, 30}, 0x20000u);

TEST_F(Matrices, TheMatrixChunkRoundTrips) {
    std::vector<RwUInt8> bytes = test::WrittenBytes([](RwStream* s) { ASSERT_NE(RwMatrixStreamWrite(&kStored, s), nullptr); });
    // A 12-byte chunk header plus 64 bytes of body: a 12-byte struct header, then 52 bytes of
    // right, up, at, pos (48 bytes) and the flags word.
    ASSERT_EQ(bytes.size(), 12u + RwMatrixStreamGetSize());
    EXPECT_EQ(RwMatrixStreamGetSize(), 64u);
    EXPECT_EQ(test::WordAt(bytes, 0), rwID_MATRIX);
    EXPECT_EQ(test::WordAt(bytes, 4), 64u);
    EXPECT_EQ(test::WordAt(bytes, 12), rwID_STRUCT);
    EXPECT_EQ(test::WordAt(bytes, 16), 52u);
    // The data starts at 24, so pos.x sits 36 bytes in (three rows of 12) and the flags word 48
    // bytes in.
    EXPECT_EQ(test::WordAt(bytes, 24 + 36), std::bit_cast<RwUInt32>(10.0f));
    EXPECT_EQ(test::WordAt(bytes, 24 + 48), 0u) << "flags AND 3";

    RwMatrix* read = ReadMatrix(bytes, nullptr);  // a new matrix from the free list
    ASSERT_NE(read, nullptr);
    // Tolerance 0: every stored float must come back exactly.
    ExpectNear(*read, FromMatrix(kStored), 0);
    EXPECT_EQ(read->flags, 0u);
    // The read allocated this matrix, so the test releases it.
    RwMatrixDestroy(read);
}

TEST_F(Matrices, AnOrthonormalMatrixIsStoredAndReadOrthonormalised) {
    // Flagged orthonormal though slightly off: written orthonormalised, read orthonormalised.
    RwMatrix drifted = Make({1.001f, 0.01f, 0}, {-0.01f, 0.999f, 0}, {0, 0, 1.002f}, {1, 2, 3}, 3);
    std::vector<RwUInt8> bytes = test::WrittenBytes([&](RwStream* s) { ASSERT_NE(RwMatrixStreamWrite(&drifted, s), nullptr); });
    // The written flags word keeps 3, since flags AND 3 of 3 is 3.
    EXPECT_EQ(test::WordAt(bytes, 24 + 48), 3u);
    RwMatrix stored = Make({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0);
    std::memcpy(&stored.right, bytes.data() + 24, 12);
    EXPECT_LT(RwMatrixOrthogonalError(&stored), 1e-9f) << "a copy was orthonormalised before writing";

    // A record with flags 3 but skewed axes comes back orthonormalised.
    std::memcpy(bytes.data() + 24 + 12, &drifted.up, 12);
    RwMatrix into;
    // Reads into the caller's matrix, so success returns &into and nothing needs to be destroyed.
    ASSERT_EQ(ReadMatrix(bytes, &into), &into);
    EXPECT_EQ(into.flags, 3u);
    EXPECT_LT(RwMatrixOrthogonalError(&into), 1e-9f);
    EXPECT_LT(RwMatrixNormalError(&into), 1e-6f);
}

TEST_F(Matrices, MatrixStructsOfTheWrongLength) {
    std::vector<RwUInt8> good = test::WrittenBytes([](RwStream* s) { RwMatrixStreamWrite(&kStored, s); });
    struct Row {
        const char* why;
        RwUInt32 structLength;
        size_t keep;  // bytes of the written chunk kept
        bool reads;
    };
    // Short: a 48-byte struct cannot hold the 52 bytes. Truncated: the header says 52, but only 40
    // body bytes follow.
    const Row rows[] = {
        {"short struct", 48, 12 + 12 + 48, false},
        {"long struct: the rest is skipped", 56, good.size(), true},
        {"truncated body", 52, 12 + 12 + 40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        std::vector<RwUInt8> bytes(good.begin(), good.begin() + static_cast<long>(row.keep));
        if (row.structLength == 56) {
            bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE, 0xEE});  // four extra bytes
            // 68 = 12 for the struct header + 56, so the outer chunk length agrees with the longer
            // struct.
            RwUInt32 chunk = 68;
            std::memcpy(bytes.data() + 4, &chunk, 4);
            // A second matrix behind: the reader stopped exactly at its end.
            bytes.insert(bytes.end(), good.begin(), good.end());
        }
        // The struct length word sits 16 bytes in, just after the chunk header and the struct ID.
        std::memcpy(bytes.data() + 16, &row.structLength, 4);
        RwMatrix sentinel = Make({7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}, 0x77u);
        const RwMatrix before = sentinel;
        // The stream reads the vector's bytes in place, so bytes must outlive the stream.
        RwMemory memory = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
        RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &memory);
        // Leaves the stream just past the matrix chunk's header, where RwMatrixStreamRead expects
        // to start.
        ASSERT_TRUE(RwStreamFindChunk(stream, rwID_MATRIX, nullptr, nullptr));
        RwMatrix* read = RwMatrixStreamRead(stream, &sentinel);
        if (row.reads) {
            EXPECT_EQ(read, &sentinel);
            ExpectNear(sentinel, FromMatrix(kStored), 0);
            RwMatrix second;
            // Finding the second chunk only works if the first read consumed all 56 struct bytes,
            // the four extra ones included.
            ASSERT_TRUE(RwStreamFindChunk(stream, rwID_MATRIX, nullptr, nullptr));
            EXPECT_EQ(RwMatrixStreamRead(stream, &second), &second);
            ExpectNear(second, FromMatrix(kStored), 0);
        } else {
            EXPECT_EQ(read, nullptr);
            EXPECT_EQ(std::memcmp(&sentinel, &before, sizeof(before)), 0);
            // Only some error is required; the rows do not fix which code a short or truncated
            // struct reports.
            EXPECT_NE(TakeError().errorCode, E_RW_NOERROR);
        }
        RwStreamClose(stream, nullptr);
    }
}

}  // namespace
