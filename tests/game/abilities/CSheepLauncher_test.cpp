#include "game/abilities/CSheepLauncher.h"

#include "game/characters/CSheep.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"
#include "tests/game/abilities/AbilityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The floor is row 9; the sheep walks right from the pen at (1, 8) onto the launcher in (4, 9).
// The ledge's earth is row 5: its top lies four tiles above the floor, and a sheep on it stands
// five rows up, one column on from the launcher.
std::string Field(bool ledge) {
    return std::string("..........\n..........\n..........\n..........\n..........\n") +
           (ledge ? ".....####.\n" : "..........\n") + "..........\n..........\nSP........\n##########";
}

class Launcher : public AbilityTest {};

TEST_F(Launcher, BuildsInASecondWhereItLands) {
    const struct {
        const char* why;
        const char* ground;
        int32_t variant;
        float drop;  // below the cell's reference point
        float yaw;
    } rows[] = {
        {"on flat earth", "#", 0, 0.0f, 0.0f},
        {"on a steep ramp", "6", 1, 20.0f, 180.0f},
        {"on a low ramp", "9", 2, 30.0f, 0.0f},
        {"on a high ramp", "a", 3, 10.0f, 180.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(LoadMap("..........\nS.........\n####" + std::string(row.ground) + "#####"));
        Stand(3, 2, false);
        CSheepLauncher* launcher = CSheepLauncher::Build();
        ASSERT_NE(launcher, nullptr);
        EXPECT_EQ(launcher->GetVariant(), row.variant);
        EXPECT_EQ(Cell(4, 1)->GetAbility(), launcher);
        const CModelReference* back = launcher->GetModelReference(CSheepLauncher::kSlotBack);
        EXPECT_FLOAT_EQ(back->GetPosition()->y, Cell(4, 1)->GetPosition()->y - row.drop);
        EXPECT_FLOAT_EQ(back->GetPosition()->z, -60.0f);
        EXPECT_FLOAT_EQ(back->GetRotationY(), row.yaw);
        Frames(0.95f);
        EXPECT_FALSE(launcher->IsBuilt());
        Frames(0.1f);
        EXPECT_TRUE(launcher->IsBuilt());
        Frames(0.2f);
        EXPECT_EQ(Cell(4, 2)->GetAbility(), launcher) << "lying in the cell with terrain";
    }
}

TEST_F(Launcher, FiresThePieceOfTheSheepsLaneAndThrowsItOntoALedge) {
    for (bool ledge : {true, false}) {
        SCOPED_TRACE(ledge ? "a ledge" : "no ledge");
        ASSERT_TRUE(LoadMap(Field(ledge), "pen: col=1 row=8 white=1 time=0:02"));
        Stand(3, 9, false);
        CSheepLauncher* launcher = CSheepLauncher::Build();
        ASSERT_NE(launcher, nullptr);
        ASSERT_TRUE(RunUntil(kDt, 10.0f, [&] {
            return launcher->GetAnimationManager(CSheepLauncher::kSlotFront)->IsCurrent(1);
        }));
        EXPECT_FALSE(launcher->GetAnimationManager(CSheepLauncher::kSlotBack)->IsCurrent(1));
        const CSheep* sheep = WhiteSheep(0);
        ASSERT_NE(sheep, nullptr);
        EXPECT_EQ(sheep->GetGridArea(), Cell(4, 9));
        EXPECT_LT(std::fabs(sheep->GetPosition()->x - Cell(4, 9)->GetPosition()->x), 2.5f);
        // Up 220 units, then down: onto the ledge one column on, or all the way back to the floor.
        const float floor = sheep->GetPosition()->y;
        float top = floor;
        ASSERT_TRUE(RunUntil(kDt, 3.0f, [&] {
            top = std::max(top, sheep->GetPosition()->y);
            return top > floor + 200.0f && !sheep->IsFalling() && sheep->GetPosition()->y < top;
        }));
        EXPECT_GE(top - floor, 220.0f);
        if (ledge) {
            EXPECT_FALSE(sheep->IsDead());
            EXPECT_EQ(sheep->GetGridArea(), Cell(5, 5));
        } else {
            EXPECT_TRUE(RunUntil(kDt, 3.0f, [&] { return sheep->IsDead(); }));
            EXPECT_EQ(sheep->GetGridArea(), Cell(5, 9));
        }
    }
}

}  // namespace
