/*
 * Plays clip 5 once on capture, then moves to the death state on the first Execute.
 */
#include "game/characters/CStateSheepEncounterEnemy.h"

#include "game/characters/CCharacter.h"
#include "present/CAnimationManager.h"

void CStateSheepEncounterEnemy::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(5, 1.0f);
    }
}

// The clip is not awaited; the death state follows on the next update.
void CStateSheepEncounterEnemy::Execute(CCharacter* character) { character->ChangeState(character->GetDeathState()); }
