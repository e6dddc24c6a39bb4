#include "game/CTNT.h"

#include "game/CDigManager.h"
#include "game/CGridArea.h"
#include "game/CGridManager.h"
#include "game/CGridPoint.h"
#include "game/CLevel.h"

namespace {

// The cells of the blast, top row first, left to right: column offset k (along the blast's
// direction), row offset r, and the cut. A corner entry names one of the four edge shapes; the
// rest remove the whole cell.
enum : int32_t { kS1 = -1, kS2 = -2, kS3 = -3, kS4 = -4, kWhole = 12 };
struct BlastCell {
    int32_t k;
    int32_t r;
    int32_t cut;
};
const BlastCell kBlastPattern[] = {
    {0, -3, kS1},  {1, -3, kS2},
    {-1, -2, kS1}, {0, -2, kWhole},  {1, -2, kWhole}, {2, -2, kS2},
    {-2, -1, kS1}, {-1, -1, kWhole}, {0, -1, kWhole}, {1, -1, kWhole}, {2, -1, kWhole}, {3, -1, kS2},
    {-2, 0, kS3},  {-1, 0, kWhole},  {0, 0, kWhole},  {1, 0, kWhole},  {2, 0, kWhole},  {3, 0, kS4},
    {-1, 1, kS3},  {0, 1, kWhole},   {1, 1, kWhole},  {2, 1, kS4},
    {0, 2, kS3},   {1, 2, kS4},
};

// Ramps rising into the blast's upper corners, and the hanging quarter-cells that are left of its
// lower ones.
const int32_t kEdgeShapes[4] = {6, 7, 0, 1};

const int32_t kBlastDepthLane = 3;

}  // namespace

int32_t CTNT::MirrorShape(int32_t shape) {
    if (shape == 12) {
        return 12;
    }
    if (shape < 0 || shape > 11) {
        return -1;
    }
    return shape % 2 == 0 ? shape + 1 : shape - 1;
}

void CTNT::CutCell(CGridArea* area, int32_t shape) {
    CLevel* level = CLevel::GetCurrent();
    CDigManager* digger = level != nullptr ? level->GetDigManager() : nullptr;
    if (area != nullptr && digger != nullptr) {
        digger->CutArea(area, shape, 1);
    }
}

void CTNT::ExplodeCell(const CGridArea* origin, int32_t column, int32_t row, int32_t shape) {
    CGridManager* grid = origin != nullptr ? origin->GetGrid() : nullptr;
    if (grid != nullptr) {
        CutCell(grid->GetGridArea(column, row), shape);
    }
}

void CTNT::MarkBlastArea(const CGridPoint* point) {
    CLevel* level = CLevel::GetCurrent();
    CGridManager* grid = level != nullptr ? level->GetGrid() : nullptr;
    if (point == nullptr || grid == nullptr) {
        return;
    }
    const RwV3d centre = point->ApplyDepthIndex(kBlastDepthLane);
    const CGridArea* area = grid->GetGridAreaAtPosition(&centre);
    if (area == nullptr) {
        return;
    }
    const int32_t corner = area->GetCornerIndex(point);
    const bool mirrored = corner >= 0 && CGridManager::IsLeftCorner(corner);
    const int32_t d = mirrored ? -1 : 1;
    for (const BlastCell& cell : kBlastPattern) {
        int32_t shape = cell.cut;
        if (shape < 0) {
            shape = kEdgeShapes[-shape - 1];
            if (mirrored) {
                shape = MirrorShape(shape);
            }
        }
        ExplodeCell(area, area->GetX() + cell.k * d, area->GetY() + cell.r, shape);
    }
}
