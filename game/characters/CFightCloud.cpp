/*
 * Plays the fight cloud. Initialise loads two cel-shaded models, an animation manager on the inner
 * one and three particle emitters. Start puts them in the world at a position and starts the
 * clock. Each Update then advances the particles, the spin and the time-driven scale, and calls
 * Stop once past the end time. m_iActive marks the fight phase and m_iEnding the shrink; while
 * both are clear, Update moves only the particles.
 */
#include "game/characters/CFightCloud.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"
#include "present/CParticleReference.h"

#include <algorithm>

const float CFightCloud::kGrowSeconds = 0.25f;
const float CFightCloud::kFightSeconds = 2.75f;
const float CFightCloud::kEndSeconds = 3.0f;
const float CFightCloud::kSmallScale = 0.01f;

namespace {

const char* const kWhere = "CFightCloud::Initialise";
const int32_t kCloudModel = 1;
const int32_t kInnerModel = 2;
const int32_t kSpinClip = 1;
const float kInnerTurn = 100.0f;  // degrees a second about Y
const float kCloudTurn = 500.0f;  // degrees a second about X and about Y

CModelManager* Models() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetModelManager() : nullptr;
}

// A new emitter for particle reference `index` of the cloud.
CParticleReference* NewEmitter(CModelManager& models, uint32_t index) {
    // Index 0 gives the cloud emitter, 1 the music one, and any other index the star one.
    switch (index) {
    case CFightCloud::kCloudParticles:
        return models.GetFightCloudParticleEmitter();
    case CFightCloud::kMusicParticles:
        return models.GetFightMusicParticleEmitter();
    default:
        return models.GetFightStarParticleEmitter();
    }
}

// s = 0 gives the small scale, s = 1 full size.
float Blend(float s) { return (1.0f - s) * CFightCloud::kSmallScale + s; }

}  // namespace

CFightCloud::CFightCloud()
    : m_pModelReferenceFightCloud(nullptr), m_pModelReferenceInner(nullptr), m_pAnimationManagerFightCloud(nullptr),
      m_pParticles{}, m_fTime(0.0f), m_iActive(0), m_iEnding(0), m_fScale(0.0f) {}

CFightCloud::~CFightCloud() { CFightCloud::Release(); }

bool CFightCloud::Release() {
    // Taken by reference, so each slot is cleared after its emitter is stopped and deleted.
    for (CParticleReference*& particles : m_pParticles) {
        if (particles != nullptr) {
            particles->StopEmitting();
        }
        delete particles;
        particles = nullptr;
    }
    delete m_pAnimationManagerFightCloud;
    m_pAnimationManagerFightCloud = nullptr;
    delete m_pModelReferenceFightCloud;
    m_pModelReferenceFightCloud = nullptr;
    delete m_pModelReferenceInner;
    m_pModelReferenceInner = nullptr;
    m_fTime = 0.0f;
    m_iActive = 0;
    m_iEnding = 0;
    m_fScale = 0.0f;
    return true;
}

bool CFightCloud::LoadModel(int32_t index, CModelReference** model) {
    CModelManager* models = Models();
    CModel* source = models != nullptr ? models->GetFightCloudModel(index) : nullptr;
    if (source == nullptr) {
        return LogFailure(kWhere, "!pModel");
    }
    // Whatever *model held is deleted first, so reloading into the same slot replaces the old
    // reference.
    delete *model;
    *model = new CModelReference();
    if (!(*model)->Initialise(source)) {
        return LogFailure(kWhere, "!m_pModelReferenceFightCloud->Initialise(pModel)");
    }
    if (!(*model)->InitialiseCelShading()) {
        return LogFailure(kWhere, "!m_pModelReferenceFightCloud->InitialiseCelShading()");
    }
    return true;
}

bool CFightCloud::Initialise() {
    // Release runs first, so initialising a used cloud starts from empty slots and a cleared
    // clock.
    Release();
    if (!LoadModel(kCloudModel, &m_pModelReferenceFightCloud) || !LoadModel(kInnerModel, &m_pModelReferenceInner)) {
        return false;
    }
    m_pAnimationManagerFightCloud = new CAnimationHierarchicalManager();
    if (!m_pAnimationManagerFightCloud->Initialise()) {
        return LogFailure(kWhere, "!m_pAnimationManagerFightCloud->Initialise()");
    }
    // The animations go on the inner model only; the outer cloud moves only through the rotations
    // in Update.
    if (!m_pAnimationManagerFightCloud->AttachAnimations(m_pModelReferenceInner)) {
        return LogFailure(kWhere, "!m_pAnimationManagerFightCloud->AttachAnimations( m_pModelReferenceFightCloud )");
    }
    if (!LoadParticleReference()) {
        return LogFailure(kWhere, "Could not load particle references.");
    }
    return true;
}

