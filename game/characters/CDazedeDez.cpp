/*
 * The player character, built on CCharacter with two models, kNumSounds sounds, one tool per tool
 * kind, and the steering, ladder, gate, goal, platform and build entry points that input and his
 * states call. Initialise must follow construction: it resets the base, loads models, tools and
 * sounds, then starts a new state machine in the spawn state. Steer and ClimbUp or ClimbDown only
 * latch values into fields, and Update clears them after the base movement step, so each input
 * lasts one frame. A build saves the state to return to in BeginBuild, spends a tool belt ability
 * in PlaceBuild, and ends through AbandonBuild, EndBuild or IdleAfterClip.
 */
#include "game/characters/CDazedeDez.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/abilities/CEdgeObject.h"
#include "game/abilities/CGate.h"
#include "game/characters/CStateCharacterMoveTo.h"
#include "game/characters/CStateDazedeDezAttachLadder.h"
#include "game/characters/CStateDazedeDezBackGateClose.h"
#include "game/characters/CStateDazedeDezBackGateOpen.h"
#include "game/characters/CStateDazedeDezBuildFence.h"
#include "game/characters/CStateDazedeDezBuildGate.h"
#include "game/characters/CStateDazedeDezBuildHayStacks.h"
#include "game/characters/CStateDazedeDezBuildSheepLaunchers.h"
#include "game/characters/CStateDazedeDezBuildSteps.h"
#include "game/characters/CStateDazedeDezBuildTNT.h"
#include "game/characters/CStateDazedeDezClimbFullTile.h"
#include "game/characters/CStateDazedeDezClimbHalfTile.h"
#include "game/characters/CStateDazedeDezClimbLadder.h"
#include "game/characters/CStateDazedeDezDeath.h"
#include "game/characters/CStateDazedeDezDetachLadder.h"
#include "game/characters/CStateDazedeDezDigDiagonal.h"
#include "game/characters/CStateDazedeDezDigHorizontal.h"
#include "game/characters/CStateDazedeDezDigVeritcal.h"
#include "game/characters/CStateDazedeDezEncounterWater.h"
#include "game/characters/CStateDazedeDezFrontGateClose.h"
#include "game/characters/CStateDazedeDezFrontGateOpen.h"
#include "game/characters/CStateDazedeDezHitGround.h"
#include "game/characters/CStateDazedeDezHitHayStack.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "game/characters/CStateDazedeDezIdleLong.h"
#include "game/characters/CStateDazedeDezInGoal.h"
#include "game/characters/CStateDazedeDezOnMovingPlatform.h"
#include "game/characters/CStateDazedeDezSpawn.h"
#include "game/characters/CStateDazedeDezWalking.h"
#include "game/common/CStateMachine.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/grid/CGridPoint.h"
#include "game/level/CLevel.h"
#include "game/tiles/CTerrain.h"
#include "game/tools/CTool.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CHUD.h"
#include "present/CAnimationManager.h"
#include "present/CCursor.h"
#include "present/CModelReference.h"
#include "present/CSoundManager.h"

#include <cmath>

const float CDazedeDez::kDeadZone = 0.25f;

namespace {

// CreateSounds makes one sound reference from each of these kNumSounds names; a name that can't be
// made leaves its slot empty.
const char* const kDazedeDezSounds[CDazedeDez::kNumSounds] = {
    "sound_dez_climb",    "sound_dez_climb_ladder", "sound_dez_dig",       "sound_dez_explosion_death",
    "sound_dez_fall_death", "sound_dez_hay_land",   "sound_dez_long_fall", "sound_dez_step",
};

// Climb windows around the heights GetClimbHeightAhead gives for a half and a full step.
const float kHalfStepLow = 19.0f;
const float kHalfStepHigh = 21.0f;
// Both windows are exclusive, so only 20 (a half step) or 40 (a full step, fence or closed gate)
// climbs; a wall over 41, the overhang's 1.0 and 0 match neither.
const float kFullStepLow = 39.0f;
const float kFullStepHigh = 41.0f;

// Walking clips by surface class (0-5) and facing: {right walk, right run, left walk, left run};
// class 0 (nothing underfoot) keeps the clip that plays.
const int32_t kWalkClips[6][4] = {
    {0, 0, 0, 0}, {5, 10, 4, 9}, {3, 8, 2, 7}, {1, 6, 1, 6}, {2, 7, 3, 8}, {4, 9, 5, 10},
};

}  // namespace

