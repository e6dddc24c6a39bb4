/*
 * Gives each placed ability its common machinery: slot-indexed model references and animation
 * managers, a sound table, a list of slots to animate after building, and registration with the
 * current level under a serial counted from construction. InitialiseForm either shows a ghost
 * preview or plays the build clip on slot 0, and CompleteBuildWhenPlayed swaps to the listed slots
 * once that clip has ended. UpdateAnimations advances the single slot or the listed slots, chosen
 * by the flags those calls set. The placement helpers search around Dazede Dez and down the grid,
 * and UpdateFall carries falling pieces from cell to cell, releasing the ability where it cannot
 * go on.
 */
#include "game/abilities/CAbility.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/characters/CDazedeDez.h"
#include "game/common/CTemplateEntityManager.h"
#include "game/grid/CGridArea.h"
#include "game/grid/CGridManager.h"
#include "game/level/CLevel.h"
#include "game/tiles/CTerrain.h"
#include "game/tiles/CTileObject.h"
#include "present/CAnimationDMorphManager.h"
#include "present/CCursor.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"
#include "present/CSoundReference.h"

#include <string>

// Pre-incremented in the constructor, so serials start at 1 and each new ability gets the next
// one.
uint32_t CAbility::s_uSerialCounter = 0;

namespace {

const int32_t kBuildClip = 1;

}  // namespace

// The serial is taken here only; Release does not reset it, so an ability initialised again is
// found by the same serial.
CAbility::CAbility()
    : m_iBuilt(0), m_iBuildAnimationSlot(-1), m_iSingleAnimatedSlot(0), m_iPreviewSlot(0),
      m_iAnimateSingle(0), m_iAnimateList(0), m_iPreview(0), m_iAbilityType(0), m_ppModelReferences(nullptr),
      m_uModelCount(0), m_ppAnimationManagers(nullptr), m_uAnimationManagerCount(0), m_uListedSlotCount(0),
      m_piListedSlots(nullptr), m_ppSounds(nullptr), m_uSoundCount(0), m_iCurrentSound(-1),
      m_position{0.0f, 0.0f, 0.0f}, m_uSerial(++s_uSerialCounter), m_fBuildTime(0.0f), m_fBuildScale(0.0f) {}

// Qualified call: while this destructor runs only this class's part is left, so its own Release
// removes the ability from the level and frees its slots.
CAbility::~CAbility() { CAbility::Release(); }

CLevel* CAbility::GetLevel() { return CLevel::GetCurrent(); }

bool CAbility::Release() {
    if (CLevel* level = GetLevel()) {
        // Only this ability's own entry: a key another object holds is left alone.
        if (level->GetAbilityManager() != nullptr && level->GetAbilityManager()->Find(m_uSerial) == this) {
            level->RemoveAbility(this);
        }
    }
    // The sound stops before DeleteSounds, because StopSound finds the playing sound through the
    // table that call frees.
    StopSound();
    AllocateSlots(0, 0);
    DeleteSounds();
    SetListedSlots(nullptr, 0);
    m_fBuildTime = m_fBuildScale = 0.0f;
    m_position = {0.0f, 0.0f, 0.0f};
    m_iSingleAnimatedSlot = m_iPreviewSlot = 0;
    m_iAnimateSingle = m_iAnimateList = m_iPreview = m_iBuilt = 0;
    m_iBuildAnimationSlot = m_iCurrentSound = -1;
    m_iAbilityType = 0;
    return true;
}

bool CAbility::Initialise(int32_t abilityType) {
    // Without a level at play (no ability manager) the ability is stored nowhere; ids only grow,
    // so a manager never refuses one.
    CLevel* level = GetLevel();
    if (level != nullptr && level->GetAbilityManager() != nullptr && !level->AddAbility(this)) {
        return false;
    }
    m_iAbilityType = abilityType;
    return true;
}

void CAbility::Render() {}
void CAbility::UpdateState(float dt) { (void)dt; }

void CAbility::Update(float dt) {
    if (CSoundReference* sound = GetSound(m_iCurrentSound)) {
        sound->Update(dt, &m_position);
    }
}

