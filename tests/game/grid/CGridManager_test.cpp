/*
 * Builds grid layouts from small maps or raw tile codes and checks what the grid manager makes of
 * them. It covers cells and shared corner points with their border ring, null answers off the
 * grid, world positions and the cells under them, and tile objects such as terrain, ladders,
 * mines, markers and the goal with its pieces. It also covers water that spreads and joins the
 * level's water manager. The Grid fixture's Build comes from the shared tile fixture, and helpers
 * here read cells and a water's fill shape. A separate fixture reads the layout chunk through the
 * engine's file system, cut short to several lengths.
 */
#include "game/grid/CGridManager.h"

#include "game/common/BinaryFile.h"
#include "game/common/CTemplateEntityManager.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridPoint.h"
#include "game/level/CLevel.h"
#include "game/tiles/CGoal.h"
#include "game/tiles/CLadder.h"
#include "game/tiles/CMine.h"
#include "game/tiles/CTerrain.h"
#include "game/tiles/CWater.h"
#include "present/CAnimationManager.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"
#include "tests/support/ModelTree.h"
#include "tests/game/tiles/TileTestSupport.h"
#include "tests/support/EngineFixture.h"
#include "tools/levelwriter/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

namespace {

class Grid : public TileObjects {
protected:
    CGridArea* Cell(int32_t x, int32_t y) const { return grid.GetGridArea(x, y); }
    const CTerrain* TerrainAt(int32_t x, int32_t y) const {
        // dynamic_cast answers null when the cell's tile object is not terrain.
        return dynamic_cast<const CTerrain*>(Cell(x, y)->GetTileObject());
    }
    // The shape of the water geometry a water's fill model was made from; -2 for none.
    int32_t FillShape(const CWater* water) const {
        // Compares the fill model's geometry with the water front geometry for each shape from -1
        // to 13; a missing fill model or no match gives -2.
        CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
        for (int32_t shape = -1; shape <= 13; ++shape) {
            if (water->GetFillModel() != nullptr &&
                water->GetFillModel()->GetGeometry() == models->GetWaterFrontGeometry(shape)) {
                return shape;
            }
        }
        return -2;
    }
    // The application's level with a water manager, as a level being read has.
    CLevel* LevelWithWaterManager() {
        // Initialise and SetupLevel give the application's level a water manager, which the grid's
        // water joins as it is built.
        CLevel* level = CWoolrun::GetInstance()->GetLevel();
        EXPECT_TRUE(level->Initialise(0));
        EXPECT_TRUE(level->SetupLevel());
        return level;
    }
};

// A water whose serial the test chooses, to take a serial before the grid's water gets it.
class SerialWater : public CWater {
public:
    // Lets a test place a serial of its choosing before the water is added to the level.
    void SetSerial(uint32_t serial) { m_uSerial = serial; }
};

TEST_F(Grid, OneCellHasItsBorderRingAndSixCorners) {
    ASSERT_TRUE(Build("#"));
    EXPECT_EQ(grid.GetWidth(), 1);
    EXPECT_EQ(grid.GetHeight(), 1);
    // 1 cell across makes 2 points per row, and 1 row makes 2 × 1 + 1 = 3 point rows, so 6 corners
    // in all.
    EXPECT_EQ(grid.GetPointsPerRow(), 2);
    EXPECT_EQ(grid.GetPointRows(), 3);
    std::set<CGridArea*> cells;
    // The top border runs 6 rows deep, from y = -6 to -1, and there is one border column on each
    // side.
    for (int32_t y = -6; y <= 0; ++y) {
        for (int32_t x = -1; x <= 1; ++x) {
            CGridArea* cell = Cell(x, y);
            ASSERT_NE(cell, nullptr) << x << "," << y;
            EXPECT_EQ(cell->GetX(), x);
            EXPECT_EQ(cell->GetY(), y);
            cells.insert(cell);
        }
    }
    EXPECT_EQ(cells.size(), 21u);  // 1 playing, 2 side border, 18 top border cells
    std::set<CGridPoint*> points;
    for (int32_t corner = 0; corner < 6; ++corner) {
        points.insert(grid.GetGridPoint(0, 0, corner));
    }
    EXPECT_EQ(points.size(), 6u);
    EXPECT_EQ(points.count(nullptr), 0u);
}

TEST_F(Grid, LookupsOffTheGridAnswerNull) {
    ASSERT_TRUE(Build("..\n##\n##"));
    struct Row {
        int32_t x;
        int32_t y;
    };
    // y = 3 is past the 3 rows, x = -2 and x = 3 are past the side borders, and y = -7 is above
    // the 6-row top border.
    const Row off[] = {{0, 3}, {-1, 3}, {2, 3}, {-2, 0}, {3, 0}, {0, -7}, {-2, -1}, {3, -6}, {-1000, 5}, {5, -1000}};
    for (const Row& row : off) {
        EXPECT_EQ(Cell(row.x, row.y), nullptr) << row.x << "," << row.y;
        // Off the grid the fill is 0 and nothing is diggable.
        EXPECT_EQ(grid.GetFillAt(row.x, row.y), 0.0f);
        EXPECT_FALSE(grid.IsDiggableAt(row.x, row.y));
        EXPECT_EQ(grid.FindTileObjectBelow(row.x, row.y), nullptr);
    }
    EXPECT_EQ(grid.GetGridPoint(-1, 0, 0), nullptr);
    EXPECT_EQ(grid.GetGridPoint(2, 0, 1), nullptr);   // would be the next row's first point
    EXPECT_EQ(grid.GetGridPoint(0, 3, 2), nullptr);
    EXPECT_EQ(grid.GetGridPoint(0, -1, 0), nullptr);
    // With a lattice 3 points wide and 7 rows, point (1, 2, 5) has index (2 × 2 + 2) × 3 + 1 + 1 =
    // 20, the last of 21.
    EXPECT_NE(grid.GetGridPoint(1, 2, 5), nullptr);   // the last point
    EXPECT_EQ(grid.GetAreaLeft(Cell(0, 1)), nullptr);
    EXPECT_EQ(grid.GetAreaRight(Cell(1, 1)), nullptr);
    EXPECT_EQ(grid.GetAreaAbove(Cell(0, 0)), nullptr);
    EXPECT_EQ(grid.GetAreaBelow(Cell(0, 2)), nullptr);
    EXPECT_EQ(grid.GetAreaBelow(nullptr), nullptr);
    // Border cells link into the playing area: the right neighbour of the left border is column 0,
    // and the top border row leads down into row 0.
    EXPECT_EQ(grid.GetAreaRight(Cell(-1, 1)), Cell(0, 1));
    EXPECT_EQ(grid.GetAreaBelow(Cell(1, -1)), Cell(1, 0));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A huge value, a NaN and a point far above the top border all find no cell.
    const RwV3d far[] = {{1.0e30f, 0.0f, 0.0f}, {0.0f, -1.0e30f, 0.0f}, {nan, 0.0f, 0.0f}, {0.0f, 500.0f, 0.0f}};
    for (const RwV3d& position : far) {
        EXPECT_EQ(grid.GetGridAreaAtPosition(&position), nullptr) << position.x << "," << position.y;
    }
    EXPECT_EQ(grid.GetGridAreaAtPosition(nullptr), nullptr);
    // The tile object of a cell, else the first one below it.
    EXPECT_EQ(grid.FindTileObjectBelow(1, -3), Cell(1, 1)->GetTileObject());
}

TEST_F(Grid, CellPositionsAndTheCellsAtWorldPositions) {
    ASSERT_TRUE(Build("....\n....\n####"));  // 4 x 3: P = (80 - 40 x, 60 - 40 y)
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const RwV3d p = *Cell(x, y)->GetPosition();
            EXPECT_EQ(p.x, 80.0f - 40.0f * x);
            EXPECT_EQ(p.y, 60.0f - 40.0f * y);
            EXPECT_EQ(p.z, 0.0f);
            // GetGridAreaCentre gives the same point from the indices alone, using the size of the
            // current grid.
            const RwV3d centre = CGridManager::GetGridAreaCentre(x, y);
            EXPECT_EQ(centre.x, p.x);
            EXPECT_EQ(centre.y, p.y);
            EXPECT_EQ(grid.GetGridAreaAtPosition(&p), Cell(x, y));
        }
    }
    struct Row {
        const char* why;
        RwV3d position;
        int32_t x;
        int32_t y;
    };
    const Row rows[] = {
        {"1 above row 1 is row 0", {40.0f, 21.0f, 0.0f}, 1, 0},
        {"1 above row 0 is still row 0", {40.0f, 61.0f, 0.0f}, 1, 0},
        {"39 above row 0 is still row 0", {40.0f, 99.0f, 0.0f}, 1, 0},
        {"40 above row 0 is the border", {40.0f, 100.0f, 0.0f}, 1, -1},
        {"the left edge belongs to the cell", {60.0f, 60.0f, 0.0f}, 1, 0},
        {"the right edge to the next one", {20.0f, 60.0f, 0.0f}, 2, 0},
        {"just below P", {40.0f, 59.0f, 0.0f}, 1, 0},
        {"the bottom edge to the row below", {40.0f, 20.0f, 0.0f}, 1, 1},
        {"left of column 0 is the left border", {140.0f, 20.0f, 0.0f}, -1, 1},
        {"right of the last column is the right border", {-90.0f, 20.0f, 0.0f}, 4, 1},
        {"two right of it is off the grid", {-130.0f, 20.0f, 0.0f}, 5, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(grid.GetGridAreaAtPosition(&row.position), Cell(row.x, row.y));
    }
    // Release restores the default size of 32 x 18 and leaves no current grid.
    grid.Release();
    EXPECT_EQ(grid.GetWidth(), 32);
    EXPECT_EQ(grid.GetHeight(), 18);
    EXPECT_EQ(Cell(0, 0), nullptr);
    EXPECT_EQ(CGridManager::GetCurrent(), nullptr);
    // Column 0 sits at 20 × width: 80 for the width-4 grid above, and 640 = 20 × 32 here.
    EXPECT_EQ(CGridManager::GetGridAreaCentre(0, 0).x, 640.0f);  // a released grid's 32 x 18
}

