#include "game/characters/CCharacter.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/abilities/CEdgeObject.h"
#include "game/abilities/CGate.h"
#include "game/characters/CStateCharacterFalling.h"
#include "game/characters/CStateCharacterMoveTo.h"
#include "game/characters/CStateCharacterStartFall.h"
#include "game/common/CStateMachine.h"
#include "game/common/SoundTable.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/grid/CGridPoint.h"
#include "game/level/CLevel.h"
#include "game/tiles/CTerrain.h"
#include "game/tiles/CTileObject.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"
#include "present/CSoundReference.h"


const float CCharacter::kTileSize = 40.0f;
const float CCharacter::kFallSpeed = 40.0f * 9.8f;
const float CCharacter::kFatalFall = 40.0f * 5.5f;

namespace {

const float kYawLeft = 0.0f;
const float kYawRight = 180.0f;

// The terrain shape of a tile object; -1 for anything that isn't terrain.
int32_t ShapeOf(const CTileObject* object) {
    const CTerrain* terrain = dynamic_cast<const CTerrain*>(object);
    return terrain != nullptr ? terrain->GetShape() : -1;
}

int32_t SurfaceCornerOf(const CTileObject* object, int32_t left) {
    return CTerrain::GetSurfaceCorner(ShapeOf(object), left);
}

int32_t UndersideCornerOf(const CTileObject* object, int32_t left) {
    return CTerrain::GetUndersideCorner(ShapeOf(object), left);
}

// Room that a partly filled shape leaves in its cell: 30 by a quarter, 20 by a half, 10 by a
// three-quarter shape; 0 for the others.
float RoomBeside(int32_t shape) {
    if (CTerrain::IsQuarterShape(shape)) {
        return 30.0f;
    }
    if (CTerrain::IsHalfShape(shape)) {
        return 20.0f;
    }
    if (CTerrain::IsThreeQuarterShape(shape)) {
        return 10.0f;
    }
    return 0.0f;
}

bool IsPenIn(const CGridArea* area) { return area->GetObject() != nullptr && area->GetObject()->IsPen(); }

template <class T>
void DeleteArray(T**& array, uint32_t& count) {
    if (array != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            delete array[i];
        }
        delete[] array;
    }
    array = nullptr;
    count = 0;
}

}  // namespace

CCharacter::CCharacter()
    : m_delta{0.0f, 0.0f, 0.0f}, m_iBlockedLeft(0), m_iBlockedRight(0), m_iBlockedDown(0), m_pStateMachine(nullptr),
      m_uAnimationManagerCount(0), m_ppAnimationManagers(nullptr), m_uModelCount(0), m_uCurrentModel(0),
      m_ppModels(nullptr), m_fLaunchOriginX(0.0f), m_fLaunchOriginY(0.0f), m_iKind(0), m_iFrozen(0), m_fHeight(0.0f),
      m_fLength(0.0f), m_iFacingLeft(1), m_fFallDistance(0.0f), m_iFollowGround(1), m_fSpeed(0.0f),
      m_ppSounds(nullptr), m_uSoundCount(0), m_iCurrentSound(-1), m_pGridArea(nullptr), m_pSurfaceAhead(nullptr),
      m_fCellFraction(0.0f), m_iMoveDone(0), m_fMoveTarget(0.0f), m_fYawFrom(0.0f), m_fYaw(0.0f), m_fYawTo(0.0f),
      m_fYawTime(0.0f), m_fYawDuration(0.0f), m_fMoveFraction(0.0f), m_pMoveNextState(nullptr),
      m_iMoveHorizontally(1), m_iFreeMove(0), m_iEnterAllowed(0), m_position{0.0f, 0.0f, 0.0f},
      m_fFallStartY(0.0f) {}

CCharacter::~CCharacter() { CCharacter::Release(); }

bool CCharacter::Release() {
    m_fLength = 0.0f;
    m_fHeight = 0.0f;
    m_iFrozen = 0;
    m_iFacingLeft = 1;
    m_iKind = 0;
    m_pGridArea = nullptr;
    m_pSurfaceAhead = nullptr;
    DeleteSounds();
    delete m_pStateMachine;
    m_pStateMachine = nullptr;
    DeleteArray(m_ppModels, m_uModelCount);
    m_uCurrentModel = 0;
    DeleteArray(m_ppAnimationManagers, m_uAnimationManagerCount);
    return true;
}

