#include "game/CTNT.h"

#include "game/CDigManager.h"
#include "game/CGridManager.h"
#include "game/CLevel.h"
#include "tests/support/LevelFixture.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Earth everywhere but a rock column (N, not diggable) and the start.
const char kQuarry[] =
    "time: 1:00\n"
    "legend: # = 12\n"
    "legend: N = 140\n"
    "map:\n"
    "S#########\n"
    "##########\n"
    "##########\n"
    "##########\n"
    "########N#\n"
    "##########\n"
    "##########\n"
    "##########\n";

class Blast : public testsupport::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        ASSERT_TRUE(LoadText("quarry.wnl", kQuarry));
    }
    std::vector<std::string> BlastAt(int32_t x, int32_t y, int32_t corner) {
        const std::vector<std::string> before = testsupport::GridSnapshot(Level()->GetGrid());
        CTNT::MarkBlastArea(Level()->GetGrid()->GetGridPoint(x, y, corner));
        return testsupport::GridDiff(before, testsupport::GridSnapshot(Level()->GetGrid()));
    }
};

TEST_F(Blast, CutsItsPatternAroundThePoint) {
    // A lattice point lies in the cell whose top left corner it is, so the pattern is mirrored:
    // its wide rows reach two columns right of the cell and three to the left, and the upper
    // ramps and lower quarters are turned the other way.
    const std::vector<std::string> expected = {
        "3 1 c>1", "4 1 c>0",
        "2 2 c>1", "3 2 c>.", "4 2 c>.", "5 2 c>0",
        "1 3 c>1", "2 3 c>.", "3 3 c>.", "4 3 c>.", "5 3 c>.", "6 3 c>0",
        "1 4 c>7", "2 4 c>.", "3 4 c>.", "4 4 c>.", "5 4 c>.", "6 4 c>6",
        "2 5 c>7", "3 5 c>.", "4 5 c>.", "5 5 c>6",
        "3 6 c>7", "4 6 c>6",
    };
    EXPECT_EQ(BlastAt(4, 4, 0), expected);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 24u);
}

TEST_F(Blast, LeavesRockAndCellsOffTheGridAlone) {
    // Around the top left corner of (8, 1): column 10 and the rows above row 0 are off the
    // playing field; around (8, 2) the rock at (8, 4) stays.
    const std::vector<std::string> expected = {
        "5 0 c>1", "6 0 c>.", "7 0 c>.", "8 0 c>.", "9 0 c>.",
        "5 1 c>7", "6 1 c>.", "7 1 c>.", "8 1 c>.", "9 1 c>.",
        "6 2 c>7", "7 2 c>.", "8 2 c>.", "9 2 c>6",
        "7 3 c>7", "8 3 c>6",
    };
    EXPECT_EQ(BlastAt(8, 1, 0), expected);
    for (const std::string& cut : BlastAt(8, 2, 0)) {
        EXPECT_NE(cut.substr(0, 4), "8 4 ") << "rock cut";
    }
    CTNT::MarkBlastArea(nullptr);
}

TEST_F(Blast, AtTheEdgesOfTheFieldCutsOnlyWhatIsThere) {
    struct Row {
        const char* why;
        int32_t x, y, corner;
        std::vector<std::string> cuts;
    };
    const Row rows[] = {
        // Every point inside the field is some cell's left corner: the pattern is mirrored.
        {"the left edge line", 0, 6, 0,
         {"0 3 c>0", "0 4 c>.", "1 4 c>0", "0 5 c>.", "1 5 c>.", "2 5 c>0", "0 6 c>.", "1 6 c>.", "2 6 c>6",
          "0 7 c>.", "1 7 c>6"}},
        // A point on the last column line lies in the right border cell, which has no corners of
        // its own: the pattern is not mirrored and reaches back into the field.
        {"the right edge line", 9, 6, 1, {"9 4 c>1", "8 5 c>1", "9 5 c>.", "8 6 c>7", "9 6 c>.", "9 7 c>7"}},
        // On the bottom line the centre cell lies below the grid (a TNT at the low end of a ramp
        // in the bottom row); the rows above it are cut, mirrored as on the field.
        {"the bottom line", 4, 7, 4,
         {"3 5 c>1", "4 5 c>0", "2 6 c>1", "3 6 c>.", "4 6 c>.", "5 6 c>0", "1 7 c>1", "2 7 c>.", "3 7 c>.",
          "4 7 c>.", "5 7 c>.", "6 7 c>0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(LoadText("quarry.wnl", kQuarry));
        EXPECT_EQ(BlastAt(row.x, row.y, row.corner), row.cuts);
    }
}

TEST(TNT, MirrorShape) {
    const int32_t pairs[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 12}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(CTNT::MirrorShape(pair[0]), pair[1]);
        EXPECT_EQ(CTNT::MirrorShape(pair[1]), pair[0]);
    }
    for (int32_t none : {13, -1, 14, 240}) {
        EXPECT_EQ(CTNT::MirrorShape(none), -1) << none;
    }
}

}  // namespace
