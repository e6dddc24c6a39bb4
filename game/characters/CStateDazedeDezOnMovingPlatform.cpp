#include "game/characters/CStateDazedeDezOnMovingPlatform.h"

#include "game/characters/CDazedeDez.h"
#include "game/common/CStateMachine.h"
#include "game/grid/CGridArea.h"
#include "game/tiles/CMovingPlatform.h"
#include "present/CAnimationManager.h"

// A platform that cannot start lets him go again: he must not stay its rider, or stand without
// following the ground, or he would be carried off later or float where he stands.
void CStateDazedeDezOnMovingPlatform::Enter(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    CGridArea* area = character->GetGridArea();
    CMovingPlatform* platform =
        area != nullptr ? dynamic_cast<CMovingPlatform*>(area->GetTileObject(kCharacterDazedeDez)) : nullptr;
    character->TurnTo(270.0f);
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(35, 1.0f);
    }
    if (farmer != nullptr && platform != nullptr) {
        platform->SetRider(farmer);
        if (platform->StartMoving()) {
            return;
        }
        platform->SetRider(nullptr);
    }
    character->SetFollowGround(1);
    character->TurnTo(character->IsFacingLeft() ? 0.0f : 180.0f);
    if (CStateMachine<CCharacter>* machine = character->GetStateMachine()) {
        machine->RevertToPreviousState();
    }
}
