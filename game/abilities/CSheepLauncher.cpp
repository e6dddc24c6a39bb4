/*
 * Makes a thrown sheep launcher that is both a tile object and an ability, with models chosen by
 * the shape of the terrain it lands on. Initialise picks the variant before LoadModelReferences,
 * which indexes kVariantModels with it. PutInArea lowers the launcher onto the terrain and places
 * one piece per depth lane. Update finishes the build and runs the shared fall, and Launch fires
 * one piece's clip.
 */
#include "game/abilities/CSheepLauncher.h"

#include "app/Log.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CTerrain.h"
#include "present/CAnimationManager.h"
#include "present/CSoundManager.h"

namespace {

const char kName[] = "sheeplauncher";
const char* const kSounds[] = {"sound_ability_sheeplauncher_explosion", "sound_ability_sheeplauncher_laying"};
const int32_t kSoundLaunch = 0;
const int32_t kSoundLay = 1;
const int32_t kModelId = 225;
const float kBuildSeconds = 1.0f;
const float kLaunchSeconds = 0.8f;
const float kLaneOffset = 60.0f;
const int32_t kPieces[] = {CSheepLauncher::kSlotBack, CSheepLauncher::kSlotFront};

// Build, piece and ghost model by variant.
const int32_t kVariantModels[4][3] = {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}, {3, 6, 9}};

}  // namespace

CSheepLauncher::CSheepLauncher() : m_position{0.0f, 0.0f, 0.0f}, m_iVariant(0) {}

CSheepLauncher::~CSheepLauncher() { CSheepLauncher::Release(); }

bool CSheepLauncher::Release() {
    const bool tile = CTileObject::Release();
    return CAbility::Release() && tile;
}

int32_t CSheepLauncher::SelectVariant(int32_t shape) {
    // Any shape outside 6 to 11, including the -1 used for missing terrain, answers 0.
    if (shape == 6 || shape == 7) {
        return 1;
    }
    if (shape == 8 || shape == 9) {
        return 2;
    }
    if (shape == 10 || shape == 11) {
        return 3;
    }
    return 0;
}

bool CSheepLauncher::Initialise(CGridArea* area, CGridArea* landing, int32_t bPreview) {
    SetCell(area);
    if (!CAbility::Initialise(kAbilitySheepLauncher)) {
        return LogFailureText("FAILED: CSheepLauncher::Initialise() - Could not initialise ability");
    }
    if (!SetModelId(kModelId)) {
        return LogFailureText("FAILED: CSheepLauncher::Initialise() - Could not initialise tileobject");
    }
    SetDiggable(true);
    const CTerrain* terrain = GetTerrain(landing);
    // The variant must be set before LoadModelReferences, whose row lookup depends on it;
    // SelectVariant keeps it within 0 to 3.
    m_iVariant = terrain != nullptr ? SelectVariant(terrain->GetShape()) : 0;
    if (!LoadModelReferences()) {
        return LogFailureText("FAILED: CSheepLauncher::Initialise() - Could not load model references");
    }
    if (!LoadAnimationManagers(kSlotBuild, kSlotFront)) {
        return LogFailureText("FAILED: CSheepLauncher::Initialise() - Could not load animations");
    }
    InitialiseForm(bPreview, kSlotGhost, kBuildSeconds, kPieces, 2, kSoundLay);
    return true;
}

bool CSheepLauncher::LoadModelReferences() {
    AllocateSlots(kSlotCount, kSlotFront + 1);
    const int32_t* models = kVariantModels[m_iVariant];
    // Back and front load the same piece model, and the first failure stops the chain.
    return LoadModelReference(models[0], kSlotBuild, kName) && LoadModelReference(models[1], kSlotBack, kName) &&
           LoadModelReference(models[1], kSlotFront, kName) && LoadModelReference(models[2], kSlotGhost, kName);
}

bool CSheepLauncher::InitialiseSounds() {
    return CreateSounds("CSheepLauncher::InitialiseSounds()", kSounds, 2, &CSoundManager::CreateSheepLauncherSound);
}

void CSheepLauncher::Render() {}
void CSheepLauncher::UpdateState(float dt) { (void)dt; }

void CSheepLauncher::Update(float dt) {
    CAbility::Update(dt);
    CompleteBuildWhenPlayed(kPieces, 2);
    if (m_iAnimateList != 0) {
        UpdateFall(this, dt, kPieces, 2, kSlotBack, &m_position);
    }
}

bool CSheepLauncher::PutInArea(CGridArea* area, const CGridArea* landing, bool preview) {
    const CTerrain* terrain = GetTerrain(landing);
    // The shape is -1 when there is no landing terrain, and that value is passed on to
    // GetFillHeight and IsEvenShape unchanged.
    const int32_t shape = terrain != nullptr ? terrain->GetShape() : -1;
    RwV3d centre = *area->GetPosition();
    // This lowers y by 40 minus the fill height. A fill height of 10 drops the launcher by 30, and
    // one above 40 raises it.
    centre.y -= 40.0f - CTerrain::GetFillHeight(shape);
    m_position = centre;
    SetSoundPosition(centre);
    const bool even = CTerrain::IsEvenShape(shape);
    if (preview) {
        SetModelPosition(kSlotGhost, centre);
        // The ghost turns on an even shape whatever the facing. The build model also needs
        // IsDazedeDezFacingLeft to be false, and the pieces turn on an even shape alone.
        if (even) {
            TurnModel(kSlotGhost, 180.0f);
        }
        SetModelAlpha(kSlotGhost, kGhostAlpha);
        return HandToCursor();
    }
    SetModelPosition(kSlotBuild, centre);
    // The pieces sit 60 behind and 60 in front of the centre depth, with the build model at the
    // centre.
    SetModelPosition(kSlotBack, {centre.x, centre.y, centre.z - kLaneOffset});
    SetModelPosition(kSlotFront, {centre.x, centre.y, centre.z + kLaneOffset});
    if (even && !IsDazedeDezFacingLeft()) {
        TurnModel(kSlotBuild, 180.0f);
    }
    if (even) {
        TurnModel(kSlotBack, 180.0f);
        TurnModel(kSlotFront, 180.0f);
    }
    area->SetAbility(this);
    return true;
}

CSheepLauncher* CSheepLauncher::Place(int32_t bPreview) { return PlaceThrownAbility<CSheepLauncher>(bPreview); }

void CSheepLauncher::Launch(int32_t inNegativeLane) {
    // A non-zero argument picks the back piece at -60, and zero picks the front piece at +60; clip
    // 1 plays once over 0.8 seconds.
    if (CAnimationManager* piece = GetAnimationManager(inNegativeLane != 0 ? kSlotBack : kSlotFront)) {
        piece->PlayOnce(1, kLaunchSeconds);
    }
    // The sound plays even when that piece has no animation manager.
    PlaySound(kSoundLaunch);
}
