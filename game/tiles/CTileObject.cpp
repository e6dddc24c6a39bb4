/*
 * Holds what every grid-cell object shares. The constructor nulls each pointer and takes a serial,
 * the load calls build the model reference and then the animation manager and cel shading on it,
 * and Release tears all of it down. Sounds sit in a table made by CreateSounds; at most one index
 * is current, and StartSound stops it before switching.
 */
#include "game/tiles/CTileObject.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/common/SoundTable.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"
#include "present/CSoundManager.h"
#include "present/CSoundReference.h"

#include <string>

// Pre-incremented in the constructor, so the first object gets serial 1 and 0 is left to mean a
// released object.
uint32_t CTileObject::s_uSerialCounter = 0;

CTileObject::CTileObject()
    : m_pAnimationManager(nullptr), m_pModelReference(nullptr), m_iModelId(0), m_uDiggable(0), m_pCell(nullptr),
      m_ppSounds(nullptr), m_uSoundCount(0), m_iCurrentSound(-1), m_uSerial(++s_uSerialCounter) {}

// Qualified call: a subclass's Release runs in its own destructor, and this one frees only what
// the base owns.
CTileObject::~CTileObject() { CTileObject::Release(); }

// Each pointer is nulled after its delete and the counts reset, so a second call deletes nothing
// twice.
bool CTileObject::Release() {
    m_iModelId = 0;
    m_uDiggable = 0;
    m_pCell = nullptr;
    delete m_pModelReference;
    m_pModelReference = nullptr;
    delete m_pAnimationManager;
    m_pAnimationManager = nullptr;
    m_uSerial = 0;
    DeleteSounds();
    return true;
}

void CTileObject::DeleteSounds() {
    for (uint32_t i = 0; i < m_uSoundCount; ++i) {
        delete m_ppSounds[i];
    }
    delete[] m_ppSounds;
    m_ppSounds = nullptr;
    m_uSoundCount = 0;
    m_iCurrentSound = -1;
}

// Only stores the id, which LoadModelReference reads, so the id must be set before the model is
// loaded.
bool CTileObject::SetModelId(int32_t id) {
    m_iModelId = id;
    return true;
}

// Fails, logged, when there is no model manager or it has no tile model for the id.
bool CTileObject::LoadModelReference(const RwV3d* position) {
    CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
    CModel* model = models != nullptr ? models->GetTileModel(m_iModelId) : nullptr;
    if (model == nullptr) {
        return LogFailureText("FAILED: CTileObject::LoadModelReference() - Could not get model");
    }
    delete m_pModelReference;  // a second load replaces the model
    m_pModelReference = new CModelReference();
    if (!m_pModelReference->Initialise(model)) {
        return LogFailureText("FAILED: CTileObject::LoadModelReference() - Could Not initialise model reference");
    }
    m_pModelReference->SetPosition(position);
    return true;
}

// Attaches to the current model reference, so LoadModelReference must run first; an earlier
// manager is replaced.
bool CTileObject::LoadAnimations() {
    delete m_pAnimationManager;
    m_pAnimationManager = new CAnimationHierarchicalManager();
    if (!m_pAnimationManager->Initialise() || !m_pAnimationManager->AttachAnimations(m_pModelReference)) {
        return LogFailureText("FAILED: CTileObject::LoadAnimations() - Could not initialise Animation Manager");
    }
    return true;
}

bool CTileObject::LoadCelShading() {
    if (m_pModelReference == nullptr || !m_pModelReference->InitialiseCelShading()) {
        return LogFailureText("FAILED: CTileObject::LoadCelShading() - Could not initialise Cel Shading");
    }
    return true;
}

void CTileObject::Show() {
    if (m_pModelReference != nullptr) {
        m_pModelReference->AddToWorld();
    }
}

void CTileObject::Hide() {
    if (m_pModelReference != nullptr) {
        m_pModelReference->RemoveFromWorld();
    }
}

CSoundReference* CTileObject::GetSound(uint32_t index) const {
    return index < m_uSoundCount ? m_ppSounds[index] : nullptr;
}

// The index is kept as current even when it names no sound, such as -1 or one past the count, and
// then nothing plays. Without a model the sound gets a null position.
void CTileObject::StartSound(int32_t index, bool looped) {
    StopSound();
    m_iCurrentSound = index;
    CSoundReference* sound = index >= 0 ? GetSound(static_cast<uint32_t>(index)) : nullptr;
    if (sound == nullptr) {
        return;
    }
    const RwV3d* position = m_pModelReference != nullptr ? m_pModelReference->GetPosition() : nullptr;
    if (looped) {
        sound->PlayLooped(position);
    } else {
        sound->PlayOnce(position);
    }
}

void CTileObject::PlaySoundLooped(int32_t index) { StartSound(index, true); }
void CTileObject::PlaySound(int32_t index) { StartSound(index, false); }

void CTileObject::StopSound() {
    if (m_iCurrentSound >= 0) {
        if (CSoundReference* sound = GetSound(static_cast<uint32_t>(m_iCurrentSound))) {
            sound->StopSound();
        }
    }
    m_iCurrentSound = -1;
}

void CTileObject::Render() {}

// Only the current sound is updated, with the model's position, so a 3D sound follows a moving
// object.
void CTileObject::Update(float dt) {
    if (m_iCurrentSound < 0) {
        return;
    }
    if (CSoundReference* sound = GetSound(static_cast<uint32_t>(m_iCurrentSound))) {
        sound->Update(dt, m_pModelReference != nullptr ? m_pModelReference->GetPosition() : nullptr);
    }
}

void CTileObject::UpdateState(float dt) { (void)dt; }

// The pending-update flag is handed to the advance and then cleared, so each flag is taken once;
// it is cleared even without an animation manager.
void CTileObject::UpdateAnimation(float dt) {
    if (m_pModelReference == nullptr) {
        return;
    }
    if (m_pAnimationManager != nullptr) {
        m_pAnimationManager->Advance(dt, m_pModelReference->m_uPendingUpdate);
    }
    m_pModelReference->m_uPendingUpdate = 0;
}

// 40 times 9.8 gives 392 units per second squared; over dt 0.5 the y velocity drops by 196.
RwV3d CTileObject::ApplyGravity(float dt, RwV3d velocity) {
    velocity.y -= 40.0f * 9.8f * dt;
    return velocity;
}

bool CTileObject::InitialiseSounds() { return true; }

// The count is kept only when a table came back, so GetSound never indexes a null table; success
// is reported either way.
bool CTileObject::CreateSounds(const char* where, const char* const* names, uint32_t count, SoundCreator create) {
    DeleteSounds();
    m_ppSounds = CreateSoundTable(where, names, count, create);
    m_uSoundCount = m_ppSounds != nullptr ? count : 0;
    return true;
}

// Example: model id 100 is in range, 110 and 159 are not, 160 is.
bool CTileObject::IsInDigRange() const {
    return (m_iModelId >= 64 && m_iModelId <= 109) || (m_iModelId >= 160 && m_iModelId <= 222);
}
