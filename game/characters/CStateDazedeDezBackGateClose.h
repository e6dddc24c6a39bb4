// Swinging the back leaf of a gate shut, then Idle.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezBackGateClose : public CState<CCharacter>, public CSingleton<CStateDazedeDezBackGateClose> {
public:
    CStateDazedeDezBackGateClose() : CState<CCharacter>("") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
