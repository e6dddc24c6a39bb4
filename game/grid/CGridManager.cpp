/*
 * Builds and owns the level's grid from its tile layout: a width byte, a height byte, then one
 * code per cell. CreateLayout releases any old grid, makes the lattice points, the border cells
 * and the playing cells, makes each cell's object from its code, and then runs two water passes.
 * The first gives the layout's water cells their fill and surface; the second spreads water into
 * neighbouring partly filled terrain. s_pCurrent names the grid laid out last and serves the
 * static GetGridAreaCentre. Lookups map cell indices and world positions to playing or border
 * cells, and Update runs the cells before the moving platforms.
 */
#include "game/grid/CGridManager.h"

#include "app/Log.h"
#include "game/common/BinaryFile.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridPoint.h"
#include "game/tiles/CGoal.h"
#include "game/tiles/CLadder.h"
#include "game/tiles/CMine.h"
#include "game/tiles/CTerrain.h"
#include "game/tiles/CWater.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"

#include <cmath>

// Set by CreateLayout and cleared only when that same grid releases.
CGridManager* CGridManager::s_pCurrent = nullptr;

namespace {

// Cells are 40 units wide and tall, so world position and cell index differ by this factor.
const float kTileSize = 40.0f;

// Logs a factory's refusal, deletes the object and answers false.
template <class T>
bool Refuse(const char* where, const char* reason, T* object) {
    delete object;
    return LogFailure(where, reason);
}

// Each entry is nulled before the vector is cleared, so the vector is empty afterwards.
template <class T>
void DeleteAll(std::vector<T*>& objects) {
    for (T*& object : objects) {
        delete object;
        object = nullptr;
    }
    objects.clear();
}

// A cell index from a world coordinate: truncated toward zero, so points just above row 0 (or
// just left of column 0) still fall in it. Nothing for values no cell index can hold.
bool ToCellIndex(float value, int32_t* index) {
    // Example: 3.7 gives 3, -0.9 gives 0 and -1.2 gives -1. NaN, infinities and anything past one
    // million are refused, which keeps the cast within int32_t.
    const float truncated = std::trunc(value);
    if (!std::isfinite(truncated) || truncated < -1.0e6f || truncated > 1.0e6f) {
        return false;
    }
    *index = static_cast<int32_t>(truncated);
    return true;
}

// Columns run toward negative x and rows toward negative y. Example: width 10 and height 8 put
// cell (0, 0) at (200, 160, 0) and cell (3, 2) at (80, 80, 0).
RwV3d PositionOnGrid(int32_t width, int32_t height, int32_t x, int32_t y) {
    return {kTileSize * static_cast<float>(width) / 2.0f - kTileSize * static_cast<float>(x),
            kTileSize * static_cast<float>(height) / 2.0f - kTileSize * static_cast<float>(y), 0.0f};
}

// These are the terrain shape numbers that SpreadWaterFrom treats as closed on that side; any
// other shape counts as open.
bool HasSolidRight(int32_t shape) { return shape == 0 || shape == 4 || shape == 6 || shape == 10; }
bool HasSolidLeft(int32_t shape) { return shape == 1 || shape == 5 || shape == 7 || shape == 11; }

}  // namespace

// The default size holds until CreateLayout sets the real one; Release restores it.
CGridManager::CGridManager()
    : m_markerPositions{}, m_iHeight(kDefaultHeight), m_iWidth(kDefaultWidth), m_iPointsPerRow(0), m_iPointRows(0),
      m_fStartColumn(0.0f), m_fStartRow(0.0f), m_pGoal(nullptr) {}

CGridManager::~CGridManager() { CGridManager::Release(); }

// Cells are deleted while the grid is still whole, so a goal's cell can call ForgetGoal. m_pGoal
// is only nulled, because the goal belongs to its cell and is deleted with it. Every field returns
// to its pre-layout value.
bool CGridManager::Release() {
    DeleteAll(m_areas);
    DeleteAll(m_leftBorder);
    DeleteAll(m_rightBorder);
    DeleteAll(m_topBorder);
    DeleteAll(m_points);
    m_pGoal = nullptr;
    m_iWidth = kDefaultWidth;
    m_iHeight = kDefaultHeight;
    m_iPointsPerRow = 0;
    m_iPointRows = 0;
    m_fStartColumn = 0.0f;
    m_fStartRow = 0.0f;
    for (RwV3d& marker : m_markerPositions) {
        marker = {0.0f, 0.0f, 0.0f};
    }
    if (s_pCurrent == this) {
        s_pCurrent = nullptr;
    }
    return true;
}

