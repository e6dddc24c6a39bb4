/*
 * Plays the same clips as closing, 32 when facing right and 31 otherwise, then returns to Idle
 * once the clip has finished.
 */
#include "game/characters/CStateDazedeDezBackGateOpen.h"

#include "game/characters/CCharacter.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "present/CAnimationManager.h"

void CStateDazedeDezBackGateOpen::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(character->IsFacingRight() ? 32 : 31, 1.0f);
        // The second end flag, set on the clip just started, is the only difference from the
        // closing state.
        animation->SetSecondEndFlag(1);
    }
}

void CStateDazedeDezBackGateOpen::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    if (animation == nullptr || animation->IsFinished()) {
        character->ChangeState(CStateDazedeDezIdle::GetInstance());
    }
}
