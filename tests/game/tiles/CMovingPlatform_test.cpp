// Moving platforms: their direction, what blocks their way, and whole rides with Redovu Rev and
// sheep aboard.
#include "game/tiles/CMovingPlatform.h"

#include "game/characters/CDazedeDez.h"
#include "game/characters/CSheep.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "game/characters/CStateDazedeDezOnMovingPlatform.h"
#include "game/characters/CStateSheepOnMovingPlatform.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "game/tiles/CTerrain.h"
#include "tests/game/tiles/TileTestSupport.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// One direction case: the cells the platform runs between and the unit direction it must report
// before its first Turn.
struct Direction {
    const char* why;
    uint32_t startColumn, startRow, endColumn, endRow;
    float x, y;  // outbound
};

const Direction kDirections[] = {
    {"along a row to a larger column: smaller world x", 2, 4, 5, 4, -1.0f, 0.0f},
    {"along a row to a smaller column", 5, 4, 2, 4, 1.0f, 0.0f},
    {"down a column: smaller world y", 3, 1, 3, 4, 0.0f, -1.0f},
    {"up a column", 3, 4, 3, 1, 0.0f, 1.0f},
    {"ends in neither one row nor one column", 1, 1, 3, 3, 0.0f, 0.0f},
};

TEST(MovingPlatformDirection, FollowsTheEndsAndTurnsEachTrip) {
    for (const Direction& c : kDirections) {
        SCOPED_TRACE(c.why);
        CMovingPlatform platform;
        platform.SetStartCell(c.startColumn, c.startRow);
        platform.SetEndCell(c.endColumn, c.endRow);
        EXPECT_EQ(platform.GetDirectionX(), c.x);
        EXPECT_EQ(platform.GetDirectionY(), c.y);
        platform.Turn();
        // Turn negates each nonzero component; the diagonal case stays at 0, 0 after any number of
        // turns.
        EXPECT_EQ(platform.GetDirectionX(), c.x == 0.0f ? 0.0f : -c.x);
        EXPECT_EQ(platform.GetDirectionY(), c.y == 0.0f ? 0.0f : -c.y);
        platform.Turn();
        EXPECT_EQ(platform.GetDirectionX(), c.x);
    }
}

// One way case: a 5 by 5 map, the platform's two ends, and whether the way between them must count
// as blocked.
struct Way {
    const char* why;
    const char* map;  // 5 x 5
    int32_t startColumn, startRow, endColumn, endRow;
    bool blocked;
};

const char kOpen[] = ".....\n.....\n.....\n.....\n.....\n";

// The table expects a blocked way for a block on a passed cell, a block in the arrival cell, ends
// in neither one row nor one column, and both ends in one cell.
const Way kWays[] = {
    {"a clear row", kOpen, 0, 2, 4, 2, false},
    {"a block between", ".....\n.....\n..#..\n.....\n.....\n", 0, 2, 4, 2, true},
    {"a block between, the end in a smaller column", ".....\n.....\n..#..\n.....\n.....\n", 4, 2, 0, 2, true},
    {"a clear row toward a smaller column", kOpen, 4, 2, 0, 2, false},
    {"something in the cell it would arrive in", ".....\n.....\n....#\n.....\n.....\n", 0, 2, 4, 2, true},
    {"a block in the column going down", ".....\n.....\n.#...\n.....\n.....\n", 1, 0, 1, 4, true},
    {"a clear column going up", kOpen, 1, 4, 1, 0, false},
    {"ends in neither one row nor one column", kOpen, 0, 0, 3, 3, true},
    {"both ends in one cell", kOpen, 2, 2, 2, 2, true},
};

class MovingPlatformWay : public TileObjects {};

TEST_F(MovingPlatformWay, IsBlockedByWhatStandsBetweenOrAtTheEnd) {
    for (const Way& c : kWays) {
        SCOPED_TRACE(c.why);
        // Each case rebuilds the grid from its own map, so blocks from an earlier case do not
        // carry over.
        grid.Release();
        ASSERT_TRUE(Build(c.map));
        CMovingPlatform* platform = new CMovingPlatform();
        ASSERT_TRUE(platform->Initialise());
        // The platform stands in its own start cell; the open cases show that this cell does not
        // count as blocking.
        grid.GetGridArea(c.startColumn, c.startRow)->SetTileObject(platform);
        platform->SetStartCell(static_cast<uint32_t>(c.startColumn), static_cast<uint32_t>(c.startRow));
        platform->SetEndCell(static_cast<uint32_t>(c.endColumn), static_cast<uint32_t>(c.endRow));
        // A blocked way must also make StartMoving fail and leave the platform still.
        EXPECT_EQ(platform->IsWayBlocked(), c.blocked);
        EXPECT_EQ(platform->StartMoving(), !c.blocked);
        EXPECT_EQ(platform->IsMoving(), !c.blocked);
    }
}

