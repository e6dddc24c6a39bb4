/*
 * Builds the two-piece ramp. Place picks the near and far shapes and rows from the terrain under
 * the character, creates both pieces, then sets each into its cell. The near piece keeps the far
 * one in m_pPartner, and the far piece points back through m_pNear. The near piece's Update
 * finishes both once its build clip has played. Release on either side breaks the link, so neither
 * piece reaches a deleted partner. A preview creates only a near ghost and hands it to the cursor.
 */
#include "game/abilities/CStep.h"

#include "app/Log.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "present/CSoundManager.h"

namespace {

const char kName[] = "steps";
const char* const kSounds[] = {"sound_ability_steps_build"};
const int32_t kSoundBuild = 0;
const float kBuildSeconds = 3.0f;
const float kRaise = 20.0f;
const int32_t kListedSlots[] = {CStep::kSlotBuilt};

// The built model by ramp shape 8, 9, 10, 11.
int32_t BuiltModel(int32_t shape) {
    // Any other shape falls back to model 2. For example, shape 10 gives kModels[2] = 3.
    static const int32_t kModels[4] = {2, 4, 3, 5};
    return shape >= 8 && shape <= 11 ? kModels[shape - 8] : 2;
}

}  // namespace

CStep::CStep() : m_pPartner(nullptr), m_pNear(nullptr) {}

CStep::~CStep() { CStep::Release(); }

bool CStep::Release() {
    // A far step cut away while its near step builds must not be finished by it afterwards; a
    // near step cut away finishes its far step now, which would otherwise stay unseen ground.
    FinishFarStep();
    if (m_pNear != nullptr) {
        m_pNear->m_pPartner = nullptr;
        m_pNear = nullptr;
    }
    // The terrain base is released before the ability base, so both run even if the first fails.
    // The result is true only when both succeed.
    const bool terrain = CTerrain::Release();
    return CAbility::Release() && terrain;
}

bool CStep::Initialise(int32_t shape, CStep* partner, int32_t bPreview) {
    // The link is made before any step can fail, so deleting a failed near step still goes through
    // Release's unlinking.
    m_pPartner = partner;
    if (partner != nullptr) {
        partner->m_pNear = this;
    }
    if (!CAbility::Initialise(kAbilitySteps)) {
        return LogFailureText("Failed: CStep::Initialise() - Could not initialise ability");
    }
    if (!CTerrain::Initialise(shape)) {
        return LogFailureText("CStep::Initialise() FAILED -> INIT Terrain");
    }
    // Diggable, so a TNT blast's cuts can reach the ramp pieces.
    SetDiggable(true);
    if (!LoadModelReferences()) {
        return LogFailureText("Failed: CStep::Initialise() - Could not load model references");
    }
    if (!LoadAnimationManagers(kSlotBuild, kSlotBuilt)) {
        return LogFailureText("Failed: CStep::Initialise() - Could not load animation managers");
    }
    // The far step (no partner) only keeps its listed slot: its near step finishes it.
    if (bPreview != 0 || partner != nullptr) {
        InitialiseForm(bPreview, kSlotGhost, kBuildSeconds, kListedSlots, 1, kSoundBuild);
    } else {
        SetListedSlots(kListedSlots, 1);
    }
    return true;
}

bool CStep::LoadModelReferences() {
    AllocateSlots(kSlotCount, kSlotBuilt + 1);
    // Loads build model 1, the built model for the ramp shape, and ghost model 6. The chain stops
    // at the first load that fails.
    return LoadModelReference(1, kSlotBuild, kName) && LoadModelReference(BuiltModel(GetShape()), kSlotBuilt, kName) &&
           LoadModelReference(6, kSlotGhost, kName);
}

bool CStep::InitialiseSounds() {
    return CreateSounds("CStep::InitialiseSounds()", kSounds, 1, &CSoundManager::CreateStepSound);
}

void CStep::Render() { CTerrain::Render(); }
// Steps have no state machine, and all their progress happens in Update.
void CStep::UpdateState(float dt) { (void)dt; }

void CStep::Update(float dt) {
    CTerrain::Update(dt);
    CAbility::Update(dt);
    // A far step cut away meanwhile is gone: the near one finishes alone.
    if (CompleteBuildWhenPlayed(kListedSlots, 1)) {
        FinishFarStep();
    }
}

void CStep::FinishFarStep() {
    if (m_pPartner == nullptr) {
        return;
    }
    m_pPartner->FinishBuild();
    m_pPartner->AddModelToWorld(kSlotBuilt);
    // Both directions of the link are cleared, so neither step's later Release reaches the other.
    m_pPartner->m_pNear = nullptr;
    m_pPartner = nullptr;
}

