// Swinging the front leaf of a gate open, then Idle.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezFrontGateOpen : public CState<CCharacter>, public CSingleton<CStateDazedeDezFrontGateOpen> {
public:
    CStateDazedeDezFrontGateOpen() : CState<CCharacter>("") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
