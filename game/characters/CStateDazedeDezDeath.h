// Dead: the death figure rises, then the level ends (the main menu on the demo level).
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezDeath : public CState<CCharacter>, public CSingleton<CStateDazedeDezDeath> {
public:
    CStateDazedeDezDeath() : CState<CCharacter>("Death") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