// The platform runs from (2, 4) to (5, 4); Redovu Rev starts on it. With `pen` two sheep walk
// onto it from the pen at (0, 3) and ride along; the goal at (9, 3) takes them afterwards.
std::string Ride(bool pen, const char* between = "...") {
    // Rows 0 to 2 are open and row 3 holds the optional pen marker, the start and the goal. Row 4
    // is "##=", then `between` for columns 3 to 5, then solid ground, and row 5 is solid. With
    // ".#." a block stands at column 4, between the ends.
    return std::string("time: 1:00\nmap:\n............\n............\n............\n") +
           (pen ? "P.S......G..\n" : "..S......G..\n") + "##=" + between + "######\n############\n" +
           "platform: col=2 row=4 end_col=5 end_row=4\n" + (pen ? "pen: col=0 row=3 white=2 interval=1\n" : "");
}

class MovingPlatformRide : public testsupport::SimulationTest {
protected:
    // Looks the platform up by the row 4 cell it now occupies; null means it is somewhere else.
    CMovingPlatform* Platform(int32_t column) const {
        return dynamic_cast<CMovingPlatform*>(Cell(column, 4)->GetTileObject());
    }
    bool IsIdle() const { return Farmer()->IsInState(CStateDazedeDezIdle::PeekInstance()); }
};

// One ride: the fixed step used for every update, and whether the pen's two sheep board before
// him.
struct RideCase {
    const char* why;
    float step;
    bool sheep;
};

const RideCase kRides[] = {
    {"at 1/60 s with two sheep aboard", 1.0f / 60.0f, true},
    // A fixed step of 80 d would land 2.7 short of the end, then 2.7 past it, and never arrive.
    {"at 1/15 s", 1.0f / 15.0f, false},
};