// Building happens in CreateLayout; this only reports success.
bool CGridManager::Initialise() { return true; }

// Only playing cells are rendered; border cells are not.
void CGridManager::Render() {
    for (CGridArea* cell : m_areas) {
        cell->Render();
    }
}

// A moving platform hands itself from cell to cell: updated through its cell, one moving on into
// a cell the loop has yet to reach would run twice in a frame. Each runs once, after the cells.
void CGridManager::Update(float dt) {
    m_platforms.clear();
    for (CGridArea* cell : m_areas) {
        CTileObject* object = cell->GetTileObject();
        if (object != nullptr && object->IsMovingPlatform()) {
            m_platforms.push_back(object);
        }
    }
    for (CGridArea* cell : m_areas) {
        cell->Update(dt);
    }
    for (CTileObject* platform : m_platforms) {
        platform->Update(dt);
    }
    m_platforms.clear();  // a platform may be gone by the next frame
}

// --- building

bool CGridManager::ParseLevelTileLayout(RtFile* file) {
    // The layout is read row by row, so code index = width * y + x. A 3 by 2 grid takes 2 + 6
    // bytes. A short file fails before CreateLayout runs and leaves the current grid untouched.
    uint8_t width = 0;
    uint8_t height = 0;
    if (!ReadU8(file, &width) || !ReadU8(file, &height)) {
        return LogFailure("CGridManager::ParseLevelTileLayout()", "FAILED: Could not read the grid size.");
    }
    std::vector<uint8_t> codes(static_cast<size_t>(width) * height);
    for (uint8_t& code : codes) {
        if (!ReadU8(file, &code)) {
            return LogFailure("CGridManager::ParseLevelTileLayout()", "FAILED: Could not read a tile code.");
        }
    }
    return CreateLayout(width, height, codes.data());
}

bool CGridManager::CreateLayout(int32_t width, int32_t height, const uint8_t* codes) {
    // Each side is limited to 0-255. Null codes are accepted only for an empty grid.
    if (width < 0 || height < 0 || width > 255 || height > 255 || (codes == nullptr && width * height > 0)) {
        return LogFailure("CGridManager::CreateLayout()", "FAILED: Grid size out of range.");
    }
    Release();
    m_iWidth = width;
    m_iHeight = height;
    // Each cell has a top, middle and bottom point row, and vertical neighbours share top and
    // bottom rows. A 10 by 8 grid therefore has 11 x 17 = 187 points.
    m_iPointsPerRow = width + 1;
    m_iPointRows = 2 * height + 1;
    // Set before the cells exist, so static centre lookups made while building already use this
    // grid.
    s_pCurrent = this;
    if (!CreateCells()) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t index = width * y + x;
            const uint8_t code = codes[index];
            const RwV3d position = GetAreaPosition(x, y);
            // A start or marker code that appears twice keeps the last cell read. Each marker code
            // indexes its slot by its offset from kTileCodeFirstMarker.
            if (code == kTileCodeStart) {
                m_fStartColumn = static_cast<float>(x);
                m_fStartRow = static_cast<float>(y);
            } else if (code >= kTileCodeFirstMarker && code <= kTileCodeLastMarker) {
                m_markerPositions[code - kTileCodeFirstMarker] = position;
            }
            // Cells are filled left to right. A goal puts its right marker in a cell whose own
            // code is read afterwards, so an object code there replaces that marker.
            CreateObjectFromCode(code, &position, index);  // a refusal is logged; the layout goes on
        }
    }
    // The water passes run after every object exists, because both inspect the neighbours' terrain
    // and water.
    if (!CreateFullWaterGeometry()) {
        return LogFailureText("FAILED: CGridManager::ParseLevelTileLayout() - Could not create full water geometry");
    }
    if (!CreateFillingWaterGeometry()) {
        return LogFailureText("FAILED: CGridManager::ParseLevelTileLayout() - Could not create filling water geometry");
    }
    return true;
}

