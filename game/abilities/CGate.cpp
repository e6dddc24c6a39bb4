/*
 * Builds a two-leaf gate that is both an edge object and an ability and owns two CGateChild
 * leaves. PlaceEdgeAbility runs Initialise, which creates the leaves, and then PutOnPoint. Update
 * ends the build and puts both leaves straight into Closed; UpdateState then drives each leaf's
 * state machine. ToggleLeafA and ToggleLeafB forward to Toggle, and the leaves fetch their models
 * back from this gate through GetLeafSlot.
 */
#include "game/abilities/CGate.h"

#include "app/Log.h"
#include "game/abilities/CGateChild.h"
#include "game/abilities/CStateGateClosed.h"
#include "game/common/CStateMachine.h"
#include "game/grid/CGridPoint.h"
#include "present/CSoundManager.h"

namespace {

const char kName[] = "gate";
const char* const kSounds[] = {"sound_ability_gate_build", "sound_ability_gate_openclose"};
const int32_t kSoundBuild = 0;
const int32_t kSoundOpenClose = 1;
const float kBuildSeconds = 3.0f;
const int32_t kDepthIndex = 4;
const int32_t kListedSlots[] = {CGate::kSlotOpenB, CGate::kSlotClosedB, CGate::kSlotOpenA, CGate::kSlotClosedA};

// Used instead of Close, which acts only on an Open leaf and so would leave a leaf in Build
// unchanged; a null leaf or a leaf without a state machine is skipped.
void CloseAtOnce(CGateChild* leaf) {
    if (leaf != nullptr && leaf->GetStateMachine() != nullptr) {
        leaf->GetStateMachine()->StartInState(CStateGateClosed::GetInstance());
    }
}

}  // namespace

CGate::CGate() : m_pLeafB(nullptr), m_pLeafA(nullptr) {}

CGate::~CGate() { CGate::Release(); }

bool CGate::Release() {
    // The leaves go first because each holds a pointer back to this gate and reads its slots.
    delete m_pLeafA;
    m_pLeafA = nullptr;
    delete m_pLeafB;
    m_pLeafB = nullptr;
    const bool edge = CEdgeObject::Release();
    return CAbility::Release() && edge;
}

bool CGate::Initialise(int32_t bPreview) {
    if (!CAbility::Initialise(kAbilityGate)) {
        return LogFailureText("Failed: CGate::Initialise() -> if (!CAbility::Initialise())");
    }
    if (!CEdgeObject::Initialise()) {
        return LogFailureText("Failed: CGate::Initialise() -> if (!CEdgeObject::Initialise())");
    }
    m_iEdgeType = kEdgeTypeGate;
    if (!LoadModelReferences()) {
        return LogFailureText("Failed: CGate::Initialise() -> if (!LoadModelReference())");
    }
    if (!LoadAnimationManagers(kSlotBuild, kSlotClosedA)) {
        return LogFailureText("FAILED: CGate::Initialise() -> if (!LoadAnimations())");
    }
    // When InitialiseForm answers false, Initialise still succeeds but makes no leaves, so
    // UpdateState, Toggle and the leaf queries all see null leaves.
    if (!InitialiseForm(bPreview, kSlotGhost, kBuildSeconds, kListedSlots, 4, kSoundBuild)) {
        return true;
    }
    m_pLeafA = new CGateChild();
    m_pLeafA->Initialise(this, 0);
    m_pLeafB = new CGateChild();
    m_pLeafB->Initialise(this, 1);
    return true;
}

bool CGate::LoadModelReferences() {
    // The second count, kSlotClosedA + 1 = 5, matches the build-to-closed-A range handed to
    // LoadAnimationManagers.
    AllocateSlots(kSlotCount, kSlotClosedA + 1);
    const struct {
        int32_t slot;
        int32_t model;
        const char* failure;
    } kModels[] = {
        {kSlotBuild, 1, "FAILED: CGate::LoadModelReferences() - Could not load build"},
        {kSlotOpenB, 2, "FAILED: CGate::LoadModelReferences() - Could not load open"},
        {kSlotClosedB, 3, "FAILED: CGate::LoadModelReferences() - Could not load closed"},
        {kSlotOpenA, 2, "FAILED: CGate::LoadModelReferences() - Could not load open"},
        {kSlotClosedA, 3, "FAILED: CGate::LoadModelReferences() - Could not load closed"},
        {kSlotGhost, 4, "FAILED: CGate::LoadModelReferences() - Could not load demo"},
    };
    // The loop stops at the first model that fails and logs that entry's text. Both sides share
    // model 2 for open and 3 for closed; side B is turned in PutOnPoint.
    for (const auto& entry : kModels) {
        if (!LoadModelReference(entry.model, entry.slot, kName)) {
            return LogFailureText(entry.failure);
        }
    }
    return true;
}

