/*
 * Handles the farmer reaching water. Enter stops ground following, turns him to 90 degrees, plays
 * a one-shot clip and starts the area's splash at his position. Execute kills him once that clip
 * is no longer current, and Exit stops the splash.
 */
#include "game/characters/CStateDazedeDezEncounterWater.h"

#include "game/characters/CCharacter.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CWater.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kClip = 14;

}  // namespace

void CStateDazedeDezEncounterWater::Enter(CCharacter* character) {
    character->SetFollowGround(0);
    character->TurnTo(90.0f);
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(kClip, 5.0f);
    }
    const CGridArea* area = character->GetGridArea();
    // With no grid area or no water there, no splash starts, but the clip still plays.
    if (CWater* water = area != nullptr ? area->GetWater() : nullptr) {
        water->StartSplash(character->GetPosition());
    }
}

void CStateDazedeDezEncounterWater::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    // A missing animation kills him at once, so he cannot stay stuck in this state.
    if (animation == nullptr || !animation->IsCurrent(kClip)) {
        character->Die();
    }
}

void CStateDazedeDezEncounterWater::Exit(CCharacter* character) {
    const CGridArea* area = character->GetGridArea();
    // The water is looked up again from the current area rather than kept from Enter.
    if (CWater* water = area != nullptr ? area->GetWater() : nullptr) {
        water->StopSplash();
    }
}
