// TNT: a charge Redovu Rev sets on a grid point. What is here is its blast, which a mine that goes
// off cuts as well: a fixed pattern of 24 cells around a grid point, cut through the level's dig
// manager. The charge itself (building, fuse, explosion) joins this class with the abilities.
#pragma once

#include <cstdint>

class CGridArea;
class CGridPoint;

class CTNT {
public:
    // Cuts the blast pattern around the point: the cell holding the point (taken at depth lane 3)
    // is (x, y); the pattern reaches three cells up, two down and six across, widening toward the
    // side away from the point. A point on a left corner of its cell mirrors the pattern. Cells
    // outside the grid or without diggable terrain are left alone.
    static void MarkBlastArea(const CGridPoint* point);
    // Cuts one cell of the pattern: CutCell of the cell at (column, row).
    static void ExplodeCell(const CGridArea* origin, int32_t column, int32_t row, int32_t shape);
    // The level's dig manager cuts the cell as a TNT cut; nothing without a cell.
    static void CutCell(CGridArea* area, int32_t shape);
    // The left-right mirror of a terrain shape: 0<->1, 2<->3 ... 10<->11, 12 stays; -1 for 13 and
    // anything that is no shape.
    static int32_t MirrorShape(int32_t shape);
};