bool CGate::InitialiseSounds() {
    return CreateSounds("CGate::InitialiseSounds()", kSounds, 2, &CSoundManager::CreateGateSound);
}

void CGate::Render() {}

void CGate::Update(float dt) {
    CAbility::Update(dt);
    // The leaves show their own models.
    if (CompleteBuildWhenPlayed(nullptr, 0)) {
        CloseAtOnce(m_pLeafB);
        CloseAtOnce(m_pLeafA);
    }
}

void CGate::UpdateState(float dt) {
    if (m_iPreview != 0) {
        return;
    }
    if (m_pLeafA != nullptr) {
        m_pLeafA->Update(dt);
    }
    if (m_pLeafB != nullptr) {
        m_pLeafB->Update(dt);
    }
}

CGate* CGate::Place(int32_t bPreview) { return PlaceEdgeAbility<CGate>(bPreview); }

bool CGate::PutOnPoint(CGridPoint* point, bool preview) {
    const RwV3d position = point->ApplyDepthIndex(kDepthIndex);
    SetSoundPosition(position);
    const bool turned = !IsDazedeDezFacingLeft();
    if (preview) {
        SetModelPosition(kSlotGhost, position);
        if (turned) {
            TurnModel(kSlotGhost, 180.0f);
        }
        return HandToCursor();
    }
    // This loop places slots 0 to 4 only; the ghost (5) is placed solely in the preview branch.
    for (int32_t slot = kSlotBuild; slot <= kSlotClosedA; ++slot) {
        SetModelPosition(slot, position);
    }
    // Leaf B stands on the other side of the point, facing the other way.
    TurnModel(kSlotOpenB, 180.0f);
    TurnModel(kSlotClosedB, 180.0f);
    // Facing turns only the build model; the leaf models keep their orientation whichever way
    // IsDazedeDezFacingLeft points.
    if (turned) {
        TurnModel(kSlotBuild, 180.0f);
    }
    point->SetEdgeObject(this);
    return true;
}

int32_t CGate::Toggle(CGateChild* leaf) {
    // The sound plays before the null check, so a gate without leaves still sounds and answers 0.
    PlaySound(kSoundOpenClose);
    if (leaf == nullptr) {
        return 0;
    }
    // The answer depends only on whether the leaf was Open. A Closed, Build or swinging leaf
    // answers 1, though Open changes only a Closed one.
    if (!leaf->IsOpen()) {
        leaf->Open();
        return 1;
    }
    leaf->Close();
    return 0;
}

int32_t CGate::ToggleLeafA() { return Toggle(m_pLeafA); }
int32_t CGate::ToggleLeafB() { return Toggle(m_pLeafB); }
bool CGate::IsLeafAOpen() const { return m_pLeafA != nullptr && m_pLeafA->IsOpen(); }
bool CGate::IsLeafAClosed() const { return m_pLeafA != nullptr && m_pLeafA->IsClosed(); }
bool CGate::IsLeafBOpen() const { return m_pLeafB != nullptr && m_pLeafB->IsOpen(); }
bool CGate::IsLeafBClosed() const { return m_pLeafB != nullptr && m_pLeafB->IsClosed(); }

int32_t CGate::GetLeafSlot(int32_t side, bool open) {
    // Any non-zero side counts as B: GetLeafSlot(1, true) is 1 and GetLeafSlot(0, false) is 4.
    if (side != 0) {
        return open ? kSlotOpenB : kSlotClosedB;
    }
    return open ? kSlotOpenA : kSlotClosedA;
}
