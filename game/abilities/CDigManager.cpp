#include "game/abilities/CDigManager.h"

#include "app/Log.h"
#include "game/abilities/CAbility.h"
#include "game/abilities/CStep.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CStateDazedeDezDigHorizontal.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "game/tiles/CTerrain.h"
#include "present/CCursor.h"
#include "present/CModelReference.h"

namespace {

const float kTNTStartTime = 1.75f;
const float kShrinkRate = 0.5f;  // of the piece a second
const float kBudget = 2.0f;      // cells of terrain a vertical or horizontal dig takes
const int32_t kWholeCell = 12;

CDigManager* LevelDigManager() {
    CLevel* level = CLevel::GetCurrent();
    return level != nullptr ? level->GetDigManager() : nullptr;
}

}  // namespace

CDigManager::CDigManager(CLevel* level) : m_pLevel(level) {}

CDigManager::~CDigManager() { CDigManager::Release(); }

void CDigManager::DeleteRecords() {
    for (Record& record : m_records) {
        delete record.piece;
    }
    m_records.clear();
}

bool CDigManager::Release() {
    DeleteRecords();
    return true;
}

bool CDigManager::Initialise() { return m_pLevel != nullptr; }

void CDigManager::Render() {
    for (Record& record : m_records) {
        record.piece->Render();
    }
}

void CDigManager::CutArea(CGridArea* area, int32_t cutShape, int32_t fromTNT) {
    CTerrain* terrain = CAbility::GetTerrain(area);
    if (terrain == nullptr || !terrain->IsDiggable()) {
        return;
    }
    // A cut that leaves the shape as it is (a ramp's corner cut off a cell the ramp doesn't
    // reach) removes nothing: there is no piece to make.
    const int32_t newShape = CTerrain::CutShape(terrain->GetShape(), cutShape);
    if (newShape != terrain->GetShape()) {
        Dig(terrain, newShape, fromTNT);
    }
}

bool CDigManager::Dig(CTerrain* terrain, int32_t newShape, int32_t fromTNT) {
    CGridArea* area = terrain->GetCell();
    if (area == nullptr) {
        return false;
    }
    const RwV3d centre = *area->GetPosition();
    if (area->GetTileObject() == terrain) {
        area->TakeTileObject();
    }
    terrain->SetCell(nullptr);
    // Steps are made again as plain pieces too: a far step cut away must stop being its near
    // step's partner, and the piece must show the terrain that shrinks.
    if (newShape != -1 || dynamic_cast<CStep*>(terrain) != nullptr) {
        if (newShape != -1 && area->GetGrid() != nullptr) {
            const int32_t base = terrain->IsInDigRange() ? 64 : 32;
            area->GetGrid()->CreateTerrain(CTerrain::GetDugTileCode(newShape, 1, base), &centre, area);
        }
        const int32_t pieceShape = CTerrain::CutShape(terrain->GetShape(), newShape);
        terrain->Release();
        if (!terrain->Initialise(CTerrain::GetDugTileCode(pieceShape, 1, 32)) ||
            !terrain->LoadModelReference(&centre)) {
            LogFailure("CDigManager::Dig()", "FAILED: Could not load model reference");
            delete terrain;
            return false;
        }
        if (!terrain->InitialiseParticleEmitter(&centre)) {
            LogFailure("CDigManager::Dig()", "FAILED: Could not load particle emitter");
            delete terrain;
            return false;
        }
        terrain->Show();
    }
    const bool facingLeft = CAbility::IsDazedeDezFacingLeft();
    // Whatever cuts while Redovu Rev digs sideways goes sideways.
    const CLevel* level = CAbility::GetLevel();
    const CDazedeDez* farmer = level != nullptr ? level->GetDazedeDez() : nullptr;
    const int32_t horizontal =
        farmer != nullptr && farmer->IsInState(CStateDazedeDezDigHorizontal::PeekInstance()) ? 1 : 0;
    m_records.push_back({terrain, centre, fromTNT != 0 ? kTNTStartTime : 0.0f, horizontal, facingLeft ? 1 : 0, 0});
    terrain->StartDigEffect(horizontal != 0, !facingLeft);
    return true;
}

