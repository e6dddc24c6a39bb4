/*
 * Water is set up by Initialise, which sets the model id and joins the level's water manager.
 * LoadModelReference then builds the surface and the fill as needed, LoadParticleReference the
 * splash, and SetupSurface places them. Release undoes this and leaves the manager before the base
 * release clears the serial the water is known by.
 */
#include "game/tiles/CWater.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/level/CLevel.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"
#include "present/CParticleReference.h"

CWater::CWater() : m_pFillModel(nullptr), m_pSplash(nullptr), m_uRegisteredSerial(0) {}

CWater::~CWater() { CWater::Release(); }

// The splash stops emitting before its reference is deleted.
bool CWater::Release() {
    StopSplash();
    delete m_pFillModel;
    m_pFillModel = nullptr;
    delete m_pSplash;
    m_pSplash = nullptr;
    if (m_uRegisteredSerial != 0) {
        // The base release clears the serial the manager knows the water by: leave first.
        // Asked without making an application: it may be on its way out, deleting its level.
        if (CLevel* level = CLevel::GetCurrent()) {
            level->RemoveWater(this);
        }
        m_uRegisteredSerial = 0;
    }
    return CTileObject::Release();
}

// Registers once: a set registered serial skips the add. With no level the water stays
// unregistered and still succeeds. The serial stored is the one the manager knows it by.
bool CWater::Initialise() {
    if (!SetModelId(kModelIdWater)) {
        return LogFailureText("FAILED: CWater::Initialise() - Could not initialise tile object");
    }
    SetDiggable(false);
    if (CLevel* level = CWoolrun::GetInstance()->GetLevel()) {
        if (m_uRegisteredSerial == 0) {
            if (!level->AddWater(this)) {
                return LogFailureText("FAILED: CWater::Initialise() - Could not add water to the water manager");
            }
            m_uRegisteredSerial = GetSerial();
        }
    }
    return true;
}

// kSurface loads the base model for model id 242. Any other kind builds the fill model from the
// model manager's water-front geometry for the terrain shape, replacing an earlier fill.
bool CWater::LoadModelReference(int32_t kind, const RwV3d* position, int32_t shape) {
    if (kind == kSurface) {
        return CTileObject::LoadModelReference(position);
    }
    CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
    CGeometry* geometry = models != nullptr ? models->GetWaterFrontGeometry(shape) : nullptr;
    if (geometry == nullptr) {
        return LogFailureText("FAILED: CWater::LoadModelReference() - Could not get geometry");
    }
    delete m_pFillModel;
    m_pFillModel = new CModelReference();
    if (!m_pFillModel->Initialise(geometry)) {
        return LogFailureText("FAILED: CWater::LoadModelReference() - Could not initialise model reference");
    }
    m_pFillModel->SetPosition(position);
    return true;
}

// The emitter from the model manager becomes this water's own, deleted in Release or when a later
// call replaces it.
bool CWater::LoadParticleReference() {
    CModelManager* models = CWoolrun::GetInstance()->GetModelManager();
    CParticleReference* splash = models != nullptr ? models->GetSplashParticleEmitter() : nullptr;
    if (splash == nullptr) {
        return LogFailure("CWater::LoadParticleReference()", "FAILED: Particle reference not created.");
    }
    delete m_pSplash;
    m_pSplash = splash;
    return true;
}

// Both models are moved by the same offset, so they keep their places relative to each other.
void CWater::SetupSurface() {
    const RwV3d down = {0.0f, -6.0f, 0.0f};
    if (m_pFillModel != nullptr) {
        m_pFillModel->SetScale(1.0f, 0.85f, 1.0f);
        m_pFillModel->AddPosition(&down);
    }
    if (m_pModelReference != nullptr) {
        m_pModelReference->AddPosition(&down);
    }
}

void CWater::StartSplash(const RwV3d* position) {
    if (m_pSplash != nullptr) {
        m_pSplash->SetPosition(position);
        m_pSplash->StartEmitting();
    }
}

void CWater::StopSplash() {
    if (m_pSplash != nullptr) {
        m_pSplash->StopEmitting();
    }
}

void CWater::Render() {
    if (m_pSplash != nullptr) {
        m_pSplash->Render();
    }
}

// The base update first keeps the current sound at the model, then the splash advances.
void CWater::Update(float dt) {
    CTileObject::Update(dt);
    if (m_pSplash != nullptr) {
        m_pSplash->Update(dt);
    }
}
