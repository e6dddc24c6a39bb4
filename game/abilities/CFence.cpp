/*
 * Builds a fence that is both an edge object and an ability. Place hands the work to
 * PlaceEdgeAbility, which calls Initialise and then PutOnPoint. Each frame, Update advances the
 * ability and ends the build once its clip has played. Initialise needs LoadModelReferences to
 * allocate the three slots before the build and built slots get animation managers.
 */
#include "game/abilities/CFence.h"

#include "app/Log.h"
#include "game/grid/CGridPoint.h"
#include "present/CSoundManager.h"

namespace {

const char kName[] = "fence";
const char* const kSounds[] = {"sound_ability_fence_build"};
const int32_t kSoundBuild = 0;
const float kBuildSeconds = 3.0f;
const int32_t kDepthIndex = 4;
const int32_t kBuiltSlots[] = {CFence::kSlotBuilt};

}  // namespace

CFence::CFence() {}

CFence::~CFence() { CFence::Release(); }

bool CFence::Release() {
    // This part is stored first, and CAbility::Release is the left operand, so both releases
    // always run; the answer is true only when both succeed.
    const bool edge = CEdgeObject::Release();
    return CAbility::Release() && edge;
}

bool CFence::Initialise(int32_t bPreview) {
    if (!CAbility::Initialise(kAbilityFence)) {
        return LogFailureText("Failed: CFence::Initialise() -> if (!CAbility::Initialise())");
    }
    if (!CEdgeObject::Initialise()) {
        return LogFailureText("Failed: CFence::Initialise() -> if (!CEdgeObject::Initialise())");
    }
    m_iEdgeType = kEdgeTypeFence;
    if (!LoadModelReferences()) {
        return LogFailureText("Failed: CFence::Initialise() -> if (!LoadModelReference())");
    }
    if (!LoadAnimationManagers(kSlotBuild, kSlotBuilt)) {
        return LogFailureText("Failed: CFence::Initialise() - Could not load animation managers");
    }
    InitialiseForm(bPreview, kSlotGhost, kBuildSeconds, nullptr, 0, kSoundBuild);
    return true;
}

bool CFence::LoadModelReferences() {
    // The second count, kSlotBuilt + 1 = 2, covers the same build and built slots as the
    // LoadAnimationManagers range, so the two change together.
    AllocateSlots(kSlotCount, kSlotBuilt + 1);
    return LoadModelReference(1, kSlotBuild, kName) && LoadModelReference(2, kSlotBuilt, kName) &&
           LoadModelReference(3, kSlotGhost, kName);
}

bool CFence::InitialiseSounds() {
    return CreateSounds("CFence::InitialiseSounds()", kSounds, 1, &CSoundManager::CreateFenceSound);
}

void CFence::Render() {}

void CFence::Update(float dt) {
    CAbility::Update(dt);
    CompleteBuildWhenPlayed(kBuiltSlots, 1);
}

CFence* CFence::Place(int32_t bPreview) { return PlaceEdgeAbility<CFence>(bPreview); }

bool CFence::PutOnPoint(CGridPoint* point, bool preview) {
    const RwV3d position = point->ApplyDepthIndex(kDepthIndex);
    SetSoundPosition(position);
    const bool turned = !IsDazedeDezFacingLeft();
    if (preview) {
        SetModelPosition(kSlotGhost, position);
        SetModelAlpha(kSlotGhost, kGhostAlpha);
        if (turned) {
            TurnModel(kSlotGhost, 180.0f);
        }
        return HandToCursor();
    }
    // This loop places only slots 0 and 1; the ghost (2) stays unplaced for a real fence.
    for (int32_t slot = kSlotBuild; slot <= kSlotBuilt; ++slot) {
        SetModelPosition(slot, position);
        if (turned) {
            TurnModel(slot, 180.0f);
        }
    }
    // Once the fence is linked, CanPlaceOn refuses this point; a ghost never links, so previews do
    // not block building.
    point->SetEdgeObject(this);
    return true;
}