// Only clears his own fields; the base constructor clears the rest, and Initialise does the
// loading.
CDazedeDez::CDazedeDez()
    : m_pToolBelt(nullptr), m_ppTools(nullptr), m_iCurrentTool(0), m_fIdleTime(0.0f), m_iSteerLeft(0),
      m_iSteerRight(0), m_fSteerValue(0.0f), m_fClimbValue(0.0f), m_iIdleLongCount(0),
      m_pStateBeforeBuild(nullptr), m_iBuildPlaced(0) {}

// Release clears everything it frees, so a farmer that was never initialised or was already
// released takes the same path here.
CDazedeDez::~CDazedeDez() { CDazedeDez::Release(); }

// Tools go first, then his states and the saved build state; the base Release then clears the body
// and deletes sounds, state machine, models and animation managers.
bool CDazedeDez::Release() {
    DeleteTools();
    m_pToolBelt = nullptr;
    m_iCurrentTool = 0;
    m_fIdleTime = 0.0f;
    m_iSteerLeft = 0;
    m_iSteerRight = 0;
    m_fSteerValue = 0.0f;
    m_fClimbValue = 0.0f;
    m_iIdleLongCount = 0;
    m_iBuildPlaced = 0;
    ReleaseStates();  // and the state a build would return him to
    return CCharacter::Release();
}

// A null array returns at once, and nulling it afterwards makes a second call do nothing; null
// slots left by a failed InitialiseTools delete as no-ops.
void CDazedeDez::DeleteTools() {
    if (m_ppTools == nullptr) {
        return;
    }
    for (int32_t i = 0; i < kNumTools; ++i) {
        delete m_ppTools[i];
    }
    delete[] m_ppTools;
    m_ppTools = nullptr;
}

// Every state of his, then the shared ones.
void CDazedeDez::ReleaseStates() {
    CStateDazedeDezSpawn::DestroyInstance();
    CStateDazedeDezIdle::DestroyInstance();
    CStateDazedeDezIdleLong::DestroyInstance();
    CStateDazedeDezWalking::DestroyInstance();
    CStateDazedeDezClimbHalfTile::DestroyInstance();
    CStateDazedeDezClimbFullTile::DestroyInstance();
    CStateDazedeDezAttachLadder::DestroyInstance();
    CStateDazedeDezClimbLadder::DestroyInstance();
    CStateDazedeDezDetachLadder::DestroyInstance();
    CStateDazedeDezOnMovingPlatform::DestroyInstance();
    CStateDazedeDezFrontGateOpen::DestroyInstance();
    CStateDazedeDezFrontGateClose::DestroyInstance();
    CStateDazedeDezBackGateOpen::DestroyInstance();
    CStateDazedeDezBackGateClose::DestroyInstance();
    CStateDazedeDezHitGround::DestroyInstance();
    CStateDazedeDezHitHayStack::DestroyInstance();
    CStateDazedeDezEncounterWater::DestroyInstance();
    CStateDazedeDezDeath::DestroyInstance();
    CStateDazedeDezInGoal::DestroyInstance();
    CStateDazedeDezBuildFence::DestroyInstance();
    CStateDazedeDezBuildGate::DestroyInstance();
    CStateDazedeDezBuildHayStacks::DestroyInstance();
    CStateDazedeDezBuildSheepLaunchers::DestroyInstance();
    CStateDazedeDezBuildSteps::DestroyInstance();
    CStateDazedeDezBuildTNT::DestroyInstance();
    CStateDazedeDezDigHorizontal::DestroyInstance();
    CStateDazedeDezDigVeritcal::DestroyInstance();
    CStateDazedeDezDigDiagonal::DestroyInstance();
    // This pointed at one of the singletons just destroyed, so it is cleared to keep AbandonBuild
    // from entering a freed state.
    m_pStateBeforeBuild = nullptr;
    // The shared states go last, after every state of his.
    ReleaseSharedStates();
}

// The base uses these getters to reach his versions of the shared transitions: walking, a landing,
// water, a haystack and death.
CCharacter::State* CDazedeDez::GetWalkingState() const { return CStateDazedeDezWalking::GetInstance(); }
CCharacter::State* CDazedeDez::GetHitGroundState() const { return CStateDazedeDezHitGround::GetInstance(); }
CCharacter::State* CDazedeDez::GetEncounterWaterState() const { return CStateDazedeDezEncounterWater::GetInstance(); }
CCharacter::State* CDazedeDez::GetHitHayStackState() const { return CStateDazedeDezHitHayStack::GetInstance(); }
CCharacter::State* CDazedeDez::GetDeathState() const { return CStateDazedeDezDeath::GetInstance(); }

