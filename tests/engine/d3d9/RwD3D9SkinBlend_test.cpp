// Software skinning: every blend routine and its scalar twin against the plain reference, the
// weight rules, and the palettes composed from a hierarchy once per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/RwFrame.h"
#include "engine/d3d9/RwD3D9SkinBlend.h"
#include "engine/world/RpAtomic.h"
#include "tests/support/AnimationFixture.h"
#include "tests/support/SkinBlendData.h"

namespace {

// ASSERT stops at the first mismatching vertex rather than flooding the log. The label and vertex
// index say which output and which vertex failed.
void ExpectNear(const std::vector<RwV3d>& got, const std::vector<RwV3d>& want, float tolerance, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t v = 0; v < got.size(); ++v) {
        ASSERT_NEAR(got[v].x, want[v].x, tolerance) << what << " vertex " << v;
        ASSERT_NEAR(got[v].y, want[v].y, tolerance) << what << " vertex " << v;
        ASSERT_NEAR(got[v].z, want[v].z, tolerance) << what << " vertex " << v;
    }
}

// Interleaved output as the vertex buffer holds it: position, normal, then 8 more bytes.
struct Interleaved {
    explicit Interleaved(size_t count) : bytes(count * kStride) {}
    // Each 32-byte record holds the position at bytes 0-11, the normal at bytes 12-23, and 8 bytes
    // at 24-31 that the blends must not write. The byte vector is zero-filled on construction,
    // which the untouched-bytes check later relies on.
    static constexpr RwUInt32 kStride = 32;
    RwV3d* Positions() { return reinterpret_cast<RwV3d*>(bytes.data()); }
    // The blends step through positions and normals by kStride. These pointers therefore mark only
    // the first record and are not contiguous RwV3d arrays.
    RwV3d* Normals() { return reinterpret_cast<RwV3d*>(bytes.data() + 12); }
    // Read copies 12 bytes at the given offset from each 32-byte record using memcpy. The vertex
    // count is the byte count divided by kStride.
    std::vector<RwV3d> Read(size_t offset) const {
        std::vector<RwV3d> out(bytes.size() / kStride);
        for (size_t v = 0; v < out.size(); ++v) std::memcpy(&out[v], bytes.data() + v * kStride + offset, 12);
        return out;
    }
    std::vector<RwUInt8> bytes;
};

