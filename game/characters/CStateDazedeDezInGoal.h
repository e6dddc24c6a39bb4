// In the shearing shed: the goal closes, then the level summary.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezInGoal : public CState<CCharacter>, public CSingleton<CStateDazedeDezInGoal> {
public:
    CStateDazedeDezInGoal() : CState<CCharacter>("In Goal") {}
    void Execute(CCharacter* character) override;
};
