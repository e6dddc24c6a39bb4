/*
 * Checks which transform function set the engine start installs for each combination of overridden
 * processor features. It also checks that the start sets the x87 control word and MXCSR
 * flush-to-zero, and that the shut-down puts them back. Then it checks that each set's batched,
 * in-place and single-item point and vector transforms match the default routines bit for bit.
 * Those checks use random data, a matrix at 0, 4 or 8 bytes past 16-byte alignment with NaN in its
 * flag and padding words, and a sentinel slot after the last item.
 */
#include <gtest/gtest.h>
#include <plat/Test.h>
#include <windows.h>
#include <xmmintrin.h>

#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/RwMatrix.h"
#include "engine/d3d9/RwD3D9Processor.h"
#include "tests/support/EngineFixture.h"

namespace {

// Groups the four transform entry points of one implementation, so a test row can name a whole
// set.
struct TransformSet {
    const char* name;
    rwVectorMultFn point;
    rwVectorsMultFn points;
    rwVectorMultFn vector;
    rwVectorsMultFn vectors;
};

const TransformSet kSSE = {"SSE", RwD3D9SSETransformPoint, RwD3D9SSETransformPoints, RwD3D9SSETransformVector,
                           RwD3D9SSETransformVectors};
const TransformSet kSSE2 = {"SSE2", RwD3D9SSE2TransformPoint, RwD3D9SSE2TransformPoints,
                            RwD3D9SSE2TransformVector, RwD3D9SSE2TransformVectors};
const TransformSet kX87 = {"x87", RwX87TransformPoint, RwX87TransformPoints, RwX87TransformVector,
                           RwX87TransformVectors};

class Processor : public test::EngineFixture {
protected:
    // The three feature overrides changed by the start test are set to -1 after every test, once
    // the engine is torn down.
    void TearDown() override {
        EngineFixture::TearDown();
        for (DWORD feature : {PF_XMMI_INSTRUCTIONS_AVAILABLE, PF_XMMI64_INSTRUCTIONS_AVAILABLE,
                              PF_3DNOW_INSTRUCTIONS_AVAILABLE}) {
            plat::SetProcessorFeatureOverride(feature, -1);
        }
    }
};

TEST_F(Processor, TheStartInstallsTheFastestSetThereIs) {
    struct Row {
        int sse, sse2, amd3DNow;
        const TransformSet* set;
    };
    // Per the rows, 3DNow! together with SSE and SSE2 selects SSE, SSE2 without 3DNow! selects
    // SSE2, SSE alone selects SSE, and no SSE of either kind falls back to x87.
    const Row rows[] = {
        {1, 1, 1, &kSSE}, {1, 1, 0, &kSSE2}, {1, 0, 0, &kSSE}, {0, 1, 0, &kSSE2}, {0, 0, 0, &kX87},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "SSE " << row.sse << " SSE2 " << row.sse2 << " 3DNow! " << row.amd3DNow);
        plat::SetProcessorFeatureOverride(PF_XMMI_INSTRUCTIONS_AVAILABLE, row.sse);
        plat::SetProcessorFeatureOverride(PF_XMMI64_INSTRUCTIONS_AVAILABLE, row.sse2);
        plat::SetProcessorFeatureOverride(PF_3DNOW_INSTRUCTIONS_AVAILABLE, row.amd3DNow);
        // Saved before the start so the check after ShutDown can require the same word.
        const RwUInt16 wordBefore = RwX87FpuControlGet();
        ASSERT_TRUE(StartEngine());
        rwVectorMultFn point, vector;
        rwVectorsMultFn points, vectors;
        RwV3dGetTransformFunctions(&point, &points, &vector, &vectors);
        EXPECT_EQ(point, row.set->point) << row.set->name;
        EXPECT_EQ(points, row.set->points);
        EXPECT_EQ(vector, row.set->vector);
        EXPECT_EQ(vectors, row.set->vectors);
        EXPECT_EQ(RwMatrixGetMultiplyFunction(), RwX87MatrixMultiply);
        // In the x87 control word, bits 0 to 5 are the exception masks and bits 8 and 9 the
        // precision control. Under mask 0x033F, 0x003F means all six exceptions are masked and the
        // precision field is 00, single precision.
        EXPECT_EQ(RwX87FpuControlGet() & 0x033Fu, 0x003Fu) << "single precision, exceptions masked";
        const bool sse = row.sse || row.sse2;
        // MXCSR bit 15 (0x8000) is flush-to-zero; it must be set only when SSE or SSE2 was
        // reported.
        EXPECT_EQ((_mm_getcsr() & 0x8000u) != 0, sse) << "flush-to-zero";
        ShutDown();
        EXPECT_EQ(RwX87FpuControlGet(), wordBefore) << "the saved word is back after the stop";
        EXPECT_EQ(_mm_getcsr() & 0x8000u, 0u);
    }
}

