/*
 * Runs a TNT charge from placement to removal and cuts its blast. PutOnPoint fixes a real charge
 * on an edge point and starts its fuse. UpdateState then lets the states call StartFuse, Explode
 * and Expire in that order. Explode passes the point to MarkBlastArea, which walks kBlastPattern
 * and cuts each cell through ExplodeCell and CutCell, mirroring edge shapes when the pattern is
 * mirrored. Expire is guarded by m_iExpired: it releases the fuse, explosion and machine, then
 * queues the charge for the level to delete.
 */
#include "game/abilities/CTNT.h"

#include "app/Log.h"
#include "game/abilities/CDigManager.h"
#include "game/abilities/CStateTNTBuild.h"
#include "game/abilities/CTNTExplosion.h"
#include "game/common/CStateMachine.h"
#include "game/common/CTimer.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/grid/CGridPoint.h"
#include "game/level/CLevel.h"
#include "gui/CHUD.h"
#include "present/CAnimationManager.h"
#include "present/CSoundManager.h"

#include <cmath>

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
// There are 24 entries in rows of 2, 4, 6, 6, 4 and 2. A cut of -n picks kEdgeShapes[n-1]; for
// example, {3, -1, kS2} cuts with shape 7.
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
const int32_t kEdgeDepthIndex = 3;

const char kName[] = "tnt";
const char* const kSounds[] = {"sound_ability_tnt_place", "sound_ability_tnt_time", "sound_ability_tnt_explosion"};
const float kBuildSeconds = 2.0f;
const float kFuseSeconds = 3.0f;
const int32_t kListedSlots[] = {CTNT::kSlotBurning};

// Returns null when there is no current level or it has no HUD, and callers then skip the icon.
CHUD* LevelHUD() {
    CLevel* level = CLevel::GetCurrent();
    return level != nullptr ? level->GetHUD() : nullptr;
}

}  // namespace

int32_t CTNT::MirrorShape(int32_t shape) {
    if (shape == 12) {
        return 12;
    }
    if (shape < 0 || shape > 11) {
        return -1;
    }
    // For example, 7 is odd and becomes 6, and 10 is even and becomes 11.
    return shape % 2 == 0 ? shape + 1 : shape - 1;
}

void CTNT::CutCell(CGridArea* area, int32_t shape) { DigCell(area, shape, 1); }

void CTNT::ExplodeCell(int32_t column, int32_t row, int32_t shape) {
    CLevel* level = CLevel::GetCurrent();
    CGridManager* grid = level != nullptr ? level->GetGrid() : nullptr;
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
    // The same depth lane is used here and by Explode for the explosion's centre.
    const RwV3d centre = point->ApplyDepthIndex(kBlastDepthLane);
    const CGridArea* area = grid->GetGridAreaAtPosition(&centre);
    int32_t x = 0;
    int32_t y = 0;
    bool mirrored = false;
    if (area != nullptr) {
        x = area->GetX();
        y = area->GetY();
        const int32_t corner = area->GetCornerIndex(point);
        // A point on a left corner sets d to -1, so column offsets run leftward.
        mirrored = corner >= 0 && CGridManager::IsLeftCorner(corner);
    } else {
        // A point on the bottom line of the grid lies below the last row: its cell is missing,
        // but the cells of the pattern above it are not. The point would be that cell's left
        // corner, as every point on the field is.
        if (!grid->GetCellIndexAtPosition(&centre, &x, &y)) {
            return;
        }
        // A column inside the grid counts as a left corner and mirrors the pattern. A point past
        // the last column does not.
        mirrored = x < grid->GetWidth();
    }
    // Trace unmirrored from (5, 7): {-2, 0, kS3} cuts (3, 7) with kEdgeShapes[2] = 0. Mirrored, it
    // cuts (7, 7) with MirrorShape(0) = 1.
    const int32_t d = mirrored ? -1 : 1;
    for (const BlastCell& cell : kBlastPattern) {
        int32_t shape = cell.cut;
        if (shape < 0) {
            shape = kEdgeShapes[-shape - 1];
            if (mirrored) {
                shape = MirrorShape(shape);
            }
        }
        ExplodeCell(x + cell.k * d, y + cell.r, shape);
    }
}

// ---------------------------------------------------------------------------------------------
// The charge

CTNT::CTNT() : m_pFuse(nullptr), m_iExpired(0), m_pExplosion(nullptr), m_pStateMachine(nullptr) {}

CTNT::~CTNT() { CTNT::Release(); }

bool CTNT::Release() {
    // Each pointer is nulled after deletion, so the destructor's call after Expire deletes nothing
    // a second time.
    delete m_pExplosion;
    m_pExplosion = nullptr;
    if (m_pFuse != nullptr) {
        // The HUD would otherwise keep showing an icon that is gone.
        if (CHUD* hud = LevelHUD()) {
            // The icon is taken off before the fuse that owns its display is deleted.
            hud->RemoveTimerIcon(m_pFuse->GetDisplay());
        }
        delete m_pFuse;
        m_pFuse = nullptr;
    }
    delete m_pStateMachine;
    m_pStateMachine = nullptr;
    // Both bases are released whatever the edge release returns, and the result needs both to
    // succeed.
    const bool edge = CEdgeObject::Release();
    return CAbility::Release() && edge;
}

