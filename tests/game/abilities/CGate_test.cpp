/*
 * Tests the gate: it builds in three seconds and then closes two leaves, A on the front side and B
 * turned round on the back. Each leaf opens or closes through its own state machine when toggled
 * and finishes its swing once its clip passes 95 percent. While a leaf is closed or swinging shut
 * it blocks the sheep of its own lane at a height of 40; once toggled open it blocks nothing. The
 * lane tests release a sheep from each pen after five seconds and watch how far each one gets.
 */
#include "game/abilities/CGate.h"

#include "game/abilities/CGateChild.h"
#include "game/abilities/CStateGateBuild.h"
#include "game/abilities/CStateGateClosing.h"
#include "game/abilities/CStateGateOpening.h"
#include "game/characters/CSheep.h"
#include "game/common/CStateMachine.h"
#include "game/grid/CGridPoint.h"
#include "present/CModelReference.h"
#include "tests/game/abilities/AbilityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A pen at each end: the left one lets a sheep out walking right in the front lane, the right
// one a sheep walking left in the back lane, both after five seconds.
const char kLanes[] = "..........\nSP......P.\n##########\n##########";
// facing=1 makes the right pen's sheep walk left, and time=0:05 holds both pens for five seconds.
const char kPens[] = "pen: col=1 row=1 white=1 time=0:05\npen: col=8 row=1 white=1 facing=1 time=0:05";

class Gate : public AbilityTest {
protected:
    // Redovu Rev builds the gate between columns 4 and 5.
    CGate* BuildGate() {
        // At (5, 2) facing left, the gate goes onto point (5, 2, 0), between columns 4 and 5.
        Stand(5, 2, true);
        return CGate::Build();
    }
    CGridPoint* Point() const { return Level()->GetGrid()->GetGridPoint(5, 2, 0); }
};

TEST_F(Gate, BuildsThenClosesBothLeaves) {
    ASSERT_TRUE(LoadMap(kLanes));
    CGate* gate = BuildGate();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(Point()->GetEdgeObject(), gate);
    EXPECT_TRUE(gate->GetLeafA()->GetStateMachine()->IsInState<CStateGateBuild>());
    // Leaf B stands on the far side of the point, turned round.
    EXPECT_FLOAT_EQ(gate->GetModelReference(CGate::kSlotClosedB)->GetRotationY(), 180.0f);
    EXPECT_FLOAT_EQ(gate->GetModelReference(CGate::kSlotClosedA)->GetRotationY(), 0.0f);
    // 2.95 s and then 0.1 s fall on either side of the three-second build; the leaves close only
    // when it ends.
    Frames(2.95f);
    EXPECT_FALSE(gate->IsLeafAClosed());
    EXPECT_FALSE(gate->IsLeafBClosed());
    Frames(0.1f);
    EXPECT_TRUE(gate->IsBuilt());
    EXPECT_TRUE(gate->IsLeafAClosed());
    EXPECT_TRUE(gate->IsLeafBClosed());
    EXPECT_TRUE(gate->GetModelReference(CGate::kSlotClosedA)->IsInWorld());
    EXPECT_TRUE(gate->GetModelReference(CGate::kSlotClosedB)->IsInWorld());
    EXPECT_FALSE(gate->GetModelReference(CGate::kSlotBuild)->IsInWorld());
}

