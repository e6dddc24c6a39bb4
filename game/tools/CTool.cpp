/*
 * A tool is built by Initialise into a model reference, an animation manager attached to it and
 * cel shading, in that order because the last two need the model. UseTool shows it at the owner
 * and plays one clip, UpdateAnimation drives the clip, and Update hides the tool and clears the
 * owner's tool once the clip has finished.
 */
#include "game/tools/CTool.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/characters/CDazedeDez.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"

namespace {

// Y rotations in degrees for UseTool: 0 when the owner faces left, 180 otherwise.
const float kYawLeft = 0.0f;
const float kYawRight = 180.0f;

}  // namespace

CTool::CTool() : m_iKind(0), m_pModelReference(nullptr), m_pAnimationManager(nullptr), m_pOwner(nullptr) {}

CTool::~CTool() { CTool::Release(); }

// Pointers are nulled after their delete, so the destructor's second call deletes nothing again;
// the owner pointer is not touched.
bool CTool::Release() {
    delete m_pModelReference;
    m_pModelReference = nullptr;
    delete m_pAnimationManager;
    m_pAnimationManager = nullptr;
    m_iKind = 0;
    return true;
}

// Owner and kind are set before loading because the model is chosen by kind; each failure returns
// at once, leaving the later steps undone.
bool CTool::Initialise(CDazedeDez* owner, int32_t kind) {
    m_pOwner = owner;
    m_iKind = kind;
    if (!LoadModelReference()) {
        return LogFailureText("CTool::Initialise - Could not intialise model reference");
    }
    if (!LoadAnimationManager()) {
        return LogFailureText("CTool::Initialise - Could not intialise animation manager");
    }
    if (!LoadCelShading()) {
        return LogFailureText("CTool::Initialise - Could not intialise cel shading");
    }
    return true;
}

// A missing application, model manager or model for the kind all end in the same logged failure.
bool CTool::LoadModelReference() {
    CWoolrun* application = CWoolrun::PeekInstance();
    CModelManager* models = application != nullptr ? application->GetModelManager() : nullptr;
    CModel* model = models != nullptr ? models->GetToolModel(m_iKind) : nullptr;
    if (model == nullptr) {
        return LogFailureText("FAILED: CTool::LoadModelReference() - Tool model not found");
    }
    delete m_pModelReference;
    m_pModelReference = new CModelReference();
    if (!m_pModelReference->Initialise(model)) {
        return LogFailureText("FAILED: CTool::LoadModelReference() - Could not load model reference");
    }
    return true;
}

bool CTool::LoadAnimationManager() {
    delete m_pAnimationManager;
    m_pAnimationManager = new CAnimationHierarchicalManager();
    if (!m_pAnimationManager->Initialise()) {
        return LogFailureText("FAILED: CTool::LoadAnimationManager() - Could not initialise build Animation Manager");
    }
    if (!m_pAnimationManager->AttachAnimations(m_pModelReference)) {
        return LogFailureText(
            "FAILED: CTool::LoadAnimationManager() - Could not attach model reference to Animation Manager");
    }
    return true;
}

bool CTool::LoadCelShading() { return m_pModelReference != nullptr && m_pModelReference->InitialiseCelShading(); }

// Example: the digging tool with clip 2 is allowed, the hay-stack tool with clip 2 is not, and any
// other kind has no clips.
bool CTool::HasClip(int32_t kind, int32_t clip) {
    switch (kind) {
    case CDazedeDez::kToolBuild:
    case CDazedeDez::kToolDig:
        return clip >= 1 && clip <= 3;
    case CDazedeDez::kToolHayStack:
    case CDazedeDez::kToolIdleProp:
        return clip == 1;
    default:
        return false;
    }
}

// The clip is checked first, so a wrong clip is logged even for an unloaded tool, while a missing
// model, manager or owner returns quietly. The facing is read once here and is not followed
// afterwards.
void CTool::UseTool(int32_t clip, float duration) {
    if (!HasClip(m_iKind, clip)) {
        LogFailure("CTool::UseTool()", "FAILED: Incorrect tool to ability chosen");
        return;
    }
    if (m_pModelReference == nullptr || m_pAnimationManager == nullptr || m_pOwner == nullptr) {
        return;
    }
    m_pModelReference->SetRotationY(m_pOwner->IsFacingLeft() ? kYawLeft : kYawRight);
    m_pModelReference->SetPosition(m_pOwner->GetPosition());
    m_pModelReference->AddToWorld();
    m_pAnimationManager->PlayOnce(clip, duration);
}

void CTool::UpdateAnimation(float dt) {
    if (m_pAnimationManager == nullptr || m_pModelReference == nullptr) {
        return;
    }
    // The pending-update flag is consumed by the advance and then reset.
    m_pAnimationManager->Advance(dt, m_pModelReference->m_uPendingUpdate);
    m_pModelReference->m_uPendingUpdate = 0;
}

// dt is unused: the tool ends when its animation manager reports the clip finished.
void CTool::Update(float dt) {
    (void)dt;
    if (m_pAnimationManager == nullptr || !m_pAnimationManager->IsFinished()) {
        return;
    }
    if (m_pModelReference != nullptr) {
        m_pModelReference->RemoveFromWorld();
    }
    if (m_pOwner != nullptr) {
        m_pOwner->ClearTool();
    }
}