// ---------------------------------------------------------------------------------------------
// Life cycle

bool CDazedeDez::Initialise(const RwV3d& start) {
    // Reset zeroes position and delta; if it fails, nothing is loaded and the logged failure is
    // returned.
    if (!Reset()) {
        return LogFailureText("FAILED - CDazedeDez::Initialise() - CCharacter Initialise");
    }
    m_name = "farmerjoe";
    // Speed is in tiles a second at full stick: in Walk, v = 1 at dt 0.02 moves 40 × 0.02 × 1 × 5
    // = 4 units.
    m_fSpeed = 5.0f;
    // Two models, with the first current, since model numbers count from 1.
    m_uModelCount = 2;
    m_uCurrentModel = 1;
    m_fHeight = 2.0f;
    m_iKind = kCharacterDazedeDez;
    m_fLength = 0.5f;
    m_fYawDuration = 0.15f;
    CLevel* level = GetLevel();
    // Without a level or HUD the tool belt stays null: HasAbility then answers false and
    // PlaceBuild spends nothing.
    m_pToolBelt = level != nullptr && level->GetHUD() != nullptr ? level->GetHUD()->GetToolBelt() : nullptr;
    if (!LoadAllModelReferences()) {
        return LogFailureText("CDazedeDez::Initialise - LoadAllModelReferences()");
    }
    if (!InitialiseTools()) {
        return LogFailureText("CDazedeDez::Initialise - Could not initialise tools");
    }
    if (!InitialiseSounds()) {
        return LogFailureText("CDazedeDez::Initialise - Could not initialise sounds");
    }
    if (CModelReference* model = GetCurrentModel()) {
        model->SetPosition(&start);
        model->AddToWorld();
    }
    // Any earlier state machine is deleted so that Initialise can run again.
    delete m_pStateMachine;
    m_pStateMachine = new CStateMachine<CCharacter>(this);
    m_pStateMachine->StartInState(CStateDazedeDezSpawn::GetInstance());
    SetPosition(start);
    // Runs after SetPosition so the cell comes from the start point, or from the one below when
    // that holds nothing to stand on.
    RefreshGridArea();
    return true;
}

// Character model 1 goes to slot 0 and model 2 to slot 1; a failure in the first skips the second.
bool CDazedeDez::LoadModelReferences() { return LoadModelReference(1, 0) && LoadModelReference(2, 1); }

bool CDazedeDez::InitialiseTools() {
    DeleteTools();
    // The array starts all null, so when a tool fails partway the later slots stay null and
    // DeleteTools can still free the array.
    m_ppTools = new CTool*[kNumTools]();
    // Tool kinds run from 1 to kNumTools and sit at slot kind - 1, the layout GetTool reads.
    for (int32_t kind = 1; kind <= kNumTools; ++kind) {
        m_ppTools[kind - 1] = new CTool();
        if (!m_ppTools[kind - 1]->Initialise(this, kind)) {
            return LogFailureText("CDazedeDez::InitialiseTools - Could not initialise tool");
        }
    }
    return true;
}

bool CDazedeDez::InitialiseSounds() {
    CWoolrun* application = CWoolrun::PeekInstance();
    const CSoundManager* sounds = application != nullptr ? application->GetSoundManager() : nullptr;
    // With effects switched off, existing sounds are deleted and success returned, so he is
    // silent; with no application or manager, CreateSounds itself leaves him silent.
    if (sounds != nullptr && !sounds->AreEffectsOn()) {
        DeleteSounds();
        return true;
    }
    return CreateSounds("CDazedeDez::InitialiseSounds()", kDazedeDezSounds, kNumSounds,
                        &CSoundManager::CreateDazedeDezSound);
}

// ---------------------------------------------------------------------------------------------
// Each frame

void CDazedeDez::Update(float dt) {
    // The base movement step runs first, then the current tool's own update.
    CCharacter::Update(dt);
    if (CTool* tool = GetTool(m_iCurrentTool)) {
        tool->Update(dt);
    }
    // Clears the input latched for this frame; steering or climbing must be given again each
    // frame.
    m_fClimbValue = 0.0f;
    m_iSteerLeft = 0;
    m_iSteerRight = 0;
}