TEST_F(Grid, CornerPointsAreSharedAndPlacedAtTheirCorners) {
    ASSERT_TRUE(Build("....\n....\n####"));
    struct Row {
        int32_t corner;
        int32_t index;  // of cell (1, 1) in a lattice 5 points wide
    };
    // The index is (2y + corner / 2) × 5 + x + corner % 2, so corner 2 of (1, 1) is 3 × 5 + 1 =
    // 16; corners 6 and -1 fall back to corner 0.
    const Row rows[] = {{0, 11}, {1, 12}, {2, 16}, {3, 17}, {4, 21}, {5, 22}, {6, 11}, {-1, 11}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.corner);
        EXPECT_EQ(grid.GetGridPointIndex(1, 1, row.corner), row.index);
    }
    CGridArea* cell = Cell(1, 1);
    for (int32_t corner = 0; corner < 6; ++corner) {
        SCOPED_TRACE(corner);
        CGridPoint* point = grid.GetGridPoint(1, 1, corner);
        EXPECT_EQ(cell->GetCorner(corner), point);
        EXPECT_EQ(cell->GetCornerIndex(point), corner);
        const RwV3d expected = CGridArea::GetCornerPosition(corner, cell->GetPosition());
        EXPECT_EQ(point->GetPosition()->x, expected.x);
        EXPECT_EQ(point->GetPosition()->y, expected.y);
    }
    // Neighbours share points: the right cell's corner 0 is this cell's corner 1, and the cell
    // below begins on this cell's bottom row of points.
    EXPECT_EQ(cell->GetCorner(1), Cell(2, 1)->GetCorner(0));
    EXPECT_EQ(cell->GetCorner(5), Cell(2, 1)->GetCorner(4));
    EXPECT_EQ(cell->GetCorner(4), Cell(1, 2)->GetCorner(0));
    EXPECT_EQ(cell->GetCornerIndex(Cell(3, 2)->GetCorner(5)), -1);
    EXPECT_EQ(cell->GetCornerIndex(nullptr), -1);
    EXPECT_EQ(Cell(-1, 0)->GetCorner(0), nullptr);  // border cells have no corners
}