void CDigManager::Update(float dt) {
    if (m_records.empty()) {
        return;
    }
    bool allDone = true;
    for (Record& record : m_records) {
        record.piece->Update(dt);
        record.time += dt;
        const float s = 1.0f - kShrinkRate * record.time;
        if (s > 0.0f) {
            RwV3d offset = {0.0f, -40.0f * (1.0f - s), 0.0f};
            RwV3d scale = {1.0f, s, 1.0f};
            if (record.horizontal != 0) {
                offset = {record.facingLeft != 0 ? 20.0f * (1.0f - s) : -20.0f * (1.0f - s), 0.0f, 0.0f};
                scale = {s, 1.0f, 1.0f};
            }
            if (CModelReference* model = record.piece->GetModelReference()) {
                const RwV3d at = {record.position.x + offset.x, record.position.y + offset.y,
                                  record.position.z + offset.z};
                model->SetScale(scale.x, scale.y, scale.z);
                model->SetPosition(&at);
            }
        } else {
            record.done = 1;
        }
        allDone = allDone && record.done != 0;
    }
    if (!allDone) {
        return;
    }
    DeleteRecords();
    if (m_pLevel != nullptr) {
        m_pLevel->UpdateGroundHeights();
    }
}

void DigCell(CGridArea* area, int32_t shape, int32_t fromTNT) {
    if (CDigManager* digger = LevelDigManager()) {
        digger->CutArea(area, shape, fromTNT);
    }
}

// ---------------------------------------------------------------------------------------------
// The three digs

namespace {

// What a dig does with one cell: a preview highlights it (only a cell that holds terrain), a real
// dig cuts it.
class DigPass {
public:
    DigPass(int32_t preview, CCursor* cursor, CGridManager* grid)
        : m_bPreview(preview != 0), m_pCursor(cursor), m_pGrid(grid) {}

    void Apply(int32_t x, int32_t y, int32_t shape) const {
        CGridArea* area = m_pGrid->GetGridArea(x, y);
        if (!m_bPreview) {
            DigCell(area, shape);
        } else if (CAbility::GetTerrain(area) != nullptr) {
            m_pCursor->HighlightGridArea(area, shape);
        }
    }
    void ApplyWhole(int32_t x, int32_t y) const {
        const CTerrain* terrain = CAbility::GetTerrain(m_pGrid->GetGridArea(x, y));
        Apply(x, y, m_bPreview ? (terrain != nullptr ? terrain->GetShape() : -1) : kWholeCell);
    }
    float Fill(int32_t x, int32_t y) const { return m_pGrid->IsDiggableAt(x, y) ? m_pGrid->GetFillAt(x, y) : 0.0f; }

private:
    bool          m_bPreview;
    CCursor*      m_pCursor;
    CGridManager* m_pGrid;
};

// The frame every dig shares: a real dig hides the highlights first; while they show, nothing
// more happens; afterwards they show for a preview and hide for a real dig. `dig` runs with the
// pass, Redovu Rev's cell and his facing and answers whether it ran.
template <class Dig>
int32_t RunDig(int32_t bPreview, Dig dig) {
    CLevel* level = CAbility::GetLevel();
    CCursor* cursor = level != nullptr ? level->GetCursor() : nullptr;
    CGridManager* grid = level != nullptr ? level->GetGrid() : nullptr;
    CGridArea* area = CAbility::GetDazedeDezArea();
    if (cursor == nullptr || grid == nullptr || area == nullptr) {
        return 0;
    }
    if (bPreview == 0) {
        cursor->SetVisible(false);
    }
    if (cursor->IsVisible()) {
        return 0;
    }
    const int32_t ran = dig(DigPass(bPreview, cursor, grid), area, CAbility::IsDazedeDezFacingLeft());
    cursor->SetVisible(bPreview != 0);
    return ran;
}

struct Offset {
    int32_t dx;  // in column steps n
    int32_t dy;
};

// The budgeted digs: whole cells while the fills add up to at most 2.0, the part of the cell that
// passes it cut to the fill left over, then stop.
int32_t DigBudget(const DigPass& pass, const CGridArea* area, bool left, const Offset* steps, int32_t count,
                  int32_t dyFill, int32_t dyCut, bool vertical) {
    const int32_t n = left ? -1 : 1;
    const int32_t x = area->GetX();
    const int32_t y = area->GetY();
    float first = 0.0f;
    for (int32_t i = 0; i < 4 && i < count; ++i) {
        first += pass.Fill(x + steps[i].dx * n, y + steps[i].dy + dyFill);
    }
    if (!(first > 0.0f)) {
        return 0;
    }
    float total = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t cx = x + steps[i].dx * n;
        const float fill = pass.Fill(cx, y + steps[i].dy + dyFill);
        total += fill;
        const int32_t cy = y + steps[i].dy + dyFill + dyCut;
        if (fill > 0.0f) {
            if (total <= kBudget) {
                pass.ApplyWhole(cx, cy);
            } else {
                const int32_t solidTop = vertical ? 1 : (steps[i].dx != 0 ? 1 : 0);
                pass.Apply(cx, cy, DigShape(solidTop, left ? 1 : 0, total - kBudget));
            }
        }
        if (total >= kBudget) {
            break;
        }
    }
    return 1;
}

}  // namespace

