/*
 * Implements the sheep character. Initialise(position, lane) sets its body values and lane, and
 * Initialise() loads its model and finds its grid area. Each Update runs the character's step,
 * then clamps the depth and eases the model's tilt toward the slope that UpdateGroundHeight found
 * ahead. Its behaviour lives in state instances fetched with GetInstance; ReleaseStates destroys
 * them, and Release deletes the death cloud before the character's own release.
 */
#include "game/characters/CSheep.h"

#include "app/Log.h"
#include "game/characters/CFightCloud.h"
#include "game/characters/CStateSheepDeath.h"
#include "game/characters/CStateSheepEncounterEnemy.h"
#include "game/characters/CStateSheepEncounteredSheepLauncher.h"
#include "game/characters/CStateSheepEncounteredTNTBlast.h"
#include "game/characters/CStateSheepEncounteredWater.h"
#include "game/characters/CStateSheepEndTurnAround.h"
#include "game/characters/CStateSheepFlying.h"
#include "game/characters/CStateSheepHitGround.h"
#include "game/characters/CStateSheepHitHayStack.h"
#include "game/characters/CStateSheepInGoal.h"
#include "game/characters/CStateSheepInPen.h"
#include "game/characters/CStateSheepOnMovingPlatform.h"
#include "game/characters/CStateSheepStartTurnAround.h"
#include "game/characters/CStateSheepWalking.h"
#include "game/common/CStateMachine.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/tiles/CMine.h"
#include "game/tiles/CTerrain.h"
#include "present/CModelReference.h"
#include "present/CSoundManager.h"

const float CSheep::kLaneDepth = 60.0f;

namespace {

// Read by InitialiseSounds as the sheep's sound table, in this order.
const char* const kSheepSounds[CSheep::kNumSounds] = {
    "sound_sheep_walk",          "sound_sheep_fall",          "sound_sheep_landing",
    "sound_sheep_hay_land",      "sound_sheep_death_enemy",   "sound_sheep_death_explosion",
    "sound_sheep_death_fall",    "sound_sheep_death_sheep_launcher", "sound_sheep_launched",
};

const float kDepthLimit = 80.0f;  // depth lanes 1 and 6
const int32_t kDeathCloudModel = 3;

// Zero for anything that is not terrain, null included.
float SlopeOf(const CTileObject* object) {
    const CTerrain* terrain = dynamic_cast<const CTerrain*>(object);
    return terrain != nullptr ? terrain->GetSlopeAngle() : 0.0f;
}

}  // namespace

CSheep::CSheep()
    : m_fTilt(0.0f), m_fGoalScale(1.0f), m_iTurnFlag(0), m_pDeathCloud(nullptr), m_pSheepSurfaceAhead(nullptr),
      m_fSurfaceSlope(0.0f), m_fTargetTilt(0.0f) {}

CSheep::~CSheep() { CSheep::Release(); }

bool CSheep::Release() {
    delete m_pDeathCloud;
    m_pDeathCloud = nullptr;
    m_fTilt = 0.0f;
    m_fLaunchOriginX = m_fLaunchOriginY = 0.0f;
    m_fGoalScale = 0.0f;
    ReleaseStates();
    return CCharacter::Release();
}

void CSheep::ReleaseStates() {
    CStateSheepWalking::DestroyInstance();
    CStateSheepInPen::DestroyInstance();
    CStateSheepStartTurnAround::DestroyInstance();
    CStateSheepEndTurnAround::DestroyInstance();
    CStateSheepInGoal::DestroyInstance();
    CStateSheepHitHayStack::DestroyInstance();
    CStateSheepHitGround::DestroyInstance();
    CStateSheepEncounteredSheepLauncher::DestroyInstance();
    CStateSheepEncounteredTNTBlast::DestroyInstance();
    CStateSheepDeath::DestroyInstance();
    CStateSheepFlying::DestroyInstance();
    CStateSheepEncounteredWater::DestroyInstance();
    CStateSheepOnMovingPlatform::DestroyInstance();
    CStateSheepEncounterEnemy::DestroyInstance();
    ReleaseSharedStates();
}

void CSheep::Render() {}

void CSheep::Update(float dt) {
    CCharacter::Update(dt);
    ClampDepth();
    UpdateTilt(dt);
}

void CSheep::Walk(float direction) { (void)direction; }

CCharacter::State* CSheep::GetWalkingState() const { return CStateSheepWalking::GetInstance(); }
CCharacter::State* CSheep::GetHitGroundState() const { return CStateSheepHitGround::GetInstance(); }
CCharacter::State* CSheep::GetEncounterWaterState() const { return CStateSheepEncounteredWater::GetInstance(); }
CCharacter::State* CSheep::GetHitHayStackState() const { return CStateSheepHitHayStack::GetInstance(); }
CCharacter::State* CSheep::GetDeathState() const { return CStateSheepDeath::GetInstance(); }

bool CSheep::Initialise(RwV3d* position, int32_t lane) {
    Reset();
    m_name = "sheep";
    if (position != nullptr) {
        m_position = *position;
    }
    // One model, which is also the current one; models are numbered from 1.
    m_uModelCount = 1;
    m_uCurrentModel = 1;
    m_iKind = kCharacterWhiteSheep;
    m_fSpeed = 1.0f;
    // Lane 1 puts the sheep at depth −60 facing left and lane 2 at +60 facing right; any other
    // lane, 0 included, leaves the depth and the facing untouched here.
    if (lane == 1) {
        SetLane(1);
        FaceLeft();
    } else if (lane == 2) {
        SetLane(0);
        FaceRight();
    }
    m_fHeight = 1.0f;
    m_fLength = 1.0f;
    m_fYawDuration = 0.5f;
    return true;
}