namespace {

// The model's pending-update value goes to the manager and is then cleared, so each is applied
// once; with a missing manager or model it stays pending.
void AdvanceSlot(CAnimationManager* manager, CModelReference* model, float dt) {
    if (manager == nullptr || model == nullptr) {
        return;
    }
    manager->Advance(dt, model->m_uPendingUpdate);
    model->m_uPendingUpdate = 0;
}

}  // namespace

// The list flag wins: with both set, the listed slots advance and the single slot does not.
// InitialiseForm sets only the single flag on slot 0, and FinishBuild swaps it for the list flag.
void CAbility::UpdateAnimations(float dt) {
    if (m_iAnimateList != 0) {
        for (uint32_t i = 0; i < m_uListedSlotCount; ++i) {
            const int32_t slot = m_piListedSlots[i];
            AdvanceSlot(GetAnimationManager(slot), GetModelReference(slot), dt);
        }
    } else if (m_iAnimateSingle != 0) {
        AdvanceSlot(GetAnimationManager(m_iSingleAnimatedSlot), GetModelReference(m_iSingleAnimatedSlot), dt);
    }
}

// Stops whatever was playing first, so one sound at a time plays through these calls; the index is
// kept even when it names no sound, and later lookups then find nothing.
void CAbility::PlaySoundLooped(int32_t index) {
    StopSound();
    m_iCurrentSound = index;
    if (CSoundReference* sound = GetSound(index)) {
        sound->PlayLooped(&m_position);
    }
}

void CAbility::PlaySound(int32_t index) {
    StopSound();
    m_iCurrentSound = index;
    if (CSoundReference* sound = GetSound(index)) {
        sound->PlayOnce(&m_position);
    }
}

void CAbility::StopSound() {
    if (CSoundReference* sound = GetSound(m_iCurrentSound)) {
        sound->StopSound();
    }
    m_iCurrentSound = -1;
}

// Adds the level's frame time (zero without a level) and scales every listed model evenly by 1 - 2
// x elapsed: after 0.25 s the scale is 0.5, after 0.5 s it is 0.
void CAbility::UpdateBuild() {
    CLevel* level = GetLevel();
    m_fBuildTime += level != nullptr ? level->GetDeltaTime() : 0.0f;
    if (m_uListedSlotCount != 0) {
        m_fBuildScale = 1.0f - 2.0f * m_fBuildTime;
    }
    for (uint32_t i = 0; i < m_uListedSlotCount; ++i) {
        if (CModelReference* model = GetModelReference(m_piListedSlots[i])) {
            model->SetScale(m_fBuildScale, m_fBuildScale, m_fBuildScale);
        }
    }
}

bool CAbility::InitialiseSounds() { return true; }

// ---------------------------------------------------------------------------------------------
// Slots

CModelReference* CAbility::GetModelReference(int32_t slot) const {
    // A negative or past-the-end slot gives null, which the helpers below treat as nothing to do.
    return slot >= 0 && static_cast<uint32_t>(slot) < m_uModelCount ? m_ppModelReferences[slot] : nullptr;
}

CAnimationManager* CAbility::GetAnimationManager(int32_t slot) const {
    return slot >= 0 && static_cast<uint32_t>(slot) < m_uAnimationManagerCount ? m_ppAnimationManagers[slot]
                                                                               : nullptr;
}

CSoundReference* CAbility::GetSound(int32_t index) const {
    return index >= 0 && static_cast<uint32_t>(index) < m_uSoundCount ? m_ppSounds[index] : nullptr;
}

// Frees every current reference and manager, then makes zero-filled arrays of the new sizes, so
// each slot is null until LoadModelReference or LoadAnimationManager fills it; equal sizes still
// discard everything loaded.
void CAbility::AllocateSlots(uint32_t models, uint32_t managers) {
    for (uint32_t i = 0; i < m_uModelCount; ++i) {
        delete m_ppModelReferences[i];
    }
    delete[] m_ppModelReferences;
    for (uint32_t i = 0; i < m_uAnimationManagerCount; ++i) {
        delete m_ppAnimationManagers[i];
    }
    delete[] m_ppAnimationManagers;
    m_ppModelReferences = models != 0 ? new CModelReference*[models]() : nullptr;
    m_uModelCount = static_cast<uint8_t>(models);
    m_ppAnimationManagers = managers != 0 ? new CAnimationManager*[managers]() : nullptr;
    m_uAnimationManagerCount = managers;
}

