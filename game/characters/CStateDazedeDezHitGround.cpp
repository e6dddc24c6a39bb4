/*
 * Ends a fall. Enter plays a crash or a landing clip depending on whether the fall was fatal.
 * Execute waits for that clip, then kills him or sends him walking.
 */
#include "game/characters/CStateDazedeDezHitGround.h"

#include "game/characters/CCharacter.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kLandClip = 17;
const int32_t kCrashClip = 15;

}  // namespace

void CStateDazedeDezHitGround::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        // The crash clip plays at 1.0, and the landing clip plays at 0.25.
        if (character->IsFallFatal()) {
            animation->PlayOnce(kCrashClip, 1.0f);
        } else {
            animation->PlayOnce(kLandClip, 0.25f);
        }
    }
}

void CStateDazedeDezHitGround::Execute(CCharacter* character) {
    const bool fatal = character->IsFallFatal();
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    // IsFallFatal is asked again each frame to pick which clip to wait on.
    if (animation != nullptr && animation->IsCurrent(fatal ? kCrashClip : kLandClip)) {
        return;
    }
    // Once the awaited clip is no longer current, or there is no animation, the fall is resolved.
    if (fatal) {
        character->Die();
    } else {
        character->ChangeState(character->GetWalkingState());
    }
}
