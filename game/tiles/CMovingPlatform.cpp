/*
 * Runs a terrain block that travels along one row or one column between a start and an end cell,
 * carrying the farmer and any sheep riding on it. A state machine, made in Initialise and stepped
 * in Update, holds the start, moving and finish states; those state instances are shared, so
 * Release destroys them only when s_uLive shows this is the last platform. Depart, Advance and
 * LetRidersOff take a trip from the departure cell, step by step into each cell the platform
 * crosses, to setting riders down. Start and end cells are stored as column and row and looked up
 * on first use.
 */
#include "game/tiles/CMovingPlatform.h"

#include "app/Log.h"
#include "game/characters/CDazedeDez.h"
#include "game/characters/CSheep.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "game/characters/CStateDazedeDezOnMovingPlatform.h"
#include "game/characters/CStateSheepOnMovingPlatform.h"
#include "game/common/BinaryFile.h"
#include "game/common/CStateMachine.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/tiles/CStateMovingPlatformFinish.h"
#include "game/tiles/CStateMovingPlatformMoving.h"
#include "game/tiles/CStateMovingPlatformStart.h"
#include "present/CModelReference.h"
#include "present/CSoundManager.h"

#include <algorithm>
#include <cmath>

// Distance per second; Advance multiplies it by d, so at d = 1/30 one step is about 2.67.
const float CMovingPlatform::kSpeed = 2.0f * 40.0f;
// Arrival needs both x and y within 2.5 of the target's position.
const float CMovingPlatform::kArrivalRadius = 2.5f;
// Seconds between sheep set down by LetRidersOff; with the timer at 0 the first goes at once.
const float CMovingPlatform::kDropInterval = 2.0f;

namespace {

const char* const kPlatformSounds[] = {"sound_movingplatform_moving"};

}  // namespace

// Number of platforms constructed and not yet destroyed, kept by the constructor and destructor.
uint32_t CMovingPlatform::s_uLive = 0;

CMovingPlatform::CMovingPlatform()
    : m_pStateMachine(nullptr), m_pStartCell(nullptr), m_uStartColumn(0), m_uStartRow(0), m_pEndCell(nullptr),
      m_uEndColumn(0), m_uEndRow(0), m_pDazedeDez(nullptr), m_pCurrentCell(nullptr), m_uOutbound(1),
      m_position{0.0f, 0.0f, 0.0f}, m_fDropTimer(0.0f), m_fFrameTime(0.0f) {
    s_uLive += 1;
}

CMovingPlatform::~CMovingPlatform() {
    CMovingPlatform::Release();
    s_uLive -= 1;
}

// The states are shared by every platform: one released while others still run (a second record
// for the same cell replaces the first) must leave them to the others.
bool CMovingPlatform::Release() {
    // The destructor calls Release before its decrement, so the last platform being destroyed sees
    // 1 here.
    if (s_uLive <= 1) {
        ReleaseStates();
    }
    delete m_pStateMachine;
    m_pStateMachine = nullptr;
    // Cached cells are dropped but the stored columns and rows stay, so the look-ups run again if
    // the platform is reused.
    m_pStartCell = m_pEndCell = m_pCurrentCell = nullptr;
    m_pDazedeDez = nullptr;
    m_riders.clear();
    m_uOutbound = 1;
    return CTerrain::Release();
}

void CMovingPlatform::ReleaseStates() {
    CStateMovingPlatformStart::DestroyInstance();
    CStateMovingPlatformMoving::DestroyInstance();
    CStateMovingPlatformFinish::DestroyInstance();
}

bool CMovingPlatform::Initialise() {
    if (!CTerrain::Initialise(kModelIdMovingPlatform)) {
        return LogFailureText("CMovingPlatform::CMovingPlatform() FAILED -> CTerrain::Initialise");
    }
    SetDiggable(false);
    // A machine from an earlier Initialise is replaced; each platform begins in the start state
    // with its drop timer at 0.
    delete m_pStateMachine;
    m_pStateMachine = new CStateMachine<CMovingPlatform>(this);
    m_pStateMachine->SetCurrentState(CStateMovingPlatformStart::GetInstance());
    m_fDropTimer = 0.0f;
    return InitialiseSounds();
}

bool CMovingPlatform::InitialiseSounds() {
    return CreateSounds("CMovingPlatform::InitialiseSounds()", kPlatformSounds, 1,
                        &CSoundManager::CreateMovingPlatformSound);
}

void CMovingPlatform::Update(float dt) {
    CTerrain::Update(dt);
    // Stored before the machine runs, since the machine's Update takes no time argument.
    m_fFrameTime = dt;
    if (m_pStateMachine != nullptr) {
        m_pStateMachine->Update();
    }
}

bool CMovingPlatform::ParseRecord(RtFile* stream) {
    uint8_t column = 0, row = 0;
    if (!ReadU8(stream, &column) || !ReadU8(stream, &row)) {
        return false;
    }
    // Only the end comes from the record; the start is set through SetStartCell.
    SetEndCell(column, row);
    return true;
}