TEST_F(Grid, TerrainWithLadderFillsBothSlots) {
    // 'H' makes terrain together with a ladder in the same cell; the 'L' below makes a ladder
    // alone.
    ASSERT_TRUE(Build(".H.\n#L#"));
    const CTerrain* terrain = TerrainAt(1, 0);
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetModelId(), 173);
    EXPECT_EQ(terrain->GetShape(), 13);
    EXPECT_FALSE(terrain->IsDiggable());
    EXPECT_EQ(terrain->GetCell(), Cell(1, 0));
    ASSERT_NE(Cell(1, 0)->GetLadder(), nullptr);
    EXPECT_EQ(Cell(1, 0)->GetLadder()->GetModelId(), 243);
    EXPECT_TRUE(Cell(1, 0)->GetLadder()->GetModelReference()->IsInWorld());
    EXPECT_TRUE(terrain->GetModelReference()->IsInWorld());
    // A ladder alone has no terrain.
    EXPECT_EQ(Cell(1, 1)->GetTileObject(), nullptr);
    ASSERT_NE(Cell(1, 1)->GetLadder(), nullptr);
    // The terrain-with-ladder cell counts as full, with fill 1, yet is not diggable, unlike the
    // plain '#' at (0, 1).
    EXPECT_EQ(grid.GetFillAt(1, 0), 1.0f);
    EXPECT_TRUE(grid.IsDiggableAt(0, 1));
    EXPECT_FALSE(grid.IsDiggableAt(1, 0));
}

