/*
 * Plays the gate-closing clip, 32 when facing right and 31 otherwise, then returns to Idle once
 * the clip has finished.
 */
#include "game/characters/CStateDazedeDezBackGateClose.h"

#include "game/characters/CCharacter.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "present/CAnimationManager.h"

void CStateDazedeDezBackGateClose::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(character->IsFacingRight() ? 32 : 31, 1.0f);
    }
}

void CStateDazedeDezBackGateClose::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    // With no animation manager the state goes straight to Idle instead of waiting for a clip that
    // never plays.
    if (animation == nullptr || animation->IsFinished()) {
        character->ChangeState(CStateDazedeDezIdle::GetInstance());
    }
}
