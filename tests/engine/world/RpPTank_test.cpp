/*
 * Tests the particle tank atomic: how its creation flags are normalised, the limits on its size,
 * the quad geometry it builds, lock descriptors for separate and interleaved layouts, where
 * corners land at render time, parking of unused quads, and that clones and reused atomics carry
 * no tank. The Tanks fixture wraps three steps: creating a tank, getting a locked write reference
 * to one particle's slot, and rendering between camera begin and end. Tests write particle data
 * through Slot, set the active count, render, and then read the instanced corners back with
 * test::Corner.
 */
#include "engine/world/RpPTank.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/ParticleFixture.h"
#include "tests/support/DrawTrace.h"

namespace {

using test::Corner;

class Tanks : public test::ParticleFixture {
protected:
    // Creates a tank with the given maximum and flags. A null result fails the test but still
    // returns, so callers assert before using it.
    RpAtomic* Make(RwInt32 max, RwUInt32 flags) {
        RpAtomic* atomic = RpPTankAtomicCreate(max, flags, 0);
        EXPECT_NE(atomic, nullptr);
        return atomic;
    }
    template <typename T>
    T& Slot(RpAtomic* atomic, RwUInt32 flag, RwInt32 i) {
        RpPTankLockStruct lock;
        EXPECT_TRUE(RpPTankAtomicLock(atomic, &lock, flag, rpPTANKLFLAGWRITE));
        return *reinterpret_cast<T*>(lock.data + static_cast<size_t>(i) * static_cast<size_t>(lock.stride));
    }
    // Renders the atomic between the fixture's camera begin and end calls.
    void Render(RpAtomic* atomic) {
        BeginCamera();
        RpAtomicRender(atomic);
        EndCamera();
    }
};

TEST_F(Tanks, FlagsAreNormalised) {
    struct Row {
        RwUInt32 in;
        RwUInt32 out;
    };
    const Row rows[] = {
        {0x08 | 0x01 | 0x04 | 0x20, 0x10000008},   // the matrix keeps only itself
        {0x02, 0x10000003},                        // position is added
        {0x20000000 | 0x02, 0x20000003},           // interleaved stays
        {0x30000001, 0x20000001},                  // one layout in force
        {0x10000000 | 0x80000 | 0x05, 0x10080005}, // nothing to change
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        // The standalone normaliser and a real tank must agree. The created tank reports its
        // normalised flags at property info index 2.
        EXPECT_EQ(RpPTankNormaliseDataFlags(row.in), row.out);
        RpAtomic* atomic = Make(2, row.in);
        ASSERT_NE(atomic, nullptr);
        EXPECT_EQ(RpPTankAtomicGetPropertyInfo(atomic)[2], static_cast<RwInt32>(row.out));
        RpAtomicDestroy(atomic);
    }
}

TEST_F(Tanks, MaximaOutsideSixteenBitQuadsAreRefused) {
    // Zero, negative and one-past-rpPTANKMAXPARTICLES maxima are all refused with null.
    for (RwInt32 max : {0, -1, rpPTANKMAXPARTICLES + 1}) {
        EXPECT_EQ(RpPTankAtomicCreate(max, 0, 0), nullptr) << max;
    }
    RpAtomic* atomic = Make(rpPTANKMAXPARTICLES, 0);
    ASSERT_NE(atomic, nullptr);
    // The largest accepted tank has exactly four vertices for each of its rpPTANKMAXPARTICLES
    // particles.
    EXPECT_EQ(atomic->geometry->numVertices, 4 * rpPTANKMAXPARTICLES);
    RpAtomicDestroy(atomic);
}

// Four vertices and two triangles a particle; colours whenever any colour form is asked for.
TEST_F(Tanks, TheGeometryHoldsAQuadPerParticle) {
    struct Row {
        RwUInt32 flags;
        bool prelit;
    };
    const Row rows[] = {{0x01, false}, {0x02, true}, {0x2000, true}, {0x40, true}, {0x40000, true}, {0x10, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        RpAtomic* atomic = Make(3, row.flags);
        ASSERT_NE(atomic, nullptr);
        const RpGeometry* g = atomic->geometry;
        // With 3 particles the geometry has 3 * 4 = 12 vertices and 3 * 2 = 6 triangles, whatever
        // the flags.
        EXPECT_EQ(g->numVertices, 12);
        EXPECT_EQ(g->numTriangles, 6);
        EXPECT_EQ(g->preLitLum != nullptr, row.prelit);
        // Normals are present exactly when 0x10 is among the creation flags.
        EXPECT_EQ((g->flags & rpGEOMETRYNORMALS) != 0, (row.flags & 0x10) != 0);
        EXPECT_NE(g->texCoords[0], nullptr);
        const RpMaterial* material = g->matList.materials[0];
        EXPECT_EQ(material->texture, nullptr);
        // The tank's single material starts with no texture and an ambient value of 0.3.
        EXPECT_EQ(material->surfaceProps.ambient, 0.3f);
        // Particle i's quad uses vertices 4i to 4i+3, split into (4i, 4i+1, 4i+2) and (4i, 4i+2,
        // 4i+3). For example, i = 1 gives (4, 5, 6) and (4, 6, 7).
        for (RwInt32 i = 0; i < 3; ++i) {
            const RwUInt16* a = g->triangles[2 * i].vertIndex;
            const RwUInt16* b = g->triangles[2 * i + 1].vertIndex;
            EXPECT_EQ(a[0], 4 * i);
            EXPECT_EQ(a[1], 4 * i + 1);
            EXPECT_EQ(a[2], 4 * i + 2);
            EXPECT_EQ(b[0], 4 * i);
            EXPECT_EQ(b[1], 4 * i + 2);
            EXPECT_EQ(b[2], 4 * i + 3);
        }
        RpAtomicDestroy(atomic);
    }
}

TEST_F(Tanks, LocksGiveTheLayoutsDescriptors) {
    // The same requested properties, stored as separate arrays in one tank and as one interleaved
    // record per particle in the other.
    RpAtomic* separate = Make(4, 0x02 | 0x04);
    RpAtomic* interleaved = Make(4, 0x20000000 | 0x02 | 0x04);
    RpPTankLockStruct lock;
    ASSERT_TRUE(RpPTankAtomicLock(separate, &lock, rpPTANKDFLAGSIZE, 0));
    // Separately stored sizes are packed two floats apart, giving stride 8, with data aligned to 4
    // bytes.
    EXPECT_EQ(lock.stride, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lock.data) % 4, 0u);
    ASSERT_TRUE(RpPTankAtomicLock(interleaved, &lock, rpPTANKDFLAGSIZE, rpPTANKLFLAGWRITE));
    // Interleaved, the stride is the whole record: 12 bytes for the added position, 8 for the size
    // and 4 for the remaining property.
    EXPECT_EQ(lock.stride, 12 + 8 + 4);
    EXPECT_EQ(RpPTankAtomicGetPropertyInfo(interleaved)[0], 3);
    // Index 1 of the property info repeats that 24-byte record size.
    EXPECT_EQ(RpPTankAtomicGetPropertyInfo(interleaved)[1], 24);
    // This tank never asked for a matrix, so the lock fails and resets data and stride instead of
    // leaving the previous lock's values in place.
    EXPECT_FALSE(RpPTankAtomicLock(separate, &lock, rpPTANKDFLAGMATRIX, 0));
    EXPECT_EQ(lock.data, nullptr);
    EXPECT_EQ(lock.stride, 0);
    RpPTank* tank = RpPTankAtomicGetTank(interleaved);
    // instFlags is zeroed first, so afterwards it shows only what the unlock added: the size flag
    // from the earlier write lock. lockFlags is cleared by the unlock.
    tank->instFlags = 0;
    RpPTankAtomicUnlock(interleaved);
    EXPECT_EQ(tank->instFlags, static_cast<RwUInt32>(rpPTANKDFLAGSIZE));
    EXPECT_EQ(tank->lockFlags, 0u);
    RpAtomicDestroy(separate);
    RpAtomicDestroy(interleaved);
}

// The camera's negated right axis is (0, 0, 1), its up axis (0, 1, 0); a particle at (1, 2, 3).
TEST_F(Tanks, CornersFollowSizeRotationAndMatrix) {
    struct Row {
        const char* name;
        RwUInt32 flags;
        RwV3d corners[4];
    };
    const Row rows[] = {
        {"size 2 x 4", 0x01 | 0x04, {{1, 0, 2}, {1, 0, 4}, {1, 4, 4}, {1, 4, 2}}},
        {"constant rotation a quarter turn",
         0x01 | rpPTANKDFLAGCNS2DROTATE,
         {{1, 3, 2}, {1, 1, 2}, {1, 1, 4}, {1, 3, 4}}},
        {"particle rotation a quarter turn", 0x01 | 0x20, {{1, 3, 2}, {1, 1, 2}, {1, 1, 4}, {1, 3, 4}}},
        {"matrix", 0x08, {{2, 0, 3}, {0, 0, 3}, {0, 4, 3}, {2, 4, 3}}},
    };
    // A quarter turn, pi/2 as a float.
    const RwReal quarter = 1.5707964f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RpAtomic* atomic = Make(2, row.flags);
        RpPTank* tank = RpPTankAtomicGetTank(atomic);
        // Constant size 2 x 2 and a constant quarter turn are set for every row. Rows whose flags
        // give per-particle size or rotation override them.
        tank->cSize = {2.0f, 2.0f};
        tank->cRotate = quarter;
        // A matrix tank takes its position and axes from the matrix: right scaled to 2, up scaled
        // to 4, placed at (1, 2, 3). The other rows write the position slot directly.
        if ((row.flags & 0x08) != 0) {
            RwMatrix& m = Slot<RwMatrix>(atomic, 0x08, 0);
            RwMatrixSetIdentity(&m);
            m.right = {2, 0, 0};
            m.up = {0, 4, 0};
            m.pos = {1, 2, 3};
        } else {
            Slot<RwV3d>(atomic, 0x01, 0) = {1, 2, 3};
        }
        if ((row.flags & 0x04) != 0) Slot<RwV2d>(atomic, 0x04, 0) = {2, 4};
        if ((row.flags & 0x20) != 0) Slot<RwReal>(atomic, 0x20, 0) = quarter;
        // Only particle 0 is active, so particle 1's quad stays parked.
        RpPTankAtomicSetActiveParticlesCount(atomic, 1);
        Render(atomic);
        // Trace of the size row. Half-size (1, 2) around (1, 2, 3), with width along z and height
        // along y, gives corners from (1, 0, 2) round to (1, 4, 2). The x value stays at 1.
        for (RwInt32 k = 0; k < 4; ++k) {
            EXPECT_NEAR(Corner(atomic, 0, k).x, row.corners[k].x, 1e-5f) << k;
            EXPECT_NEAR(Corner(atomic, 0, k).y, row.corners[k].y, 1e-5f) << k;
            EXPECT_NEAR(Corner(atomic, 0, k).z, row.corners[k].z, 1e-5f) << k;
        }
        // Quad 1 was never active, so its first corner keeps the parking value -666.
        EXPECT_EQ(Corner(atomic, 1, 0).x, -666.0f);
        RpAtomicDestroy(atomic);
    }
}