bool CGridManager::CreateCells() {
    // Points come first because each playing cell's Initialise fetches its corners.
    m_points.resize(static_cast<size_t>(m_iPointsPerRow) * m_iPointRows);
    for (CGridPoint*& point : m_points) {
        point = new CGridPoint();
    }
    auto makeCell = [this](int32_t x, int32_t y) {
        CGridArea* cell = new CGridArea(this);
        const RwV3d position = GetAreaPosition(x, y);
        cell->Set(x, y, &position);
        return cell;
    };
    // Border cells are never initialised, so their GetCorner gives null. The left border is column
    // -1 and the right border column width, both for rows 0 to height - 1.
    for (int32_t y = 0; y < m_iHeight; ++y) {
        m_leftBorder.push_back(makeCell(-1, y));
    }
    for (int32_t y = 0; y < m_iHeight; ++y) {
        m_rightBorder.push_back(makeCell(m_iWidth, y));
    }
    // The top border spans columns -1 to width across kTopBorderRows rows. Row -kTopBorderRows is
    // stored first with x = -1 at offset 0, so (width, -1) is the last entry.
    m_topBorder.resize(static_cast<size_t>(m_iWidth + 2) * kTopBorderRows);
    for (int32_t y = -1; y >= -kTopBorderRows; --y) {
        for (int32_t x = -1; x <= m_iWidth; ++x) {
            m_topBorder[(m_iWidth + 2) * (y + kTopBorderRows) + x + 1] = makeCell(x, y);
        }
    }
    for (int32_t y = 0; y < m_iHeight; ++y) {
        // Cells are appended in row order, so m_areas[width * y + x] is cell (x, y). The cell is
        // stored before Initialise, so Release frees it even when Initialise fails.
        for (int32_t x = 0; x < m_iWidth; ++x) {
            CGridArea* cell = makeCell(x, y);
            m_areas.push_back(cell);
            if (!cell->Initialise()) {
                return LogFailure("CGridManager::ParseLevelTileLayout()", "FAILED: Could not initialise a normal grid area.");
            }
        }
    }
    return true;
}

// Codes below 224 are terrain. The terrain-with-ladder code builds both and tries the ladder even
// when the terrain failed; the result is false if either failed.
bool CGridManager::CreateObjectFromCode(uint8_t code, const RwV3d* position, int32_t index) {
    CGridArea* cell = m_areas[index];
    if (code < 224) {
        const bool terrain = CreateTerrain(code, position, cell) != nullptr;
        if (code == kTileCodeTerrainWithLadder) {
            return CreateLadder(position, cell) && terrain;
        }
        return terrain;
    }
    switch (code) {
    case kTileCodeWater:
        return CreateWater(position, cell);
    case kTileCodeLadder:
        return CreateLadder(position, cell);
    case kTileCodeMine:
        return CreateMine(position, cell);
    case kTileCodeGoal:
        return CreateGoal(position, cell);
    default:
        return true;  // markers, the start, empty cells: nothing to make
    }
}

// On a refusal the terrain is deleted and null is returned. Otherwise the cell, when given, owns
// the terrain before it is shown.
CTerrain* CGridManager::CreateTerrain(int32_t code, const RwV3d* position, CGridArea* cell) {
    const char* where = "CGridManager::CreateTerrain()";
    CTerrain* terrain = new CTerrain();
    if (!terrain->Initialise(code)) {
        Refuse(where, "FAILED: Could not initialise terrain", terrain);
        return nullptr;
    }
    if (!terrain->LoadModelReference(position)) {
        Refuse(where, "FAILED: Could not load model reference", terrain);
        return nullptr;
    }
    if (!terrain->InitialiseParticleEmitter(position)) {
        Refuse(where, "FAILED: Could not load particle reference", terrain);
        return nullptr;
    }
    if (cell != nullptr) {
        cell->SetTileObject(terrain);
    }
    terrain->Show();
    return terrain;
}