bool CCharacter::Reset() {
    m_position = {0.0f, 0.0f, 0.0f};
    ClearDelta();
    return true;
}

void CCharacter::Render() {}

// ---------------------------------------------------------------------------------------------
// The frame

// The movement step, after the level has run every character's state and animation:
// 1. the delta moves the character: height only when not standing on something, across only
//    when the way ahead is open, depth always (a free move applies all of it and finds the cell
//    at the new position);
// 2. the model and the current sound follow;
// 3. the character follows the surface it stands on; past an edge of it, it takes the surface
//    ahead, or starts to fall where there is none; off the grid it dies;
// 4. the one-frame flags and the delta are cleared and the turn goes on.
void CCharacter::Update(float dt) {
    if (m_iFrozen != 0) {
        return;
    }
    if (m_iFreeMove == 0) {
        m_iMoveHorizontally = IsBlockedAhead() ? 0 : 1;
        if (m_iBlockedDown == 0) {
            m_position.y += m_delta.y;
        }
        if (m_iMoveHorizontally != 0) {
            m_position.x += m_delta.x;
        }
        m_position.z += m_delta.z;
    } else {
        m_position.x += m_delta.x;
        m_position.y += m_delta.y;
        m_position.z += m_delta.z;
        UpdateGridAreaFromPosition();
    }
    if (CModelReference* model = GetCurrentModel()) {
        model->SetPosition(&m_position);
        model->Update(dt);
    }
    if (CSoundReference* sound = GetSound(m_iCurrentSound)) {
        sound->Update(dt, &m_position);
    }
    if (m_pGridArea == nullptr) {
        UpdateGridAreaFromPosition();  // none there: dies
    }
    if (m_pGridArea != nullptr && m_iFreeMove == 0 && m_iFollowGround != 0) {
        CTileObject* object = m_pGridArea->GetTileObject(m_iKind);
        bool lostGround = object == nullptr;
        if (object != nullptr) {
            const float t = FollowSurface(object);
            m_fCellFraction = t;
            // Past an edge, not on it: a character that came over an edge stands exactly on the
            // new object's far edge, and counting that as crossing again would send it on to
            // the next cell without a step (a sheep entering the goal so went past it).
            if (t < 0.0f || t > 1.0f) {
                CTileObject* next = FindSurfaceAhead(object, m_iFacingLeft);
                m_pSurfaceAhead = next;
                if (next != nullptr && next->GetCell() != nullptr) {
                    SetGridArea(next->GetCell());
                    FollowSurface(next);
                } else {
                    lostGround = true;
                }
            }
        }
        if (lostGround) {
            UpdateGridAreaFromPosition();
            if (!IsInState(GetDeathState()) && !IsFalling()) {
                ChangeState(CStateCharacterStartFall::GetInstance());
            }
        }
    }
    if (m_pGridArea == nullptr) {
        Die();
    }
    m_iFreeMove = 0;
    UpdateYaw(dt);
    ClearDelta();
}

void CCharacter::UpdateState() {
    if (m_iFrozen == 0 && m_pStateMachine != nullptr) {
        m_pStateMachine->Update();
    }
}

void CCharacter::UpdateAnimation(float dt) {
    if (m_iFrozen != 0) {
        return;
    }
    CModelReference* model = GetCurrentModel();
    if (model == nullptr) {
        return;
    }
    if (CAnimationManager* animation = GetCurrentAnimationManager()) {
        animation->Advance(dt, model->m_uPendingUpdate);
    }
    model->m_uPendingUpdate = 0;
}

void CCharacter::ClearDelta() { m_delta = {0.0f, 0.0f, 0.0f}; }

// ---------------------------------------------------------------------------------------------
// Sounds

CSoundReference* CCharacter::GetSound(int32_t index) const {
    return index >= 0 && static_cast<uint32_t>(index) < m_uSoundCount ? m_ppSounds[index] : nullptr;
}