bool CTNT::Initialise(int32_t bPreview) {
    if (!CAbility::Initialise(kAbilityTNT)) {
        return LogFailureText("Failed: CTNT::Initialise() -> if (!CAbility::Initialise())");
    }
    if (!CEdgeObject::Initialise()) {
        return LogFailureText("Failed: CTNT::Initialise() -> if (!CEdgeObject::Initialise())");
    }
    m_iEdgeType = kEdgeTypeTNT;
    if (!LoadModelReferences()) {
        return LogFailureText("Failed: CTNT::Initialise() -> if (!LoadModelReference())");
    }
    if (!LoadAnimationManagers(kSlotBuild, kSlotBurning)) {
        return LogFailureText("Failed: CTNT::Initialise() - Could not load animation managers");
    }
    // When InitialiseForm reports false, this still returns true with the fuse, explosion and
    // machine left null. UpdateState and Render then do nothing for this charge.
    if (!InitialiseForm(bPreview, kSlotGhost, kBuildSeconds, kListedSlots, 1, kSoundPlace)) {
        return true;
    }
    // Parts made before a later failure stay in their members, and Release deletes them.
    m_pFuse = new CTimer();
    if (!m_pFuse->Initialise(kTimerIconTNT)) {
        return LogFailureText("Failed: CTNT::Initialise() - Could not initialise the fuse");
    }
    if (CHUD* hud = LevelHUD()) {
        hud->AddTimerIcon(m_pFuse->GetDisplay());
    }
    m_pExplosion = new CTNTExplosion();
    if (!m_pExplosion->Initialise()) {
        return LogFailureText("Failed: CTNT::Initialise() - Could not initialise the explosion");
    }
    m_pStateMachine = new CStateMachine<CTNT>(this);
    // States reach back into the charge through GetStateMachine to switch from Build onward.
    m_pStateMachine->StartInState(CStateTNTBuild::GetInstance());
    return true;
}

bool CTNT::LoadModelReferences() {
    AllocateSlots(kSlotCount, kSlotBurning + 1);
    // Loads build model 1, burning model 2 and ghost model 3. The chain stops at the first load
    // that fails.
    return LoadModelReference(1, kSlotBuild, kName) && LoadModelReference(2, kSlotBurning, kName) &&
           LoadModelReference(3, kSlotGhost, kName);
}

bool CTNT::InitialiseSounds() {
    // Three sounds in the order place, fuse, explosion, matching the kSound indices.
    return CreateSounds("CTNT::InitialiseSounds()", kSounds, 3, &CSoundManager::CreateTNTSound);
}

void CTNT::Render() {
    if (m_pExplosion != nullptr) {
        m_pExplosion->Render();
    }
}

void CTNT::Update(float dt) { CAbility::Update(dt); }

void CTNT::UpdateState(float dt) {
    (void)dt;
    // Ghosts, expired charges and charges without a machine are skipped, so no state runs after
    // Expire.
    if (m_iPreview != 0 || m_iExpired != 0 || m_pStateMachine == nullptr) {
        return;
    }
    // The state may expire the charge, which deletes the machine: nothing of it is read after.
    CState<CTNT>* state = m_pStateMachine->GetCurrentState();
    if (state != nullptr) {
        state->Execute(this);
    }
}

CTNT* CTNT::Place(int32_t bPreview) { return PlaceEdgeAbility<CTNT>(bPreview); }

bool CTNT::PutOnPoint(CGridPoint* point, bool preview) {
    // Depth index 3 places the charge's models and sound.
    const RwV3d position = point->ApplyDepthIndex(kEdgeDepthIndex);
    SetSoundPosition(position);
    // Facing right turns every slot, the ghost included, before either branch.
    if (!IsDazedeDezFacingLeft()) {
        for (int32_t slot = kSlotBuild; slot < kSlotCount; ++slot) {
            TurnModel(slot, 180.0f);
        }
    }
    if (preview) {
        SetModelPosition(kSlotGhost, position);
        return HandToCursor();
    }
    SetModelPosition(kSlotBuild, position);
    SetModelPosition(kSlotBurning, position);
    // Only a real charge joins the point, which Expire clears later.
    point->SetEdgeObject(this);
    // The fuse is set and started here, but only the FuseGoing state calls its Update.
    m_pFuse->SetTime(kFuseSeconds);
    m_pFuse->Start();
    PlaySound(kSoundFuse);
    return true;
}

void CTNT::StartFuse() {
    ShowBuiltModels(kListedSlots, 1);
    if (CAnimationManager* burning = GetAnimationManager(kSlotBurning)) {
        burning->PlayLooped(1, 1.0f);
    }
}

void CTNT::Explode() {
    const CGridPoint* point = GetGridPoint();
    // A charge on no point does nothing: no sound, cut, explosion or level blast.
    if (point == nullptr) {
        return;
    }
    // The blast is cut wherever Redovu Rev stands: it belongs to the charge, not to him.
    PlaySound(kSoundExplosion);
    // Terrain is cut before the explosion starts and before the level's blast is applied.
    MarkBlastArea(point);
    if (m_pExplosion != nullptr) {
        const RwV3d centre = point->ApplyDepthIndex(kBlastDepthLane);
        m_pExplosion->Start(&centre);
    }
    if (CLevel* level = GetLevel()) {
        level->ApplyTNTBlast(this);
    }
}

void CTNT::Expire() {
    if (m_iExpired != 0) {
        return;
    }
    m_iExpired = 1;
    if (CGridPoint* point = GetGridPoint()) {
        // The point is cleared only if it still holds this charge, so another edge object placed
        // there is kept.
        if (point->GetEdgeObject() == this) {
            point->SetEdgeObject(nullptr);
        }
    }
    Release();
    // GetLevel is CAbility's static, so it still works after Release. The object itself lives
    // until the removal queue deletes it.
    if (CLevel* level = GetLevel()) {
        level->QueueForRemoval(this);
    }
}
