/*
 * Plays clip 12 at 0.5. Once the clip is no longer current, moves the character in one free step
 * and goes Idle.
 */
#include "game/characters/CStateDazedeDezClimbHalfTile.h"

#include "game/characters/CCharacter.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kClip = 12;

}  // namespace

void CStateDazedeDezClimbHalfTile::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(kClip, 0.5f);
    }
}

// A quarter tile forward and half a tile up, in one free step.
void CStateDazedeDezClimbHalfTile::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    if (animation != nullptr && animation->IsCurrent(kClip)) {
        return;
    }
    const float step = static_cast<float>(CCharacter::GetColumnStep(character->IsFacingLeft() ? 1 : 0));
    // The x step is -10 times the column step for the facing. The full-tile climb uses the same x
    // step but takes its height from the surface corner instead of a fixed 20.
    character->SetDelta({-10.0f * step, 20.0f, 0.0f});
    // Free movement is set before the change to Idle, as in the full-tile climb.
    character->SetFreeMove(1);
    character->ChangeState(CStateDazedeDezIdle::GetInstance());
}
