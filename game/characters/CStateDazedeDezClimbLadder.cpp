/*
 * Drives the ladder climb. Enter starts the looping climb clip and turns ground following off, and
 * Exit turns it back on. In between, Execute moves the character straight up or down each frame,
 * scaled by the farmer's climb value.
 */
#include "game/characters/CStateDazedeDezClimbLadder.h"

#include "game/characters/CDazedeDez.h"
#include "present/CAnimationManager.h"

#include <cmath>

namespace {

const int32_t kClip = 13;
const float kClimbSpeed = 160.0f;  // four tiles a second at full value

}  // namespace

void CStateDazedeDezClimbLadder::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayLooped(kClip, 1.0f);
    }
    character->SetFollowGround(0);
}

void CStateDazedeDezClimbLadder::Execute(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    CAnimationManager* animation = character->GetCurrentAnimationManager();
    // When the farmer, his animation or the climb clip is missing, the frame is skipped and he
    // does not move.
    if (farmer == nullptr || animation == nullptr || !animation->IsCurrent(kClip)) {
        return;
    }
    const float value = farmer->GetClimbValue();
    character->SetFreeMove(1);
    // E.g. value 0.5 over a 0.02 s frame: 160 × 0.5 × 0.02 = 1.6 units up; a negative value moves
    // him down.
    character->SetDelta({0.0f, kClimbSpeed * value * CCharacter::GetLevelDeltaTime(), 0.0f});
    // The absolute value keeps the clip speed non-negative in both directions, so -0.5 plays at
    // half speed.
    animation->SetSpeed(std::fabs(value));
}

void CStateDazedeDezClimbLadder::Exit(CCharacter* character) { character->SetFollowGround(1); }
