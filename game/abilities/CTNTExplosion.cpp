/*
 * Owns the cloud model and particle emitter for one blast. Initialise loads both, and Start places
 * them and begins emitting. Update grows the cloud linearly with m_fTime until it passes one
 * second, then stops emission and removes the cloud. The particles are updated even after the
 * blast ends. Render draws only the particles.
 */
#include "game/abilities/CTNTExplosion.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"
#include "present/CParticleReference.h"

namespace {

const float kStartScale = 0.01f;
const float kEndScale = 4.0f;

}  // namespace

CTNTExplosion::CTNTExplosion()
    : m_pModelReferenceFightCloud(nullptr), m_pParticleReference(nullptr), m_fTime(0.0f), m_iActive(0),
      m_fScale(0.0f) {}

CTNTExplosion::~CTNTExplosion() { CTNTExplosion::Release(); }

bool CTNTExplosion::Release() {
    delete m_pModelReferenceFightCloud;
    m_pModelReferenceFightCloud = nullptr;
    delete m_pParticleReference;
    m_pParticleReference = nullptr;
    m_iActive = 0;
    return true;
}

bool CTNTExplosion::Initialise() {
    // Releasing first means a second Initialise deletes the earlier cloud and particles before
    // loading new ones.
    Release();
    CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
    CModel* model = models != nullptr ? models->GetFightCloudModel(1) : nullptr;
    if (model == nullptr) {
        return LogFailure("CTNTExplosion::Initialise", "!pModel");
    }
    m_pModelReferenceFightCloud = new CModelReference();
    if (!m_pModelReferenceFightCloud->Initialise(model)) {
        return LogFailure("CTNTExplosion::Initialise", "!m_pModelReferenceFightCloud->Initialise(pModel)");
    }
    if (!m_pModelReferenceFightCloud->InitialiseCelShading()) {
        return LogFailure("CTNTExplosion::Initialise", "!m_pModelReferenceFightCloud->InitialiseCelShading()");
    }
    if (!LoadParticleReference()) {
        return LogFailure("CTNTExplosion::Initialise", "Could not load particle reference");
    }
    return true;
}

bool CTNTExplosion::LoadParticleReference() {
    CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
    // Release deletes the emitter, so this object owns what the manager returns.
    CParticleReference* particles = models != nullptr ? models->GetTNTParticleEmitter() : nullptr;
    if (particles == nullptr) {
        return LogFailure("CTNT::LoadParticleReference()", "FAILED: Particle reference not created.");
    }
    // Any earlier emitter is deleted before the new one is kept.
    delete m_pParticleReference;
    m_pParticleReference = particles;
    return true;
}

void CTNTExplosion::Render() {
    if (m_pParticleReference != nullptr) {
        m_pParticleReference->Render();
    }
}

void CTNTExplosion::Start(const RwV3d* position) {
    // Time and scale are reset, so a repeated Start plays the growth from the beginning.
    m_fScale = kStartScale;
    m_fTime = 0.0f;
    if (m_pModelReferenceFightCloud != nullptr) {
        m_pModelReferenceFightCloud->SetScale(kStartScale, kStartScale, kStartScale);
        m_pModelReferenceFightCloud->SetPosition(position);
        m_pModelReferenceFightCloud->AddToWorld();
    }
    if (m_pParticleReference != nullptr) {
        m_pParticleReference->SetPosition(position);
        m_pParticleReference->StartEmitting();
    }
    m_iActive = 1;
}

void CTNTExplosion::Update(float dt) {
    if (m_pParticleReference != nullptr) {
        m_pParticleReference->Update(dt);
    }
    if (!IsActive()) {
        return;
    }
    m_fTime += dt;
    // A linear blend; at t = 0.5 the scale is 0.5 × 0.01 + 0.5 × 4.0 = 2.005.
    m_fScale = (1.0f - m_fTime) * kStartScale + m_fTime * kEndScale;
    if (m_pModelReferenceFightCloud != nullptr) {
        m_pModelReferenceFightCloud->SetScale(m_fScale, m_fScale, m_fScale);
    }
    // The blast ends on the first update past one second. At t = 1.02 the last scale is 0.99 ×
    // 0.01 and so slightly above 4.0, and it keeps that value.
    if (m_fTime > 1.0f) {
        if (m_pParticleReference != nullptr) {
            m_pParticleReference->StopEmitting();
        }
        if (m_pModelReferenceFightCloud != nullptr) {
            m_pModelReferenceFightCloud->RemoveFromWorld();
        }
        m_iActive = 0;
    }
}