// Copies the caller's array, so it need not outlive the call; a zero count leaves null and reads
// nothing from slots.
void CAbility::SetListedSlots(const int32_t* slots, uint32_t count) {
    delete[] m_piListedSlots;
    m_piListedSlots = count != 0 ? new int32_t[count] : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        m_piListedSlots[i] = slots[i];
    }
    m_uListedSlotCount = count;
}

CModel* CAbility::LoadModels(int32_t index, const char* abilityName) {
    CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
    CModel* model = models != nullptr ? models->GetAbilityModel(abilityName, index) : nullptr;
    if (model == nullptr) {
        LogFailure("CAbility::LoadModels()", "FAILED: Ability model not found");
    }
    return model;
}

// AllocateSlots must run first: a slot outside the array answers false with no log entry. Whatever
// the slot held is replaced, and a failed load or cel-shading set-up is logged.
bool CAbility::LoadModelReference(int32_t modelIndex, int32_t slot, const char* abilityName) {
    if (slot < 0 || static_cast<uint32_t>(slot) >= m_uModelCount) {
        return false;
    }
    delete m_ppModelReferences[slot];
    m_ppModelReferences[slot] = new CModelReference();
    if (!m_ppModelReferences[slot]->Initialise(LoadModels(modelIndex, abilityName))) {
        return LogFailureText("FAILED: CAbility::LoadModelReference() - Could not load build model reference");
    }
    if (!m_ppModelReferences[slot]->InitialiseCelShading()) {
        return LogFailureText("FAILED: CAbility::LoadModelReference() - Could not initialise cel shading");
    }
    return true;
}

// Manager slot n is attached to model slot n, so LoadModelReference for that slot comes first; an
// empty model slot hands null to AttachAnimations.
bool CAbility::LoadAnimationManager(int32_t slot) {
    if (slot < 0 || static_cast<uint32_t>(slot) >= m_uAnimationManagerCount) {
        return false;
    }
    delete m_ppAnimationManagers[slot];
    m_ppAnimationManagers[slot] = new CAnimationDMorphManager();
    if (!m_ppAnimationManagers[slot]->Initialise()) {
        return LogFailureText("FAILED: CAbility::LoadAnimationManager() - Could not initialise build Animation Manager");
    }
    if (!m_ppAnimationManagers[slot]->AttachAnimations(GetModelReference(slot))) {
        return LogFailureText(
            "FAILED: CAbility::LoadAnimationManager() - Could not attach model reference to Animation Manager");
    }
    return true;
}

// Inclusive bounds: (1, 3) loads slots 1, 2 and 3. The first failure stops the loop, and later
// slots keep what they held.
bool CAbility::LoadAnimationManagers(int32_t firstSlot, int32_t lastSlot) {
    for (int32_t slot = firstSlot; slot <= lastSlot; ++slot) {
        if (!LoadAnimationManager(slot)) {
            return false;
        }
    }
    return true;
}

void CAbility::DeleteSounds() {
    for (uint32_t i = 0; i < m_uSoundCount; ++i) {
        delete m_ppSounds[i];
    }
    delete[] m_ppSounds;
    m_ppSounds = nullptr;
    m_uSoundCount = 0;
}