void CDazedeDez::UpdateAnimation(float dt) {
    CCharacter::UpdateAnimation(dt);
    if (CTool* tool = GetTool(m_iCurrentTool)) {
        tool->UpdateAnimation(dt);
    }
}

// v is the stick value, negative to the left. Facing left moves toward world +x, hence the minus:
// v = -0.8 at dt 0.02 adds +6.4 to delta x.
void CDazedeDez::Walk(float v) {
    AddDeltaX(-(kTileSize * GetLevelDeltaTime() * v * m_fSpeed));
    const float a = std::fabs(v);
    const bool run = a >= 0.5f;
    const int32_t surface = GetStandingSurfaceClass();
    CAnimationManager* animation = GetCurrentAnimationManager();
    // The delta is already applied, so with nothing underfoot (class 0) or no animation manager
    // only the clip choice is skipped.
    if (surface == 0 || animation == nullptr) {
        return;
    }
    // Column: facing left adds 2 and running adds 1. For v = -0.8 facing left on class 1, column 3
    // plays clip 9 at speed 0.8.
    const int32_t column = (IsFacingLeft() ? 2 : 0) + (run ? 1 : 0);
    animation->PlayLoopedDefault(kWalkClips[surface][column]);
    animation->SetSpeed(a);
}

// ---------------------------------------------------------------------------------------------
// Steering and actions

void CDazedeDez::Steer(float value, int32_t left) {
    // Steering is taken only while walking or idle.
    if (!CanWalk()) {
        return;
    }
    if (left != 0) {
        SteerLeft(value);
    } else {
        SteerRight(value);
    }
}

// He turns even against a wall, but walks only where the way is open.
void CDazedeDez::SteerLeft(float value) {
    // The negated comparison also rejects a NaN value.
    if (!(value < -kDeadZone)) {
        return;
    }
    FaceLeft();
    // The way counts as open when the left side isn't blocked, or when horizontal moves are
    // allowed despite a block.
    if (!(m_iBlockedLeft != 0 && m_iMoveHorizontally == 0)) {
        m_iSteerLeft = 1;
        m_fSteerValue = value;
    }
}

void CDazedeDez::SteerRight(float value) {
    if (!(value > kDeadZone)) {
        return;
    }
    FaceRight();
    if (!(m_iBlockedRight != 0 && m_iMoveHorizontally == 0)) {
        m_iSteerRight = 1;
        m_fSteerValue = value;
    }
}

bool CDazedeDez::CanWalk() const {
    return IsInState(CStateDazedeDezWalking::PeekInstance()) || IsInState(CStateDazedeDezIdle::PeekInstance());
}

bool CDazedeDez::ClimbObstacle() {
    // Climbs start only from idle; the full step is tested before the half step.
    if (!IsInState(CStateDazedeDezIdle::PeekInstance())) {
        return false;
    }
    const float h = GetClimbHeightAhead(GetStandingObject());
    if (h > kFullStepLow && h < kFullStepHigh) {
        ChangeState(CStateDazedeDezClimbFullTile::GetInstance());
        return true;
    }
    if (h > kHalfStepLow && h < kHalfStepHigh) {
        ChangeState(CStateDazedeDezClimbHalfTile::GetInstance());
        return true;
    }
    return false;
}

// A dead or drowning farmer, one in the goal or one aboard a platform must stay where his state
// leads: otherwise a dead farmer could walk off again and the level would never end.
bool CDazedeDez::IsCommitted() const {
    // A landing is committed only when it is fatal, a fall of more than 220 units; a survivable
    // landing can still be interrupted.
    if (IsInState(CStateDazedeDezHitGround::PeekInstance())) {
        return IsFallFatal();
    }
    return IsInState(CStateDazedeDezEncounterWater::PeekInstance()) ||
           IsInState(CStateDazedeDezDeath::PeekInstance()) || IsInState(CStateDazedeDezInGoal::PeekInstance()) ||
           IsInState(CStateDazedeDezOnMovingPlatform::PeekInstance());
}

void CDazedeDez::ToggleLadder() {
    // Presses are ignored during an attach or detach, so a second press can't restart one halfway.
    if (IsCommitted() || IsInState(CStateDazedeDezAttachLadder::PeekInstance()) ||
        IsInState(CStateDazedeDezDetachLadder::PeekInstance())) {
        return;
    }
    if (IsOnLadder()) {
        ChangeState(CStateDazedeDezDetachLadder::GetInstance());
    } else if (CanAttachLadder()) {
        ChangeState(CStateDazedeDezAttachLadder::GetInstance());
    }
}