TEST_F(MovingPlatformRide, CarriesHimAndTheSheepThereAndBack) {
    for (const RideCase& c : kRides) {
        SCOPED_TRACE(c.why);
        // Times are checked to within two and a half steps, about 0.042 s at 1/60 s and 0.167 s at
        // 1/15 s, because arrival is only seen at a step boundary.
        const float tolerance = 2.5f * c.step;
        ASSERT_TRUE(LoadScenario(Ride(c.sheep)));
        CMovingPlatform* platform = Platform(2);
        ASSERT_NE(platform, nullptr);
        if (c.sheep) {
            // Waits up to 8 s of simulated time until both pen sheep are aboard before he boards.
            ASSERT_TRUE(RunUntil(c.step, 8.0f, [platform] { return platform->GetNumRiders() == 2; }));
        } else {
            Step(c.step);
        }
        ASSERT_TRUE(IsIdle());
        Farmer()->BoardMovingPlatform();
        ASSERT_TRUE(Farmer()->IsInState(CStateDazedeDezOnMovingPlatform::GetInstance()));
        ASSERT_TRUE(platform->HasDazede());
        ASSERT_TRUE(platform->IsMoving());
        // The end lies at a larger column, so the outbound x direction is -1, as in the direction
        // table.
        EXPECT_EQ(platform->GetDirectionX(), -1.0f);

        const float board = Time();
        ASSERT_TRUE(RunUntil(c.step, 3.0f, [platform] { return !platform->IsMoving(); }));
        // Columns 2 to 5 are three cells, covered in about 1.5 s.
        EXPECT_NEAR(Time() - board, 1.5f, tolerance);
        const RwV3d end = *Cell(5, 4)->GetPosition();
        // Arrival is judged within kArrivalRadius in x, while y must match exactly because the
        // ride stays in one row.
        EXPECT_LT(std::fabs(platform->GetPosition()->x - end.x), CMovingPlatform::kArrivalRadius);
        EXPECT_EQ(platform->GetPosition()->y, end.y);
        // On arrival the platform moves from the start cell's tile object to the end cell's.
        EXPECT_EQ(Cell(2, 4)->GetTileObject(), nullptr);
        EXPECT_EQ(Platform(5), platform);
        ASSERT_NE(Cell(6, 4)->GetTileObject(), nullptr);
        EXPECT_EQ(Cell(6, 4)->GetTileObject()->GetModelId(), 12) << "the block beyond the end stays";

        const float arrival = Time();
        ASSERT_TRUE(RunUntil(c.step, 1.0f, [this] { return IsIdle(); }));
        // He must be off within one step of arrival; the extra 0.001 s covers rounding in the
        // accumulated time.
        EXPECT_LE(Time() - arrival, c.step + 0.001f) << "off at once";
        EXPECT_EQ(FarmerCell(), Cell(5, 4));
        EXPECT_TRUE(Farmer()->IsFollowingGround());
        EXPECT_FALSE(platform->HasDazede());

        if (c.sheep) {
            // Riders leave in the reverse of their boarding order: one sheep gets off with him and
            // the other about 2 s later.
            ASSERT_EQ(platform->GetNumRiders(), 1u) << "the first sheep off with him";
            EXPECT_FALSE(WhiteSheep(1)->IsInState(CStateSheepOnMovingPlatform::PeekInstance()))
                << "the last aboard leaves first";
            EXPECT_TRUE(WhiteSheep(0)->IsInState(CStateSheepOnMovingPlatform::PeekInstance()));
            const float first = Time();
            ASSERT_TRUE(RunUntil(c.step, 3.0f, [platform] { return platform->GetNumRiders() == 0; }));
            EXPECT_NEAR(Time() - first, 2.0f, tolerance);
        }
        // After half a second, boarding again sends the platform back toward column 2 with
        // direction +1.
        Run(c.step, 0.5f);
        Farmer()->BoardMovingPlatform();
        ASSERT_TRUE(platform->IsMoving()) << "the next boarding";
        EXPECT_EQ(platform->GetDirectionX(), 1.0f);
        ASSERT_TRUE(RunUntil(c.step, 3.0f, [platform] { return !platform->IsMoving(); }));
        EXPECT_EQ(Platform(2), platform);
        EXPECT_EQ(Cell(5, 4)->GetTileObject(), nullptr);
        Run(c.step, 0.5f);
        EXPECT_TRUE(IsIdle());
        EXPECT_EQ(FarmerCell(), Cell(2, 4));
        if (c.sheep) {
            // Ten more seconds let both sheep walk to the goal at column 9, which counts them as
            // saved.
            Run(c.step, 10.0f);
            EXPECT_EQ(Level()->GetNumWhiteSheepSaved(), 2u);
        }
    }
}

TEST_F(MovingPlatformRide, ABlockedWayKeepsItAndHimWhereTheyAre) {
    ASSERT_TRUE(LoadScenario(Ride(false, ".#.")));
    CMovingPlatform* platform = Platform(2);
    ASSERT_NE(platform, nullptr);
    Step(1.0f / 60.0f);
    Farmer()->BoardMovingPlatform();
    // The block at column 4 makes the boarding fail, so he stays idle on the ground.
    EXPECT_TRUE(IsIdle()) << "back in the state he came from";
    EXPECT_FALSE(platform->HasDazede());
    EXPECT_TRUE(Farmer()->IsFollowingGround());
    const RwV3d before = FarmerPosition();
    // Two seconds later neither he nor the platform has moved.
    Run(1.0f / 60.0f, 2.0f);
    EXPECT_EQ(Platform(2), platform);
    EXPECT_FALSE(platform->IsMoving());
    EXPECT_EQ(FarmerCell(), Cell(2, 4));
    EXPECT_EQ(FarmerPosition().x, before.x);
    EXPECT_EQ(FarmerPosition().y, before.y);
}

// A second record for the same cell replaces the first platform; the one left still rides.
TEST_F(MovingPlatformRide, ASecondRecordForTheSameCellReplacesTheFirst) {
    ASSERT_TRUE(LoadScenario(Ride(false) + "platform: col=2 row=4 end_col=4 end_row=4\n"));
    CMovingPlatform* platform = Platform(2);
    ASSERT_NE(platform, nullptr);
    // Only the later record's end column, 4, is kept, so the ride stops at column 4 instead of 5.
    EXPECT_EQ(platform->GetEndColumn(), 4u);
    Step(1.0f / 60.0f);
    Farmer()->BoardMovingPlatform();
    ASSERT_TRUE(platform->IsMoving());
    ASSERT_TRUE(RunUntil(1.0f / 60.0f, 3.0f, [platform] { return !platform->IsMoving(); }));
    EXPECT_EQ(Platform(4), platform);
}

}  // namespace
