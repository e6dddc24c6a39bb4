/*
 * Sets up the goal tile: its model, its two sounds, three terrain pieces built in cells the goal
 * makes itself, and a closing animation that ends in a closed state. CreatePieces makes one cell
 * and piece for the goal's column and one for each neighbour, keeping pointers to both;
 * DeletePieces frees only the cells. Close starts the animation and sets the closing flag, and
 * Update turns closing into closed once the clip is nearly done.
 */
#include "game/tiles/CGoal.h"

#include "app/Log.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/tiles/CTerrain.h"
#include "present/CAnimationManager.h"
#include "present/CSoundManager.h"

namespace {

const char* const kGoalSounds[] = {"sound_goal_close", "sound_goal_sheepin"};

const int32_t kMiddlePieceCode = 140;  // full, not diggable
const int32_t kLeftPieceCode = 134;    // ramp rising to the right, toward the goal
const int32_t kRightPieceCode = 135;   // ramp rising to the left

}  // namespace

CGoal::CGoal()
    : m_pLeftPiece(nullptr), m_pRightPiece(nullptr), m_pMiddlePiece(nullptr), m_pLeftCell(nullptr),
      m_pRightCell(nullptr), m_pMiddleCell(nullptr), m_uClosed(0), m_uClosing(0) {}

CGoal::~CGoal() { CGoal::Release(); }

void CGoal::DeletePieces() {
    delete m_pLeftCell;  // each cell deletes its piece
    delete m_pRightCell;
    delete m_pMiddleCell;
    m_pLeftCell = m_pRightCell = m_pMiddleCell = nullptr;
    m_pLeftPiece = m_pRightPiece = m_pMiddlePiece = nullptr;
}

// Both flags are cleared before the pieces go, so a released goal is neither closing nor closed.
bool CGoal::Release() {
    m_uClosed = 0;
    m_uClosing = 0;
    DeletePieces();
    return CTileObject::Release();
}

bool CGoal::Initialise() {
    if (!SetModelId(kModelIdGoal)) {
        return LogFailureText("FAILED: CGoal::Initialise() - Could Not initialise tile object");
    }
    SetDiggable(false);
    return InitialiseSounds();
}

bool CGoal::InitialiseSounds() {
    // The count 2 must match the length of kGoalSounds.
    return CreateSounds("CGoal::InitialiseSounds()", kGoalSounds, 2, &CSoundManager::CreateGoalSound);
}

// Makes a cell at (x, y) at the grid's position for it, then a terrain piece of the given code in
// it. The cell is stored through *cell before either step can fail, so on failure the caller still
// holds it and DeletePieces frees it.
CTerrain* CGoal::CreatePiece(CGridManager* grid, int32_t x, int32_t y, int32_t code, CGridArea** cell) {
    const RwV3d position = grid->GetAreaPosition(x, y);
    *cell = new CGridArea(grid);
    (*cell)->Set(x, y, &position);
    if (!(*cell)->Initialise()) {
        return nullptr;
    }
    CTerrain* piece = new CTerrain();
    if (!piece->Initialise(code)) {
        delete piece;
        return nullptr;
    }
    (*cell)->SetTileObject(piece);
    return piece;
}

bool CGoal::CreatePieces(CGridManager* grid) {
    DeletePieces();
    CGridArea* cell = GetCell();
    // Both neighbours only have to exist on the grid; their contents are untouched, since the
    // pieces go into fresh cells.
    if (grid == nullptr || cell == nullptr || grid->GetAreaLeft(cell) == nullptr || grid->GetAreaRight(cell) == nullptr) {
        return LogFailureText("FAILED: CGoal::CreatePieces() - The goal needs a cell on each side");
    }
    const int32_t x = cell->GetX();
    const int32_t y = cell->GetY();
    m_pMiddlePiece = CreatePiece(grid, x, y, kMiddlePieceCode, &m_pMiddleCell);
    m_pLeftPiece = CreatePiece(grid, x - 1, y, kLeftPieceCode, &m_pLeftCell);
    m_pRightPiece = CreatePiece(grid, x + 1, y, kRightPieceCode, &m_pRightCell);
    // Any one failure frees all three cells, so the goal never keeps a partial set.
    if (m_pMiddlePiece == nullptr || m_pLeftPiece == nullptr || m_pRightPiece == nullptr) {
        DeletePieces();
        return LogFailureText("FAILED: CGoal::CreatePieces() - Could not create a piece");
    }
    return true;
}

void CGoal::Close() {
    if (m_pAnimationManager != nullptr) {
        m_pAnimationManager->PlayOnce(1, 1.0f);
    }
    // Set even with no animation manager; Update then finds length 0 and marks the goal closed on
    // its next call.
    m_uClosing = 1;
}

void CGoal::Update(float dt) {
    if (IsClosing()) {
        const float length = m_pAnimationManager != nullptr ? m_pAnimationManager->GetClipLength() : 0.0f;
        // Closed at 95% of the clip: a 2-second clip closes once m_fTime reaches 1.9. The length
        // <= 0 test comes first, so a null manager is never read.
        if (length <= 0.0f || m_pAnimationManager->m_fTime / length >= 0.95f) {
            m_uClosed = 1;
            m_uClosing = 0;
        }
    }
    CTileObject::Update(dt);
}