TEST_F(Gate, ALeafSwingsPastNinetyFivePercentOfItsClip) {
    ASSERT_TRUE(LoadMap(kLanes));
    CGate* gate = BuildGate();
    ASSERT_NE(gate, nullptr);
    // Animations and states are driven by hand here, so the clip times are exact: 3 s finishes the
    // build.
    gate->UpdateAnimations(3.0f);
    gate->Update(0.0f);
    ASSERT_TRUE(gate->IsLeafAClosed());

    // Toggling a closed leaf starts it opening and returns 1.
    EXPECT_EQ(gate->ToggleLeafA(), 1);
    EXPECT_TRUE(gate->GetLeafA()->GetStateMachine()->IsInState<CStateGateOpening>());
    EXPECT_EQ(gate->ToggleLeafA(), 1) << "a toggle mid-swing only plays the sound";
    // At exactly 0.95 of the clip the leaf is still opening; only past that point, at 0.96, does
    // it become open.
    gate->UpdateAnimations(0.95f);
    gate->UpdateState(0.0f);
    EXPECT_TRUE(gate->GetLeafA()->GetStateMachine()->IsInState<CStateGateOpening>()) << "at exactly 0.95";
    gate->UpdateAnimations(0.01f);
    gate->UpdateState(0.0f);
    EXPECT_TRUE(gate->IsLeafAOpen());
    EXPECT_TRUE(gate->GetModelReference(CGate::kSlotOpenA)->IsInWorld());
    EXPECT_FALSE(gate->GetModelReference(CGate::kSlotClosedA)->IsInWorld());
    EXPECT_TRUE(gate->IsLeafBClosed()) << "the other leaf stays";

    // Toggling an open leaf starts it closing and returns 0.
    EXPECT_EQ(gate->ToggleLeafA(), 0);
    EXPECT_TRUE(gate->GetLeafA()->GetStateMachine()->IsInState<CStateGateClosing>());
    gate->UpdateAnimations(1.0f);
    gate->UpdateState(0.0f);
    EXPECT_TRUE(gate->IsLeafAClosed());
    EXPECT_FALSE(gate->GetModelReference(CGate::kSlotOpenA)->IsInWorld());
}

TEST_F(Gate, ALeafBlocksTheSheepOfItsLaneOnlyWhileClosed) {
    ASSERT_TRUE(LoadMap(kLanes, kPens));
    CGate* gate = BuildGate();
    ASSERT_NE(gate, nullptr);
    // 5.1 s lets both pens release their sheep, with the gate already built.
    Frames(5.1f);
    const CSheep* front = WhiteSheep(0);
    const CSheep* back = WhiteSheep(1);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(front->IsOnFrontSide());
    ASSERT_TRUE(back->IsOnBackSide());
    EXPECT_FLOAT_EQ(front->GetEdgeBlockHeight(Point()), 40.0f);
    EXPECT_FLOAT_EQ(back->GetEdgeBlockHeight(Point()), 40.0f);
    // A toggled front leaf stops blocking at once, even mid-swing, while the back leaf keeps
    // blocking the back lane.
    gate->ToggleLeafA();  // swinging
    EXPECT_FLOAT_EQ(front->GetEdgeBlockHeight(Point()), 0.0f);
    EXPECT_FLOAT_EQ(back->GetEdgeBlockHeight(Point()), 40.0f);
    Frames(1.1f);
    ASSERT_TRUE(gate->IsLeafAOpen());
    EXPECT_FLOAT_EQ(front->GetEdgeBlockHeight(Point()), 0.0f);
    EXPECT_FLOAT_EQ(back->GetEdgeBlockHeight(Point()), 40.0f);
}

TEST_F(Gate, WithTheFrontLeafOpenFrontSheepPassAndBackSheepTurn) {
    ASSERT_TRUE(LoadMap(kLanes, kPens));
    CGate* gate = BuildGate();
    ASSERT_NE(gate, nullptr);
    // The front leaf is opened at 3.1 s, after the build and before the sheep leave at 5 s.
    Frames(3.1f);
    ASSERT_EQ(gate->ToggleLeafA(), 1);
    int32_t frontFurthest = 0;
    // The back sheep walks left, so its smallest column is tracked, starting from the right edge.
    int32_t backFurthest = 9;
    RunUntil(kDt, 15.0f, [&] {
        if (const CSheep* front = WhiteSheep(0)) {
            frontFurthest = std::max(frontFurthest, front->GetGridArea()->GetX());
        }
        if (const CSheep* back = WhiteSheep(1)) {
            backFurthest = std::min(backFurthest, back->GetGridArea()->GetX());
        }
        return false;
    });
    // The front sheep gets past the gate, while the back sheep stops at column 5, next to the
    // still-closed leaf B.
    EXPECT_GE(frontFurthest, 6);
    EXPECT_EQ(backFurthest, 5);
}

}  // namespace