void CMovingPlatform::SetEndCell(uint32_t column, uint32_t row) {
    m_uEndColumn = column;
    m_uEndRow = row;
    m_pEndCell = nullptr;
}

void CMovingPlatform::SetStartCell(uint32_t column, uint32_t row) {
    m_uStartColumn = column;
    m_uStartRow = row;
    m_pStartCell = nullptr;
}

// Resolves the cell on first use and caches it in the given field; while the platform has no cell
// or grid, or the grid has no such cell, it returns null and tries again next call.
CGridArea* CMovingPlatform::LookUp(CGridArea*& cached, uint32_t column, uint32_t row) {
    if (cached == nullptr && m_pCell != nullptr && m_pCell->GetGrid() != nullptr) {
        cached = m_pCell->GetGrid()->GetGridArea(static_cast<int32_t>(column), static_cast<int32_t>(row));
    }
    return cached;
}

CGridArea* CMovingPlatform::GetStartCell() { return LookUp(m_pStartCell, m_uStartColumn, m_uStartRow); }
CGridArea* CMovingPlatform::GetEndCell() { return LookUp(m_pEndCell, m_uEndColumn, m_uEndRow); }

// ---------------------------------------------------------------------------------------------
// Starting

bool CMovingPlatform::IsMoving() const {
    return m_pStateMachine != nullptr && m_pStateMachine->IsInState<CStateMovingPlatformMoving>();
}

bool CMovingPlatform::StartMoving() {
    // Refuses while already moving or blocked, so repeated triggers during a trip do nothing.
    if (m_pStateMachine == nullptr || IsMoving() || IsWayBlocked()) {
        return false;
    }
    m_pStateMachine->ChangeState(CStateMovingPlatformMoving::GetInstance());
    return true;
}

bool CMovingPlatform::IsCellTaken(int32_t column, int32_t row) const {
    const CGridManager* grid = m_pCell != nullptr ? m_pCell->GetGrid() : nullptr;
    const CGridArea* cell = grid != nullptr ? grid->GetGridArea(column, row) : nullptr;
    // A cell off the grid counts as taken, as does any cell holding something other than this
    // platform; an empty cell or the platform's own is free.
    return cell == nullptr || (cell->GetTileObject() != nullptr && cell->GetTileObject() != this);
}

// Every cell between the ends counts, in either order along a row or a column, and so does the
// cell it would arrive in: moving in, the platform would take the place of what stands there.
bool CMovingPlatform::IsWayBlocked() {
    const int32_t sc = static_cast<int32_t>(m_uStartColumn), sr = static_cast<int32_t>(m_uStartRow);
    const int32_t ec = static_cast<int32_t>(m_uEndColumn), er = static_cast<int32_t>(m_uEndRow);
    // Start (3, 5) and end (7, 5) run along row 5: columns 4 to 6 are checked, then the target
    // cell.
    const bool alongRow = sr == er && sc != ec;
    if (!alongRow && !(sc == ec && sr != er)) {
        return true;  // both ends in one cell, or in neither one row nor one column: no way at all
    }
    const int32_t from = alongRow ? std::min(sc, ec) : std::min(sr, er);
    const int32_t to = alongRow ? std::max(sc, ec) : std::max(sr, er);
    for (int32_t i = from + 1; i < to; ++i) {
        if (alongRow ? IsCellTaken(i, sr) : IsCellTaken(sc, i)) {
            return true;
        }
    }
    const CGridArea* target = GetTargetCell();
    return target == nullptr || IsCellTaken(target->GetX(), target->GetY());
}

float CMovingPlatform::GetDirectionX() const {
    // A path along a column gives 0 here; m_uOutbound flips the sign for the return leg.
    if (m_uStartRow != m_uEndRow) {
        return 0.0f;
    }
    const float x = m_uStartColumn < m_uEndColumn ? -1.0f : 1.0f;
    return m_uOutbound != 0 ? x : -x;
}

float CMovingPlatform::GetDirectionY() const {
    if (m_uStartRow == m_uEndRow || m_uStartColumn != m_uEndColumn) {
        return 0.0f;
    }
    const float y = m_uStartRow < m_uEndRow ? -1.0f : 1.0f;
    return m_uOutbound != 0 ? y : -y;
}

void CMovingPlatform::SetRider(CDazedeDez* farmer) {
    // Only one farmer rides at a time; its ground following is off until LetRidersOff sets it back
    // to 1.
    m_pDazedeDez = farmer;
    if (farmer != nullptr) {
        farmer->SetFollowGround(0);
    }
}

void CMovingPlatform::AddRider(CSheep* sheep) {
    if (sheep != nullptr) {
        // Sheep are stacked in boarding order; LetRidersOff sets the last one down first.
        m_riders.push_back(sheep);
        sheep->SetFollowGround(0);
    }
}

// ---------------------------------------------------------------------------------------------
// The trip

void CMovingPlatform::Depart() {
    // Snaps position and model to the departure cell before the first Advance, so each trip starts
    // exactly on a cell.
    m_pCurrentCell = GetDepartureCell();
    if (m_pCurrentCell != nullptr) {
        m_position = *m_pCurrentCell->GetPosition();
    }
    if (m_pModelReference != nullptr) {
        m_pModelReference->SetPosition(&m_position);
    }
}