TEST(SkinBlend, EveryRoutineAndItsTwinMatchTheReference) {
    struct Case {
        const char* why;
        int weightsPerVertex;  // in the data
        int maxWeights;        // what the routine serves
    };
    const Case cases[] = {
        {"one bone per vertex", 1, 1},
        {"two weights, all used", 2, 2},
        {"three weights skip nothing", 3, 3},
        {"four weights", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::SkinBlendData data = test::MakeSkinBlendData(300, 12, c.weightsPerVertex, 7);
        std::vector<RwV3d> wantPositions;
        std::vector<RwV3d> wantNormals;
        test::ReferenceBlend(data, c.maxWeights, &wantPositions, &wantNormals);
        Interleaved sse(data.positions.size());
        Interleaved twin(data.positions.size());
        const RwUInt32 n = static_cast<RwUInt32>(data.positions.size());
        // One weight uses the one-bone routines, two uses WeightedAll, and three or four use
        // WeightedSkipZero. Each SSE routine takes the RwMatrix palette, while its X87 twin takes
        // the same bones as data.rows.
        if (c.maxWeights <= 1) {
            RwD3D9SkinBlendOneBonePerVertex(n, data.indices.data(), data.palette.data(), sse.Positions(),
                                            data.positions.data(), sse.Normals(), data.normals.data(), sse.kStride);
            RwD3D9SkinBlendOneBonePerVertexX87(n, data.indices.data(), data.rows.data(), twin.Positions(),
                                               data.positions.data(), twin.Normals(), data.normals.data(),
                                               twin.kStride);
        } else if (c.maxWeights == 2) {
            RwD3D9SkinBlendWeightedAll(n, data.weights.data(), data.indices.data(), data.palette.data(),
                                       sse.Positions(), data.positions.data(), sse.Normals(), data.normals.data(),
                                       sse.kStride);
            RwD3D9SkinBlendWeightedAllX87(n, data.weights.data(), data.indices.data(), data.rows.data(),
                                          twin.Positions(), data.positions.data(), twin.Normals(),
                                          data.normals.data(), twin.kStride);
        } else {
            RwD3D9SkinBlendWeightedSkipZero(n, data.weights.data(), data.indices.data(), data.palette.data(),
                                            sse.Positions(), data.positions.data(), sse.Normals(),
                                            data.normals.data(), sse.kStride);
            RwD3D9SkinBlendWeightedSkipZeroX87(n, data.weights.data(), data.indices.data(), data.rows.data(),
                                               twin.Positions(), data.positions.data(), twin.Normals(),
                                               data.normals.data(), twin.kStride);
        }
        // Both routines are held to the same reference at 1e-5, once for positions at offset 0 and
        // once for normals at offset 12.
        ExpectNear(sse.Read(0), wantPositions, 1e-5f, "SSE positions");
        ExpectNear(sse.Read(12), wantNormals, 1e-5f, "SSE normals");
        ExpectNear(twin.Read(0), wantPositions, 1e-5f, "twin positions");
        ExpectNear(twin.Read(12), wantNormals, 1e-5f, "twin normals");
        // The bytes between vertices are left alone.
        for (size_t v = 0; v < data.positions.size(); ++v) {
            // Only the SSE buffer is checked here. Bytes 24 to 31 of every record must still be
            // the zero they started as.
            for (size_t b = 24; b < Interleaved::kStride; ++b) ASSERT_EQ(sse.bytes[v * Interleaved::kStride + b], 0);
        }
    }
}

TEST(SkinBlend, WeightRulesPickTheBonesTheDataMeans) {
    test::SkinBlendData data = test::MakeSkinBlendData(3, 4, 4, 3);
    // Each byte of the packed index holds one bone: bone 0 in the low byte, then bones 1, 2 and 3.
    // Every vertex therefore names bones 0 to 3 in weight order.
    for (RwUInt32& i : data.indices) i = 0 | 1 << 8 | 2 << 16 | 3 << 24;
    data.weights[0] = {1.0f, 0.5f, 0.5f, 0.5f};   // exactly one: bone 0 alone, the rest ignored
    data.weights[1] = {0.5f, 0.25f, 0.0f, 0.25f}; // a zero third weight skips the fourth too
    data.weights[2] = {0.5f, 0.25f, 0.25f, 0.0f}; // three terms
    const RwV3d p = data.positions[0];
    // This is the RwMatrix point transform. right, up and at scale x, y and z, and pos is added.
    const auto apply = [&](int bone, const RwV3d& v) {
        const RwMatrix& m = data.palette[bone];
        return RwV3d{m.right.x * v.x + m.up.x * v.y + m.at.x * v.z + m.pos.x,
                     m.right.y * v.x + m.up.y * v.y + m.at.y * v.z + m.pos.y,
                     m.right.z * v.x + m.up.z * v.y + m.at.z * v.z + m.pos.z};
    };
    // The weighted terms are summed without renormalizing. Vertex 1's weights add up to only 0.75,
    // and the routines must match that unscaled sum.
    const auto mix = [&](const RwV3d& v, std::initializer_list<std::pair<int, float>> terms) {
        RwV3d out = {0, 0, 0};
        for (auto [bone, w] : terms) {
            const RwV3d t = apply(bone, v);
            out.x += w * t.x;
            out.y += w * t.y;
            out.z += w * t.z;
        }
        return out;
    };
    const std::vector<RwV3d> want = {apply(0, p), mix(data.positions[1], {{0, 0.5f}, {1, 0.25f}}),
                                     mix(data.positions[2], {{0, 0.5f}, {1, 0.25f}, {2, 0.25f}})};
    std::vector<RwV3d> sse(3);
    std::vector<RwV3d> twin(3);
    // Null normal pointers with a stride of sizeof(RwV3d) write the positions packed and write no
    // normals.
    RwD3D9SkinBlendWeightedSkipZero(3, data.weights.data(), data.indices.data(), data.palette.data(), sse.data(),
                                    data.positions.data(), nullptr, nullptr, sizeof(RwV3d));
    RwD3D9SkinBlendWeightedSkipZeroX87(3, data.weights.data(), data.indices.data(), data.rows.data(), twin.data(),
                                       data.positions.data(), nullptr, nullptr, sizeof(RwV3d));
    ExpectNear(sse, want, 1e-5f, "SSE");
    ExpectNear(twin, want, 1e-5f, "twin");

    std::vector<RwV3d> single(3);
    // Every vertex goes through palette slot 2 alone, whatever its weights or indices say.
    RwD3D9SkinBlendSingleBone(3, &data.palette[2], single.data(), data.positions.data(), nullptr, nullptr,
                              sizeof(RwV3d));
    RwD3D9SkinBlendSingleBoneX87(3, &data.rows[2], twin.data(), data.positions.data(), nullptr, nullptr,
                                 sizeof(RwV3d));
    for (int v = 0; v < 3; ++v) {
        const RwV3d w = apply(2, data.positions[v]);
        EXPECT_NEAR(single[v].x, w.x, 1e-5f);
        EXPECT_NEAR(twin[v].z, w.z, 1e-5f);
    }
}

// A two-bone hierarchy posing a skinned atomic, for the palette builds.
class SkinPalette : public test::AnimationFixture {
protected:
    // The hierarchy has two nodes. The skin has three bones, and each bone's inverse is the
    // identity except bone 1, which holds (0, -1, 0). The atomic's frame sits at (10, 0, 0) and
    // node 1 at (10, 3, 0). Resetting the palette keys makes the first build in each test compute
    // rather than reuse.
    void SetUp() override {
        AnimationFixture::SetUp();
        const RwUInt32 flags[2] = {0, 0};
        const RwInt32 ids[2] = {1, 2};
        m_hierarchy = RpHAnimHierarchyCreate(2, flags, ids, 0, 36);
        ASSERT_NE(m_hierarchy, nullptr);
        RwMatrix inverses[3];
        for (RwMatrix& m : inverses) RwMatrixSetIdentity(&m);
        inverses[1].pos = {0, -1, 0};
        // Clearing flags stops bone 1's inverse from being treated as an identity matrix, now that
        // it carries a translation.
        inverses[1].flags = 0;  // no longer the identity
        const RwMatrixWeights weights[1] = {{1, 0, 0, 0}};
        const RwUInt32 indices[1] = {0};
        m_skin = RpSkinCreate(1, 3, weights, indices, inverses);
        ASSERT_NE(m_skin, nullptr);
        m_atomic = RpAtomicCreate();
        m_frame = RwFrameCreate();
        RpAtomicSetFrame(m_atomic, m_frame);
        RwV3d move = {10, 0, 0};
        RwFrameTranslate(m_frame, &move, rwCOMBINEREPLACE);
        RwMatrixSetIdentity(&m_hierarchy->pMatrixArray[0]);
        RwMatrixSetIdentity(&m_hierarchy->pMatrixArray[1]);
        m_hierarchy->pMatrixArray[1].pos = {10, 3, 0};
        m_hierarchy->pMatrixArray[1].flags = 0;
        RwD3D9SkinPaletteKeysReset();
    }
    void TearDown() override {
        RpAtomicDestroy(m_atomic);
        RwFrameDestroy(m_frame);
        RpSkinDestroy(m_skin);
        RpHAnimHierarchyDestroy(m_hierarchy);
        AnimationFixture::TearDown();
    }
    RpHAnimHierarchy* m_hierarchy = nullptr;
    RpSkin* m_skin = nullptr;
    RpAtomic* m_atomic = nullptr;
    RwFrame* m_frame = nullptr;
};

TEST_F(SkinPalette, ComposesWorldAndLocalSpaceOncePerFrame) {
    // World space: skin-to-bone, then the bone, then back out of the atomic's frame.
    RwMatrix* palette = RwD3D9SkinMatrixPaletteBuild(m_atomic, m_skin, m_hierarchy);
    // All the matrices here are pure translations, so the offsets just add up. (0, -1, 0) + (10,
    // 3, 0) - (10, 0, 0) gives (0, 2, 0).
    EXPECT_FLOAT_EQ(palette[1].pos.x, 0.0f);
    EXPECT_FLOAT_EQ(palette[1].pos.y, 2.0f);
    EXPECT_EQ(palette[1].flags, 0u);
    EXPECT_EQ(palette[1].pad3, 0u);

    // The same hierarchy, frame and atomic frame reuse the palette even if the bones moved.
    m_hierarchy->pMatrixArray[1].pos = {10, 5, 0};
    EXPECT_FLOAT_EQ(RwD3D9SkinMatrixPaletteBuild(m_atomic, m_skin, m_hierarchy)[1].pos.y, 2.0f);
    RwEngineInstance->renderFrame++;
    // After the frame counter moves on, the moved bone is picked up: -1 + 5 - 0 = 4.
    EXPECT_FLOAT_EQ(RwD3D9SkinMatrixPaletteBuild(m_atomic, m_skin, m_hierarchy)[1].pos.y, 4.0f);

    // The row form of the same product, then local-space matrices skip the atomic's frame.
    const RwD3D9SkinRowMatrix* rows = RwD3D9SkinMatrixPaletteBuildX87(m_atomic, m_skin, m_hierarchy);
    // The row form stores the translation in column 3 of each row. row[1][3] is therefore the y
    // offset 4, and row[0][0] is the unrotated 1.
    EXPECT_FLOAT_EQ(rows[1].row[0][3], 0.0f);
    EXPECT_FLOAT_EQ(rows[1].row[1][3], 4.0f);
    EXPECT_FLOAT_EQ(rows[1].row[0][0], 1.0f);
    m_hierarchy->flags |= rpHANIMHIERARCHYLOCALSPACEMATRICES;
    // The frame counter is bumped so the cache cannot return the world-space palette. Without the
    // atomic's frame, x becomes 0 + 10 = 10.
    RwEngineInstance->renderFrame++;
    EXPECT_FLOAT_EQ(RwD3D9SkinMatrixPaletteBuild(m_atomic, m_skin, m_hierarchy)[1].pos.x, 10.0f);
}

TEST_F(SkinPalette, BuildsOnlyTheBonesBothTheSkinAndHierarchyHave) {
    // A skin of fewer bones than the hierarchy has nodes leaves the slots past it alone.
    RpSkin* small = nullptr;
    RwMatrix inverse;
    RwMatrixSetIdentity(&inverse);
    const RwMatrixWeights weights[1] = {{1, 0, 0, 0}};
    const RwUInt32 indices[1] = {0};
    // This skin has one bone, while the hierarchy has two nodes.
    small = RpSkinCreate(1, 1, weights, indices, &inverse);
    ASSERT_NE(small, nullptr);
    // The test depends on this being the same storage that the build writes to. Slot 1 gets a
    // sentinel, and building with one skin bone must leave it at -7.
    RwMatrix* palette = RpSkinGetBonePalette();
    palette[1].pos = {-7, -7, -7};
    RwD3D9SkinMatrixPaletteBuild(m_atomic, small, m_hierarchy);
    EXPECT_FLOAT_EQ(palette[1].pos.x, -7.0f);
    RpSkinDestroy(small);
}

}  // namespace
