// Walking where he is steered, into the water state in water, Idle without steering.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezWalking : public CState<CCharacter>, public CSingleton<CStateDazedeDezWalking> {
public:
    CStateDazedeDezWalking() : CState<CCharacter>("Walking") {}
    void Execute(CCharacter* character) override;
};
