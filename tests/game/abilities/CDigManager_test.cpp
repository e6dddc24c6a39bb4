#include "game/abilities/CDigManager.h"

#include "game/abilities/CAbility.h"
#include "game/characters/CStateDazedeDezDigHorizontal.h"
#include "game/common/CStateMachine.h"
#include "game/tiles/CMine.h"
#include "game/tiles/CTerrain.h"
#include "present/CCursor.h"
#include "present/CCursorGeometry.h"
#include "present/CModelReference.h"
#include "tests/game/abilities/AbilityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class Digging : public AbilityTest {
protected:
    // Redovu Rev in (4, 3) of the map; the dig's changes to the grid, or none when it did
    // nothing (the answer in `ran`).
    std::vector<std::string> Dig(const std::string& map, bool left, int32_t (*dig)(int32_t), int32_t* ran) {
        EXPECT_TRUE(LoadMap(map));
        Stand(4, 3, left);
        const std::vector<std::string> before = Snapshot();
        *ran = dig(0);
        return testsupport::GridDiff(before, Snapshot());
    }
};

const char kFull[] = "..........\nS.........\n..........\n##########\n##########\n##########";

TEST_F(Digging, EachDigCutsItsCells) {
    struct Row {
        const char* why;
        std::string map;
        bool left;
        int32_t (*dig)(int32_t);
        std::vector<std::string> cuts;
    };
    const Row rows[] = {
        // Vertical: two cells' worth of terrain, at his feet and the cell ahead.
        {"vertical on full ground, left", kFull, true, DigVertical, {"3 3 c>.", "4 3 c>."}},
        {"vertical on full ground, right", kFull, false, DigVertical, {"4 3 c>.", "5 3 c>."}},
        // 0.75 + 0.75 + 1.0: the third cell keeps what passes 2.0.
        {"vertical over 0.75, 0.75, 1.0, left", "..........\nS.........\n..........\n###44#####\n##########",
         true, DigVertical, {"3 3 4>.", "4 3 4>.", "4 4 c>7"}},
        {"vertical over 0.75, 0.75, 1.0, right", "..........\nS.........\n..........\n####44####\n##########",
         false, DigVertical, {"4 3 4>.", "5 3 4>.", "4 4 c>6"}},
        {"vertical over rock", "..........\nS.........\n..........\nNNNNNNNNNN\nNNNNNNNNNN", true, DigVertical,
         {}},
        // Horizontal from full ground: the two cells ahead at body height.
        {"horizontal through a wall, right", "..........\nS.........\n.....###..\n##########\n##########", false,
         DigHorizontal, {"5 2 c>.", "6 2 c>."}},
        {"horizontal through a wall, left", "..........\nS.........\n..##......\n##########\n##########", true,
         DigHorizontal, {"2 2 c>.", "3 2 c>."}},
        {"horizontal into the open", kFull, false, DigHorizontal, {}},
        {"horizontal from full ground of shape 13", "..........\nS.........\n.....###..\n####H#####\n##########",
         false, DigHorizontal, {"5 2 c>.", "6 2 c>."}},
        // 0.75 + 0.75 + 1.0 ahead: what passes 2.0 (a half) is cut from the third cell.
        {"horizontal over 0.75, 0.75, 1.0, right", "..........\nS....5#...\n.....a#...\n##########\n##########",
         false, DigHorizontal, {"5 1 5>.", "6 1 c>6", "5 2 a>."}},
        {"horizontal over 0.75, 0.75, 1.0, left", "..........\nS.#4......\n..#b......\n##########\n##########",
         true, DigHorizontal, {"2 1 c>7", "3 1 4>.", "3 2 b>."}},
        // On a ramp the fills are counted in his body row and the ground row ahead, each cut a
        // row above the cell counted; the last cell loses the 0.75 that passes 2.0.
        {"horizontal from a ramp, right", "..........\nS....##...\n.....##...\n####6a####\n##########", false,
         DigHorizontal, {"5 1 c>.", "6 1 c>8", "5 2 c>."}},
        // Diagonal: half his cell, the cell ahead, half the one after.
        {"diagonal, right", kFull, false, DigDiagonal, {"4 3 c>7", "5 3 c>.", "6 3 c>0"}},
        {"diagonal, left", kFull, true, DigDiagonal, {"2 3 c>1", "3 3 c>.", "4 3 c>6"}},
        {"diagonal under a wall, right", "..........\nS.........\n.....#....\n##########\n##########", false,
         DigDiagonal, {"5 2 c>0", "4 3 c>7", "5 3 c>.", "6 3 c>0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        int32_t ran = 0;
        EXPECT_EQ(Dig(row.map, row.left, row.dig, &ran), row.cuts);
        EXPECT_EQ(ran, row.cuts.empty() && row.dig != DigDiagonal ? 0 : 1);
        EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), row.cuts.size());
        EXPECT_FALSE(Level()->GetCursor()->IsVisible());
    }
}

TEST_F(Digging, APreviewHighlightsWhatTheDigWouldCutOnce) {
    ASSERT_TRUE(LoadMap("..........\nS.........\n..........\n###44#####\n##########"));
    Stand(4, 3, true);
    const std::vector<std::string> shapes = Snapshot();
    EXPECT_EQ(DigVerticalPreview(), 1);
    const std::vector<CCursorGeometry*>& lit = Level()->GetCursor()->GetHighlights();
    ASSERT_EQ(lit.size(), 3u);
    EXPECT_EQ(lit[0]->GetColumn(), 4);
    EXPECT_EQ(lit[0]->GetShape(), 4);  // a whole cell shows its own shape
    EXPECT_EQ(lit[1]->GetColumn(), 3);
    EXPECT_EQ(lit[2]->GetRow(), 4);
    EXPECT_EQ(lit[2]->GetShape(), 0);  // the cut that leaves shape 7
    EXPECT_TRUE(Level()->GetCursor()->IsVisible());
    EXPECT_EQ(Snapshot(), shapes);
    EXPECT_EQ(DigVerticalPreview(), 0);
    EXPECT_EQ(DigDiagonalPreview(), 0);
    EXPECT_EQ(lit.size(), 3u);
    // The real dig hides them and cuts.
    EXPECT_EQ(DigVerticalDo(), 1);
    EXPECT_FALSE(Level()->GetCursor()->IsVisible());
    EXPECT_NE(Snapshot(), shapes);
}