bool CSheep::Initialise() {
    // The model is placed at the position set by the other Initialise, so that one runs first.
    if (!LoadAllModelReferences()) {
        return LogFailureText("FAILED: CSheep::Initialise() - Could Not Load Model Reference");
    }
    if (CModelReference* model = GetCurrentModel()) {
        model->SetPosition(&m_position);
        model->SetRotationY(0.0f);
    }
    RefreshGridArea();
    return true;
}

bool CSheep::LoadModelReferences() { return LoadModelReference(1, 0); }

bool CSheep::InitialiseSounds() {
    return CreateSounds("CSheep::InitialiseSounds()", kSheepSounds, kNumSounds, &CSoundManager::CreateSheepSound);
}

void CSheep::CreateStateMachineInPen() {
    // Any earlier state machine is deleted, so calling this again restarts the sheep in the pen.
    delete m_pStateMachine;
    m_pStateMachine = new CStateMachine<CCharacter>(this);
    m_pStateMachine->StartInState(CStateSheepInPen::GetInstance());
}

// A non-zero argument gives depth −60 and zero gives +60.
void CSheep::SetLane(int32_t negative) { m_position.z = negative != 0 ? -kLaneDepth : kLaneDepth; }

void CSheep::Advance() {
    // Speed in tiles a second, times the level's time step, times the tile size: at speed 1 and a
    // 0.02 s step the move is 0.02 of a tile.
    const float step = m_fSpeed * GetLevelDeltaTime() * kTileSize;
    AddDeltaX(IsFacingLeft() ? step : -step);
}

// Moves one frame's step in depth, toward +z while m_iTurnFlag is 0 and toward −z otherwise. It
// answers from the depth before this step whether `depth` (or −depth) was reached, so the frame
// that answers true has still moved one more step.
bool CSheep::StepAcross(float depth) {
    const float step = m_fSpeed * GetLevelDeltaTime() * kTileSize;
    const float z = m_position.z;
    if (m_iTurnFlag == 0) {
        AddDeltaZ(step);
        return z >= depth;
    }
    AddDeltaZ(-step);
    return z <= -depth;
}

// Holds the depth inside ±80, whatever StepAcross or a lane change did.
void CSheep::ClampDepth() {
    if (m_position.z < -kDepthLimit) {
        m_position.z = -kDepthLimit;
    } else if (m_position.z > kDepthLimit) {
        m_position.z = kDepthLimit;
    }
}

// The tilt eases toward the slope ahead: each frame it moves half the frame time of the way.
void CSheep::UpdateTilt(float dt) {
    if (m_fTargetTilt != m_fTilt) {
        // At a 0.02 s frame w is 0.01, so a tilt of 0 heading for a target of 20 moves to 0.2.
        const float w = dt * 0.5f;
        m_fTilt = w * m_fTargetTilt + (1.0f - w) * m_fTilt;
    }
    if (CModelReference* model = GetCurrentModel()) {
        model->SetRotationZ(m_fTilt);
    }
}

void CSheep::UpdateGroundHeight() {
    CCharacter::UpdateGroundHeight();
    CTileObject* standing = m_pGridArea != nullptr ? m_pGridArea->GetTileObject(kCharacterWhiteSheep) : nullptr;
    m_fSurfaceSlope = SlopeOf(standing);
    const bool blocked = IsFacingLeft() ? IsBlockedLeft() : IsBlockedRight();
    // When the way ahead is blocked or nothing is underfoot, the earlier surface ahead and target
    // tilt stay as they were.
    if (blocked || standing == nullptr) {
        return;
    }
    // FindSurfaceAhead takes 1 when facing left and 0 when facing right; with no surface ahead,
    // the target tilt keeps its last value.
    m_pSheepSurfaceAhead = FindSurfaceAhead(standing, IsFacingLeft() ? 1 : 0);
    if (m_pSheepSurfaceAhead != nullptr) {
        m_fTargetTilt = SlopeOf(m_pSheepSurfaceAhead);
    }
}

bool CSheep::CreateDeathCloud(const RwV3d* position) {
    // On failure m_pDeathCloud is left as LoadModel left it: unchanged when the model is missing,
    // or holding the new reference when it won't initialise.
    if (!CFightCloud::LoadModel(kDeathCloudModel, &m_pDeathCloud)) {
        return false;
    }
    m_pDeathCloud->SetPosition(position);
    m_pDeathCloud->AddToWorld();
    return true;
}

void CSheep::TriggerMineAbove() {
    const CGridManager* grid = GetGrid();
    // Nothing happens without a grid, a grid area or an area above it.
    CGridArea* above = grid != nullptr && m_pGridArea != nullptr ? grid->GetAreaAbove(m_pGridArea) : nullptr;
    CTileObject* object = above != nullptr ? above->GetObject() : nullptr;
    // IsMine is checked before the cast, and only an object that also is a CMine is made to
    // explode.
    if (object != nullptr && object->IsMine()) {
        if (CMine* mine = dynamic_cast<CMine*>(object)) {
            mine->Explode();  // once; its blast cuts the ground round it
        }
    }
}

bool CSheep::IsInGoal() const { return IsInState(CStateSheepInGoal::PeekInstance()); }