TEST_F(Grid, StartAndMarkerCellsAreRecorded) {
    const uint8_t codes[] = {kTileCodeEmpty, kTileCodeStart, 229, 238, 12, 12, 12, 12};
    ASSERT_TRUE(grid.CreateLayout(4, 2, codes));
    EXPECT_EQ(grid.GetStartColumn(), 1.0f);
    EXPECT_EQ(grid.GetStartRow(), 0.0f);
    // Markers are looked up by number: the code in column 2 gives marker 0 and the one in column 3
    // gives marker 9; 10 and -1 answer null.
    EXPECT_EQ(grid.GetMarkerPosition(0)->x, Cell(2, 0)->GetPosition()->x);
    EXPECT_EQ(grid.GetMarkerPosition(9)->x, Cell(3, 0)->GetPosition()->x);
    EXPECT_EQ(grid.GetMarkerPosition(10), nullptr);
    EXPECT_EQ(grid.GetMarkerPosition(-1), nullptr);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(Cell(x, 0)->GetTileObject(), nullptr);  // markers and the start make nothing
        EXPECT_EQ(Cell(x, 0)->GetObject(), nullptr);
    }
}

TEST_F(Grid, ARefusedObjectLeavesItsCellEmptyAndTheLayoutGoesOn) {
    const uint8_t codes[] = {14, 31, 46, 12, 223, kTileCodeMine};
    ASSERT_TRUE(grid.CreateLayout(6, 1, codes));
    for (int32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(Cell(x, 0)->GetTileObject(), nullptr) << x;  // remainders 14-31 have no shape
    }
    EXPECT_NE(Cell(3, 0)->GetTileObject(), nullptr);
    // 223 makes nothing either, yet the mine after it is still built.
    EXPECT_EQ(Cell(4, 0)->GetTileObject(), nullptr);
    ASSERT_NE(Cell(5, 0)->GetObject(), nullptr);
    EXPECT_TRUE(Cell(5, 0)->GetObject()->IsMine());
    EXPECT_TRUE(Cell(5, 0)->GetObject()->IsDiggable());

    // The mine's model missing from the data (the loaded one released with the level's models).
    grid.Release();
    CWoolrun::GetInstance()->GetModelManager()->ReleaseLevelModels();
    testsupport::RemoveThemedModelFile(m_directory / "data", "special/244.rws");
    ASSERT_TRUE(grid.CreateLayout(6, 1, codes));
    // Without its model the mine is refused, yet the terrain beside it is still made and the
    // layout succeeds.
    EXPECT_EQ(Cell(5, 0)->GetObject(), nullptr);
    EXPECT_NE(Cell(3, 0)->GetTileObject(), nullptr);
}

TEST_F(Grid, UpdateDeletesAMineMarkedForRemoval) {
    ASSERT_TRUE(Build("M.\n##"));
    CGridArea* cell = Cell(0, 0);
    ASSERT_NE(cell->GetObject(), nullptr);
    cell->SetRemoveMine(true);
    // One Update deletes the mine and clears the flag in the same step.
    grid.Update(0.1f);
    EXPECT_EQ(cell->GetObject(), nullptr);
    EXPECT_FALSE(cell->IsMineToBeRemoved());
    Cell(1, 0)->SetRemoveMine(true);  // no mine there: the flag only clears
    grid.Update(0.1f);
    EXPECT_FALSE(Cell(1, 0)->IsMineToBeRemoved());
}

// The chunk as the level reads it, through the engine's file system. Only cells that make no
// tile object: the chunk's own reading is what is under test.
class LayoutChunk : public test::FileSystemFixture {};

