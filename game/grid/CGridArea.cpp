/*
 * Implements one grid cell. The manager constructs it, Set gives it its column, row and reference
 * position, and Initialise then takes its six corner points from the manager's lattice. All five
 * object slots go through ReplaceSlot, which points the new object at this cell and deletes the
 * object it displaces, telling the grid to drop a displaced goal. Update removes a mine flagged
 * through SetRemoveMine before updating the object slot, and Release empties every slot the same
 * way.
 */
#include "game/grid/CGridArea.h"

#include "app/Log.h"
#include "game/grid/CGridManager.h"
#include "game/grid/CGridPoint.h"
#include "game/tiles/CGoal.h"
#include "game/tiles/CLadder.h"
#include "game/tiles/CTerrain.h"
#include "game/tiles/CTileObject.h"
#include "game/tiles/CWater.h"

CGridArea::CGridArea(CGridManager* grid)
    : m_pGrid(grid), m_pTileObject(nullptr), m_pWater(nullptr), m_pObject(nullptr), m_pLadder(nullptr),
      m_pAbility(nullptr), m_iX(0), m_iY(0), m_position{0.0f, 0.0f, 0.0f}, m_apCorners{}, m_uRemoveMine(0) {}

CGridArea::~CGridArea() { CGridArea::Release(); }

// The slot takes the new object before the old one is deleted. Passing the object the slot already
// holds only sets its cell again, because previous equals object. Passing null just empties the
// slot. ForgetGoal clears the grid's goal only when it is this very object.
template <class T>
static void ReplaceSlot(CGridArea* cell, T*& slot, T* object) {
    T* previous = slot;
    slot = object;
    if (object != nullptr) {
        object->SetCell(cell);
    }
    if (previous != nullptr && previous != object) {
        // The grid must not keep naming a goal that is gone.
        if (cell->GetGrid() != nullptr && previous->IsGoal()) {
            cell->GetGrid()->ForgetGoal(previous);
        }
        delete previous;
    }
}

// The destructor calls this too. Emptying the slots through ReplaceSlot means a goal in the object
// slot is forgotten by the grid, and a second call finds every slot empty.
bool CGridArea::Release() {
    ReplaceSlot<CTileObject>(this, m_pTileObject, nullptr);
    ReplaceSlot<CWater>(this, m_pWater, nullptr);
    ReplaceSlot<CLadder>(this, m_pLadder, nullptr);
    ReplaceSlot<CTileObject>(this, m_pAbility, nullptr);
    ReplaceSlot<CTileObject>(this, m_pObject, nullptr);
    m_uRemoveMine = 0;
    return true;
}

void CGridArea::Set(int32_t x, int32_t y, const RwV3d* position) {
    m_iX = x;
    m_iY = y;
    m_position = *position;
}

// Set must run first, because the corner positions come from m_position. Neighbours share points
// and compute the same place for them: P.x falls 40 per column, so cell x's corner 1 lies at P.x -
// 20 and cell x+1's corner 0 at (P.x - 40) + 20. The loop stops at the first missing or refusing
// point and keeps the corners it already stored.
bool CGridArea::Initialise() {
    for (int32_t corner = 0; corner < 6; ++corner) {
        CGridPoint* point = m_pGrid != nullptr ? m_pGrid->GetGridPoint(m_iX, m_iY, corner) : nullptr;
        const RwV3d position = GetCornerPosition(corner, &m_position);
        if (point == nullptr || !point->SetPosition(&position)) {
            return LogFailureText("FAILED: CGridArea::Initialise() - GridPoint Initialisation");
        }
        m_apCorners[corner] = point;
    }
    return true;
}

void CGridArea::Render() {}

// The flag is cleared every frame, even when the object slot holds no mine, so a removal request
// lasts one update. The mine is deleted before the update, so it never runs again.
void CGridArea::Update(float dt) {
    if (m_uRemoveMine != 0 && m_pObject != nullptr && m_pObject->IsMine()) {
        ReplaceSlot<CTileObject>(this, m_pObject, nullptr);
    }
    m_uRemoveMine = 0;
    if (m_pObject != nullptr) {
        m_pObject->Update(dt);
    }
}

// Example: P = (100, 60, 0) gives corner 3 at (80, 40, 0), and index 7 gives (100, 40, 0).
RwV3d CGridArea::GetCornerPosition(int32_t corner, const RwV3d* position) {
    static const float kOffsets[6][2] = {{20.0f, 0.0f},   {-20.0f, 0.0f},  {20.0f, -20.0f},
                                         {-20.0f, -20.0f}, {20.0f, -40.0f}, {-20.0f, -40.0f}};
    const bool known = corner >= 0 && corner < 6;
    return {position->x + (known ? kOffsets[corner][0] : 0.0f), position->y + (known ? kOffsets[corner][1] : -20.0f),
            position->z};
}

CGridPoint* CGridArea::GetCorner(int32_t corner) const {
    return corner >= 0 && corner < 6 ? m_apCorners[corner] : nullptr;
}

int32_t CGridArea::GetCornerIndex(const CGridPoint* point) const {
    for (int32_t corner = 0; point != nullptr && corner < 6; ++corner) {
        if (m_apCorners[corner] == point) {
            return corner;
        }
    }
    return -1;
}

// Trace: with an empty tile slot, kind 3 and a goal in the object slot, the goal's middle piece is
// returned. A left or right marker returns the grid goal's left or right piece. Any other object,
// a grid with no goal, or kind 1 returns null.
CTileObject* CGridArea::GetTileObject(int32_t kind) const {
    if (m_pTileObject != nullptr) {
        return m_pTileObject;
    }
    if (kind < 2 || kind > 5 || m_pObject == nullptr) {
        return nullptr;
    }
    if (m_pObject->IsGoal()) {
        CGoal* goal = dynamic_cast<CGoal*>(m_pObject);
        return goal != nullptr ? goal->GetMiddlePiece() : nullptr;
    }
    CGoal* goal = m_pGrid != nullptr ? m_pGrid->GetGoal() : nullptr;
    if (goal == nullptr) {
        return nullptr;
    }
    if (m_pObject->IsGoalLeft()) {
        return goal->GetLeftPiece();
    }
    if (m_pObject->IsGoalRight()) {
        return goal->GetRightPiece();
    }
    return nullptr;
}

void CGridArea::SetTileObject(CTileObject* object) { ReplaceSlot(this, m_pTileObject, object); }
void CGridArea::SetWater(CWater* water) { ReplaceSlot(this, m_pWater, water); }
void CGridArea::SetObject(CTileObject* object) { ReplaceSlot(this, m_pObject, object); }
void CGridArea::SetLadder(CLadder* ladder) { ReplaceSlot(this, m_pLadder, ladder); }
void CGridArea::SetAbility(CTileObject* ability) { ReplaceSlot(this, m_pAbility, ability); }

// The object is neither deleted nor changed, so it keeps naming this cell until its new owner sets
// its cell.
static CTileObject* TakeSlot(CTileObject*& slot) {
    CTileObject* object = slot;
    slot = nullptr;
    return object;
}

CTileObject* CGridArea::TakeTileObject() { return TakeSlot(m_pTileObject); }
CTileObject* CGridArea::TakeObject() { return TakeSlot(m_pObject); }
CTileObject* CGridArea::TakeAbility() { return TakeSlot(m_pAbility); }