void CCharacter::StartSound(int32_t index, bool looped) {
    StopSound();
    m_iCurrentSound = index;
    CSoundReference* sound = GetSound(index);
    if (sound == nullptr) {
        return;
    }
    if (looped) {
        sound->PlayLooped(&m_position);
    } else {
        sound->PlayOnce(&m_position);
    }
}

void CCharacter::PlaySoundLooped(int32_t index) { StartSound(index, true); }
void CCharacter::PlaySound(int32_t index) { StartSound(index, false); }

void CCharacter::StopSound() {
    if (m_iCurrentSound == -1) {
        return;
    }
    if (CSoundReference* sound = GetSound(m_iCurrentSound)) {
        sound->StopSound();
    }
    m_iCurrentSound = -1;
}

void CCharacter::DeleteSounds() {
    DeleteArray(m_ppSounds, m_uSoundCount);
    m_iCurrentSound = -1;
}

bool CCharacter::CreateSounds(const char* where, const char* const* names, uint32_t count, SoundCreator create) {
    DeleteSounds();
    m_ppSounds = CreateSoundTable(where, names, count, create);
    m_uSoundCount = m_ppSounds != nullptr ? count : 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Models and animation

bool CCharacter::LoadAllModelReferences() {
    DeleteArray(m_ppAnimationManagers, m_uAnimationManagerCount);
    if (m_ppModels != nullptr) {
        for (uint32_t i = 0; i < m_uModelCount; ++i) {
            delete m_ppModels[i];
        }
        delete[] m_ppModels;
    }
    m_ppModels = new CModelReference*[m_uModelCount]();
    m_ppAnimationManagers = new CAnimationManager*[m_uModelCount]();
    m_uAnimationManagerCount = m_uModelCount;
    return LoadModelReferences();
}

bool CCharacter::LoadModelReference(uint32_t modelIndex, int32_t slot) {
    const char* const failure = "FAILED: CCharacter::LoadModelReference() - Could not initialise model reference";
    if (slot < 0 || static_cast<uint32_t>(slot) >= m_uModelCount || m_ppModels == nullptr) {
        return LogFailureText(failure);
    }
    CWoolrun* application = CWoolrun::PeekInstance();
    CModelManager* models = application != nullptr ? application->GetModelManager() : nullptr;
    CModel* model = models != nullptr ? models->GetCharacterModel(static_cast<int32_t>(modelIndex), m_name.c_str())
                                      : nullptr;
    delete m_ppModels[slot];
    m_ppModels[slot] = new CModelReference();
    if (model == nullptr || !m_ppModels[slot]->Initialise(model)) {
        return LogFailureText(failure);
    }
    if (!LoadAnimations(modelIndex, slot)) {
        return LogFailureText("FAILED: CCharacter::LoadModelReference() - Could not load the animations");
    }
    if (!LoadCelShading(slot)) {
        return LogFailureText("FAILED: CCharacter::LoadModelReference() - Could not load cel shading textures");
    }
    return true;
}

bool CCharacter::LoadAnimations(uint32_t modelIndex, int32_t slot) {
    (void)modelIndex;  // the animations come with the model of the slot
    const char* const failure = "FAILED: CCharacter::LoadAnimations() - Could not initialise Animation Manager";
    if (slot < 0 || static_cast<uint32_t>(slot) >= m_uAnimationManagerCount) {
        return LogFailureText(failure);
    }
    delete m_ppAnimationManagers[slot];
    m_ppAnimationManagers[slot] = new CAnimationHierarchicalManager();
    if (!m_ppAnimationManagers[slot]->Initialise() || !m_ppAnimationManagers[slot]->AttachAnimations(m_ppModels[slot])) {
        return LogFailureText(failure);
    }
    return true;
}

bool CCharacter::LoadCelShading(int32_t slot) {
    if (CModelReference* model = GetModel(static_cast<uint32_t>(slot))) {
        model->InitialiseCelShading();
    }
    return true;  // a character without cel shading still plays
}

CModelReference* CCharacter::GetModel(uint32_t slot) const {
    return m_ppModels != nullptr && slot < m_uModelCount ? m_ppModels[slot] : nullptr;
}

CModelReference* CCharacter::GetCurrentModel() const {
    return m_uCurrentModel >= 1 ? GetModel(m_uCurrentModel - 1) : nullptr;
}

CAnimationManager* CCharacter::GetCurrentAnimationManager() const {
    const uint32_t slot = m_uCurrentModel - 1;
    return m_uCurrentModel >= 1 && m_ppAnimationManagers != nullptr && slot < m_uAnimationManagerCount
               ? m_ppAnimationManagers[slot]
               : nullptr;
}

void CCharacter::SetCurrentModel(uint32_t index) {
    RemoveFromWorld();
    m_uCurrentModel = index;
    AddToWorld();
}

void CCharacter::AddToWorld() {
    if (CModelReference* model = GetCurrentModel()) {
        model->AddToWorld();
    }
}

void CCharacter::RemoveFromWorld() {
    if (CModelReference* model = GetCurrentModel()) {
        model->RemoveFromWorld();
    }
}

// ---------------------------------------------------------------------------------------------
// Facing

void CCharacter::TurnTo(float angle) {
    const float before = m_fYaw;
    m_fYawFrom = m_fYaw;
    m_fYawTo = angle;
    // The short way round: 350 to 10 passes 360, 10 to 350 passes 0.
    if (angle - m_fYawFrom > 180.0f) {
        m_fYawFrom += 360.0f;
    }
    if (angle - before < -180.0f) {
        m_fYawFrom -= 360.0f;
    }
    m_fYawTime = 0.0f;
}

void CCharacter::UpdateYaw(float dt) {
    m_fYawTime += dt;
    if (m_fYawTime >= m_fYawDuration) {
        m_fYaw = m_fYawTo;
    } else {
        m_fYaw = m_fYawFrom + (m_fYawTo - m_fYawFrom) * m_fYawTime / m_fYawDuration;
    }
    if (CModelReference* model = GetCurrentModel()) {
        model->SetRotationY(m_fYaw);
    }
}

void CCharacter::FaceLeft() {
    m_iFacingLeft = 1;
    TurnTo(kYawLeft);
}

void CCharacter::FaceRight() {
    m_iFacingLeft = 0;
    TurnTo(kYawRight);
}

void CCharacter::SetFacing(int32_t facingLeft) {
    m_iFacingLeft = facingLeft != 0 ? 1 : 0;
    m_fYaw = m_fYawFrom = m_fYawTo = facingLeft != 0 ? kYawLeft : kYawRight;
    m_fYawTime = m_fYawDuration;
    if (CModelReference* model = GetCurrentModel()) {
        model->SetRotationY(m_fYaw);
    }
}

// ---------------------------------------------------------------------------------------------
// The grid

CLevel* CCharacter::GetLevel() { return CLevel::GetCurrent(); }

float CCharacter::GetLevelDeltaTime() {
    const CLevel* level = GetLevel();
    return level != nullptr ? level->GetDeltaTime() : 0.0f;
}

CGridManager* CCharacter::GetGrid() const {
    if (m_pGridArea != nullptr && m_pGridArea->GetGrid() != nullptr) {
        return m_pGridArea->GetGrid();
    }
    const CLevel* level = GetLevel();
    if (level != nullptr && level->GetGrid() != nullptr) {
        return level->GetGrid();
    }
    return CGridManager::GetCurrent();
}

void CCharacter::SetGridArea(CGridArea* area) {
    if (area == nullptr) {
        Die();  // off the grid
        return;
    }
    if (area == m_pGridArea) {
        return;
    }
    if (m_iFreeMove == 0) {
        m_iEnterAllowed = 1;
        if (m_pGridArea != nullptr &&
            ((m_iBlockedLeft != 0 && area->GetX() < m_pGridArea->GetX()) ||
             (m_iBlockedRight != 0 && area->GetX() > m_pGridArea->GetX()))) {
            m_iEnterAllowed = 0;
        }
        if (m_iEnterAllowed == 0) {
            return;
        }
    }
    m_pGridArea = area;
    UpdateGroundHeight();
}

void CCharacter::UpdateGroundHeight() {
    if (m_pGridArea == nullptr) {
        return;
    }
    CTileObject* object = m_pGridArea->GetTileObject(m_iKind);
    if (m_iFollowGround != 0) {
        m_fCellFraction = FollowSurface(object);
    }
    if (object != nullptr) {
        m_iBlockedLeft = IsSideBlocked(object, 1) ? 1 : 0;
        m_iBlockedRight = IsSideBlocked(object, 0) ? 1 : 0;
        m_iBlockedDown = 1;
    } else {
        m_iBlockedLeft = m_iBlockedRight = m_iBlockedDown = 0;
    }
}

void CCharacter::RefreshGridArea() {
    CGridManager* grid = GetGrid();
    CGridArea* area = grid != nullptr ? grid->GetGridAreaAtPosition(&m_position) : nullptr;
    if (area != nullptr && area->GetTileObject(m_iKind) == nullptr) {
        area = grid->GetAreaBelow(area);
    }
    SetGridArea(area);
}

void CCharacter::UpdateGridAreaFromPosition() {
    CGridManager* grid = GetGrid();
    SetGridArea(grid != nullptr ? grid->GetGridAreaAtPosition(&m_position) : nullptr);
}

CTileObject* CCharacter::GetStandingObject() const {
    return m_pGridArea != nullptr ? m_pGridArea->GetTileObject(m_iKind) : nullptr;
}

// 3 a flat top (solid top or full); half ramps 4 (even) or 2 (odd); quarter and three-quarter
// ramps 5 (even) or 1 (odd); 0 for nothing.
int32_t CCharacter::GetSurfaceClass(const CTileObject* object) {
    if (object == nullptr) {
        return 0;
    }
    const int32_t shape = ShapeOf(object);
    if (CTerrain::IsFullShape(shape) || CTerrain::HasSolidTop(shape)) {
        return 3;
    }
    if (CTerrain::IsHalfShape(shape)) {
        return CTerrain::IsEvenShape(shape) ? 4 : 2;
    }
    if (CTerrain::IsQuarterShape(shape) || CTerrain::IsThreeQuarterShape(shape)) {
        return CTerrain::IsEvenShape(shape) ? 5 : 1;
    }
    return 0;
}

bool CCharacter::IsOnMovingPlatform() const {
    const CTileObject* object = GetStandingObject();
    return object != nullptr && object->IsMovingPlatform();
}

namespace {

// The object in the third slot of the cell above `area`.
const CTileObject* ObjectAbove(const CGridManager* grid, const CGridArea* area) {
    const CGridArea* above = grid != nullptr && area != nullptr ? grid->GetAreaAbove(area) : nullptr;
    return above != nullptr ? above->GetObject() : nullptr;
}

}  // namespace

bool CCharacter::IsAtGoal() const {
    const CTileObject* object = ObjectAbove(GetGrid(), m_pGridArea);
    return object != nullptr && (object->IsGoal() || object->IsGoalTop());
}

bool CCharacter::IsInDeepWater() const {
    if (m_pGridArea == nullptr || m_pGridArea->GetWater() == nullptr) {
        return false;
    }
    const CTerrain* ground = dynamic_cast<const CTerrain*>(m_pGridArea->GetTileObject(kCharacterDazedeDez));
    return ground == nullptr || ground->IsRampShape();
}

bool CCharacter::IsOnMine() const {
    const CTileObject* object = ObjectAbove(GetGrid(), m_pGridArea);
    return object != nullptr && object->IsMine();
}

// The body reaches the closed side: facing left, the nose is within half the body length of the
// cell's left edge (the same test stops the horizontal step in Update).
bool CCharacter::IsBlockedAhead() const {
    if (m_iFacingLeft != 0) {
        return m_iBlockedLeft != 0 && m_fCellFraction < 0.5f * m_fLength + 0.0f;
    }
    return m_iBlockedRight != 0 && 1.0f - 0.5f * m_fLength < m_fCellFraction;
}

float CCharacter::FollowSurface(const CTileObject* object) {
    const CGridArea* cell = object != nullptr ? object->GetCell() : nullptr;
    const int32_t left = SurfaceCornerOf(object, 1);
    const int32_t right = SurfaceCornerOf(object, 0);
    if (cell == nullptr || left < 0 || right < 0) {
        return 0.5f;  // nothing to follow
    }
    const RwV3d pl = CGridArea::GetCornerPosition(left, cell->GetPosition());
    const RwV3d pr = CGridArea::GetCornerPosition(right, cell->GetPosition());
    const float t = (pl.x - m_position.x) / kTileSize;
    // One straight line through both ends, also a step past either edge: taking the far end's
    // height past the left edge would drop (or lift) a character by the slope's whole rise there.
    m_position.y = pl.y + t * (pr.y - pl.y);
    return t;
}

// ---------------------------------------------------------------------------------------------
// Blocking tables

float CCharacter::GetEdgeBlockHeight(const CGridPoint* point) const {
    const CEdgeObject* edge = point != nullptr ? point->GetEdgeObject() : nullptr;
    if (edge == nullptr) {
        return 0.0f;
    }
    if (edge->IsFence()) {
        return kTileSize;
    }
    if (!edge->IsGate()) {
        return 0.0f;
    }
    if (m_iKind == kCharacterDazedeDez) {
        return kTileSize;  // he opens gates by hand, never walks through them
    }
    if (m_iKind < kCharacterWhiteSheep || m_iKind > kCharacterRebounder) {
        return 0.0f;
    }
    const CGate* gate = dynamic_cast<const CGate*>(edge);
    if (gate == nullptr) {
        return kTileSize;
    }
    const bool closed = IsOnFrontSide() ? gate->IsLeafAClosed() : gate->IsLeafBClosed();
    return closed ? kTileSize : 0.0f;
}

namespace {

CTileObject* TileObjectAt(const CGridManager* grid, int32_t x, int32_t y, int32_t kind) {
    const CGridArea* area = grid->GetGridArea(x, y);
    return area != nullptr ? area->GetTileObject(kind) : nullptr;
}

}  // namespace

bool CCharacter::IsSideBlocked(const CTileObject* object, int32_t left) const {
    const CGridArea* area = object != nullptr ? object->GetCell() : nullptr;
    const CGridManager* grid = GetGrid();
    const int32_t c = SurfaceCornerOf(object, left);
    if (area == nullptr || grid == nullptr || c < 0) {
        return false;
    }
    const int32_t ax = area->GetX();
    const int32_t ay = area->GetY();
    const int32_t x = ax + GetColumnStep(left);
    const int32_t nearSide = left != 0 ? 0 : 1;  // the neighbour's side that faces this cell

    // 1. A fence, or a gate closed to this character, on the corner the surface ends in.
    if (GetEdgeBlockHeight(grid->GetGridPoint(ax, ay, c)) > 0.0f) {
        return true;
    }
    // 2. The neighbour at foot height: a pen, or a surface that rises above this one's end.
    int32_t row = CGridManager::IsTopCorner(c) ? ay - 1 : ay;
    if (const CGridArea* neighbour = grid->GetGridArea(x, row)) {
        if (IsPenIn(neighbour)) {
            return true;
        }
        if (const CTileObject* next = neighbour->GetTileObject(m_iKind)) {
            const int32_t c2 = SurfaceCornerOf(next, nearSide);
            if (CGridManager::IsMiddleCorner(c) ? CGridManager::IsTopCorner(c2)
                                                : c2 >= 0 && !CGridManager::IsBottomCorner(c2)) {
                return true;
            }
        }
    }
    // 3. A tall body needs head room in the row above.
    if (m_fHeight > 1.0f) {
        row = CGridManager::IsTopCorner(c) ? ay - 2 : ay - 1;
        const CTileObject* head = TileObjectAt(grid, x, row, m_iKind);
        const int32_t under = UndersideCornerOf(head, nearSide);
        if (head != nullptr && under >= 0 && !CGridManager::IsTopCorner(under)) {
            return true;
        }
    }
    // 4. From a surface that ends half way up, an overhang that reaches down to the floor.
    if (CGridManager::IsMiddleCorner(c)) {
        const CTileObject* over = TileObjectAt(grid, x, row - 1, m_iKind);
        if (over != nullptr && CGridManager::IsBottomCorner(UndersideCornerOf(over, nearSide))) {
            return true;
        }
    }
    return false;
}

CTileObject* CCharacter::FindSurfaceAhead(const CTileObject* object, int32_t left) const {
    const CGridArea* area = object != nullptr ? object->GetCell() : nullptr;
    const CGridManager* grid = GetGrid();
    const int32_t c = SurfaceCornerOf(object, left);
    if (area == nullptr || grid == nullptr || c < 0) {
        return nullptr;
    }
    const int32_t ay = area->GetY();
    const int32_t x = area->GetX() + GetColumnStep(left);
    const int32_t nearSide = left != 0 ? 0 : 1;
    // The candidate in `row` when its surface starts at a corner that `accept` takes.
    auto candidate = [&](int32_t row, bool (*accept)(int32_t)) -> CTileObject* {
        CTileObject* next = TileObjectAt(grid, x, row, m_iKind);
        return next != nullptr && accept(SurfaceCornerOf(next, nearSide)) ? next : nullptr;
    };
    if (CGridManager::IsMiddleCorner(c)) {
        return candidate(ay, [](int32_t c2) { return CGridManager::IsMiddleCorner(c2) || CGridManager::IsBottomCorner(c2); });
    }
    if (CGridManager::IsTopCorner(c)) {
        if (CTileObject* next = candidate(ay - 1, &CGridManager::IsBottomCorner)) {
            return next;  // a ramp rising from this floor
        }
        return candidate(ay, &CGridManager::IsTopCorner);
    }
    if (CTileObject* next = candidate(ay, &CGridManager::IsBottomCorner)) {
        return next;
    }
    return candidate(ay + 1, &CGridManager::IsTopCorner);  // down from the foot of a ramp
}

float CCharacter::GetClimbHeightAhead(const CTileObject* object) const {
    const CGridArea* area = object != nullptr ? object->GetCell() : nullptr;
    const CGridManager* grid = GetGrid();
    const int32_t c = SurfaceCornerOf(object, m_iFacingLeft);
    if (area == nullptr || grid == nullptr || c < 0) {
        return 0.0f;
    }
    const int32_t ax = area->GetX();
    const int32_t ay = area->GetY();
    const int32_t x = ax + GetColumnStep(m_iFacingLeft);
    const int32_t nearSide = m_iFacingLeft != 0 ? 0 : 1;
    const float edge = GetEdgeBlockHeight(grid->GetGridPoint(ax, ay, c));
    float h = 0.0f;

    // 1. At foot height: a pen, a full or a half step.
    int32_t row = CGridManager::IsTopCorner(c) ? ay - 1 : ay;
    if (const CGridArea* neighbour = grid->GetGridArea(x, row)) {
        if (IsPenIn(neighbour)) {
            h += kTileSize;
        }
        if (const CTileObject* next = neighbour->GetTileObject(m_iKind)) {
            const int32_t c2 = SurfaceCornerOf(next, nearSide);
            if (!CGridManager::IsMiddleCorner(c)) {
                h += CGridManager::IsTopCorner(c2) ? 40.0f : CGridManager::IsMiddleCorner(c2) ? 20.0f : 0.0f;
            } else if (CGridManager::IsTopCorner(c2)) {
                h += 20.0f;
            }
        }
    }
    // 2. A tall body: an edge object counts as a full step, any other step but a half one as a
    //    full one, and what stands above the step adds to it.
    if (m_fHeight > 1.0f) {
        if (edge > 0.0f) {
            h = edge;
        } else if (h <= 0.0f) {
            return 0.0f;  // nothing ahead to climb onto
        } else if (h != 20.0f) {
            h = kTileSize;
        }
        row = CGridManager::IsTopCorner(c) ? ay - 2 : ay - 1;
        if (const CTileObject* above = TileObjectAt(grid, x, row, m_iKind)) {
            const int32_t c2 = SurfaceCornerOf(above, nearSide);
            if (CGridManager::IsTopCorner(c2)) {
                h += 40.0f;
            } else if (CGridManager::IsMiddleCorner(c2)) {
                h += 20.0f;
            } else if (CGridManager::IsBottomCorner(c2)) {
                h = 40.0f;
            }
        }
    }
    // 3. Under an overhang that reaches down to the floor ahead: no climb window takes 1.0.
    if (CGridManager::IsMiddleCorner(c)) {
        const CTileObject* over = TileObjectAt(grid, x, row - 1, m_iKind);
        if (over != nullptr && CGridManager::IsBottomCorner(UndersideCornerOf(over, nearSide))) {
            return 1.0f;
        }
    }
    return h;
}

float CCharacter::GetDropHeight() const {
    const CGridManager* grid = GetGrid();
    if (m_pGridArea == nullptr || grid == nullptr) {
        return 0.0f;
    }
    const int32_t own = ShapeOf(GetStandingObject());
    float height = CTerrain::IsRampShape(own) ? RoomBeside(own) : 0.0f;
    for (const CGridArea* area = grid->GetAreaAbove(m_pGridArea); area != nullptr; area = grid->GetAreaAbove(area)) {
        const CTileObject* object = area->GetTileObject(m_iKind);
        if (object == nullptr) {
            height += kTileSize;
            continue;
        }
        const int32_t shape = ShapeOf(object);
        if (CTerrain::HasSolidTop(shape)) {
            height += RoomBeside(shape);
        }
        return height;
    }
    return height;
}

// ---------------------------------------------------------------------------------------------
// States

void CCharacter::CreateStateMachine() {
    delete m_pStateMachine;
    m_pStateMachine = new CStateMachine<CCharacter>(this);
    m_pStateMachine->StartInState(GetWalkingState());
}

void CCharacter::ChangeState(State* state) {
    if (m_pStateMachine != nullptr) {
        m_pStateMachine->ChangeState(state);
    }
}

CCharacter::State* CCharacter::GetCurrentState() const {
    return m_pStateMachine != nullptr ? m_pStateMachine->GetCurrentState() : nullptr;
}

bool CCharacter::IsInState(const State* state) const {
    return state != nullptr && GetCurrentState() == state;
}

bool CCharacter::IsFalling() const {
    return m_pStateMachine != nullptr && (m_pStateMachine->IsInState<CStateCharacterStartFall>() ||
                                          m_pStateMachine->IsInState<CStateCharacterFalling>());
}

bool CCharacter::IsDead() const {
    return GetCurrentState() != nullptr && GetCurrentState() == GetDeathState();
}

void CCharacter::Die() {
    if (m_pStateMachine == nullptr) {
        return;
    }
    State* death = GetDeathState();
    if (GetCurrentState() != death) {
        ChangeState(death);
    }
}

bool CCharacter::MoveTo(float fraction, StateGetter next) {
    if (m_iMoveDone != 0) {
        return false;
    }
    m_fMoveFraction = fraction;
    m_pMoveNextState = next;
    ChangeState(CStateCharacterMoveTo::GetInstance());
    return true;
}

void CCharacter::ReleaseSharedStates() {
    CStateCharacterFalling::DestroyInstance();
    CStateCharacterMoveTo::DestroyInstance();
    CStateCharacterStartFall::DestroyInstance();
}

// ---------------------------------------------------------------------------------------------
// Falling and flying

void CCharacter::ApplyFall() {
    if (m_iBlockedDown != 0) {
        return;
    }
    m_position.y -= kFallSpeed * GetLevelDeltaTime();
    MeasureFall();
}

void CCharacter::StartFallMeasure() {
    m_fFallStartY = m_position.y;
    m_fFallDistance = 0.0f;
}

// From where the fall began to where the character is: after a landing that is the surface it
// stands on, whatever the frame step (adding up frame steps would count the last step's
// overshoot below the surface, so the same drop could kill at a long time step only).
void CCharacter::MeasureFall() { m_fFallDistance = m_fFallStartY - m_position.y; }

void CCharacter::SetLaunchOrigin(float x, float y) {
    m_fLaunchOriginX = x;
    m_fLaunchOriginY = y;
}

void CCharacter::UpdateFlight() {
    const float x0 = m_fLaunchOriginX;
    const float y0 = m_fLaunchOriginY;
    const float t = (m_position.y - y0) / kFatalFall;
    const float x1 = m_iFacingLeft != 0 ? x0 + 20.0f : x0 - 20.0f;
    m_position.x = x0 * (1.0f - t) + x1 * t;
    m_position.y += kFallSpeed * GetLevelDeltaTime();
    UpdateGridAreaFromPosition();
    if (m_position.y > y0 + kFatalFall) {
        ChangeState(CStateCharacterStartFall::GetInstance());
    } else if (m_pGridArea != nullptr && m_pGridArea->GetAbility() == nullptr &&
               m_pGridArea->GetTileObject(m_iKind) != nullptr) {
        Die();  // flew into terrain
    }
}
