/*
 * Tests CCharacter's terrain queries and movement through a bare subclass. TestCharacter takes its
 * kind and body size from the test, walks at speed 5, turns in one second, loads no models, and
 * sends every state hook to a single singleton "Arrived" state. The Character fixture builds a
 * small map, can put a fence, a gate or a pen at the character's feet or ahead, and stands the
 * character on the floor of (1, rows - 2) facing left. Table-driven tests then check side
 * blocking, the surface ahead, climb and drop heights, short-way turns, slope following and
 * MoveTo.
 */
#include "game/characters/CCharacter.h"

#include "game/abilities/CEdgeObject.h"
#include "game/abilities/CGate.h"
#include "game/characters/CStateCharacterMoveTo.h"
#include "game/common/CSingleton.h"
#include "game/grid/CGridPoint.h"
#include "game/tiles/CPen.h"
#include "game/tiles/CTerrain.h"
#include "tests/game/characters/CharacterTestSupport.h"
#include "tests/game/characters/TestGate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The only state any TestCharacter enters; its instance is destroyed in
// TestCharacter::ReleaseStates.
class CStateTestArrived : public CState<CCharacter>, public CSingleton<CStateTestArrived> {
public:
    CStateTestArrived() : CState<CCharacter>("Arrived") {}
};

// A character of any kind and body, walking like Redovu Rev; its only state is "Arrived".
class TestCharacter : public CCharacter {
public:
    // Speed and yaw duration are set here because the turn test needs a turn to take exactly one
    // second.
    TestCharacter(int32_t kind, float height, float length) {
        m_iKind = kind;
        m_fHeight = height;
        m_fLength = length;
        m_fSpeed = 5.0f;
        m_fYawDuration = 1.0f;
    }
    // Releases the base character first, then the states; the qualified call runs TestCharacter's
    // own ReleaseStates.
    ~TestCharacter() override {
        CCharacter::Release();
        TestCharacter::ReleaseStates();
    }
    void ReleaseStates() override {
        CStateTestArrived::DestroyInstance();
        ReleaseSharedStates();
    }
    int32_t GetFallSound() const override { return -1; }
    // Adds the negated product kTileSize × level delta time × v × speed to x; at speed 5 and v of
    // 1 that is five tiles per second of level time.
    void Walk(float v) override { AddDeltaX(-(kTileSize * GetLevelDeltaTime() * v * m_fSpeed)); }
    float GetAnimationSpeed() const override { return 1.0f; }
    // Reports success without loading anything, so no model data is needed.
    bool LoadModelReferences() override { return true; }
    int32_t GetStartFallAnimation() const override { return 1; }
    int32_t GetFallingAnimation() const override { return 2; }
    // Every transition hook returns Arrived, so any state change lands in that one state.
    State* GetWalkingState() const override { return CStateTestArrived::GetInstance(); }
    State* GetHitGroundState() const override { return CStateTestArrived::GetInstance(); }
    State* GetEncounterWaterState() const override { return CStateTestArrived::GetInstance(); }
    State* GetHitHayStackState() const override { return CStateTestArrived::GetInstance(); }
    State* GetDeathState() const override { return CStateTestArrived::GetInstance(); }

    // Stands on the floor of cell (x, y) at depth z, facing left or right.
    void Stand(const CGridManager& grid, int32_t x, int32_t y, bool left, float z = -60.0f) {
        // The floor of (x, y) is taken as the position of area (x, y + 1). z then picks the depth
        // lane; the gate rows use -60 for behind and 60 for in front.
        RwV3d at = grid.GetAreaPosition(x, y + 1);
        at.z = z;
        SetPosition(at);
        SetFacing(left ? 1 : 0);
        // Refreshed after moving so the grid-area-based queries see the new cell.
        RefreshGridArea();
    }
};

class TestFence : public CEdgeObject {
public:
    // The fence edge type is what makes the fence count as an obstacle and a full step in the
    // tables below.
    TestFence() { m_iEdgeType = kEdgeTypeFence; }
    ~TestFence() override { TestFence::Release(); }
    bool Release() override { return CEdgeObject::Release(); }
    void Render() override {}
    void Update(float dt) override { (void)dt; }
};

// What stands on the grid besides the map.
enum Extra {
    kNothing,
    kFenceAtFeet,    // a fence on the corner where the standing surface ends, toward the left
    kClosedGate,     // a gate there with both leaves closed
    kBackLeafOpen,   // a gate there with its back leaf open
    kPenAhead,       // a pen in the cell ahead at foot height, (0, 0)
};