TEST_F(Tanks, UnusedQuadsAreParkedAndAnEmptyTankDrawsNothing) {
    RpAtomic* atomic = Make(3, 0x01 | 0x2000);
    // All three particles sit at (1, 1, 1). With 3 active, the tank issues a single draw.
    for (RwInt32 i = 0; i < 3; ++i) Slot<RwV3d>(atomic, 0x01, i) = {1, 1, 1};
    RpPTank* tank = RpPTankAtomicGetTank(atomic);
    tank->cColor = {10, 20, 30, 40};
    RpPTankAtomicSetActiveParticlesCount(atomic, 3);
    plat::D3d9ClearCalls();
    Render(atomic);
    EXPECT_EQ(test::DrawCalls(), 1u);
    // cColor (10, 20, 30, 40) packs as 0x280A141E: alpha 40 in the top byte, then red 10, green 20
    // and blue 30.
    EXPECT_EQ(test::CornerColour(atomic, 2, 3), 0x280A141Eu) << "the constant colour is instanced";
    // Dropping to one active particle parks quads 1 and 2, so every one of their corners reads y =
    // -666 while quad 0 keeps a real corner.
    RpPTankAtomicSetActiveParticlesCount(atomic, 1);
    Render(atomic);
    EXPECT_NE(Corner(atomic, 0, 0).x, -666.0f);
    for (RwInt32 quad = 1; quad < 3; ++quad) {
        for (RwInt32 k = 0; k < 4; ++k) EXPECT_EQ(Corner(atomic, quad, k).y, -666.0f);
    }
    RpPTankAtomicSetActiveParticlesCount(atomic, 0);
    Render(atomic);
    // With zero active particles the render issues no draw, so the count stays at the 2 from the
    // two earlier renders.
    EXPECT_EQ(test::DrawCalls(), 2u) << "an empty tank is not rendered";
    RpAtomicDestroy(atomic);
}

// The extension block has no copy and atomics come from a free list: it must start empty.
TEST_F(Tanks, ClonesAndReusedAtomicsCarryNoTank) {
    RpAtomic* atomic = Make(2, 0x01);
    RpAtomic* clone = RpAtomicClone(atomic);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(RpPTankAtomicGetTank(clone), nullptr);
    RpAtomicDestroy(atomic);
    // Created right after a destroy, so the atomic's extension block comes back from reuse and
    // must read as empty.
    RpAtomic* reused = RpAtomicCreate();
    EXPECT_EQ(RpPTankAtomicGetTank(reused), nullptr);
    RpAtomicDestroy(reused);
    plat::D3d9ClearCalls();
    Render(clone);  // without a tank the clone renders as a plain atomic
    // The clone still draws once, through the ordinary atomic render path.
    EXPECT_EQ(test::DrawCalls(), 1u);
    RpAtomicDestroy(clone);
}

}  // namespace