TEST_F(LayoutChunk, ReadsSizeAndCodesAndRefusesAShortChunk) {
    levelwriter::LevelDescription level;
    // 3 x 2 empty cells with the start at (1, 1) and marker 4 at (2, 0), so no tile object is
    // made.
    level.Resize(3, 2, kTileCodeEmpty);
    level.Tile(1, 1) = kTileCodeStart;
    level.Tile(2, 0) = kTileCodeFirstMarker + 4;
    const std::vector<uint8_t> body = levelwriter::TileLayoutBody(level);
    struct Case {
        size_t bytes;
        bool loads;
    };
    // Only the whole body loads; one byte short, a single byte or no bytes at all are refused.
    const Case cases[] = {{body.size(), true}, {body.size() - 1, false}, {1, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The file holds the first c.bytes bytes of the body.
        WriteFile("layout.bin", std::string(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(c.bytes)));
        RtFile* file = BinaryFileOpen("layout.bin", "rb");
        ASSERT_NE(file, nullptr);
        // A fresh grid for each case, so a refused chunk can be seen to build no cells.
        CGridManager grid;
        EXPECT_EQ(grid.ParseLevelTileLayout(file), c.loads);
        BinaryFileClose(file);
        EXPECT_EQ(grid.GetGridArea(2, 1) != nullptr, c.loads);  // a short chunk builds nothing
        if (c.loads) {
            EXPECT_EQ(grid.GetWidth(), 3);
            EXPECT_EQ(grid.GetHeight(), 2);
            EXPECT_EQ(grid.GetStartColumn(), 1.0f);
            EXPECT_EQ(grid.GetStartRow(), 1.0f);
            EXPECT_EQ(grid.GetMarkerPosition(4)->x, grid.GetGridArea(2, 0)->GetPosition()->x);
        }
    }
}

// --- the goal

TEST_F(Grid, GoalMarksItsNeighboursAndStandsOnItsPieces) {
    ASSERT_TRUE(Build(".G.\n###"));
    CGoal* goal = grid.GetGoal();
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(Cell(1, 0)->GetObject(), goal);
    EXPECT_EQ(goal->GetCell(), Cell(1, 0));
    EXPECT_TRUE(goal->GetModelReference()->IsInWorld());
    EXPECT_TRUE(goal->GetModelReference()->IsCelShaded());
    EXPECT_FALSE(goal->IsDiggable());
    // The neighbour markers are objects with no model of their own.
    EXPECT_TRUE(Cell(0, 0)->GetObject()->IsGoalLeft());
    EXPECT_TRUE(Cell(2, 0)->GetObject()->IsGoalRight());
    EXPECT_TRUE(Cell(1, -1)->GetObject()->IsGoalTop());  // the top border holds the marker above row 0
    EXPECT_EQ(Cell(0, 0)->GetObject()->GetModelReference(), nullptr);

    struct Row {
        int32_t x;
        int32_t code;
        const CTerrain* piece;
    };
    // Each of the three columns holds a piece of its own with a distinct model id; the middle
    // piece stands in the goal's own column.
    const Row rows[] = {{0, 134, goal->GetLeftPiece()}, {1, 140, goal->GetMiddlePiece()}, {2, 135, goal->GetRightPiece()}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        ASSERT_NE(row.piece, nullptr);
        EXPECT_EQ(row.piece->GetModelId(), row.code);
        EXPECT_EQ(row.piece->GetModelReference(), nullptr);  // never shown
        EXPECT_EQ(row.piece->GetCell()->GetX(), row.x);
        // A piece shares its column's corner points, even though it is never drawn.
        EXPECT_EQ(row.piece->GetCell()->GetCorner(0), Cell(row.x, 0)->GetCorner(0));
        for (int32_t kind = 2; kind <= 5; ++kind) {
            // Kinds 2 to 5 find the piece in place of the cell's tile object; kinds 1 and 6 find
            // none.
            EXPECT_EQ(Cell(row.x, 0)->GetTileObject(kind), row.piece) << kind;
        }
        EXPECT_EQ(Cell(row.x, 0)->GetTileObject(1), nullptr);  // not for Redovu Rev
        EXPECT_EQ(Cell(row.x, 0)->GetTileObject(6), nullptr);
    }
    EXPECT_EQ(Cell(1, -1)->GetTileObject(2), nullptr);
    // In a cell with no goal piece, kind 2 gives the cell's own tile object.
    EXPECT_EQ(Cell(1, 1)->GetTileObject(2), Cell(1, 1)->GetTileObject());
    EXPECT_EQ(goal->GetSoundCount(), 2u);
}

TEST_F(Grid, GoalCloses) {
    ASSERT_TRUE(Build(".G.\n###"));
    CGoal* goal = grid.GetGoal();
    goal->Close();
    EXPECT_TRUE(goal->IsClosing());
    // After 0.9 seconds the goal is still closing, and by 0.95 it is closed; each check follows a
    // grid Update of zero time.
    goal->UpdateAnimation(0.9f);
    grid.Update(0.0f);
    EXPECT_FALSE(goal->IsClosed());
    goal->UpdateAnimation(0.05f);
    grid.Update(0.0f);
    EXPECT_TRUE(goal->IsClosed());
    EXPECT_FALSE(goal->IsClosing());
}

TEST_F(Grid, GoalInTheFirstOrLastColumnIsRefused) {
    // The goal needs a column on each side for its markers, so in the first or last column, or on
    // a one-column grid, neither the goal nor any marker is made.
    const char* maps[] = {"G..\n###", "..G\n###", "G\n#"};
    for (const char* map : maps) {
        SCOPED_TRACE(map);
        ASSERT_TRUE(Build(map));
        EXPECT_EQ(grid.GetGoal(), nullptr);
        // Runs from the left border column to the right one, in row 0 and in the top border row
        // above it.
        for (int32_t x = -1; x <= grid.GetWidth(); ++x) {
            EXPECT_EQ(Cell(x, 0)->GetObject(), nullptr) << x;
            EXPECT_EQ(Cell(x, -1)->GetObject(), nullptr) << x;
        }
    }
}

TEST_F(Grid, GoalMarkersReleaseWhatTheyReplace) {
    ASSERT_TRUE(Build(".MG.\n####"));
    EXPECT_TRUE(Cell(1, 0)->GetObject()->IsGoalLeft());  // the mine is deleted, not leaked
    // A second goal beside the first takes its cell: the grid names the one that is left.
    ASSERT_TRUE(Build(".GG.\n####"));
    ASSERT_NE(grid.GetGoal(), nullptr);
    // The goal in column 2 is the one kept, and the first goal's column 1 becomes its left marker.
    EXPECT_EQ(grid.GetGoal()->GetCell(), Cell(2, 0));
    EXPECT_TRUE(Cell(1, 0)->GetObject()->IsGoalLeft());
    EXPECT_EQ(Cell(1, 0)->GetTileObject(2), grid.GetGoal()->GetLeftPiece());
}

// --- water

TEST_F(Grid, WaterGetsAFullBodyAndASurfaceWhereNothingIsAbove) {
    CLevel* level = LevelWithWaterManager();
    // Two waters stacked in column 0, with rock to the right of the top one and an empty cell
    // beside the lower one.
    ASSERT_TRUE(Build("W#\nW.\n##"));
    CWater* top = Cell(0, 0)->GetWater();
    CWater* below = Cell(0, 1)->GetWater();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(top->GetModelId(), 242);
    EXPECT_EQ(top->GetCell(), Cell(0, 0));
    for (const CWater* water : {top, below}) {
        // Both get the full body, which FillShape reports as shape 12.
        EXPECT_EQ(FillShape(water), 12);
        EXPECT_TRUE(water->GetFillModel()->IsInWorld());
    }
    // The top row's water has a surface, turned and lowered, with its waves running.
    ASSERT_NE(top->GetModelReference(), nullptr);
    const CModelReference* surface = top->GetModelReference();
    EXPECT_TRUE(surface->IsInWorld());
    EXPECT_EQ(surface->GetRotationY(), 180.0f);
    // The surface and the top fill both sit 6 below the cell's position, and the top fill is
    // squashed to 0.85 in y.
    EXPECT_EQ(surface->GetPosition()->y, Cell(0, 0)->GetPosition()->y - 6.0f);
    EXPECT_EQ(top->GetFillModel()->GetPosition()->y, Cell(0, 0)->GetPosition()->y - 6.0f);
    EXPECT_EQ(top->GetFillModel()->GetScale()->y, 0.85f);
    EXPECT_TRUE(top->GetAnimationManager()->IsCurrent(1));
    EXPECT_TRUE(top->GetAnimationManager()->IsLooped());
    EXPECT_NE(top->GetSplash(), nullptr);
    // Water under water has none.
    EXPECT_EQ(below->GetModelReference(), nullptr);
    EXPECT_EQ(below->GetFillModel()->GetScale()->y, 1.0f);
    EXPECT_EQ(level->GetWaterManager()->GetNumEntries(), 2u);  // both joined the level's water manager
    grid.Release();
    EXPECT_EQ(level->GetWaterManager()->GetNumEntries(), 0u);  // and left it again
}

TEST_F(Grid, WaterSpreadsOnlyIntoPartlyFilledTerrain) {
    struct Fixture {
        const char* why;
        const char* map;
        // One row of shapes per map row and one entry per column, so the table matches the map's
        // size.
        std::vector<std::vector<int32_t>> shapes;  // per cell: the spread water's shape, -2 dry
    };
    const Fixture fixtures[] = {
        {"an empty neighbour stays dry; a ramp rising away is filled above and stops the water",
         "...\n7W.\n###",
         {{-2, -2, -2}, {0, 12, -2}, {-2, -2, -2}}},
        {"a solid side facing the water keeps it out", "6W1\n###", {{-2, 12, -2}, {-2, -2, -2}}},
        {"low ramps carry the water on", ".98W\n####", {{-2, 4, 5, 12}, {-2, -2, -2, -2}}},
        {"down into a ramp, then sideways out of its open side", ".W..\n86a.\n####",
         {{-2, 12, -2, -2}, {5, 1, -2, -2}, {-2, -2, -2, -2}}},
        {"a hanging shape lets the water through to the cell below", "W0.\n#8#",
         {{12, 7, -2}, {-2, 5, -2}}},
        {"full and hanging cells below the water stay dry", "WW\n2#", {{12, 12}, {-2, -2}}},
    };
    // Every fixture rebuilds the grid in place of the previous one.
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.why);
        ASSERT_TRUE(Build(fixture.map));
        for (int32_t y = 0; y < grid.GetHeight(); ++y) {
            for (int32_t x = 0; x < grid.GetWidth(); ++x) {
                const CWater* water = Cell(x, y)->GetWater();
                EXPECT_EQ(water != nullptr ? FillShape(water) : -2, fixture.shapes[y][x]) << x << "," << y;
            }
        }
    }
}

