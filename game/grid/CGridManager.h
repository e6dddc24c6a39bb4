// The level's grid: width x height playing cells of 40 x 40 world units, a ring of border cells
// (one column each side, six rows above), and the lattice of corner points the cells share.
//
// Coordinates: column x from 0 (left) to width - 1, row y from 0 (top) to height - 1. World y
// points up and world x falls as the column grows. The reference position P of cell (x, y) is the
// middle of its top edge, (20 width - 40 x, 20 height - 40 y, 0); the cell covers world x in
// (P.x - 20, P.x + 20] and world y in (P.y - 40, P.y]. Left is toward column x - 1.
//
// Lookups outside the grid answer null; every caller checks.
//
// The level builds the grid from its tile-layout chunk (ParseLevelTileLayout) or from codes it
// already holds (CreateLayout). Tile codes: 0-223 terrain (code 173 also a ladder), 229-238
// marker slots, 241 Redovu Rev's start, 242 water, 243 ladder, 244 mine, 249 goal; the others
// make nothing here (pens and moving platforms come from their own chunks).
#pragma once

#include "engine/core/RtFSManager.h"
#include "engine/core/RwCamera.h"

#include <cstdint>
#include <vector>

class CGoal;
class CGridArea;
class CGridPoint;
class CTerrain;
class CTileObject;
class CWater;
struct RtFile;

enum : uint8_t {
    kTileCodeFirstMarker = 229,  // 229-238: marker slots 0-9
    kTileCodeLastMarker = 238,
    kTileCodeEmpty = 240,
    kTileCodeStart = 241,
    kTileCodeWater = 242,
    kTileCodeLadder = 243,
    kTileCodeMine = 244,
    kTileCodeGoal = 249,
    kTileCodeTerrainWithLadder = 173,
};

class CGridManager {
public:
    static const int32_t kDefaultWidth = 32;
    static const int32_t kDefaultHeight = 18;
    static const int32_t kTopBorderRows = 6;
    static const int32_t kMarkerSlots = 10;

    CGridManager();
    virtual ~CGridManager();
    // Deletes every cell (with what stands in it) and point; back to 32 x 18 and empty.
    virtual bool Release();
    virtual bool Initialise();  // nothing to do; succeeds
    virtual void Render();
    // Every playing cell in index order (CGridArea::Update): pens, mines, the goal and its markers;
    // then each moving platform once.
    virtual void Update(float dt);

    // --- building
    // The tile-layout chunk: u8 width, u8 height, then one u8 code per cell, row 0 first.
    bool ParseLevelTileLayout(RtFile* file);
    // The same from codes in memory: width x height codes, index width x row + column. Builds
    // the cells and points, one tile object per code (a refused object is logged and its cell
    // left without it), then the water bodies, their surfaces and the water spread into partly
    // filled terrain. A grid already built is released first. False when a cell or the water
    // geometry can't be made.
    bool CreateLayout(int32_t width, int32_t height, const uint8_t* codes);

    // Factories; each logs a refusal and leaves the cell without the object. CreateTerrain
    // answers the terrain, which the cell owns (digging replaces terrain with it).
    CTerrain* CreateTerrain(int32_t code, const RwV3d* position, CGridArea* cell);
    bool CreateWater(const RwV3d* position, CGridArea* cell);
    bool CreateLadder(const RwV3d* position, CGridArea* cell);
    bool CreateMine(const RwV3d* position, CGridArea* cell);
    bool CreateGoal(const RwV3d* position, CGridArea* cell);

    // --- size and marks
    int32_t GetWidth() const { return m_iWidth; }
    int32_t GetHeight() const { return m_iHeight; }
    int32_t GetPointsPerRow() const { return m_iPointsPerRow; }
    int32_t GetPointRows() const { return m_iPointRows; }
    float GetStartColumn() const { return m_fStartColumn; }
    float GetStartRow() const { return m_fStartRow; }
    const RwV3d* GetMarkerPosition(int32_t slot) const;  // slots 0-9 (codes 229-238); null past them
    CGoal* GetGoal() const { return m_pGoal; }           // the level's goal; owned by its cell
    void ForgetGoal(const CTileObject* goal);            // its cell is deleting it

