#include "game/characters/CStateSheepWalking.h"

#include "game/abilities/CAbility.h"
#include "game/characters/CSheep.h"
#include "game/characters/CStateSheepEncounteredSheepLauncher.h"
#include "game/characters/CStateSheepInGoal.h"
#include "game/characters/CStateSheepOnMovingPlatform.h"
#include "game/characters/CStateSheepStartTurnAround.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CTerrain.h"
#include "present/CAnimationManager.h"

#include <cmath>

namespace {

const float kLauncherRadius = 2.5f;
const float kPlatformRadius = 1.0f;

}  // namespace

void CStateSheepWalking::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayLooped(1, 1.0f);
    }
    if (CSheep* sheep = CSheep::Of(character)) {
        sheep->PlaySoundLooped(sheep->GetWalkSound());
    }
}

// In this order, with A the cell the sheep stands in:
// 1. water in A, over no ground or a ramp: the sheep drowns;
// 2. a mine above A goes off and kills the sheep;
// 3. a sheep at the goal goes in; on a moving platform near A's middle it boards;
// 4. an obstacle ahead turns the sheep round;
// 5. the sheep steps ahead;
// 6. a sheep launcher in A, closer than 2.5 to A's middle, throws it.
// A sheep that died or went into the goal has finished its step: going on would take a dead sheep
// out of its death state again, or turn a saved one round at the shed's wall to be saved twice.
void CStateSheepWalking::Execute(CCharacter* character) {
    CSheep* sheep = CSheep::Of(character);
    CGridArea* area = character->GetGridArea();
    if (sheep == nullptr || area == nullptr) {
        return;  // off the grid: the movement step lets it die
    }
    const RwV3d* position = character->GetPosition();
    if (area->GetWater() != nullptr) {
        const CTileObject* ground = area->GetTileObject(kCharacterWhiteSheep);
        const CTerrain* terrain = dynamic_cast<const CTerrain*>(ground);
        if (ground == nullptr || (terrain != nullptr && terrain->IsRampShape())) {
            character->ChangeState(character->GetEncounterWaterState());
            return;
        }
    }
    if (character->IsOnMine()) {
        sheep->TriggerMineAbove();
        character->Die();
        return;
    }
    const int32_t kind = character->GetKind();
    if (kind == kCharacterWhiteSheep || kind == kCharacterBlackSheep) {
        if (character->IsAtGoal()) {
            character->ChangeState(CStateSheepInGoal::GetInstance());
            return;
        }
        if (character->IsOnMovingPlatform() && std::fabs(position->x - area->GetPosition()->x) < kPlatformRadius) {
            character->ChangeState(character->IsInState(CStateSheepOnMovingPlatform::PeekInstance())
                                       ? character->GetWalkingState()
                                       : CStateSheepOnMovingPlatform::GetInstance());
        }
    }
    if (character->IsBlockedAhead()) {
        character->ChangeState(CStateSheepStartTurnAround::GetInstance());
        return;
    }
    sheep->Advance();
    const CAbility* ability = dynamic_cast<const CAbility*>(area->GetAbility());
    if (ability != nullptr && ability->IsSheepLauncher() &&
        std::fabs(area->GetPosition()->x - position->x) < kLauncherRadius) {
        character->ChangeState(CStateSheepEncounteredSheepLauncher::GetInstance());
    }
}

void CStateSheepWalking::Exit(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->Stop();
    }
    character->StopSound();
}