TEST_F(Digging, AHandDugPieceShrinksIntoTheGroundForTwoSeconds) {
    ASSERT_TRUE(LoadMap(kFull));
    Stand(4, 3, true);
    ASSERT_EQ(DigVerticalDo(), 1);
    const CDigManager* digger = Level()->GetDigManager();
    ASSERT_EQ(digger->GetNumRecords(), 2u);
    const CTerrain* piece = digger->GetRecord(0)->piece;
    const float top = digger->GetRecord(0)->position.y;
    EXPECT_TRUE(piece->IsDigEffectOn());
    Frames(1.0f);
    EXPECT_NEAR(piece->GetModelReference()->GetScale()->y, 0.5f, 0.01f);
    EXPECT_NEAR(piece->GetModelReference()->GetPosition()->y, top - 20.0f, 0.5f);
    Frames(0.95f);
    EXPECT_EQ(digger->GetNumRecords(), 2u);
    Frames(0.1f);
    EXPECT_EQ(digger->GetNumRecords(), 0u);
}

TEST_F(Digging, TheCharactersSettleOnceAfterTheLastPiece) {
    // Redovu Rev faces a wall at body height; he finds the way open only once the ground is
    // settled, and a second cut a second later keeps everything waiting for its piece too.
    ASSERT_TRUE(LoadMap("..........\nS.........\n.....##...\n##########\n##########"));
    Stand(4, 3, false);
    Level()->UpdateGroundHeights();
    const CDazedeDez* farmer = Level()->GetDazedeDez();
    ASSERT_TRUE(farmer->IsBlockedRight());
    ASSERT_EQ(DigHorizontalDo(), 1);
    Frames(1.0f);
    DigCell(Cell(8, 3), 12);
    Frames(1.05f);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 3u) << "the first pieces wait for the last";
    EXPECT_TRUE(farmer->IsBlockedRight());
    Frames(1.0f);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 0u);
    EXPECT_FALSE(farmer->IsBlockedRight());
}

TEST_F(Digging, APieceCutWhileHeDigsSidewaysShrinksSideways) {
    ASSERT_TRUE(LoadMap("..........\nS.........\n.....###..\n##########\n##########"));
    Stand(4, 3, false);
    ASSERT_EQ(DigHorizontalDo(), 1);  // not in his dig state: the pieces sink
    ASSERT_NE(Level()->GetDigManager()->GetRecord(0), nullptr);
    EXPECT_EQ(Level()->GetDigManager()->GetRecord(0)->horizontal, 0);

    ASSERT_TRUE(LoadMap("..........\nS.........\n.....###..\n##########\n##########"));
    Stand(4, 3, false);
    Farmer()->GetStateMachine()->SetCurrentState(CStateDazedeDezDigHorizontal::GetInstance());
    ASSERT_EQ(DigHorizontalDo(), 1);
    const CDigManager::Record* record = Level()->GetDigManager()->GetRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->horizontal, 1);
    Frames(1.0f);
    const CModelReference* model = record->piece->GetModelReference();
    EXPECT_NEAR(model->GetScale()->x, 0.5f, 0.01f);
    EXPECT_NEAR(model->GetPosition()->x, record->position.x - 10.0f, 0.5f);  // toward his facing
    EXPECT_FLOAT_EQ(model->GetPosition()->y, record->position.y);
}

TEST_F(Digging, NoCutIsLostWhenMoreThanFiftyPiecesRun) {
    // Three mines in the earth, each over a ramp, go off in one frame: 3 x 23 cells.
    ASSERT_TRUE(LoadMap("##################\n##################\n##################\n###M#####M#####M##\n"
                        "###7#####7#####7##\n##################\n##################\nS................."));
    const std::vector<std::string> before = Snapshot();
    Frames(kDt);
    const std::vector<std::string> cuts = testsupport::GridDiff(before, Snapshot());
    EXPECT_EQ(cuts.size(), 69u);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), cuts.size());
    Frames(0.5f);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 0u);
}

TEST_F(Digging, TheLevelGoesMidDig) {
    ASSERT_TRUE(LoadMap(kFull));
    Stand(4, 3, true);
    ASSERT_EQ(DigVerticalDo(), 1);
    Frames(1.0f);
    Level()->Release();
}

}  // namespace

namespace {

TEST_F(Digging, ACutThatLeavesTheShapeRemovesNothing) {
    ASSERT_TRUE(LoadMap("..........\nS.........\n..........\n####a#####\n##########"));
    const std::vector<std::string> shapes = Snapshot();
    const CTerrain* ramp = CAbility::GetTerrain(Cell(4, 3));
    Level()->GetDigManager()->CutArea(Cell(4, 3), 6, 1);  // the half ramp's cut misses shape 10
    EXPECT_EQ(Snapshot(), shapes);
    EXPECT_EQ(CAbility::GetTerrain(Cell(4, 3)), ramp);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 0u);
    Level()->GetDigManager()->CutArea(Cell(4, 3), 12, 1);
    EXPECT_EQ(Level()->GetDigManager()->GetNumRecords(), 1u);
}

}  // namespace