// Attaching needs ladders in both of the two cells above his own. A missing grid or cell answers
// false.
bool CDazedeDez::CanAttachLadder() const {
    const CGridManager* grid = GetGrid();
    const CGridArea* above = grid != nullptr ? grid->GetAreaAbove(m_pGridArea) : nullptr;
    const CGridArea* aboveThat = above != nullptr ? grid->GetAreaAbove(above) : nullptr;
    return above != nullptr && above->GetLadder() != nullptr && aboveThat != nullptr &&
           aboveThat->GetLadder() != nullptr;
}

bool CDazedeDez::IsOnLadder() const { return IsInState(CStateDazedeDezClimbLadder::PeekInstance()); }

void CDazedeDez::ClimbUp(float value) {
    // The value is kept only while the cell at his position holds a ladder; otherwise it stays at
    // the 0 that Update leaves, so he doesn't climb.
    if (!IsOnLadder()) {
        return;
    }
    const CGridManager* grid = GetGrid();
    const CGridArea* here = grid != nullptr ? grid->GetGridAreaAtPosition(&m_position) : nullptr;
    if (here != nullptr && here->GetLadder() != nullptr) {
        m_fClimbValue = value;
    }
}

// The value is kept only while the cell two above the one at his position holds a ladder.
void CDazedeDez::ClimbDown(float value) {
    if (!IsOnLadder()) {
        return;
    }
    const CGridManager* grid = GetGrid();
    const CGridArea* here = grid != nullptr ? grid->GetGridAreaAtPosition(&m_position) : nullptr;
    const CGridArea* above = here != nullptr ? grid->GetAreaAbove(here) : nullptr;
    const CGridArea* twoAbove = above != nullptr ? grid->GetAreaAbove(above) : nullptr;
    if (twoAbove != nullptr && twoAbove->GetLadder() != nullptr) {
        m_fClimbValue = value;
    }
}

// A falling farmer lands first: the landing decides whether he lives.
bool CDazedeDez::EnterGoal() {
    if (IsCommitted() || IsFalling() || !IsAtGoal()) {
        return false;
    }
    ChangeState(CStateDazedeDezInGoal::GetInstance());
    return true;
}

void CDazedeDez::BoardMovingPlatform() {
    // Boarding takes effect only while he is free to change state and is standing on something.
    if (!IsCommitted() && !IsFalling() && IsOnMovingPlatform()) {
        ChangeState(CStateDazedeDezOnMovingPlatform::GetInstance());
    }
}

