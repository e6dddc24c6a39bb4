#include "game/CTNT.h"

#include "app/standin/StandInLog.h"
#include "game/CGridManager.h"
#include "game/CLevel.h"
#include "tests/support/LevelFixture.h"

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

    // The cuts the dig manager was given, as "column row shape".
    static std::vector<std::string> Cuts() {
        std::vector<std::string> cuts;
        const std::string prefix = "CDigManager::CutArea ";
        for (const std::string& call : StandInCalls()) {
            if (call.compare(0, prefix.size(), prefix) == 0) {
                cuts.push_back(call.substr(prefix.size()));
            }
        }
        return cuts;
    }
};

TEST_F(Blast, CutsItsPatternRowByRowAroundThePoint) {
    // A lattice point lies in the cell whose top left corner it is, so the pattern is mirrored:
    // its wide rows reach two columns right of the cell and three to the left, and the upper
    // ramps and lower quarters are turned the other way.
    CTNT::MarkBlastArea(Level()->GetGrid()->GetGridPoint(4, 4, 0));
    const std::vector<std::string> expected = {
        "4 1 7", "3 1 6",
        "5 2 7", "4 2 12", "3 2 12", "2 2 6",
        "6 3 7", "5 3 12", "4 3 12", "3 3 12", "2 3 12", "1 3 6",
        "6 4 1", "5 4 12", "4 4 12", "3 4 12", "2 4 12", "1 4 0",
        "5 5 1", "4 5 12", "3 5 12", "2 5 0",
        "4 6 1", "3 6 0",
    };
    EXPECT_EQ(Cuts(), expected);
}

TEST_F(Blast, LeavesRockAndCellsOffTheGridAlone) {
    // Around the top left corner of (8, 1): column 10 and the rows above row 0 are off the
    // playing field; around (8, 2) the rock at (8, 4) stays.
    CTNT::MarkBlastArea(Level()->GetGrid()->GetGridPoint(8, 1, 0));
    const std::vector<std::string> expected = {
        "9 0 12", "8 0 12", "7 0 12", "6 0 12", "5 0 6",
        "9 1 12", "8 1 12", "7 1 12", "6 1 12", "5 1 0",
        "9 2 1", "8 2 12", "7 2 12", "6 2 0",
        "8 3 1", "7 3 0",
    };
    EXPECT_EQ(Cuts(), expected);
    StandInReset();
    CTNT::MarkBlastArea(Level()->GetGrid()->GetGridPoint(8, 2, 0));
    for (const std::string& cut : Cuts()) {
        EXPECT_NE(cut.substr(0, 4), "8 4 ") << "rock cut";
    }
    StandInReset();
    CTNT::MarkBlastArea(nullptr);
    EXPECT_TRUE(Cuts().empty());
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
