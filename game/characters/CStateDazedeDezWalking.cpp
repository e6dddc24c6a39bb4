/*
 * Moves the steered farmer each frame. Deep water sends him to the water state, and no steering
 * sends him to Idle.
 */
#include "game/characters/CStateDazedeDezWalking.h"

#include "game/characters/CDazedeDez.h"
#include "game/characters/CStateDazedeDezIdle.h"

// Deep water takes him; else he walks while steered.
void CStateDazedeDezWalking::Execute(CCharacter* character) {
    CDazedeDez* farmer = CDazedeDez::Of(character);
    if (farmer == nullptr) {
        return;
    }
    // Water is checked before steering, so even a steered farmer in deep water leaves this state.
    if (character->IsInDeepWater()) {
        character->ChangeState(character->GetEncounterWaterState());
        return;
    }
    if (farmer->IsSteering()) {
        // The steering value is passed through to Walk each frame.
        farmer->Walk(farmer->GetSteerValue());
    } else {
        character->ChangeState(CStateDazedeDezIdle::GetInstance());
    }
}
