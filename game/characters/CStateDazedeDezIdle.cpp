/*
 * Keeps the farmer standing. Enter restarts his idle time and a slowed looping clip. Execute adds
 * to the idle time each frame and leaves for the long idle or for walking.
 */
#include "game/characters/CStateDazedeDezIdle.h"

#include "game/characters/CDazedeDez.h"
#include "game/characters/CStateDazedeDezIdleLong.h"
#include "present/CAnimationManager.h"

namespace {

const float kIdleLongAfter = 10.0f;  // seconds; the first frame past it starts the long idle

}  // namespace

void CStateDazedeDezIdle::Enter(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        // The reset happens on every entry, so coming back from the long idle starts the
        // ten-second count over.
        farmer->ResetIdleTime();
    }
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayLooped(18, 1.0f);
        // The looped clip runs at a quarter of its speed.
        animation->SetSpeed(0.25f);
    }
}

void CStateDazedeDezIdle::Execute(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr) {
        return;
    }
    farmer->AddIdleTime();
    // The idle time is tested before steering, so on the frame it passes ten seconds steering is
    // ignored.
    if (farmer->GetIdleTime() > kIdleLongAfter) {
        character->ChangeState(CStateDazedeDezIdleLong::GetInstance());
    } else if (farmer->IsSteering()) {
        character->ChangeState(character->GetWalkingState());
    }
}