bool CStep::PlaceInCell(int32_t column, int32_t row, int32_t bPreview, int32_t raised) {
    CLevel* level = GetLevel();
    CGridManager* grid = level != nullptr ? level->GetGrid() : nullptr;
    CGridArea* area = grid != nullptr ? grid->GetGridArea(column, row) : nullptr;
    if (area == nullptr) {
        return false;
    }
    // The built model sits at the cell centre, and only the build model or the ghost uses the
    // lifted position.
    const RwV3d centre = *area->GetPosition();
    RwV3d lifted = centre;
    if (raised != 0) {
        lifted.y += kRaise;
    }
    // Only when the character faces right are the build model or ghost turned. The built model is
    // never turned.
    const bool turned = !IsDazedeDezFacingLeft();
    if (bPreview != 0) {
        SetModelAlpha(kSlotGhost, kGhostAlpha);
        SetModelPosition(kSlotGhost, lifted);
        if (turned) {
            TurnModel(kSlotGhost, 180.0f);
        }
        return HandToCursor();
    }
    area->SetTileObject(this);
    SetModelPosition(kSlotBuild, lifted);
    SetModelPosition(kSlotBuilt, centre);
    if (turned) {
        TurnModel(kSlotBuild, 180.0f);
    }
    return true;
}

CStep* CStep::Place(int32_t bPreview) {
    const bool left = IsDazedeDezFacingLeft();
    const int32_t dx = left ? -1 : 1;
    const CGridArea* area = GetDazedeDezArea();
    const CTerrain* terrain = GetTerrain(area);
    if (terrain == nullptr) {
        return nullptr;
    }
    int32_t nearShape = left ? 9 : 8;
    int32_t farShape = left ? 11 : 10;
    int32_t nearRow = 0;
    int32_t farRow = 0;
    int32_t raised = 0;
    // Trace, facing right from (x, y). With a solid top, or corner 0 or 1, shape 8 goes to (x+1,
    // y-1) and shape 10 to (x+2, y-1). With corner 2 or 3, shape 10 goes to (x+1, y) and shape 8
    // to (x+2, y-1), raised. Any other corner keeps both in row y.
    if (terrain->HasSolidTop()) {
        nearRow = farRow = -1;
    } else {
        const int32_t corner = terrain->GetSurfaceCorner(left ? 1 : 0);
        if (corner == 0 || corner == 1) {
            nearRow = farRow = -1;
        } else if (corner == 2 || corner == 3) {
            farRow = -1;
            nearShape = left ? 11 : 10;
            farShape = left ? 9 : 8;
            raised = 1;
        }
    }
    const CGridManager* grid = area->GetGrid();
    const int32_t farColumn = area->GetX() + 2 * dx;
    const int32_t farY = area->GetY() + farRow;
    // Checking the far cell is enough. The near column lies between the character and the far
    // cell. The near row is equal to or one below the far row, and never below the character's
    // row.
    if (grid == nullptr || farColumn < 0 || farColumn >= grid->GetWidth() || farY < 0 || farY >= grid->GetHeight()) {
        return nullptr;
    }
    const int32_t nearColumn = area->GetX() + dx;
    const int32_t nearY = area->GetY() + nearRow;
    // Both pieces are made before either takes a cell, so a failure changes nothing.
    CStep* farStep = nullptr;
    // A preview makes no far step. Its ghost only marks the near cell.
    if (bPreview == 0) {
        farStep = new CStep();
        if (!farStep->Initialise(farShape, nullptr, 0)) {
            delete farStep;
            return nullptr;
        }
    }
    CStep* nearStep = new CStep();
    // In preview the cursor must also take the ghost; otherwise both pieces are deleted and
    // nothing is placed.
    if (!nearStep->Initialise(nearShape, farStep, bPreview) ||
        (bPreview != 0 && !nearStep->PlaceInCell(nearColumn, nearY, 1, raised))) {
        delete nearStep;
        delete farStep;
        return nullptr;
    }
    if (farStep != nullptr) {
        farStep->PlaceInCell(farColumn, farY, 0, raised);
        nearStep->PlaceInCell(nearColumn, nearY, 0, raised);
    }
    // The sound sits at the near cell. The bounds check above keeps that cell inside the grid.
    nearStep->SetSoundPosition(*grid->GetGridArea(nearColumn, nearY)->GetPosition());
    return nearStep;
}