    // --- cells
    // Rows -6 .. -1 give the top border (columns -1 .. width), column -1 and column width the side
    // borders, the rest the playing cells; null anywhere else.
    CGridArea* GetGridArea(int32_t x, int32_t y) const;
    CGridArea* GetGridAreaAtPosition(const RwV3d* position) const;  // null off the grid
    // The cell indices a position falls in, whether or not that cell exists (a point on the bottom
    // line lies in the row below the last); false for a position no index can hold.
    bool GetCellIndexAtPosition(const RwV3d* position, int32_t* x, int32_t* y) const;
    RwV3d GetAreaPosition(int32_t x, int32_t y) const;              // P on this grid
    static RwV3d GetGridAreaCentre(int32_t x, int32_t y);           // P on the current grid
    static CGridManager* GetCurrent() { return s_pCurrent; }        // the grid built last
    // The neighbouring playing cell, null at the edge of the playing field.
    CGridArea* GetAreaLeft(const CGridArea* cell) const;
    CGridArea* GetAreaRight(const CGridArea* cell) const;
    CGridArea* GetAreaAbove(const CGridArea* cell) const;
    CGridArea* GetAreaBelow(const CGridArea* cell) const;
    float GetFillAt(int32_t x, int32_t y) const;     // 0.0 without a cell or terrain
    bool IsDiggableAt(int32_t x, int32_t y) const;   // false without a cell or tile object
    // The tile object of cell (x, y) or the first one below it in its column; null past the
    // bottom row.
    CTileObject* FindTileObjectBelow(int32_t x, int32_t y) const;

    // --- corner points
    // Corners 0, 2, 4 lie in column x of the lattice, 1, 3, 5 in column x + 1; corners 0 and 1
    // (and any other index) in row 2y, 2 and 3 in row 2y + 1, 4 and 5 in row 2y + 2.
    int32_t GetGridPointIndex(int32_t x, int32_t y, int32_t corner) const;
    CGridPoint* GetGridPoint(int32_t x, int32_t y, int32_t corner) const;  // null off the lattice
    static bool IsTopCorner(int32_t corner) { return corner == 0 || corner == 1; }
    static bool IsMiddleCorner(int32_t corner) { return corner == 2 || corner == 3; }
    static bool IsBottomCorner(int32_t corner) { return corner == 4 || corner == 5; }
    static bool IsLeftCorner(int32_t corner) { return corner == 0 || corner == 2 || corner == 4; }

private:
    static void GetLatticeCell(int32_t x, int32_t y, int32_t corner, int32_t* column, int32_t* row);
    bool CreateCells();
    bool CreateObjectFromCode(uint8_t code, const RwV3d* position, int32_t index);
    CGridArea* GetPlayingArea(int32_t x, int32_t y) const;
    bool CreateFullWaterGeometry();
    bool CreateFillingWaterGeometry();
    bool SpreadWaterFrom(CGridArea* source);
    bool CreateSpreadWater(CGridArea* cell, const CTerrain* terrain);
    bool CreateTopWater(CWater* water, const RwV3d* position, int32_t shape);

    std::vector<CGridPoint*> m_points;  // (width + 1) x (2 height + 1), row-major
    RwV3d                    m_markerPositions[kMarkerSlots];
    std::vector<CGridArea*>  m_areas;        // width x height, index width x y + x
    std::vector<CGridArea*>  m_leftBorder;   // column -1, rows 0 .. height - 1
    std::vector<CGridArea*>  m_rightBorder;  // column width
    std::vector<CGridArea*>  m_topBorder;    // (width + 2) x (y + 6) + x + 1 for rows -6 .. -1
    int32_t                  m_iHeight;
    int32_t                  m_iWidth;
    int32_t                  m_iPointsPerRow;
    int32_t                  m_iPointRows;
    float                    m_fStartColumn;
    float                    m_fStartRow;
    CGoal*                   m_pGoal;
    std::vector<CTileObject*> m_platforms;  // Update's moving platforms; kept to spare an allocation a frame

    static CGridManager* s_pCurrent;
};
