/*
 * Loads a one-pen level whose record attributes each test chooses, and checks how the pen lets its
 * sheep out. It covers the order of white and black sheep set by the black sheep's index, the
 * facing a released sheep walks off in, a countdown shown on the HUD before the pen opens, and a
 * pace of one sheep per frame when no interval is set. ReleaseOrder calls ReleaseSheep directly
 * and works out what came out from the level's active sheep counts.
 */
#include "game/tiles/CPen.h"

#include "game/characters/CBlackSheep.h"
#include "game/characters/CSheep.h"
#include "game/characters/CStateSheepInPen.h"
#include "game/characters/CStateSheepWalking.h"
#include "game/common/CTimer.h"
#include "game/grid/CGridArea.h"
#include "game/level/CLevel.h"
#include "gui/CHUD.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"
#include "tests/support/SimulationHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class Pens : public testsupport::SimulationTest {
protected:
    // One pen at (1, 1) on a floor; the record's attributes as given.
    bool LoadPen(const std::string& attributes) {
        // Row 1 has the start at column 0 and the pen at column 1, with the floor in row 2 beneath
        // it.
        return LoadScenario("time: 5:00\n"
                            "map:\n"
                            "..........\n"
                            "SP.......N\n"
                            "##########\n"
                            "pen: col=1 row=1 " +
                            attributes + "\n");
    }
    CPen* Pen() const { return Level()->GetPen(0); }

    // 'W' or 'B' for each sheep the pen lets out, one ReleaseSheep after another until it is
    // empty (and a few times more).
    std::string ReleaseOrder() {
        // Each call's effect is read from the change in the active counts. Calls made after the
        // pen is empty add nothing, so the string's length is the number of sheep; 12 calls cover
        // the largest pen here, which holds 4.
        std::string order;
        for (int i = 0; i < 12; ++i) {
            const uint32_t white = Level()->GetNumActiveWhiteSheep();
            const uint32_t black = Level()->GetNumActiveBlackSheep();
            Pen()->ReleaseSheep();
            // Black is checked first, so a call that released both would append "BW".
            if (Level()->GetNumActiveBlackSheep() > black) {
                order += 'B';
            }
            if (Level()->GetNumActiveWhiteSheep() > white) {
                order += 'W';
            }
        }
        return order;
    }
};

TEST_F(Pens, LetTheirSheepOutInOrderWithTheBlackSheepAtItsIndex) {
    const struct {
        const char* why;
        const char* pen;
        const char* order;
    } rows[] = {
        {"black after the first white", "white=3 black=1 black_at=1", "WBWW"},
        {"black first", "white=3 black=1 black_at=0", "BWWW"},
        {"black after the last white: its index is the white count", "white=3 black=1 black_at=3", "WWWB"},
        {"black after the last white: its index is past the white count", "white=3 black=1 black_at=9", "WWWB"},
        {"a pen of one black sheep", "white=0 black=1 black_at=2", "B"},
        {"no black sheep", "white=2 black_at=1", "WW"},
        {"an empty pen", "white=0", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(LoadPen(row.pen));
        EXPECT_EQ(ReleaseOrder(), row.order);
        EXPECT_TRUE(Pen()->IsEmpty());
    }
}

TEST_F(Pens, ASheepLeavesInThePensFacingAndWalks) {
    for (const char* facing : {"facing=1", "facing=0"}) {
        SCOPED_TRACE(facing);
        // black_at=1 makes the first release the white sheep and the second release the black
        // sheep.
        ASSERT_TRUE(LoadPen(std::string("white=1 black=1 black_at=1 ") + facing));
        const bool left = std::string(facing) == "facing=1";
        CSheep* sheep = Pen()->GetWhiteSheep(0);
        ASSERT_NE(sheep, nullptr);
        EXPECT_TRUE(sheep->IsInState(CStateSheepInPen::GetInstance()));
        EXPECT_FALSE(sheep->GetCurrentModel()->IsInWorld());
        // Inside the pen the sheep is out of the world and stands at the height of cell (1, 2),
        // under the pen.
        EXPECT_EQ(sheep->GetPosition()->y, Cell(1, 2)->GetPosition()->y) << "on the floor of the pen";

        Pen()->ReleaseSheep();
        ASSERT_EQ(WhiteSheep(0), sheep);
        EXPECT_TRUE(sheep->GetCurrentModel()->IsInWorld());
        EXPECT_TRUE(sheep->IsInState(CStateSheepWalking::GetInstance()));
        EXPECT_EQ(sheep->IsFacingLeft(), left);
        // facing=1 means left with yaw 0, and facing=0 means right with yaw 180.
        EXPECT_EQ(sheep->GetYaw(), left ? 0.0f : 180.0f);

        Pen()->ReleaseSheep();
        ASSERT_EQ(BlackSheep(0), Pen()->GetBlackSheep());
        EXPECT_EQ(BlackSheep(0)->IsFacingLeft(), left);
    }
}

TEST_F(Pens, CountDownOnTheHUDThenOpen) {
    // time=0:02 sets a 2 s countdown, whose display must be among the HUD's timer icons.
    ASSERT_TRUE(LoadPen("white=2 time=0:02 interval=1"));
    const CTimer* timer = Pen()->GetTimer();
    ASSERT_NE(timer, nullptr);
    const auto& icons = Level()->GetHUD()->GetTimerIcons();
    EXPECT_NE(std::find(icons.begin(), icons.end(), timer->GetDisplay()), icons.end());
    EXPECT_EQ(timer->GetTimeRemaining(), 2.0f);

    // Fifteen steps of 0.125 s make 1.875 s, just short of the countdown, so no sheep is out yet.
    Run(0.125f, 1.875f);
    EXPECT_FALSE(Pen()->IsOpen());
    EXPECT_EQ(Level()->GetNumActiveWhiteSheep(), 0u);
    Step(0.125f);  // the countdown is over: the pen opens and the first sheep is out
    EXPECT_TRUE(Pen()->IsOpen());
    EXPECT_TRUE(Pen()->GetAnimationManager()->IsCurrent(1)) << "the gate swings open";
    EXPECT_EQ(Level()->GetNumActiveWhiteSheep(), 1u);
    // Once the pen is open, the timer's display is gone from the HUD icons.
    EXPECT_EQ(std::find(icons.begin(), icons.end(), timer->GetDisplay()), icons.end());
}

TEST_F(Pens, ReleaseOneSheepAFrameWithoutAnInterval) {
    // Trace with black_at=2: step 1 lets out W, step 2 W, step 3 B and step 4 W, one sheep per
    // step.
    ASSERT_TRUE(LoadPen("white=3 black=1 black_at=2"));
    Step(0.125f);
    EXPECT_EQ(Level()->GetNumActiveWhiteSheep(), 1u);
    Step(0.125f);
    Step(0.125f);
    EXPECT_EQ(Level()->GetNumActiveWhiteSheep(), 2u);
    EXPECT_EQ(Level()->GetNumActiveBlackSheep(), 1u);
    Step(0.125f);
    EXPECT_EQ(Level()->GetNumActiveWhiteSheep(), 3u);
    EXPECT_TRUE(Pen()->IsEmpty());
}

}  // namespace
