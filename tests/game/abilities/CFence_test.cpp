/*
 * Tests the fence as Redovu Rev builds it: it takes the surface grid point on the side he faces,
 * carries a yaw set by his facing, and swaps its build model for the built one after three
 * seconds. A sheep walking into it turns back.
 */
#include "game/abilities/CFence.h"

#include "game/characters/CSheep.h"
#include "game/grid/CGridPoint.h"
#include "present/CModelReference.h"
#include "tests/game/abilities/AbilityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class Fence : public AbilityTest {};

TEST_F(Fence, StandsOnTheSurfaceCornerAheadAndBuildsInThreeSeconds) {
    const struct {
        bool left;
        int32_t corner;  // of Redovu Rev's cell (4, 3)
        float yaw;
    } rows[] = {{true, 0, 0.0f}, {false, 1, 180.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.left ? "facing left" : "facing right");
        ASSERT_TRUE(LoadMap("..........\nS.........\n##########\n##########"));
        Stand(4, 2, row.left);
        CFence* fence = CFence::Build();
        ASSERT_NE(fence, nullptr);
        CGridPoint* point = Level()->GetGrid()->GetGridPoint(4, 2, row.corner);
        EXPECT_EQ(point->GetEdgeObject(), fence);
        EXPECT_EQ(fence->GetGridPoint(), point);
        EXPECT_TRUE(fence->IsFence());
        const CModelReference* built = fence->GetModelReference(CFence::kSlotBuilt);
        EXPECT_FLOAT_EQ(built->GetPosition()->x, point->GetPosition()->x);
        EXPECT_FLOAT_EQ(built->GetPosition()->z, 0.0f);
        EXPECT_FLOAT_EQ(built->GetRotationY(), row.yaw);
        EXPECT_TRUE(fence->GetModelReference(CFence::kSlotBuild)->IsInWorld());
        // 2.95 s and then a further 0.1 s fall on either side of the three-second build.
        Frames(2.95f);
        EXPECT_FALSE(fence->IsBuilt());
        Frames(0.1f);
        EXPECT_TRUE(fence->IsBuilt());
        EXPECT_TRUE(built->IsInWorld());
        EXPECT_FALSE(fence->GetModelReference(CFence::kSlotBuild)->IsInWorld());
    }
}

TEST_F(Fence, SheepTurnAtIt) {
    // A sheep walking right from the pen meets the fence between columns 5 and 6.
    ASSERT_TRUE(LoadMap("..........\nS.P.......\n##########\n##########", "pen: col=2 row=1 white=1"));
    // Standing in column 6 facing left puts the fence between columns 5 and 6.
    Stand(6, 2, true);
    ASSERT_NE(CFence::Build(), nullptr);
    int32_t furthest = 0;
    bool turned = false;
    // The callback always returns false, so the full 15 s run, tracking the sheep's furthest
    // column and whether it ever faced left.
    RunUntil(kDt, 15.0f, [&] {
        const CSheep* sheep = WhiteSheep(0);
        if (sheep != nullptr && sheep->GetGridArea() != nullptr) {
            furthest = std::max(furthest, sheep->GetGridArea()->GetX());
            turned = turned || sheep->IsFacingLeft();
        }
        return false;
    });
    EXPECT_TRUE(turned);
    EXPECT_EQ(furthest, 5);
}

}  // namespace
