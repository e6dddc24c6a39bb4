/*
 * Plays the gate-opening clip chosen by facing, then returns to Idle once the clip has finished.
 */
#include "game/characters/CStateDazedeDezFrontGateOpen.h"

#include "game/characters/CCharacter.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "present/CAnimationManager.h"

void CStateDazedeDezFrontGateOpen::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        // Facing right plays clip 31; any other facing plays clip 32.
        animation->PlayOnce(character->IsFacingRight() ? 31 : 32, 1.0f);
        animation->SetSecondEndFlag(1);
    }
}

void CStateDazedeDezFrontGateOpen::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    // A missing animation goes straight to Idle instead of waiting.
    if (animation == nullptr || animation->IsFinished()) {
        character->ChangeState(CStateDazedeDezIdle::GetInstance());
    }
}
