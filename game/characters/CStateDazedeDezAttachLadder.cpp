/*
 * Puts the character onto a ladder. Enter snaps it to its cell's position, turns it to 270
 * degrees, plays clip 21 and turns ground following off. Execute moves on to the climb once the
 * clip is 95% played.
 */
#include "game/characters/CStateDazedeDezAttachLadder.h"

#include "game/characters/CCharacter.h"
#include "game/characters/CStateDazedeDezClimbLadder.h"
#include "game/grid/CGridArea.h"
#include "present/CAnimationManager.h"

void CStateDazedeDezAttachLadder::Enter(CCharacter* character) {
    if (const CGridArea* area = character->GetGridArea()) {
        character->SetPosition(*area->GetPosition());
    }
    character->TurnTo(270.0f);
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(21, 0.8f);
    }
    // Ground following is switched off here, and this state has no Exit to turn it back on.
    character->SetFollowGround(0);
}

void CStateDazedeDezAttachLadder::Execute(CCharacter* character) {
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    if (animation == nullptr || animation->HasPlayedPast(0.95f)) {
        character->ChangeState(CStateDazedeDezClimbLadder::GetInstance());
    }
}
