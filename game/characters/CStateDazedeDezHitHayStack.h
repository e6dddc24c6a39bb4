// A landing on a hay stack, whatever the height, then Walking.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezHitHayStack : public CState<CCharacter>, public CSingleton<CStateDazedeDezHitHayStack> {
public:
    CStateDazedeDezHitHayStack() : CState<CCharacter>("Hit Hay Stack") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
