/*
 * Ends a fall on hay. Enter plays the landing clip and the hay sound, and Execute switches to
 * walking once the clip stops.
 */
#include "game/characters/CStateDazedeDezHitHayStack.h"

#include "game/characters/CDazedeDez.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kClip = 17;

}  // namespace

void CStateDazedeDezHitHayStack::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(kClip, 0.25f);
    }
    // The sound plays even when no animation exists.
    character->PlaySound(CDazedeDez::kSoundHayLand);
}

void CStateDazedeDezHitHayStack::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    // No animation, or another clip current, means walking at once.
    if (animation == nullptr || !animation->IsCurrent(kClip)) {
        character->ChangeState(character->GetWalkingState());
    }
}