class Character : public Characters {
protected:
    // Builds the map (the standing cell is (1, rows - 2), the column left of it is column 0),
    // adds the extra and stands `who` there facing left.
    void Setup(const std::string& map, Extra extra, TestCharacter& who, float z = -60.0f) {
        ASSERT_TRUE(Build(map));
        const int32_t row = grid.GetHeight() - 2;
        // Corner 0 of point (1, row + 1) is where the fence or gate goes for the kFenceAtFeet,
        // kClosedGate and kBackLeafOpen extras.
        CGridPoint* corner = grid.GetGridPoint(1, row + 1, 0);
        if (extra == kFenceAtFeet) {
            corner->SetEdgeObject(new TestFence());
        } else if (extra == kClosedGate || extra == kBackLeafOpen) {
            CGate* gate = PutBuiltGate(corner);
            // After toggling leaf B, two rounds of half-second animation and state updates give
            // the swing a full second before any query.
            if (extra == kBackLeafOpen) {
                gate->ToggleLeafB();
                for (int swing = 0; swing < 2; ++swing) {
                    gate->UpdateAnimations(0.5f);
                    gate->UpdateState(0.5f);
                }
            }
        } else if (extra == kPenAhead) {
            // The pen becomes the object of cell (0, row), the cell the left-facing character
            // walks into.
            CPen* pen = new CPen();
            ASSERT_TRUE(pen->Initialise(0));
            grid.GetGridArea(0, row)->SetObject(pen);
        }
        who.Stand(grid, 1, row, true, z);
    }
    CTileObject* TileAt(int32_t x, int32_t y) const { return grid.GetGridArea(x, y)->GetTileObject(2); }
};

// Short names for the two kinds the tables use; the farmer rows use height 2 and the sheep rows
// use height 1.
const int32_t kSheep = kCharacterWhiteSheep;
const int32_t kFarmer = kCharacterDazedeDez;

// Standing on the floor of (1, 1), facing left toward column 0.
TEST_F(Character, SideBlockingFollowsTheSurfaceAheadEdgesAndHeadRoom) {
    struct Row {
        const char* why;
        const char* map;
        Extra extra;
        int32_t kind;
        float height;
        float z;
        bool blocked;
    };
    const Row rows[] = {
        {"open floor", "...\n...\n###\n", kNothing, kSheep, 1.0f, -60.0f, false},
        {"a full step", "...\n#..\n###\n", kNothing, kSheep, 1.0f, -60.0f, true},
        {"a ramp rising away", "...\n7..\n###\n", kNothing, kSheep, 1.0f, -60.0f, false},
        {"a half step", "...\nb..\n###\n", kNothing, kSheep, 1.0f, -60.0f, true},
        {"a drop", "...\n...\n.##\n", kNothing, kSheep, 1.0f, -60.0f, false},
        {"a pen", "...\n...\n###\n", kPenAhead, kSheep, 1.0f, -60.0f, true},
        {"a fence", "...\n...\n###\n", kFenceAtFeet, kSheep, 1.0f, -60.0f, true},
        {"a closed gate", "...\n...\n###\n", kClosedGate, kSheep, 1.0f, -60.0f, true},
        {"the back leaf open, sheep behind", "...\n...\n###\n", kBackLeafOpen, kSheep, 1.0f, -60.0f, false},
        {"the back leaf open, sheep in front", "...\n...\n###\n", kBackLeafOpen, kSheep, 1.0f, 60.0f, true},
        {"an open leaf never lets the farmer by", "...\n...\n###\n", kBackLeafOpen, kFarmer, 2.0f, -60.0f, true},
        {"a block at head height, short body", "#..\n...\n###\n", kNothing, kSheep, 1.0f, -60.0f, false},
        {"a block at head height, tall body", "#..\n...\n###\n", kNothing, kFarmer, 2.0f, -60.0f, true},
        {"a half block hanging open on the near side, tall body", "1..\n...\n###\n", kNothing, kFarmer, 2.0f, -60.0f,
         false},
        {"a half block hanging full on the near side, tall body", "0..\n...\n###\n", kNothing, kFarmer, 2.0f, -60.0f,
         true},
    };
    // Each row gets a fresh character, and Setup rebuilds the map, so no row carries over state.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TestCharacter who(row.kind, row.height, 0.5f);
        Setup(row.map, row.extra, who, row.z);
        // The floor tile under the character and direction 1, the same value SetFacing uses for
        // left.
        EXPECT_EQ(who.IsSideBlocked(TileAt(1, 2), 1), row.blocked);
        EXPECT_EQ(who.IsBlockedLeft(), row.blocked);  // the same test on entering the cell
    }
}

