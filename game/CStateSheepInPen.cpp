/*
 * Entry loops animation clip 11, passing 1.0, when the character has a current animation manager.
 */
#include "game/CStateSheepInPen.h"

#include "game/CCharacter.h"
#include "present/CAnimationManager.h"

void CStateSheepInPen::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayLooped(11, 1.0f);
    }
}
