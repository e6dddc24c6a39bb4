/*
 * Makes a thrown hay stack that is both a tile object and an ability. Initialise needs SetCell
 * first and picks a variant from the landing terrain. PutInArea spreads the three pieces across
 * the depth lanes and records the cell centre in m_position. Update finishes the build and then
 * runs the shared fall on those pieces.
 */
#include "game/abilities/CHayStack.h"

#include "app/Log.h"
#include "game/abilities/CSheepLauncher.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CTerrain.h"
#include "present/CModelReference.h"
#include "present/CSoundManager.h"

namespace {

const char kName[] = "haystack";
const char* const kSounds[] = {"sound_ability_hay_land", "sound_ability_hay_lay"};
const int32_t kSoundLay = 1;
const int32_t kModelId = 245;
const float kBuildSeconds = 3.0f;
const float kLaneOffset = 60.0f;
const int32_t kPieces[] = {CHayStack::kSlotBack, CHayStack::kSlotMiddle, CHayStack::kSlotFront};

}  // namespace

CHayStack::CHayStack() : m_position{0.0f, 0.0f, 0.0f}, m_iVariant(0) {}

CHayStack::~CHayStack() { CHayStack::Release(); }

bool CHayStack::Release() {
    // This part is stored first, so both releases run; the answer is true only when both succeed.
    const bool tile = CTileObject::Release();
    return CAbility::Release() && tile;
}

bool CHayStack::Initialise(CGridArea* area, CGridArea* landing, int32_t bPreview) {
    SetCell(area);
    if (!CAbility::Initialise(kAbilityHayStack)) {
        return LogFailureText("FAILED: CHayStack::Initialise() - Could not initialise ability");
    }
    SetModelId(kModelId);
    SetDiggable(true);
    // Without landing terrain the variant keeps its constructor value 0. It is only stored for
    // GetVariant and does not change which models load here.
    if (const CTerrain* terrain = GetTerrain(landing)) {
        m_iVariant = CSheepLauncher::SelectVariant(terrain->GetShape());
    }
    if (!LoadModelReferences()) {
        return LogFailureText("FAILED: CHayStack::Initialise() - Could not load model references");
    }
    if (!LoadAnimationManagers(kSlotBuild, kSlotFront)) {
        return LogFailureText("FAILED: CHayStack::Initialise() - Could not load animations");
    }
    InitialiseForm(bPreview, kSlotGhost, kBuildSeconds, kPieces, 3, kSoundLay);
    return true;
}

bool CHayStack::LoadModelReferences() {
    AllocateSlots(kSlotCount, kSlotFront + 1);
    // Back and front share model 2 and the middle uses 3. The ghost slot is loaded too, and the
    // first failure stops the loop without a log of its own.
    const int32_t models[kSlotCount] = {1, 2, 3, 2, 4};
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (!LoadModelReference(models[slot], slot, kName)) {
            return false;
        }
    }
    return true;
}

bool CHayStack::InitialiseSounds() {
    return CreateSounds("CHayStack::InitialiseSounds()", kSounds, 2, &CSoundManager::CreateHayStackSound);
}

void CHayStack::Render() {}
void CHayStack::UpdateState(float dt) { (void)dt; }

void CHayStack::Update(float dt) {
    CAbility::Update(dt);
    CompleteBuildWhenPlayed(kPieces, 3);
    // UpdateFall gets the middle piece as its reference slot and m_position, which PutInArea set
    // to the cell centre.
    if (m_iAnimateList != 0) {
        UpdateFall(this, dt, kPieces, 3, kSlotMiddle, &m_position);
    }
}

bool CHayStack::PutInArea(CGridArea* area, const CGridArea* landing, bool preview) {
    const RwV3d centre = *area->GetPosition();
    m_position = centre;
    SetSoundPosition(centre);
    const CTerrain* terrain = GetTerrain(landing);
    // No landing terrain means no tilt: the ghost gets 0, and the real pieces skip SetRotationZ
    // altogether.
    const float slope = terrain != nullptr ? terrain->GetSlopeAngle() : 0.0f;
    const bool turned = !IsDazedeDezFacingLeft();
    if (preview) {
        SetModelPosition(kSlotGhost, centre);
        if (turned) {
            TurnModel(kSlotGhost, 180.0f);
        }
        if (CModelReference* ghost = GetModelReference(kSlotGhost)) {
            ghost->SetRotationZ(slope);
        }
        SetModelAlpha(kSlotGhost, kGhostAlpha);
        return HandToCursor();
    }
    // The array is indexed by slot, and the loop never reads the ghost entry. A centre at z 100
    // puts back at 40, build and middle at 100, and front at 160.
    const float depth[kSlotCount] = {0.0f, -kLaneOffset, 0.0f, kLaneOffset, 0.0f};
    for (int32_t slot = kSlotBuild; slot <= kSlotFront; ++slot) {
        SetModelPosition(slot, {centre.x, centre.y, centre.z + depth[slot]});
        if (turned) {
            TurnModel(slot, 180.0f);
        }
        if (terrain != nullptr) {
            if (CModelReference* model = GetModelReference(slot)) {
                model->SetRotationZ(slope);
            }
        }
    }
    area->SetAbility(this);
    return true;
}

CHayStack* CHayStack::Place(int32_t bPreview) { return PlaceThrownAbility<CHayStack>(bPreview); }
