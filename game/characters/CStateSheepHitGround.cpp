/*
 * Landing state: a fatal fall plays the crash clip with no sound, while a survivable one plays the
 * land clip and, when its index is not negative, the landing sound; once that clip stops being
 * current the sheep moves to death or walking.
 */
#include "game/characters/CStateSheepHitGround.h"

#include "game/characters/CSheep.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kLandClip = 3;
const int32_t kCrashClip = 7;

}  // namespace

void CStateSheepHitGround::Enter(CCharacter* character) {
    CAnimationManager* animation = character->GetCurrentAnimationManager();
    if (character->IsFallFatal()) {
        if (animation != nullptr) {
            animation->PlayOnce(kCrashClip, 0.5f);
        }
        return;
    }
    if (animation != nullptr) {
        animation->PlayOnce(kLandClip, 0.4f);
    }
    CSheep* sheep = CSheep::Of(character);
    if (sheep != nullptr && sheep->GetLandingSound() >= 0) {
        sheep->PlaySound(sheep->GetLandingSound());
    }
}

void CStateSheepHitGround::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    const bool fatal = character->IsFallFatal();
    // IsFallFatal is asked again here, so it must answer as it did in Enter, or the wait watches
    // the other clip.
    if (animation != nullptr && animation->IsCurrent(fatal ? kCrashClip : kLandClip)) {
        return;
    }
    // Without an animation manager this runs on the first Execute.
    character->ChangeState(fatal ? character->GetDeathState() : character->GetWalkingState());
}