TEST_F(Grid, SpreadWaterInARampUnderOpenSkyGetsASurface) {
    // The ramp to the right of the water takes shape 5 and, with open cells above it, gets a
    // surface of its own; rock over it in the second map takes the surface away.
    ASSERT_TRUE(Build("....\n.W8.\n####"));
    CWater* spread = Cell(2, 1)->GetWater();
    ASSERT_NE(spread, nullptr);
    EXPECT_EQ(FillShape(spread), 5);
    ASSERT_NE(spread->GetModelReference(), nullptr);
    EXPECT_TRUE(spread->GetModelReference()->IsInWorld());
    // The same ramp under rock has none.
    ASSERT_TRUE(Build("..#.\n.W8.\n####"));
    ASSERT_NE(Cell(2, 1)->GetWater(), nullptr);
    EXPECT_EQ(Cell(2, 1)->GetWater()->GetModelReference(), nullptr);
}

TEST_F(Grid, AWaterGeometryFailureFailsTheLayout) {
    // Without the water tile's model there is no water front to make.
    testsupport::RemoveThemedModelFile(m_directory / "data", "special/242.rws");
    // The failure to make a water front fails the whole Build.
    EXPECT_FALSE(Build("W8\n##"));
    grid.Release();
    // Puts every model file back, so the rest of the test builds with all models.
    testsupport::InstallModelTree(m_directory / "data");
    // The level refuses a water whose serial is taken; the rest of the layout stands. The next
    // tile object made (the grid's water) gets the serial after the probe's.
    CLevel* level = LevelWithWaterManager();
    SerialWater taken;
    taken.SetSerial(taken.GetSerial() + 1);
    ASSERT_TRUE(level->AddWater(&taken));
    ASSERT_TRUE(Build("W8\n##"));
    EXPECT_EQ(Cell(0, 0)->GetWater(), nullptr);
    EXPECT_NE(Cell(1, 0)->GetTileObject(), nullptr);
    // Removed before taken goes out of scope, so the level keeps no pointer to it; a true result
    // also shows the level still held it after the build.
    EXPECT_TRUE(level->RemoveWater(&taken));
}

}  // namespace
