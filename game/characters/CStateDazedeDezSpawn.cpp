/*
 * Starts the farmer. Enter clears the long-idle count and loops clip 18, and the first Execute
 * hands over to Idle.
 */
#include "game/characters/CStateDazedeDezSpawn.h"

#include "game/characters/CDazedeDez.h"
#include "game/characters/CStateDazedeDezIdle.h"
#include "present/CAnimationManager.h"

void CStateDazedeDezSpawn::Enter(CCharacter* character) {
    if (CDazedeDez* farmer = CDazedeDez::Of(character)) {
        farmer->ClearIdleLongCount();
    }
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayLooped(18, 1.0f);
    }
}

void CStateDazedeDezSpawn::Execute(CCharacter* character) {
    // The change happens on the first frame, so Spawn lasts a single update.
    character->ChangeState(CStateDazedeDezIdle::GetInstance());
}
