/*
 * Checks how an atomic takes its geometry, its bounding sphere and its clone's state from a
 * fixture geometry with two morph targets whose spheres differ. Target 0 is centred at x 1 with
 * radius 2, and target 1 at x 3 with radius 4, so each expected centre or radius shows which
 * target, or which blend of the two, the atomic used. SetUp makes the geometry and a bare atomic.
 * TearDown destroys the atomic, then any frame a test gave it, then the fixture's own geometry
 * reference.
 */
#include "engine/world/RpAtomic.h"

#include <gtest/gtest.h>

#include "engine/world/RpGeometry.h"
#include "tests/support/WorldFixture.h"

namespace {

class Atomics : public test::WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        m_geometry = RpGeometryCreate(2, 0, 0);
        ASSERT_NE(m_geometry, nullptr);
        RpGeometryAddMorphTargets(m_geometry, 1);
        m_geometry->morphTarget[0].boundingSphere = {{1.0f, 0.0f, 0.0f}, 2.0f};
        m_geometry->morphTarget[1].boundingSphere = {{3.0f, 0.0f, 0.0f}, 4.0f};
        m_atomic = RpAtomicCreate();
        ASSERT_NE(m_atomic, nullptr);
    }
    void TearDown() override {
        // The frame is fetched before the atomic is destroyed, since the atomic cannot be asked
        // afterwards; it is null when a test set none.
        RwFrame* frame = RpAtomicGetFrame(m_atomic);
        RpAtomicDestroy(m_atomic);
        if (frame != nullptr) RwFrameDestroy(frame);
        RpGeometryDestroy(m_geometry);
        WorldFixture::TearDown();
    }
    RpGeometry* m_geometry = nullptr;
    RpAtomic* m_atomic = nullptr;
};

TEST_F(Atomics, SettingGeometryTakesAReferenceAndTheSphereUnlessAsked) {
    RpAtomicSetGeometry(m_atomic, m_geometry, 0);
    // There are two references, the fixture's from creation and the atomic's, and the radius of 2
    // is copied from morph target 0.
    EXPECT_EQ(m_geometry->refCount, 2);
    EXPECT_EQ(m_atomic->boundingSphere.radius, 2.0f);
    m_atomic->boundingSphere.radius = 9.0f;
    RpAtomicSetGeometry(m_atomic, m_geometry, 0);  // the same one: nothing changes
    EXPECT_EQ(m_geometry->refCount, 2);
    EXPECT_EQ(m_atomic->boundingSphere.radius, 9.0f);
    RpGeometry* other = RpGeometryCreateEmpty(5.0f);
    // Switching geometry drops the atomic's reference to the first one, so its count falls back to
    // 1, while the flag keeps the hand-set radius of 9.
    RpAtomicSetGeometry(m_atomic, other, rpATOMICSAMEBOUNDINGSPHERE);
    EXPECT_EQ(m_atomic->boundingSphere.radius, 9.0f);
    EXPECT_EQ(m_geometry->refCount, 1);
    RpGeometryDestroy(other);
}

TEST_F(Atomics, MorphSphereFollowsTheInterpolator) {
    RpAtomicSetGeometry(m_atomic, m_geometry, 0);
    struct Row {
        const char* why;
        RwInt16 start;
        RwInt16 end;
        RwReal position;
        RwReal centre;
        RwReal radius;
    };
    // The halfway row blends targets 0 and 1: centre (1 + 3) / 2 = 2 and radius (2 + 4) / 2 = 3. A
    // start and end of 2 name a target the geometry lacks, so target 0's sphere is used.
    const Row rows[] = {
        {"start = end", 1, 1, 0.0f, 3.0f, 4.0f},
        {"out of range: target 0", 2, 2, 0.0f, 1.0f, 2.0f},
        {"halfway", 0, 1, 0.5f, 2.0f, 3.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        m_atomic->interpolator.startMorphTarget = row.start;
        m_atomic->interpolator.endMorphTarget = row.end;
        m_atomic->interpolator.position = row.position;
        RpAtomicUpdateMorphSphere(m_atomic);
        EXPECT_FLOAT_EQ(m_atomic->boundingSphere.center.x, row.centre);
        EXPECT_FLOAT_EQ(m_atomic->boundingSphere.radius, row.radius);
    }
}

TEST_F(Atomics, AScaledFrameScalesTheWorldSphere) {
    RpAtomicSetGeometry(m_atomic, m_geometry, 0);
    RwFrame* frame = RwFrameCreate();
    RpAtomicSetFrame(m_atomic, frame);
    const RwV3d move = {10.0f, 0.0f, 0.0f};
    // Moving by 10 shifts the centre from 1 to 11, and a pure translation leaves the radius at 2.
    RwFrameTranslate(frame, &move, rwCOMBINEREPLACE);
    const RwSphere* sphere = RpAtomicGetWorldBoundingSphere(m_atomic);
    EXPECT_FLOAT_EQ(sphere->center.x, 11.0f);
    EXPECT_FLOAT_EQ(sphere->radius, 2.0f);  // rigid: unchanged
    RwMatrix scale;
    RwMatrixSetIdentity(&scale);
    const RwV3d two = {2.0f, 2.0f, 2.0f};
    RwMatrixScale(&scale, &two, rwCOMBINEREPLACE);
    // Post-concatenating a uniform scale of 2 doubles both values: centre 11 becomes 22 and radius
    // 2 becomes 4, compared with a tolerance for rounding in the matrix.
    RwFrameTransform(frame, &scale, rwCOMBINEPOSTCONCAT);
    sphere = RpAtomicGetWorldBoundingSphere(m_atomic);
    EXPECT_NEAR(sphere->radius, 4.0f, 0.01f);
    EXPECT_NEAR(sphere->center.x, 22.0f, 0.01f);
}

TEST_F(Atomics, ACloneSharesTheGeometryButNoFrameOrClump) {
    RpAtomicSetGeometry(m_atomic, m_geometry, 0);
    m_atomic->interpolator.endMorphTarget = 1;
    RpAtomic* clone = RpAtomicClone(m_atomic);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->geometry, m_geometry);
    // There are now three references: the fixture's, the original atomic's and the clone's.
    EXPECT_EQ(m_geometry->refCount, 3);
    EXPECT_EQ(RpAtomicGetFrame(clone), nullptr);
    EXPECT_EQ(clone->clump, nullptr);
    EXPECT_EQ(clone->interpolator.endMorphTarget, 1);
    RpAtomicDestroy(clone);
    EXPECT_EQ(m_geometry->refCount, 2);
}

}  // namespace
