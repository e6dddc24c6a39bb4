// Swinging the front leaf of a gate shut, then Idle.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezFrontGateClose : public CState<CCharacter>, public CSingleton<CStateDazedeDezFrontGateClose> {
public:
    CStateDazedeDezFrontGateClose() : CState<CCharacter>("") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