// The character is never placed; the answer depends only on the ramp tile and the terrain beside
// it.
TEST_F(Character, FromHalfWayUpASlopeAFlatStepBlocksAndSoDoesAnOverhang) {
    struct Row {
        const char* why;
        const char* map;
        bool blocked;
    };
    // Standing on shape 9 at (1, 1), whose surface ends half way up on the left.
    const Row rows[] = {
        {"a full block ahead", "...\n#9.\n###\n", true},
        {"a slope going on at half height", "...\nb9.\n###\n", false},
        {"an overhang down to the floor ahead", "#..\n.9.\n###\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(Build(row.map));
        TestCharacter sheep(kSheep, 1.0f, 1.0f);
        EXPECT_EQ(sheep.IsSideBlocked(TileAt(1, 1), 1), row.blocked);
    }
}

// FindSurfaceAhead returns the tile the walk continues on. That tile is in the same row on the
// flat, one row up onto a rising ramp, and one row down from the foot of a falling ramp. It is
// null where there is a drop or a wall ahead.
TEST_F(Character, TheSurfaceAheadContinuesFlatUpARampOrDownToTheRowBelow) {
    struct Row {
        const char* why;
        const char* map;
        int32_t standX, standY;  // the standing object's cell
        int32_t aheadX, aheadY;  // -1: none
    };
    const Row rows[] = {
        {"flat", "...\n###\n", 1, 1, 0, 1},
        {"a ramp rising from the floor", "7..\n###\n", 1, 1, 0, 0},
        {"nothing", "...\n.##\n", 1, 1, -1, -1},
        {"under a step up the floor goes on", "#..\n###\n", 1, 1, 0, 1},
        {"from the foot of a ramp down", "...\n.6.\n###\n", 1, 1, 0, 2},
        {"from half way up on at half height", "...\nb9.\n###\n", 1, 1, 0, 1},
        {"from half way up into a wall", "...\n#9.\n###\n", 1, 1, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(Build(row.map));
        TestCharacter sheep(kSheep, 1.0f, 1.0f);
        CTileObject* ahead = sheep.FindSurfaceAhead(TileAt(row.standX, row.standY), 1);
        EXPECT_EQ(ahead, row.aheadX < 0 ? nullptr : TileAt(row.aheadX, row.aheadY));
    }
}

// Expected climb heights in units: 40 for a full step, 20 for a half step, and 80 for a two-high
// wall. A fence, a gate and a pen each count as a full step. Open floor and a slope going down
// give 0.
TEST_F(Character, ClimbHeightAheadIsAHalfOrAFullStep) {
    struct Row {
        const char* why;
        const char* map;
        Extra extra;
        int32_t kind;
        float height;
        float climb;
    };
    const Row rows[] = {
        {"a full step", "...\n...\n#..\n###\n", kNothing, kFarmer, 2.0f, 40.0f},
        {"a half step", "...\n...\nb..\n###\n", kNothing, kFarmer, 2.0f, 20.0f},
        {"a fence", "...\n...\n...\n###\n", kFenceAtFeet, kFarmer, 2.0f, 40.0f},
        {"a gate", "...\n...\n...\n###\n", kClosedGate, kFarmer, 2.0f, 40.0f},
        {"a wall two high", "...\n#..\n#..\n###\n", kNothing, kFarmer, 2.0f, 80.0f},
        {"a pen", "...\n...\n...\n###\n", kPenAhead, kFarmer, 2.0f, 40.0f},
        // Nothing to climb onto is no obstacle, not a full step.
        {"open floor", "...\n...\n...\n###\n", kNothing, kFarmer, 2.0f, 0.0f},
        {"a slope down ahead", "...\n...\n9..\n###\n", kNothing, kFarmer, 2.0f, 0.0f},
        {"a full step, short body", "...\n...\n#..\n###\n", kNothing, kSheep, 1.0f, 40.0f},
        {"a half step, short body", "...\n...\nb..\n###\n", kNothing, kSheep, 1.0f, 20.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TestCharacter who(row.kind, row.height, 0.5f);
        Setup(row.map, row.extra, who);
        EXPECT_EQ(who.GetClimbHeightAhead(who.GetStandingObject()), row.climb);
    }
}

// Expected head room counts up from the standing floor. Three open rows give 3 × 40 = 120. A full
// block two cells up leaves only the 40 of the row between. The quarter block leaves those 40 plus
// 30 of its own cell, 70 in all.
TEST_F(Character, DropHeightIsTheHeadRoomUpToTheFirstSolidTop) {
    struct Row {
        const char* why;
        const char* map;
        int32_t row;  // standing on the floor of (1, row)
        float room;
    };
    const Row rows[] = {
        {"open sky to the top of the grid", "...\n...\n...\n###\n", 2, 120.0f},
        {"a full block two cells up", "...\n.#.\n...\n###\n", 2, 40.0f},
        {"a quarter block hanging there", "...\n.2.\n...\n###\n", 2, 70.0f},
        {"standing on a quarter ramp", "...\n...\n.8.\n###\n", 1, 110.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(Build(row.map));
        TestCharacter who(kFarmer, 2.0f, 0.5f);
        who.Stand(grid, 1, row.row, true);
        EXPECT_EQ(who.GetDropHeight(), row.room);
    }
}

// A turn starts from the current yaw and takes the shorter arc. Half its duration lands halfway,
// where 350 to 10 gives 0 but 10 to 350 gives 360. The end lands exactly on the target.
TEST_F(Character, TurnsGoTheShortWayRound) {
    struct Row {
        float from, to, halfWay;
    };
    const Row rows[] = {
        {350.0f, 10.0f, 0.0f}, {10.0f, 350.0f, 360.0f}, {0.0f, 270.0f, 315.0f}, {0.0f, 90.0f, 45.0f},
        {270.0f, 180.0f, 225.0f}, {180.0f, 0.0f, 90.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " to " + std::to_string(row.to));
        TestCharacter who(kSheep, 1.0f, 1.0f);  // a turn takes a second
        // With a one-second turn, a full one-second update settles the yaw on `from` before the
        // turn under test begins.
        who.TurnTo(row.from);
        who.UpdateYaw(1.0f);
        ASSERT_EQ(who.GetYaw(), row.from);
        who.TurnTo(row.to);
        who.UpdateYaw(0.5f);
        EXPECT_FLOAT_EQ(who.GetYaw(), row.halfWay);
        who.UpdateYaw(0.5f);
        EXPECT_EQ(who.GetYaw(), row.to);
    }
}

// Past the top edge of a ramp the character stays at the ramp's top; it used to take the height
// of the ramp's other end there and drop a whole tile.
TEST_F(Character, FollowingASlopePastItsEdgeKeepsTheLineOfTheSlope) {
    // The ramp's offset comes back as a fraction of a tile: 2 / 40 = -0.05 past the corner and 10
    // / 40 = 0.25 down it. In both cases y moves one unit per unit of x, so past the edge the
    // character stays on the slope's line.
    ASSERT_TRUE(Build("...\n.7.\n###\n"));
    TestCharacter sheep(kSheep, 1.0f, 1.0f);
    const CTileObject* ramp = TileAt(1, 1);
    const RwV3d top = CGridArea::GetCornerPosition(0, grid.GetGridArea(1, 1)->GetPosition());
    sheep.SetPosition({top.x + 2.0f, 0.0f, -60.0f});  // 2 units past the top left corner
    EXPECT_FLOAT_EQ(sheep.FollowSurface(ramp), -0.05f);
    EXPECT_FLOAT_EQ(sheep.GetPosition()->y, top.y + 2.0f);
    sheep.SetPosition({top.x - 10.0f, 0.0f, -60.0f});  // a quarter down the ramp
    EXPECT_FLOAT_EQ(sheep.FollowSurface(ramp), 0.25f);
    EXPECT_FLOAT_EQ(sheep.GetPosition()->y, top.y - 10.0f);
}

// MoveTo sets a target a quarter tile behind the front edge, so front - 10. The character keeps
// walking while exactly on the target. It arrives only once strictly past it, and after that a new
// MoveTo is refused.
TEST_F(Character, MoveToArrivesPastItsTargetAndIsRefusedOnceDone) {
    ASSERT_TRUE(Build("....\n####\n"));
    TestCharacter farmer(kFarmer, 2.0f, 0.5f);
    farmer.CreateStateMachine();
    farmer.Stand(grid, 2, 0, true);
    Level()->SetTimeScale(1.0f / 60.0f);
    const RwV3d at = *farmer.GetPosition();
    const float front = CGridArea::GetCornerPosition(0, grid.GetGridArea(2, 1)->GetPosition()).x;
    ASSERT_TRUE(farmer.MoveTo(0.25f, &CCharacter::StateOf<CStateTestArrived>));
    const float target = farmer.GetMoveTarget();
    EXPECT_EQ(target, front - 10.0f);  // a quarter tile behind the front edge
    farmer.SetPosition({target, at.y, at.z});
    farmer.UpdateState();
    EXPECT_GT(farmer.GetDelta()->x, 0.0f);  // walking on toward the left
    EXPECT_TRUE(farmer.IsInState(CStateCharacterMoveTo::PeekInstance()));
    // A hundredth of a unit past the target is enough for UpdateState to switch to the arrival
    // state.
    farmer.SetPosition({target + 0.01f, at.y, at.z});
    farmer.UpdateState();
    EXPECT_TRUE(farmer.IsInState(CStateTestArrived::PeekInstance()));
    EXPECT_TRUE(farmer.IsMoveDone());
    EXPECT_FALSE(farmer.MoveTo(0.5f, &CCharacter::StateOf<CStateTestArrived>));
}

}  // namespace
