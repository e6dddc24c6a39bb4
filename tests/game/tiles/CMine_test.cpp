/*
 * Loads a small minefield and drives the grid to check when a mine goes off: on the first update a
 * mine sitting over a ramp explodes, while the ones over full earth or over the grid's floor do
 * not. The tests compare text snapshots of the grid's shapes to see what a blast cut and count the
 * dig manager's records. They also check that Explode acts only once, that the spent mine leaves
 * its cell after about a second, and that a mine set off by hand cuts the earth beneath it.
 */
#include "game/tiles/CMine.h"

#include "game/abilities/CDigManager.h"
#include "game/abilities/CTNTExplosion.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Mines over a ramp (2, 0), over full earth (6, 0) and in the bottom row (5, 2).
const char kMinefield[] =
    "time: 1:00\n"
    "legend: # = 12\n"
    "legend: 7 = 7\n"
    "map:\n"
    "S.M...M..\n"
    "..7...#..\n"
    "#####M###\n";

class Mines : public testsupport::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        ASSERT_TRUE(LoadText("mines.wnl", kMinefield));
    }

    CGridArea* Cell(int32_t x, int32_t y) const { return Level()->GetGrid()->GetGridArea(x, y); }
    // dynamic_cast gives null once the cell no longer holds a CMine, which is what the removal
    // loop waits for.
    CMine* MineAt(int32_t x, int32_t y) const { return dynamic_cast<CMine*>(Cell(x, y)->GetObject()); }
    std::vector<std::string> Shapes() const { return testsupport::GridSnapshot(Level()->GetGrid()); }
};

TEST_F(Mines, AMineWithoutFullGroundBelowGoesOffAndIsRemovedAfterItsExplosion) {
    CGridManager* grid = Level()->GetGrid();
    CMine* mine = MineAt(2, 0);
    ASSERT_NE(mine, nullptr);
    const std::vector<std::string> before = Shapes();
    grid->Update(0.1f);
    EXPECT_TRUE(mine->HasExploded());
    EXPECT_TRUE(mine->GetExplosion()->IsActive());
    EXPECT_FALSE(testsupport::GridDiff(before, Shapes()).empty());
    EXPECT_FALSE(MineAt(6, 0)->HasExploded()) << "full earth below";
    EXPECT_FALSE(MineAt(5, 2)->HasExploded()) << "the floor of the grid below";

    const std::vector<std::string> cut = Shapes();
    const uint32_t pieces = Level()->GetDigManager()->GetNumRecords();
    // A second Explode must neither cut the grid further nor add dig records.
    mine->Explode();  // once only
    EXPECT_EQ(Shapes(), cut);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), pieces);

    int updates = 0;
    // The cap of 100 updates ends the loop even if the mine is never removed; the EXPECT_LE then
    // fails instead of the test hanging.
    while (MineAt(2, 0) != nullptr && updates < 100) {
        grid->Update(0.1f);
        ++updates;
    }
    // About a second of explosion, then one more pass of the grid deletes it.
    EXPECT_GE(updates, 10);
    EXPECT_LE(updates, 13);
    EXPECT_EQ(Shapes(), cut);
    EXPECT_NE(MineAt(6, 0), nullptr);
    EXPECT_NE(MineAt(5, 2), nullptr);
}

TEST_F(Mines, AMineSetOffByHandExplodesWhereItStands) {
    CMine* mine = MineAt(6, 0);
    const std::vector<std::string> before = Shapes();
    mine->Explode();
    ASSERT_TRUE(mine->GetExplosion()->IsActive());
    // The blast takes the full earth under it through the dig manager.
    const std::vector<std::string> cuts = testsupport::GridDiff(before, Shapes());
    // The cut list must hold the entry for column 6, row 1, the full earth under this mine.
    EXPECT_NE(std::find(cuts.begin(), cuts.end(), "6 1 c>."), cuts.end());
    EXPECT_GT(Level()->GetDigManager()->GetNumRecords(), 0u);
}

}  // namespace
