/*
 * Flight state: entry records the current x and y as the launch origin, turns ground following off
 * and plays clip 9 once; each frame defers to UpdateFlight.
 */
#include "game/characters/CStateSheepFlying.h"

#include "game/characters/CCharacter.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kFlyingClip = 9;

}  // namespace

void CStateSheepFlying::Enter(CCharacter* character) {
    character->SetLaunchOrigin(character->GetPosition()->x, character->GetPosition()->y);
    character->SetFollowGround(0);
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnceDefault(kFlyingClip);
    }
}

void CStateSheepFlying::Execute(CCharacter* character) { character->UpdateFlight(); }

// Ground following comes back on whichever state follows.
void CStateSheepFlying::Exit(CCharacter* character) { character->SetFollowGround(1); }