// Only a farmer standing on something reaches a gate: not on a ladder, not in the air.
bool CDazedeDez::OperateGate(int32_t front) {
    if (IsCommitted() || IsFalling() || IsOnLadder() || IsInState(CStateDazedeDezAttachLadder::PeekInstance()) ||
        IsInState(CStateDazedeDezDetachLadder::PeekInstance())) {
        return false;
    }
    // Only terrain offers a gate; the corner is the surface corner on his facing side, and a
    // negative corner means there is none.
    const CTerrain* ground = dynamic_cast<const CTerrain*>(GetStandingObject());
    const CGridArea* cell = ground != nullptr ? ground->GetCell() : nullptr;
    const CGridManager* grid = GetGrid();
    const int32_t corner = ground != nullptr ? ground->GetSurfaceCorner(m_iFacingLeft) : -1;
    if (cell == nullptr || grid == nullptr || corner < 0) {
        return false;
    }
    const CGridPoint* point = grid->GetGridPoint(cell->GetX(), cell->GetY(), corner);
    CEdgeObject* edge = point != nullptr ? point->GetEdgeObject() : nullptr;
    CGate* gate = edge != nullptr && edge->IsGate() ? dynamic_cast<CGate*>(edge) : nullptr;
    if (gate == nullptr) {
        return false;
    }
    // Front uses leaf A and back uses leaf B; the open state plays when the toggle answers nonzero
    // and the close state otherwise. The cast gives the conditional one type.
    if (front != 0) {
        ChangeState(gate->ToggleLeafA() != 0 ? static_cast<State*>(CStateDazedeDezFrontGateOpen::GetInstance())
                                             : CStateDazedeDezFrontGateClose::GetInstance());
    } else {
        ChangeState(gate->ToggleLeafB() != 0 ? static_cast<State*>(CStateDazedeDezBackGateOpen::GetInstance())
                                             : CStateDazedeDezBackGateClose::GetInstance());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tools and idling

CTool* CDazedeDez::GetTool(int32_t kind) const {
    // Kind 0, the value m_iCurrentTool starts with, and any kind past kNumTools answer null, so
    // Update and UpdateAnimation skip the tool.
    return m_ppTools != nullptr && kind >= 1 && kind <= kNumTools ? m_ppTools[kind - 1] : nullptr;
}

void CDazedeDez::SelectTool(int32_t kind, int32_t clip, float time) {
    // The kind is recorded even when it has no tool.
    m_iCurrentTool = kind;
    if (CTool* tool = GetTool(kind)) {
        tool->UseTool(clip, time);
    }
}

// Clears the cursor highlights as well as the idle timer.
void CDazedeDez::ResetIdleTime() {
    m_fIdleTime = 0.0f;
    CLevel* level = GetLevel();
    if (CCursor* cursor = level != nullptr ? level->GetCursor() : nullptr) {
        cursor->ClearHighlights();
    }
}

// Accumulates level time; without a level it adds 0.
void CDazedeDez::AddIdleTime() { m_fIdleTime += GetLevelDeltaTime(); }

// ---------------------------------------------------------------------------------------------
// Building and digging

void CDazedeDez::BeginBuild() {
    // If the previous state is the move-to walk that MoveTo enters, the state saved before that
    // walk and the placed flag are kept. Otherwise, including when no walk instance exists, the
    // previous state is recorded and the flag cleared.
    const State* walk = CStateCharacterMoveTo::PeekInstance();
    State* previous = m_pStateMachine != nullptr ? m_pStateMachine->GetPreviousState() : nullptr;
    if (walk == nullptr || previous != walk) {
        m_pStateBeforeBuild = previous;
        m_iBuildPlaced = 0;
    }
}

void CDazedeDez::AbandonBuild() {
    // Falls back to idle when nothing was saved, and clears the saved state so the next build
    // records afresh.
    State* back = m_pStateBeforeBuild != nullptr ? m_pStateBeforeBuild : CStateDazedeDezIdle::GetInstance();
    m_pStateBeforeBuild = nullptr;
    ChangeState(back);
}

void CDazedeDez::EndBuild() {
    // Restores ground following and clears moveDone so that MoveTo accepts a new walk.
    SetFollowGround(1);
    SetMoveDone(0);
}

bool CDazedeDez::HasAbility(uint32_t index) const {
    // An ability counts only while the tool belt holds at least one of it.
    return m_pToolBelt != nullptr && m_pToolBelt->GetAbilityCount(index) > 0;
}

// Spends one ability, marks the build placed, equips a tool unless tool is 0, and plays the body
// clip once over seconds.
void CDazedeDez::PlaceBuild(uint32_t index, int32_t tool, int32_t toolClip, int32_t clip, float seconds) {
    if (m_pToolBelt != nullptr) {
        m_pToolBelt->UseAbility(index);
    }
    m_iBuildPlaced = 1;
    if (tool != 0) {
        SelectTool(tool, toolClip, seconds);
    }
    if (CAnimationManager* animation = GetCurrentAnimationManager()) {
        animation->PlayOnce(clip, seconds);
    }
}

bool CDazedeDez::IsPlayingClip(int32_t clip) const {
    const CAnimationManager* animation = GetCurrentAnimationManager();
    return animation != nullptr && animation->IsCurrent(clip);
}

// Static so states can call it with the base pointer. He stays put while clip, or otherClip when
// it isn't 0, plays; otherwise he goes idle, as he also does when Of gives no farmer.
void CDazedeDez::IdleAfterClip(CCharacter* character, int32_t clip, int32_t otherClip) {
    const CDazedeDez* farmer = Of(character);
    if (farmer != nullptr && (farmer->IsPlayingClip(clip) || (otherClip != 0 && farmer->IsPlayingClip(otherClip)))) {
        return;
    }
    character->ChangeState(CStateDazedeDezIdle::GetInstance());
}

// Forwards the motor value to the application; outside a running application it does nothing.
void CDazedeDez::SetLeftMotor(float value) {
    if (CWoolrun* application = CWoolrun::PeekInstance()) {
        application->SetLeftMotor(value);
    }
}

void CDazedeDez::SetRightMotor(float value) {
    if (CWoolrun* application = CWoolrun::PeekInstance()) {
        application->SetRightMotor(value);
    }
}
