/*
 * Tests the step ability. Build turns the terrain of the two cells ahead of the standing character
 * into a near step and a far step, and the two are linked through GetPartner. The near step shows
 * its build model for about three seconds while the far step's built model stays out of the world.
 * When the near step is built, the link is cleared and both built models appear. The tests check
 * the exact terrain edits, a sheep climbing finished steps, and what digging either step during
 * the build does to the other.
 */
#include "game/abilities/CStep.h"

#include "game/abilities/CDigManager.h"
#include "game/characters/CSheep.h"
#include "present/CModelReference.h"
#include "tests/game/abilities/AbilityTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Steps : public AbilityTest {};

TEST_F(Steps, ReplaceTheTerrainOfTheTwoCellsAhead) {
    // Redovu Rev stands in (5, 3) on the given ground.
    const struct {
        const char* why;
        char ground;
        bool left;
        // Expected GridDiff entries, one per changed cell: column, row, then the terrain before
        // and after the arrow.
        std::vector<std::string> cells;
        // Only the high-ramp row expects the build model 20 units above the built model; there the
        // near step replaces the ramp cell (4, 3) itself instead of an empty cell in row 2.
        bool raised;
    } rows[] = {
        {"facing left on full ground", '#', true, {"3 2 .>b", "4 2 .>9"}, false},
        {"facing right on full ground", '#', false, {"6 2 .>8", "7 2 .>a"}, false},
        {"facing left on a ramp rising to the left", '7', true, {"3 2 .>b", "4 2 .>9"}, false},
        {"facing left on a high ramp", 'a', true, {"3 2 .>9", "4 3 c>b"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        std::string ground = "##########";
        // Column 5 of the ground row is the cell the character stands on, so each row tests Build
        // on a different standing surface.
        ground[5] = row.ground;
        ASSERT_TRUE(LoadMap("..........\nS.........\n..........\n" + ground + "\n##########"));
        Stand(5, 3, row.left);
        // Taken before Build so the diff holds only the cells Build changed.
        const std::vector<std::string> before = Snapshot();
        CStep* near = CStep::Build();
        ASSERT_NE(near, nullptr);
        EXPECT_EQ(testsupport::GridDiff(before, Snapshot()), row.cells);
        const CModelReference* build = near->GetModelReference(CStep::kSlotBuild);
        EXPECT_FLOAT_EQ(build->GetPosition()->y - near->GetModelReference(CStep::kSlotBuilt)->GetPosition()->y,
                        row.raised ? 20.0f : 0.0f);
        CStep* far = near->GetPartner();
        ASSERT_NE(far, nullptr);
        EXPECT_FALSE(far->GetModelReference(CStep::kSlotBuilt)->IsInWorld()) << "nothing until the near one is done";
        // 2.95 s then another 0.1 s brackets the three-second build from both sides.
        Frames(2.95f);
        EXPECT_FALSE(near->IsBuilt());
        Frames(0.1f);
        EXPECT_TRUE(near->IsBuilt());
        // The partner link lasts only while the near step is building.
        EXPECT_EQ(near->GetPartner(), nullptr);
        EXPECT_TRUE(near->GetModelReference(CStep::kSlotBuilt)->IsInWorld());
        EXPECT_TRUE(far->GetModelReference(CStep::kSlotBuilt)->IsInWorld());
        EXPECT_FALSE(build->IsInWorld());
    }
}

TEST_F(Steps, ASheepThatTurnedAtALedgeWalksUpThem) {
    // The sheep walks right from the pen and turns at the one-tile ledge at column 6. On its way
    // back Redovu Rev builds steps up to the ledge from (3, 5); the sheep turns at the pen and
    // walks up them.
    ASSERT_TRUE(LoadMap("..........\n..........\n..........\n..........\nSP....####\n##########",
                        "pen: col=1 row=4 white=1"));
    bool turned = false;
    // `turned` latches on the first frame the sheep faces left, so the build waits until the sheep
    // is on its way back at column 3 or less.
    ASSERT_TRUE(RunUntil(kDt, 15.0f, [&] {
        const CSheep* sheep = WhiteSheep(0);
        turned = turned || (sheep != nullptr && sheep->IsFacingLeft());
        return turned && sheep->GetGridArea()->GetX() <= 3;
    }));
    // Facing right, so the steps rise toward the ledge and not toward the pen.
    Stand(3, 5, false);
    ASSERT_NE(CStep::Build(), nullptr);
    EXPECT_TRUE(RunUntil(kDt, 20.0f, [&] {
        const CGridArea* area = WhiteSheep(0)->GetGridArea();
        // Done once the sheep's area is in row 4 at column 6 or further right, where the ledge
        // lies.
        return area != nullptr && area->GetY() == 4 && area->GetX() >= 6;
    }));
    EXPECT_FALSE(WhiteSheep(0)->IsDead());
}

// Digging the far step one second into the build breaks the link at once. The near step still
// finishes alone, the dug cell stays empty, and no dig records remain.
TEST_F(Steps, CuttingTheFarStepWhileTheNearOneBuildsLeavesItAlone) {
    ASSERT_TRUE(LoadMap("..........\nS.........\n..........\n##########\n##########"));
    Stand(5, 3, true);
    CStep* near = CStep::Build();
    ASSERT_NE(near, nullptr);
    Frames(1.0f);
    DigCell(Cell(3, 2), 12);
    EXPECT_EQ(near->GetPartner(), nullptr);
    EXPECT_EQ(Cell(3, 2)->GetTileObject(), nullptr);
    Frames(2.1f);
    EXPECT_TRUE(near->IsBuilt()) << "the near step finishes alone";
    EXPECT_TRUE(near->GetModelReference(CStep::kSlotBuilt)->IsInWorld());
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 0u);
    EXPECT_EQ(Cell(3, 2)->GetTileObject(), nullptr);
}

// Digging the near step mid-build leaves the far step in its cell and brings its built model into
// the world at once, without waiting for the rest of the build time.
TEST_F(Steps, CuttingTheNearStepMidBuildShowsTheFarOne) {
    ASSERT_TRUE(LoadMap("..........\nS.........\n..........\n##########\n##########"));
    Stand(5, 3, true);
    CStep* near = CStep::Build();
    ASSERT_NE(near, nullptr);
    CStep* far = near->GetPartner();
    Frames(1.0f);
    DigCell(Cell(4, 2), 12);
    EXPECT_EQ(Cell(4, 2)->GetTileObject(), nullptr);
    EXPECT_EQ(Cell(3, 2)->GetTileObject(), far) << "the far step stays";
    EXPECT_TRUE(far->GetModelReference(CStep::kSlotBuilt)->IsInWorld()) << "and shows";
    Frames(3.0f);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 0u);
}

}  // namespace
