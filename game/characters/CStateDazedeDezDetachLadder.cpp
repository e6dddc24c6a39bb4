/*
 * Lets the character off a ladder. Enter plays a one-shot clip, Execute hands over to the falling
 * state late in it, and Exit turns him and restores ground following.
 */
#include "game/characters/CStateDazedeDezDetachLadder.h"

#include "game/characters/CCharacter.h"
#include "game/characters/CStateCharacterFalling.h"
#include "present/CAnimationManager.h"

void CStateDazedeDezDetachLadder::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(21, 0.8f);
        animation->SetSecondEndFlag(1);
    }
}

void CStateDazedeDezDetachLadder::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    // With no animation he falls at once; otherwise he waits until 95% of the clip has played.
    if (animation == nullptr || animation->HasPlayedPast(0.95f)) {
        character->ChangeState(CStateCharacterFalling::GetInstance());
    }
}

void CStateDazedeDezDetachLadder::Exit(CCharacter* character) {
    // Turns to 0 degrees when facing left, 180 otherwise.
    character->TurnTo(character->IsFacingLeft() ? 0.0f : 180.0f);
    character->SetFollowGround(1);
}