int32_t DigVertical(int32_t bPreview) {
    static const Offset kSteps[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
    return RunDig(bPreview, [](const DigPass& pass, const CGridArea* area, bool left) {
        return DigBudget(pass, area, left, kSteps, 6, 0, 0, true);
    });
}

int32_t DigHorizontal(int32_t bPreview) {
    static const Offset kSteps[] = {{0, -1}, {1, -1}, {1, 0}, {2, -1}, {2, 0}};
    return RunDig(bPreview, [](const DigPass& pass, const CGridArea* area, bool left) {
        const CTerrain* own = CAbility::GetTerrain(area);
        const int32_t shape = own != nullptr ? own->GetShape() : -1;
        // From full ground the body is a row higher; on a ramp the cut is a row above the cell
        // whose fill is counted.
        const int32_t dyFill = CTerrain::IsFullShape(shape) ? -1 : 0;
        const int32_t dyCut = CTerrain::IsRampShape(shape) ? -1 : 0;
        return DigBudget(pass, area, left, kSteps, 5, dyFill, dyCut, false);
    });
}

int32_t DigDiagonal(int32_t bPreview) {
    return RunDig(bPreview, [](const DigPass& pass, const CGridArea* area, bool left) {
        const int32_t n = left ? -1 : 1;
        const int32_t x = area->GetX();
        const int32_t y = area->GetY();
        const CTerrain* own = CAbility::GetTerrain(area);
        const CGridManager* grid = area->GetGrid();
        int32_t shape = -1;
        if (own != nullptr) {
            shape = own->HasSolidTop() ? DigShape(1, left ? 0 : 1, 0.5f) : own->GetShape();
        }
        pass.Apply(x, y, shape);
        if (CAbility::GetTerrain(grid->GetGridArea(x + n, y)) != nullptr) {
            pass.ApplyWhole(x + n, y);
        }
        if (const CTerrain* upper = CAbility::GetTerrain(grid->GetGridArea(x + n, y - 1))) {
            if (upper->IsRampShape()) {
                shape = upper->GetShape();
            } else if (upper->IsFullShape()) {
                shape = DigShape(0, left ? 1 : 0, 0.5f);
            }
            pass.Apply(x + n, y - 1, shape);
        }
        pass.Apply(x + 2 * n, y, DigShape(0, left ? 1 : 0, 0.5f));
        return 1;
    });
}
