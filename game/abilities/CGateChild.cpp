/*
 * Runs one gate leaf through its own state machine and gives the leaf states helpers to show,
 * swing and hide its models. The leaf owns the machine but not its owner gate. From the gate it
 * fetches the open or closed model and animation manager through CGate::GetLeafSlot and its side.
 */
#include "game/abilities/CGateChild.h"

#include "game/abilities/CGate.h"
#include "game/abilities/CStateGateBuild.h"
#include "game/abilities/CStateGateClosed.h"
#include "game/abilities/CStateGateClosing.h"
#include "game/abilities/CStateGateOpen.h"
#include "game/abilities/CStateGateOpening.h"
#include "game/common/CStateMachine.h"
#include "present/CAnimationManager.h"
#include "present/CModelReference.h"

CGateChild::CGateChild() : m_pStateMachine(nullptr), m_pOwner(nullptr), m_iSide(0) {}

CGateChild::~CGateChild() { CGateChild::Release(); }

bool CGateChild::Release() {
    delete m_pStateMachine;
    m_pStateMachine = nullptr;
    return true;
}

bool CGateChild::Initialise(CGate* owner, int32_t side) {
    m_pOwner = owner;
    m_iSide = side;
    // Any machine from an earlier Initialise is deleted first, so calling Initialise twice does
    // not leak.
    delete m_pStateMachine;
    m_pStateMachine = new CStateMachine<CGateChild>(this);
    m_pStateMachine->SetCurrentState(CStateGateBuild::GetInstance());
    return true;
}

void CGateChild::Update(float dt) {
    (void)dt;
    // The time step is not passed on; the machine's Update takes none.
    if (m_pStateMachine != nullptr) {
        m_pStateMachine->Update();
    }
}

void CGateChild::Open() {
    // IsClosed also checks that the machine is non-null, so ChangeState is never reached without
    // one. A leaf in Build or in a swing ignores the request.
    if (IsClosed()) {
        m_pStateMachine->ChangeState(CStateGateOpening::GetInstance());
    }
}

void CGateChild::Close() {
    if (IsOpen()) {
        m_pStateMachine->ChangeState(CStateGateClosing::GetInstance());
    }
}

bool CGateChild::IsOpen() const { return m_pStateMachine != nullptr && m_pStateMachine->IsInState<CStateGateOpen>(); }

bool CGateChild::IsClosed() const {
    return m_pStateMachine != nullptr && m_pStateMachine->IsInState<CStateGateClosed>();
}

CModelReference* CGateChild::GetModel(bool open) const {
    // A null owner gives null. Otherwise side 0 open maps to slot 3, and side 1 closed maps to
    // slot 2.
    return m_pOwner != nullptr ? m_pOwner->GetModelReference(CGate::GetLeafSlot(m_iSide, open)) : nullptr;
}

CAnimationManager* CGateChild::GetAnimationManager(bool open) const {
    return m_pOwner != nullptr ? m_pOwner->GetAnimationManager(CGate::GetLeafSlot(m_iSide, open)) : nullptr;
}

namespace {

const int32_t kSwingClip = 1;
const float kSwingSeconds = 1.0f;
const float kSwingEnd = 0.95f;

}  // namespace

void CGateChild::ShowAtRest(bool open) {
    if (CModelReference* model = GetModel(open)) {
        model->AddToWorld();
    }
    if (CAnimationManager* manager = GetAnimationManager(open)) {
        manager->PlayOnce(kSwingClip, kSwingSeconds);
        manager->Stop();
    }
}

void CGateChild::StartSwing(bool fromOpen) {
    if (CAnimationManager* manager = GetAnimationManager(fromOpen)) {
        manager->PlayOnce(kSwingClip, kSwingSeconds);
    }
}

bool CGateChild::IsSwingOver(bool fromOpen) const {
    const CAnimationManager* manager = GetAnimationManager(fromOpen);
    // A missing manager counts as finished, so a leaf without animation ends its swing at once
    // rather than waiting.
    return manager == nullptr || manager->HasPlayedPast(kSwingEnd);
}

void CGateChild::EndSwing(bool fromOpen) {
    if (CModelReference* model = GetModel(fromOpen)) {
        model->RemoveFromWorld();
    }
}
