/*
 * Checks a single grid cell with no grid around it: where its six corners lie relative to its
 * position, and that its slots own what is put in them. A counting tile object records each
 * deletion, so a release can be told apart from a hand-over.
 */
#include "game/grid/CGridArea.h"

#include "game/tiles/CTileObject.h"

#include <gtest/gtest.h>

namespace {

TEST(GridArea, CornerOffsetsFromTheMiddleOfTheTopEdge) {
    struct Row {
        int32_t corner;
        float dx;
        float dy;
    };
    // Corners span a cell 40 wide and 40 tall, with 0 and 1 on the top edge and 4 and 5 on the
    // bottom edge; 6 and -1 give the middle.
    const Row rows[] = {{0, 20, 0},   {1, -20, 0},   {2, 20, -20}, {3, -20, -20},
                        {4, 20, -40}, {5, -20, -40}, {6, 0, -20},  {-1, 0, -20}};
    const RwV3d p = {100.0f, 200.0f, 7.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.corner);
        const RwV3d corner = CGridArea::GetCornerPosition(row.corner, &p);
        EXPECT_EQ(corner.x, p.x + row.dx);
        EXPECT_EQ(corner.y, p.y + row.dy);
        EXPECT_EQ(corner.z, p.z);
    }
}

struct Counted : CTileObject {
    explicit Counted(int* deletions) : m_pDeletions(deletions) {}
    ~Counted() override { ++*m_pDeletions; }
    int* m_pDeletions;
};

TEST(GridArea, SlotsOwnWhatTheyHold) {
    int deletions = 0;
    CGridArea* cell = new CGridArea(nullptr);
    Counted* first = new Counted(&deletions);
    cell->SetObject(first);
    EXPECT_EQ(first->GetCell(), cell);
    cell->SetObject(first);  // the same object again: kept
    EXPECT_EQ(deletions, 0);
    cell->SetObject(new Counted(&deletions));  // replaced: released, not leaked
    EXPECT_EQ(deletions, 1);
    Counted* moving = new Counted(&deletions);
    cell->SetTileObject(moving);
    EXPECT_EQ(cell->TakeTileObject(), moving);  // handed over, not deleted
    EXPECT_EQ(cell->GetTileObject(), nullptr);
    cell->SetAbility(new Counted(&deletions));
    EXPECT_FALSE(cell->Initialise());  // no grid: no corner points
    delete cell;
    // The replacement object and the ability, plus the earlier replaced one, make 3; moving was
    // taken out, so the test deletes it itself.
    EXPECT_EQ(deletions, 3);
    delete moving;
}

}  // namespace
