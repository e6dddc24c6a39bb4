/*
 * Hay landing: plays the land clip and, when its index is not negative, the hay landing sound,
 * then walks on once the clip stops being current.
 */
#include "game/characters/CStateSheepHitHayStack.h"

#include "game/characters/CSheep.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kLandClip = 3;

}  // namespace

void CStateSheepHitHayStack::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(kLandClip, 0.4f);
    }
    CSheep* sheep = CSheep::Of(character);
    if (sheep != nullptr && sheep->GetHayLandSound() >= 0) {
        sheep->PlaySound(sheep->GetHayLandSound());
    }
}

void CStateSheepHitHayStack::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    // A missing animation manager counts as finished, so the sheep walks on at once.
    if (animation == nullptr || !animation->IsCurrent(kLandClip)) {
        character->ChangeState(character->GetWalkingState());
    }
}