bool CFightCloud::LoadParticleReference() {
    CModelManager* models = Models();
    // Stops at the first emitter that can't be made, leaving the earlier ones in place for
    // Release.
    for (uint32_t i = 0; i < kNumParticles; ++i) {
        CParticleReference* particles = models != nullptr ? NewEmitter(*models, i) : nullptr;
        if (particles == nullptr) {
            return LogFailure("CFightCloud::LoadParticleReference()", "FAILED: Particle reference not created.");
        }
        delete m_pParticles[i];
        m_pParticles[i] = particles;
    }
    return true;
}

void CFightCloud::Render() {
    for (CParticleReference* particles : m_pParticles) {
        if (particles != nullptr) {
            particles->Render();
        }
    }
}

void CFightCloud::SetModelScale(float scale) {
    m_fScale = scale;
    for (CModelReference* model : {m_pModelReferenceFightCloud, m_pModelReferenceInner}) {
        if (model != nullptr) {
            model->SetScale(scale, scale, scale);
        }
    }
}

void CFightCloud::Start(const RwV3d* position) {
    m_fTime = 0.0f;
    // A cloud still shrinking from an earlier fight jumps back to 0.01 here and grows again.
    SetModelScale(kSmallScale);
    for (CModelReference* model : {m_pModelReferenceFightCloud, m_pModelReferenceInner}) {
        if (model != nullptr) {
            model->SetPosition(position);
            model->AddToWorld();
        }
    }
    if (m_pAnimationManagerFightCloud != nullptr) {
        m_pAnimationManagerFightCloud->PlayLooped(kSpinClip, 1.0f);
    }
    for (CParticleReference* particles : m_pParticles) {
        if (particles != nullptr) {
            particles->SetPosition(position);
            particles->StartEmitting();
        }
    }
    // Clearing m_iEnding takes a restarted cloud out of the shrink phase at once.
    m_iActive = 1;
    m_iEnding = 0;
}

// The scale by the time since Start: growing until kGrowSeconds, full size until kFightSeconds,
// shrinking until kEndSeconds. Each phase is a function of the time alone, so the full size is
// reached and held whatever the frame step (holding the last growing frame's value would leave
// the cloud at 0.94 of its size at 64 frames a second and at 0.8 at 15), and the shrink stops at
// the small scale instead of turning the cloud inside out in the frame past its end.
void CFightCloud::Update(float dt) {
    for (CParticleReference* particles : m_pParticles) {
        if (particles != nullptr) {
            particles->Update(dt);
        }
    }
    // The particles run even when the cloud is idle, so particles already emitted play out after
    // Stop.
    if (m_iActive == 0 && m_iEnding == 0) {
        return;
    }
    m_fTime += dt;
    if (m_pModelReferenceInner != nullptr) {
        m_pModelReferenceInner->AddRotationY(kInnerTurn * dt);
    }
    if (m_pModelReferenceFightCloud != nullptr) {
        m_pModelReferenceFightCloud->AddRotationY(kCloudTurn * dt);
        m_pModelReferenceFightCloud->AddRotationX(kCloudTurn * dt);
    }
    float scale = 1.0f;
    if (m_fTime < kGrowSeconds) {
        // Halfway through the growth, at 0.125 s, s is 0.5 and the scale is 0.5 × 0.01 + 0.5 =
        // 0.505.
        scale = Blend(m_fTime / kGrowSeconds);
    } else if (m_fTime > kFightSeconds) {
        // Past 2.75 s IsActive turns false, which ends the fight, while m_iEnding keeps Update
        // running through the shrink.
        m_iEnding = 1;
        m_iActive = 0;
        // At 2.875 s the ratio is (3 − 2.875) / 0.25 = 0.5, giving 0.505; past 3 s the ratio turns
        // negative and max holds it at 0, the small scale.
        scale = Blend(std::max(0.0f, (kEndSeconds - m_fTime) / (kEndSeconds - kFightSeconds)));
    }
    // Through the hold the scale stays 1, so the models are rescaled only on the first frame of
    // it.
    if (scale != m_fScale) {
        SetModelScale(scale);
    }
    if (m_pAnimationManagerFightCloud != nullptr) {
        m_pAnimationManagerFightCloud->UpdateAnimation(dt);
    }
    if (m_fTime > kEndSeconds) {
        // Stop comes after this frame's scale and animation; it clears both flags, so later
        // Updates only move the particles.
        Stop();
    }
}

// Takes the cloud out of the world but keeps its models and emitters for the next Start.
void CFightCloud::Stop() {
    for (CParticleReference* particles : m_pParticles) {
        if (particles != nullptr) {
            particles->StopEmitting();
        }
    }
    if (m_pAnimationManagerFightCloud != nullptr) {
        m_pAnimationManagerFightCloud->Stop();
    }
    for (CModelReference* model : {m_pModelReferenceFightCloud, m_pModelReferenceInner}) {
        if (model != nullptr) {
            model->RemoveFromWorld();
        }
    }
    m_iActive = 0;
    m_iEnding = 0;
}