bool CAbility::CreateSounds(const char* where, const char* const* names, uint32_t count, SoundCreator create) {
    DeleteSounds();
    m_ppSounds = CreateSoundTable(where, names, count, create);
    m_uSoundCount = m_ppSounds != nullptr ? count : 0;
    m_iCurrentSound = -1;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Building

bool CAbility::InitialiseForm(int32_t bPreview, int32_t ghostSlot, float buildSeconds, const int32_t* listed,
                              uint32_t listedCount, int32_t buildSound) {
    // A preview leaves the level's abilities and shows only its ghost slot with no animation,
    // answering false; a build plays the build clip on slot 0 and answers true.
    if (bPreview != 0) {
        if (CLevel* level = GetLevel()) {
            level->RemoveAbility(this);
        }
        m_iPreviewSlot = ghostSlot;
        m_iAnimateSingle = m_iAnimateList = 0;
        m_iPreview = 1;
        AddModelToWorld(ghostSlot);
        return false;
    }
    // Virtual, so a derived class's sound table exists before PlaySound(buildSound) below looks
    // the index up.
    InitialiseSounds();
    m_iBuildAnimationSlot = 0;
    m_iSingleAnimatedSlot = 0;
    m_iAnimateSingle = 1;
    m_iAnimateList = 0;
    m_iPreview = 0;
    AddModelToWorld(0);
    // Without a manager in slot 0 the build never counts as finished, because IsBuildFinished
    // needs that manager.
    if (CAnimationManager* build = GetAnimationManager(0)) {
        build->PlayOnce(kBuildClip, buildSeconds);
    }
    SetListedSlots(listed, listedCount);
    PlaySound(buildSound);
    return true;
}

bool CAbility::IsBuildFinished() const {
    const CAnimationManager* build = GetAnimationManager(m_iBuildAnimationSlot);
    return build != nullptr && build->IsFinished();
}

void CAbility::FinishBuild() {
    m_iBuildAnimationSlot = 1;
    m_iAnimateSingle = 0;
    m_iAnimateList = 1;
    m_iPreview = 0;
}

// The built models enter the world before the build model leaves; m_iBuilt then makes
// CompleteBuildWhenPlayed answer false until Release.
void CAbility::ShowBuiltModels(const int32_t* shown, uint32_t count) {
    FinishBuild();
    for (uint32_t i = 0; i < count; ++i) {
        AddModelToWorld(shown[i]);
    }
    RemoveModelFromWorld(0);  // the build slot
    m_iBuilt = 1;
}

// Only the first call after the build clip ends swaps the models: a preview (single flag 0), a
// finished build or a clip still playing answers false.
bool CAbility::CompleteBuildWhenPlayed(const int32_t* shown, uint32_t count) {
    if (m_iAnimateSingle == 0 || m_iBuilt != 0 || !IsBuildFinished()) {
        return false;
    }
    ShowBuiltModels(shown, count);
    return true;
}

void CAbility::SetModelPosition(int32_t slot, const RwV3d& position) {
    if (CModelReference* model = GetModelReference(slot)) {
        model->SetPosition(&position);
    }
}

void CAbility::TurnModel(int32_t slot, float degrees) {
    if (CModelReference* model = GetModelReference(slot)) {
        model->SetRotationY(degrees);
    }
}

void CAbility::AddModelToWorld(int32_t slot) {
    if (CModelReference* model = GetModelReference(slot)) {
        model->AddToWorld();
    }
}

void CAbility::RemoveModelFromWorld(int32_t slot) {
    if (CModelReference* model = GetModelReference(slot)) {
        model->RemoveFromWorld();
    }
}

void CAbility::SetModelAlpha(int32_t slot, uint8_t alpha) {
    if (CModelReference* model = GetModelReference(slot)) {
        model->SetAlpha(alpha);
    }
}

void CAbility::HideCurrentModel() { RemoveModelFromWorld(m_iPreviewSlot); }

bool CAbility::HandToCursor() {
    CLevel* level = GetLevel();
    CCursor* cursor = level != nullptr ? level->GetCursor() : nullptr;
    if (cursor == nullptr) {
        return false;
    }
    cursor->AttachDemoAbility(this);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Placement

CGridArea* CAbility::GetDazedeDezArea() {
    CLevel* level = GetLevel();
    const CDazedeDez* farmer = level != nullptr ? level->GetDazedeDez() : nullptr;
    return farmer != nullptr ? farmer->GetGridArea() : nullptr;
}

bool CAbility::IsDazedeDezFacingLeft() {
    CLevel* level = GetLevel();
    const CDazedeDez* farmer = level != nullptr ? level->GetDazedeDez() : nullptr;
    return farmer == nullptr || farmer->IsFacingLeft();
}

// Null unless the cell's tile object is a CTerrain, so a cell holding any other tile object counts
// as open.
CTerrain* CAbility::GetTerrain(const CGridArea* area) {
    return area != nullptr ? dynamic_cast<CTerrain*>(area->GetTileObject()) : nullptr;
}

// The cell above Dazede Dez, then its neighbour on the side he faces; null when he has no cell or
// none lies above.
CGridArea* CAbility::GetAreaAheadAbove() {
    const CGridArea* area = GetDazedeDezArea();
    const CGridManager* grid = area != nullptr ? area->GetGrid() : nullptr;
    const CGridArea* above = grid != nullptr ? grid->GetAreaAbove(area) : nullptr;
    if (above == nullptr) {
        return nullptr;
    }
    return IsDazedeDezFacingLeft() ? grid->GetAreaLeft(above) : grid->GetAreaRight(above);
}

// Walks down until a cell holds terrain and returns that terrain cell itself; null when the column
// ends first.
CGridArea* CAbility::FindLandingArea(CGridArea* area) {
    const CGridManager* grid = area != nullptr ? area->GetGrid() : nullptr;
    while (area != nullptr && GetTerrain(area) == nullptr) {
        area = grid->GetAreaBelow(area);
    }
    return area;
}

bool CAbility::CanPlaceOnTile(CGridArea* startArea, CGridArea* landingArea) {
    if (startArea == nullptr || landingArea == nullptr || landingArea->GetObject() != nullptr) {
        return false;
    }
    // An ability still falling to the landing cell is linked to a cell on its way there: none may
    // hold one, or two would end up linked to the same cell and one would be lost.
    const CGridManager* grid = startArea->GetGrid();
    // The walk covers startArea down to landingArea inclusive; if landingArea is not below
    // startArea the column runs out and the answer is false.
    for (CGridArea* area = startArea; area != nullptr; area = grid->GetAreaBelow(area)) {
        if (area->GetAbility() != nullptr) {
            return false;
        }
        if (area == landingArea) {
            return true;
        }
    }
    return false;
}

// Moves the listed pieces by gravity and relinks self to each new cell the lead piece enters.
// Answers true while falling or once its cell holds terrain, and false after it has released
// itself and queued its removal.
bool CAbility::UpdateFall(CTileObject* self, float dt, const int32_t* slots, uint32_t count, int32_t positionSlot,
                          RwV3d* position) {
    CGridArea* area = self->GetCell();
    if (area == nullptr || GetTerrain(area) != nullptr) {
        return true;
    }
    // A long frame is fallen in short steps: one step past a whole cell would carry the pieces
    // over the terrain they should land in.
    const float kLongestStep = 0.02f;
    // A dt of 0.05 runs two 0.02 steps here, each of which may land and return, then falls the
    // 0.01 left below.
    while (dt > kLongestStep) {
        if (!UpdateFall(self, kLongestStep, slots, count, positionSlot, position)) {
            return false;
        }
        area = self->GetCell();
        if (area == nullptr || GetTerrain(area) != nullptr) {
            return true;
        }
        dt -= kLongestStep;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (CModelReference* piece = GetModelReference(slots[i])) {
            const RwV3d moved = self->ApplyGravity(dt, *piece->GetPosition());
            piece->SetPosition(&moved);
        }
    }
    // Only slots[0] decides the cell, so count must be at least 1.
    const CModelReference* lead = GetModelReference(slots[0]);
    CGridArea* next = lead != nullptr ? area->GetGrid()->GetGridAreaAtPosition(lead->GetPosition()) : nullptr;
    if (next == area) {
        return true;
    }
    // The fall ends when the lead piece leaves the grid, reaches a cell already holding an
    // ability, or a row below 0; self is unlinked only from a cell still linked to it.
    if (next == nullptr || next->GetAbility() != nullptr || next->GetY() < 0) {
        if (area->GetAbility() == self) {
            area->TakeAbility();
        }
        Release();  // both bases
        if (CLevel* level = GetLevel()) {
            // The level removes the ability later; it is not deleted in this call, and false tells
            // the caller so.
            level->QueueForRemoval(this);
        }
        return false;
    }
    if (area->GetAbility() == self) {
        area->TakeAbility();
    }
    // The old cell is unlinked first, then *position is copied from the position slot so the
    // caller's place follows the pieces.
    next->SetAbility(self);
    if (const CModelReference* piece = GetModelReference(positionSlot)) {
        *position = *piece->GetPosition();
    }
    return true;
}
