/*
 * Tests two behaviours of CGridPoint. The first is the fixed depth offset for each lane index,
 * including the indices just outside the lanes. The second is ownership of an edge object, counted
 * through a fence whose destructor bumps a counter.
 */
#include "game/grid/CGridPoint.h"

#include "game/abilities/CEdgeObject.h"

#include <gtest/gtest.h>

namespace {

struct Fence : CEdgeObject {
    explicit Fence(int* deletions) : m_pDeletions(deletions) { m_iEdgeType = kEdgeTypeFence; }
    ~Fence() override { ++*m_pDeletions; }
    bool Release() override { return CEdgeObject::Release(); }
    void Render() override {}
    void Update(float) override {}
    int* m_pDeletions;
};

TEST(GridPoint, DepthLanes) {
    // Entry i+1 holds the expected offset for index i, so the ends, -1 and 8, check that indices
    // outside 0..7 give 0.
    const float offsets[] = {0.0f, -120.0f, -80.0f, -60.0f, -30.0f, 0.0f, 60.0f, 80.0f, 120.0f, 0.0f};
    for (int32_t index = -1; index <= 8; ++index) {
        EXPECT_EQ(CGridPoint::GetDepthOffset(index), offsets[index + 1]) << index;
    }
    CGridPoint point;
    const RwV3d position = {20.0f, -40.0f, 5.0f};
    ASSERT_TRUE(point.SetPosition(&position));
    // The returned copy keeps x and y but takes the lane offset as z, -30 for index 3, rather than
    // adding it to the point's 5.
    const RwV3d lane = point.ApplyDepthIndex(3);
    EXPECT_EQ(lane.x, 20.0f);
    EXPECT_EQ(lane.y, -40.0f);
    EXPECT_EQ(lane.z, -30.0f);
    EXPECT_EQ(point.GetPosition()->z, 5.0f);  // the point itself keeps its depth
}

TEST(GridPoint, OwnsItsEdgeObject) {
    int deletions = 0;
    {
        CGridPoint point;
        Fence* fence = new Fence(&deletions);
        point.SetEdgeObject(fence);
        EXPECT_EQ(fence->GetGridPoint(), &point);
        EXPECT_TRUE(fence->IsFence());
        point.SetEdgeObject(nullptr);  // let go, as a TNT leaving for the level's removal queue
        EXPECT_EQ(fence->GetGridPoint(), nullptr);
        EXPECT_EQ(deletions, 0);
        // Set again so that only the point's destructor at the end of the block can delete the
        // fence, which the count of 1 checks.
        point.SetEdgeObject(fence);
    }
    EXPECT_EQ(deletions, 1);
}

}  // namespace