// Only the water object is made here. Its models come from CreateFullWaterGeometry.
bool CGridManager::CreateWater(const RwV3d* position, CGridArea* cell) {
    (void)position;  // the water's models come from the water geometry pass
    CWater* water = new CWater();
    if (!water->Initialise()) {
        return Refuse("CGridManager::CreateWater()", "FAILED: Could not initialise water", water);
    }
    cell->SetWater(water);
    return true;
}

bool CGridManager::CreateLadder(const RwV3d* position, CGridArea* cell) {
    const char* where = "CGridManager::CreateLadder()";
    CLadder* ladder = new CLadder();
    if (!ladder->Initialise()) {
        return Refuse(where, "FAILED: Could not initialise ladder", ladder);
    }
    if (!ladder->LoadModelReference(position)) {
        return Refuse(where, "FAILED: Could not load model reference", ladder);
    }
    cell->SetLadder(ladder);
    ladder->Show();
    return true;
}

bool CGridManager::CreateMine(const RwV3d* position, CGridArea* cell) {
    const char* where = "CGridManager::CreateMine()";
    CMine* mine = new CMine();
    if (!mine->Initialise()) {
        return Refuse(where, "FAILED: Could not initialise mine", mine);
    }
    if (!mine->LoadModelReference(position)) {
        return Refuse(where, "FAILED: Could not load model reference", mine);
    }
    if (!mine->LoadCelShading()) {
        return Refuse(where, "FAILED: Could not load cel shading", mine);
    }
    cell->SetObject(mine);
    mine->Show();
    return true;
}

// Neighbours are checked before anything is made, so a refusal leaves no goal behind. Left and
// right must be playing cells, so a goal in the first or last column is refused. The cell above
// may be a top border cell when the goal sits in row 0.
bool CGridManager::CreateGoal(const RwV3d* position, CGridArea* cell) {
    const char* where = "CGridManager::CreateGoal()";
    // The goal's markers and pieces take the cells on both sides.
    CGridArea* left = GetAreaLeft(cell);
    CGridArea* right = GetAreaRight(cell);
    CGridArea* above = GetGridArea(cell->GetX(), cell->GetY() - 1);
    if (left == nullptr || right == nullptr || above == nullptr) {
        return LogFailure(where, "FAILED: The goal needs a cell on each side");
    }
    CGoal* goal = new CGoal();
    if (!goal->Initialise()) {
        return Refuse(where, "FAILED: Could not initialise goal", goal);
    }
    if (!goal->LoadModelReference(position)) {
        return Refuse(where, "FAILED: Could not load model reference", goal);
    }
    if (!goal->LoadAnimations()) {
        return Refuse(where, "FAILED: Could not load animation manager", goal);
    }
    if (!goal->LoadCelShading()) {
        return Refuse(where, "FAILED: Could not load cel shading", goal);
    }
    // m_pGoal is set before the markers, so GetTileObject on a marker cell finds the goal's pieces
    // once CreatePieces has run. If CreatePieces fails, the goal stays in its cell and in m_pGoal.
    cell->SetObject(goal);
    m_pGoal = goal;
    goal->Show();
    const int32_t markers[3] = {kModelIdGoalLeft, kModelIdGoalRight, kModelIdGoalTop};
    CGridArea* markerCells[3] = {left, right, above};
    for (int32_t i = 0; i < 3; ++i) {
        CTileObject* marker = new CTileObject();
        marker->SetModelId(markers[i]);
        markerCells[i]->SetObject(marker);  // deletes what the cell held there
    }
    if (!goal->CreatePieces(this)) {
        return LogFailure(where, "FAILED: Could not create the goal's pieces");
    }
    return true;
}

// --- water geometry

