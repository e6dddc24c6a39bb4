/*
 * Pen state: entry loops clip 11 and the sheep waits for another state change.
 */
#include "game/characters/CStateSheepInPen.h"

#include "game/characters/CCharacter.h"
#include "present/CAnimationManager.h"

void CStateSheepInPen::Enter(CCharacter* character) {
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayLooped(11, 1.0f);
    }
}
