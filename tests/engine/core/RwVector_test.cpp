/*
 * Checks the engine's fast square root and inverse square root against correctly rounded
 * double-precision roots, then vector lengths, normalisation and bounding boxes built from point
 * lists. Every test runs in the Vectors fixture, so the engine is started first. Error reports are
 * read back with TakeError after a call and compared by code and plugin ID.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/core/RwVector.h"
#include "tests/support/EngineFixture.h"

namespace {

using test::TakeError;

// SetUp asserts that StartEngine succeeds, and gtest then skips the test body, so no test runs
// against an engine that is not started.
class Vectors : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(StartEngine());
    }
};

// std::bit_cast requires RwReal and RwUInt32 to be the same size, so these helpers only compile
// for a 32-bit RwReal.
RwReal FromBits(RwUInt32 bits) { return std::bit_cast<RwReal>(bits); }
RwUInt32 Bits(RwReal x) { return std::bit_cast<RwUInt32>(x); }

// Every table entry sits at a sample point x (1 <= x < 4, low 12 mantissa bits clear), where
// the lookup must give the correctly rounded root; scaling x by 4^k scales the root by 2^k
// exactly, and arguments round to the nearest sample.
TEST_F(Vectors, TheTablesGiveTheRootsOfTheirSamplePoints) {
    // Every scale is a power of four (4^0, 4^1, 4^-1, 4^10, 4^-8), so std::sqrt(scale) is an exact
    // power of two and root * factor stays exact.
    const RwReal scales[] = {1.0f, 4.0f, 0.25f, 1024.0f * 1024.0f, 1.0f / 65536.0f};
    RwUInt32 bits = Bits(1.0f);
    // Each step adds 2^12 mantissa units. 4096 steps cover 2^24 units, which is two binades, so x
    // walks from 1 up to just below 4.
    for (int i = 0; i < 4096; ++i, bits += 0x1000u) {
        const RwReal x = FromBits(bits);
        // The root is taken in double and rounded once to float, which gives the correctly rounded
        // reference.
        const RwReal root = static_cast<RwReal>(std::sqrt(static_cast<double>(x)));
        const RwReal inverse = static_cast<RwReal>(1.0 / std::sqrt(static_cast<double>(x)));
        for (RwReal scale : scales) {
            const RwReal factor = std::sqrt(scale);
            // ASSERT rather than EXPECT, so the first mismatch ends the test instead of reporting
            // up to 4096 × 5 failures.
            ASSERT_EQ(RwFastSqrt(x * scale), root * factor) << "x = " << x << " scale " << scale;
            ASSERT_EQ(RwFastInvSqrt(x * scale), inverse / factor) << "x = " << x << " scale " << scale;
        }
        // Just below half a step up still rounds down to this sample; half a step rounds up
        // (past 2.0 and 4.0 too).
        ASSERT_EQ(RwFastSqrt(FromBits(bits + 2047u)), root);
        // 2048 is half of the 0x1000 step, so this argument must round to the next sample, and its
        // root is that sample's root.
        ASSERT_EQ(RwFastSqrt(FromBits(bits + 2048u)),
                  static_cast<RwReal>(std::sqrt(static_cast<double>(FromBits(bits + 0x1000u)))));
    }
}

TEST_F(Vectors, RootsOfKnownValuesAndTheirPrecision) {
    struct Row { RwReal x, root, inverse; };
    // A zero argument must give 0 from the inverse root as well, not infinity.
    const Row rows[] = {{4.0f, 2.0f, 0.5f}, {2.0f, 1.4142135f, 0.70710677f}, {0.0f, 0.0f, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(RwFastSqrt(row.x), row.root);
        EXPECT_EQ(RwFastInvSqrt(row.x), row.inverse);
    }
    // The fixed seed keeps the 10000 samples the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> exponent(-30.0f, 30.0f);
    for (int i = 0; i < 10000; ++i) {
        // Drawing the exponent from [-30, 30] spreads x evenly over binades rather than over
        // values.
        RwReal x = std::exp2(exponent(random));
        // The relative error must stay within 2^-13.
        EXPECT_NEAR(RwFastSqrt(x) / std::sqrt(x), 1.0f, 1.0f / 8192.0f) << x;
        EXPECT_NEAR(RwFastInvSqrt(x) * std::sqrt(x), 1.0f, 1.0f / 8192.0f) << x;
    }
}

TEST_F(Vectors, LengthsAndNormalisation) {
    RwV3d v = {3.0f, 4.0f, 12.0f};
    // 3-4-12 has the exact length 13. The tolerance 13/4096 is a relative error of 2^-12.
    EXPECT_NEAR(RwV3dLength(&v), 13.0f, 13.0f / 4096.0f);
    RwV2d w = {3.0f, 4.0f};
    EXPECT_NEAR(RwV2dLength(&w), 5.0f, 5.0f / 4096.0f);
    RwV2d zero2 = {0.0f, 0.0f};
    EXPECT_EQ(RwV2dLength(&zero2), 0.0f);

    RwV3d unit;
    // Normalize returns the input's length and writes the unit vector to its first argument.
    EXPECT_NEAR(RwV3dNormalize(&unit, &v), 13.0f, 13.0f / 4096.0f);
    EXPECT_NEAR(RwV3dLength(&unit), 1.0f, 1.0f / 4096.0f);
    // 12 / 3 = 4, so the ratio is kept only if the direction survives normalisation.
    EXPECT_NEAR(unit.z / unit.x, 4.0f, 1e-6f) << "the direction is kept";
    EXPECT_EQ(TakeError().errorCode, E_RW_NOERROR);

    RwV3d zero = {0.0f, 0.0f, 0.0f};
    // The output is pre-filled with 9s so the checks below show that the zero vector's output
    // really is written.
    RwV3d out = {9.0f, 9.0f, 9.0f};
    EXPECT_EQ(RwV3dNormalize(&out, &zero), 0.0f);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    RwError error = TakeError();
    EXPECT_EQ(error.pluginID, 1u);
    EXPECT_EQ(error.errorCode, E_RW_ZEROLENGTH);
}

TEST_F(Vectors, BoundingBoxes) {
    const RwV3d points[] = {{1.0f, -2.0f, 3.0f}, {-4.0f, 5.0f, 0.0f}, {2.0f, 0.0f, -6.0f}};
    RwBBox box;
    // A single point gives a box whose sup and inf both equal that point, byte for byte.
    ASSERT_EQ(RwBBoxCalculate(&box, points, 1), &box);
    EXPECT_EQ(std::memcmp(&box.sup, &points[0], sizeof(RwV3d)), 0);
    EXPECT_EQ(std::memcmp(&box.inf, &points[0], sizeof(RwV3d)), 0);
    // Per axis, sup is the maximum and inf the minimum of the points, for example sup.x = max(1,
    // -4, 2) = 2 and inf.z = min(3, 0, -6) = -6.
    ASSERT_EQ(RwBBoxCalculate(&box, points, 3), &box);
    EXPECT_EQ(box.sup.x, 2.0f);
    EXPECT_EQ(box.sup.y, 5.0f);
    EXPECT_EQ(box.sup.z, 3.0f);
    EXPECT_EQ(box.inf.x, -4.0f);
    EXPECT_EQ(box.inf.y, -2.0f);
    EXPECT_EQ(box.inf.z, -6.0f);

    RwBBox untouched = box;
    // A count of zero returns null, leaves the box exactly as it was and reports a bad parameter.
    EXPECT_EQ(RwBBoxCalculate(&box, points, 0), nullptr);
    EXPECT_EQ(std::memcmp(&box, &untouched, sizeof(box)), 0);
    EXPECT_EQ(TakeError().errorCode, E_RW_BADPARAM);
}

}  // namespace