bool CGridManager::CreateFullWaterGeometry() {
    // At this point only cells whose code was water hold water. A surface is added when there is
    // no cell above, or when the cell above holds neither water nor a tile object; an object such
    // as a mine there does not stop it.
    for (int32_t x = 0; x < m_iWidth; ++x) {
        for (int32_t y = 0; y < m_iHeight; ++y) {
            CGridArea* cell = GetPlayingArea(x, y);
            CWater* water = cell->GetWater();
            if (water == nullptr) {
                continue;
            }
            if (!water->LoadModelReference(CWater::kFill, cell->GetPosition(), 12)) {
                return false;
            }
            water->GetFillModel()->AddToWorld();
            CGridArea* above = GetAreaAbove(cell);
            if (above == nullptr || (above->GetWater() == nullptr && above->GetTileObject() == nullptr)) {
                if (!CreateTopWater(water, cell->GetPosition(), 12)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The rotation, looped animation and surface setup use what the three loads made, so any failed
// load stops here and ends the whole pass.
bool CGridManager::CreateTopWater(CWater* water, const RwV3d* position, int32_t shape) {
    const char* where = "CGridManager::CreateTopWater()";
    if (!water->LoadModelReference(CWater::kSurface, position, shape)) {
        return LogFailure(where, "FAILED: Could not load model reference - wave");
    }
    if (!water->LoadAnimations()) {
        return LogFailure(where, "FAILED: Could not load animation manager - wave");
    }
    if (!water->LoadParticleReference()) {
        return LogFailure(where, "FAILED: Could not attach particle emitter");
    }
    water->GetModelReference()->SetRotationY(180.0f);
    water->GetAnimationManager()->PlayLoopedDefault(1);
    water->SetupSurface();
    water->Show();
    return true;
}

// Sources are water cells without terrain. Spread water always sits on terrain, so water made
// during this loop never becomes a source itself.
bool CGridManager::CreateFillingWaterGeometry() {
    for (int32_t x = 0; x < m_iWidth; ++x) {
        for (int32_t y = 0; y < m_iHeight; ++y) {
            CGridArea* cell = GetPlayingArea(x, y);
            if (cell->GetWater() != nullptr && cell->GetTileObject() == nullptr && !SpreadWaterFrom(cell)) {
                return false;
            }
        }
    }
    return true;
}

// Water runs from a water cell into the partly filled terrain of its left, right and lower
// neighbours, and on through open sides: never into empty cells, never into full or wet ones.
// Depth first, left before right before down, on a stack of its own: a long run of ramps must not
// exhaust the call stack.
bool CGridManager::SpreadWaterFrom(CGridArea* source) {
    enum Direction { kLeft, kRight, kDown };
    struct Step {
        CGridArea* cell;
        Direction  direction;
    };
    // Pushed down, right, left, so the left neighbour is popped first.
    std::vector<Step> pending = {{GetAreaBelow(source), kDown}, {GetAreaRight(source), kRight},
                                 {GetAreaLeft(source), kLeft}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        const CTerrain* terrain =
            step.cell != nullptr ? dynamic_cast<const CTerrain*>(step.cell->GetTileObject()) : nullptr;
        // The walk ends at cells without terrain (empty, ladder only, border or outside), at full
        // shapes, and at cells already wet. The wet check gives each cell water at most once,
        // which makes the walk finite.
        if (terrain == nullptr || terrain->IsFullShape() || step.cell->GetWater() != nullptr) {
            continue;
        }
        const int32_t shape = terrain->GetShape();
        // Moving left, water meets the cell's right side, and moving right it meets the left side.
        // Example: water entering a shape-0 cell from the right stops there, while a shape-1 cell
        // takes it.
        const bool blocked = (step.direction == kLeft && HasSolidRight(shape)) ||
                             (step.direction == kRight && HasSolidLeft(shape)) ||
                             (step.direction == kDown && terrain->HasSolidTop());
        if (blocked) {
            continue;
        }
        if (!CreateSpreadWater(step.cell, terrain)) {
            return false;
        }
        // Pushed last to first, so they run in the order left, right, down.
        const bool down = step.direction != kDown && terrain->HasSolidTop();  // full shapes stopped above
        // No step goes back the way it came. A cell entered moving left never pushes right, and
        // one entered moving right never pushes left.
        const bool right = step.direction != kLeft && !HasSolidRight(shape);
        const bool left = step.direction != kRight && !HasSolidLeft(shape);
        if (down) {
            pending.push_back({GetAreaBelow(step.cell), kDown});
        }
        if (right) {
            pending.push_back({GetAreaRight(step.cell), kRight});
        }
        if (left) {
            pending.push_back({GetAreaLeft(step.cell), kLeft});
        }
    }
    return true;
}

// The fill model uses the complement of the terrain's shape, so the water takes the part of the
// cell the terrain leaves empty. Only ramps get a surface, and only when a playing cell above
// holds neither a tile object nor water; a ramp in row 0 gets none.
bool CGridManager::CreateSpreadWater(CGridArea* cell, const CTerrain* terrain) {
    const char* where = "CGridManager::CreateSpreadWater()";
    const int32_t shape = CTerrain::GetComplementShape(terrain->GetShape());
    const bool ramp = terrain->IsRampShape();
    CWater* water = new CWater();
    if (!water->Initialise()) {
        return Refuse(where, "FAILED: CGridManager::CreateWater() - Could not initialise water", water);
    }
    if (!water->LoadModelReference(CWater::kFill, cell->GetPosition(), shape)) {
        return Refuse(where, "FAILED: Could not load model reference", water);
    }
    water->GetFillModel()->AddToWorld();
    cell->SetWater(water);
    CGridArea* above = GetAreaAbove(cell);
    if (ramp && above != nullptr && above->GetTileObject() == nullptr && above->GetWater() == nullptr) {
        return CreateTopWater(water, cell->GetPosition(), shape);
    }
    return true;
}

// --- marks

const RwV3d* CGridManager::GetMarkerPosition(int32_t slot) const {
    // Slots outside the range give null. A slot that no marker code filled reads (0, 0, 0).
    return slot >= 0 && slot < kMarkerSlots ? &m_markerPositions[slot] : nullptr;
}

// Only a matching pointer clears the goal, so a cell deleting some other goal object leaves
// m_pGoal alone.
void CGridManager::ForgetGoal(const CTileObject* goal) {
    if (goal != nullptr && static_cast<const CTileObject*>(m_pGoal) == goal) {
        m_pGoal = nullptr;
    }
}

// --- cells

CGridArea* CGridManager::GetPlayingArea(int32_t x, int32_t y) const {
    // Only playing cells are returned; border coordinates give null.
    if (x < 0 || x >= m_iWidth || y < 0 || y >= m_iHeight || m_areas.empty()) {
        return nullptr;
    }
    return m_areas[static_cast<size_t>(m_iWidth) * y + x];
}

CGridArea* CGridManager::GetGridArea(int32_t x, int32_t y) const {
    // Valid x runs from -1 to width and y from -kTopBorderRows to height - 1; there is no border
    // below the grid. With width 10, (-1, 2) is m_leftBorder[2], (10, 2) is m_rightBorder[2] and
    // (4, -1) is a top border cell.
    if (x < -1 || x > m_iWidth || y < -kTopBorderRows || y >= m_iHeight) {
        return nullptr;
    }
    if (y < 0) {
        return m_topBorder.empty() ? nullptr : m_topBorder[static_cast<size_t>(m_iWidth + 2) * (y + kTopBorderRows) + x + 1];
    }
    if (x == -1) {
        return m_leftBorder.empty() ? nullptr : m_leftBorder[y];
    }
    if (x == m_iWidth) {
        return m_rightBorder.empty() ? nullptr : m_rightBorder[y];
    }
    return GetPlayingArea(x, y);
}

// This is the inverse of PositionOnGrid. The +20 is there because P lies mid-cell horizontally but
// on the top edge vertically. With width 10, column 3 spans x from 100 down to 60: x = 80 gives
// (220 - 80) / 40 = 3.5, so 3, and x = 60 gives 4. With height 8, y = 41 gives row 2 and y = 40
// gives row 3. The indices are not range-checked here.
bool CGridManager::GetCellIndexAtPosition(const RwV3d* position, int32_t* x, int32_t* y) const {
    const float halfWidth = 20.0f * static_cast<float>(m_iWidth);
    const float halfHeight = 20.0f * static_cast<float>(m_iHeight);
    return position != nullptr && ToCellIndex((halfWidth + 20.0f - position->x) / kTileSize, x) &&
           ToCellIndex((halfHeight - position->y) / kTileSize, y);
}

// Out-of-range indices give null through GetGridArea, which also covers border cells.
CGridArea* CGridManager::GetGridAreaAtPosition(const RwV3d* position) const {
    int32_t x = 0;
    int32_t y = 0;
    return GetCellIndexAtPosition(position, &x, &y) ? GetGridArea(x, y) : nullptr;
}

RwV3d CGridManager::GetAreaPosition(int32_t x, int32_t y) const { return PositionOnGrid(m_iWidth, m_iHeight, x, y); }

// This returns the same reference position P as GetAreaPosition, taken from the current grid. With
// no current grid it uses the default size.
RwV3d CGridManager::GetGridAreaCentre(int32_t x, int32_t y) {
    if (s_pCurrent != nullptr) {
        return s_pCurrent->GetAreaPosition(x, y);
    }
    return PositionOnGrid(kDefaultWidth, kDefaultHeight, x, y);  // as a released grid
}

// These four look up playing cells only, so a cell on the edge gets null rather than a border
// cell.
CGridArea* CGridManager::GetAreaLeft(const CGridArea* cell) const {
    return cell != nullptr ? GetPlayingArea(cell->GetX() - 1, cell->GetY()) : nullptr;
}

CGridArea* CGridManager::GetAreaRight(const CGridArea* cell) const {
    return cell != nullptr ? GetPlayingArea(cell->GetX() + 1, cell->GetY()) : nullptr;
}

CGridArea* CGridManager::GetAreaAbove(const CGridArea* cell) const {
    return cell != nullptr ? GetPlayingArea(cell->GetX(), cell->GetY() - 1) : nullptr;
}

CGridArea* CGridManager::GetAreaBelow(const CGridArea* cell) const {
    return cell != nullptr ? GetPlayingArea(cell->GetX(), cell->GetY() + 1) : nullptr;
}

// Border cells are included. Any cell without terrain reads 0.
float CGridManager::GetFillAt(int32_t x, int32_t y) const {
    CGridArea* cell = GetGridArea(x, y);
    const CTerrain* terrain = cell != nullptr ? dynamic_cast<const CTerrain*>(cell->GetTileObject()) : nullptr;
    return terrain != nullptr ? terrain->GetFill() : 0.0f;
}

bool CGridManager::IsDiggableAt(int32_t x, int32_t y) const {
    CGridArea* cell = GetGridArea(x, y);
    return cell != nullptr && cell->GetTileObject() != nullptr && cell->GetTileObject()->IsDiggable();
}

// The search starts with the cell itself and walks down until GetGridArea gives null past the
// bottom row. A negative y starts in the top border.
CTileObject* CGridManager::FindTileObjectBelow(int32_t x, int32_t y) const {
    for (CGridArea* cell = GetGridArea(x, y); cell != nullptr; cell = GetGridArea(x, ++y)) {
        if (cell->GetTileObject() != nullptr) {
            return cell->GetTileObject();
        }
    }
    return nullptr;
}

// --- corner points

void CGridManager::GetLatticeCell(int32_t x, int32_t y, int32_t corner, int32_t* column, int32_t* row) {
    *column = corner == 1 || corner == 3 || corner == 5 ? x + 1 : x;
    *row = IsMiddleCorner(corner) ? 2 * y + 1 : IsBottomCorner(corner) ? 2 * y + 2 : 2 * y;
}

// Unlike GetGridPoint, this does not check the column or row, so an out-of-range corner gives an
// index outside the lattice or in another row.
int32_t CGridManager::GetGridPointIndex(int32_t x, int32_t y, int32_t corner) const {
    int32_t column = 0;
    int32_t row = 0;
    GetLatticeCell(x, y, corner, &column, &row);
    return m_iPointsPerRow * row + column;
}

// Odd corners take column x + 1. With width 10 there are 11 points per row, so the index is 11 *
// row + column.
CGridPoint* CGridManager::GetGridPoint(int32_t x, int32_t y, int32_t corner) const {
    int32_t column = 0;
    int32_t row = 0;
    GetLatticeCell(x, y, corner, &column, &row);
    if (column < 0 || column >= m_iPointsPerRow || row < 0 || row >= m_iPointRows) {
        return nullptr;  // the index would wrap into another row or leave the lattice
    }
    return m_points[static_cast<size_t>(m_iPointsPerRow) * row + column];
}