// The platform hands itself to the cell it moves into. A cell that holds something else keeps
// it: the platform never deletes what it meets.
void CMovingPlatform::MoveInto(CGridArea* cell) {
    if (cell->GetTileObject() != nullptr && cell->GetTileObject() != this) {
        return;
    }
    // The old cell gives up the platform only if it still holds it, so a cell whose object has
    // since changed keeps it.
    if (m_pCurrentCell != nullptr && m_pCurrentCell->GetTileObject() == this) {
        m_pCurrentCell->TakeTileObject();
    }
    cell->SetTileObject(this);
    m_pCurrentCell = cell;
}

// A step that reaches or passes the target's reference position ends there: a fixed step of
// 80 d units may otherwise jump over the arrival window (at 1/15 s a three-tile trip lands 2.7
// short, then 2.7 past) and carry the platform on through the cells beyond.
bool CMovingPlatform::Advance(float d) {
    CGridArea* target = GetTargetCell();
    const float dx = GetDirectionX();
    const float dy = GetDirectionY();
    if (target == nullptr || (dx == 0.0f && dy == 0.0f)) {
        return false;
    }
    const RwV3d* p = target->GetPosition();
    const float length = kSpeed * d;
    // Distance still to go along the travel axis, positive while the target lies ahead: target x
    // 400, position 340, dx 1 gives 60.
    const float remaining = dx != 0.0f ? (p->x - m_position.x) * dx : (p->y - m_position.y) * dy;
    RwV3d step = {dx * length, dy * length, 0.0f};
    // At d = 1/15 the step is about 5.33; once the remaining distance falls to that or below, the
    // step lands exactly on the target.
    if (remaining <= length) {
        step = {p->x - m_position.x, p->y - m_position.y, 0.0f};
    }
    m_position.x += step.x;
    m_position.y += step.y;
    if (m_pModelReference != nullptr) {
        m_pModelReference->SetPosition(&m_position);
    }
    const CGridManager* grid = m_pCell != nullptr ? m_pCell->GetGrid() : nullptr;
    // The cell under the new position; entering a different one moves the platform into it through
    // MoveInto.
    CGridArea* cell = grid != nullptr ? grid->GetGridAreaAtPosition(&m_position) : nullptr;
    if (cell != nullptr && cell != m_pCurrentCell) {
        MoveInto(cell);
    }
    // Each rider is put in free move, given this frame's step as its delta and placed in the
    // platform's current cell.
    auto carry = [this, &step](CCharacter* rider) {
        rider->SetFreeMove(1);
        rider->SetDelta(step);
        if (m_pCurrentCell != nullptr) {
            rider->SetGridArea(m_pCurrentCell);
        }
    };
    if (m_pDazedeDez != nullptr) {
        carry(m_pDazedeDez);
    }
    for (CSheep* sheep : m_riders) {
        carry(sheep);
    }
    // Arrival needs the cell under the position to be the target and both axes within
    // kArrivalRadius; after the clamp both differences are 0.
    return cell == target && std::fabs(m_position.x - p->x) < kArrivalRadius &&
           std::fabs(m_position.y - p->y) < kArrivalRadius;
}

// Only a farmer still riding is set down Idle: one that died aboard stays dead, or the level
// would never end.
bool CMovingPlatform::LetRidersOff(float d) {
    if (m_pDazedeDez != nullptr) {
        CDazedeDez* farmer = m_pDazedeDez;
        // Cleared before the state check, so the platform lets go of a farmer who died aboard too,
        // just without setting him down.
        m_pDazedeDez = nullptr;
        if (farmer->IsInState(CStateDazedeDezOnMovingPlatform::PeekInstance())) {
            if (CGridArea* arrival = GetTargetCell()) {
                // Free move is on only while the farmer is moved into the arrival cell, then
                // switched off again.
                farmer->SetFreeMove(1);
                farmer->SetGridArea(arrival);
                farmer->SetFreeMove(0);
            }
            farmer->ChangeState(CStateDazedeDezIdle::GetInstance());
            farmer->SetFollowGround(1);
        }
    }
    // True only once no sheep remain; while it returns false it must be called again on later
    // frames.
    if (m_riders.empty()) {
        return true;
    }
    // With two sheep, the timer at 0 and 0.5 s frames, the first drops at once, the second four
    // frames later, and true comes the frame after that.
    m_fDropTimer -= d;
    if (m_fDropTimer <= 0.0f) {
        CSheep* sheep = m_riders.back();
        m_riders.pop_back();
        sheep->SetFollowGround(1);
        // Only a sheep still in the platform state is sent walking; a sheep in any other state
        // keeps it.
        if (sheep->IsInState(CStateSheepOnMovingPlatform::PeekInstance())) {
            sheep->ChangeState(sheep->GetWalkingState());
        }
        m_fDropTimer = kDropInterval;
    }
    return false;
}