// Random items, with the matrix at a misaligned address and NaN in its flag and padding words:
// the fourth lanes must never reach a result.
struct Data {
    std::vector<RwV3d> items;
    // Holds the matrix. The 32 spare bytes cover up to 15 bytes of rounding up to 16 plus a
    // misalignment of up to 8.
    std::vector<RwUInt8> storage;
    RwMatrix* matrix;
};

Data MakeData(size_t count, size_t misalign, std::mt19937& random) {
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    Data data;
    data.items.resize(count);
    for (RwV3d& v : data.items) v = {value(random), value(random), value(random)};
    data.storage.resize(sizeof(RwMatrix) + 32);
    uintptr_t base = reinterpret_cast<uintptr_t>(data.storage.data());
    // Rounds up to the next multiple of 16; for example, a base of 0x1003 gives 0x1010.
    uintptr_t aligned = (base + 15) & ~uintptr_t(15);
    data.matrix = reinterpret_cast<RwMatrix*>(aligned + misalign);
    RwMatrix m;
    // The rotation rows are scaled into [-2, 2], while the position stays in [-1000, 1000].
    m.right = {value(random) / 500, value(random) / 500, value(random) / 500};
    m.up = {value(random) / 500, value(random) / 500, value(random) / 500};
    m.at = {value(random) / 500, value(random) / 500, value(random) / 500};
    m.pos = {value(random), value(random), value(random)};
    // Flags and the three padding words hold quiet-NaN bits. If any of them leaked into a sum, the
    // bitwise comparison would fail.
    m.flags = m.pad1 = m.pad2 = m.pad3 = std::bit_cast<RwUInt32>(std::numeric_limits<float>::quiet_NaN());
    std::memcpy(data.matrix, &m, sizeof(m));
    return data;
}

// memcmp compares bits, so results must match exactly, down to signed zeros and NaN payloads.
void ExpectBitsEqual(const std::vector<RwV3d>& a, const std::vector<RwV3d>& b) {
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(RwV3d)), 0);
}

TEST(ProcessorTransforms, EverySetGivesThePlainResults) {
    // A fixed seed gives the same items and matrices on every run.
    std::mt19937 random(5);
    // The counts cover zero, 1 to 5, 7 to 9, 13 and 1000.
    const size_t counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 1000};
    for (const TransformSet* set : {&kSSE, &kSSE2, &kX87}) {
        for (size_t count : counts) {
            for (size_t misalign : {0u, 4u, 8u}) {
                for (bool point : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << set->name << " count " << count << " misaligned by "
                                                      << misalign << (point ? " points" : " vectors"));
                    Data data = MakeData(count, misalign, random);
                    const RwInt32 n = static_cast<RwInt32>(count);
                    rwVectorsMultFn plain = point ? RwV3dTransformPointsDefault : RwV3dTransformVectorsDefault;
                    rwVectorsMultFn many = point ? set->points : set->vectors;
                    rwVectorMultFn one = point ? set->point : set->vector;
                    // One slot past the end stays as it was.
                    std::vector<RwV3d> expected(count + 1, RwV3d{-7.0f, -7.0f, -7.0f});
                    plain(expected.data(), data.items.data(), n, data.matrix);

                    std::vector<RwV3d> separate(count + 1, RwV3d{-7.0f, -7.0f, -7.0f});
                    // The batched transform must return the output pointer it was given.
                    EXPECT_EQ(many(separate.data(), data.items.data(), n, data.matrix), separate.data());
                    ExpectBitsEqual(separate, expected);

                    // In-place use passes the same buffer as input and output.
                    std::vector<RwV3d> inPlace = data.items;
                    inPlace.push_back({-7.0f, -7.0f, -7.0f});
                    many(inPlace.data(), inPlace.data(), n, data.matrix);
                    ExpectBitsEqual(inPlace, expected);

                    std::vector<RwV3d> single = data.items;
                    single.push_back({-7.0f, -7.0f, -7.0f});
                    // The single-item function is applied in place, item by item, and must return
                    // its output pointer.
                    for (size_t i = 0; i < count; ++i) {
                        EXPECT_EQ(one(&single[i], &single[i], data.matrix), &single[i]);
                    }
                    ExpectBitsEqual(single, expected);
                }
            }
        }
    }
}

}  // namespace
