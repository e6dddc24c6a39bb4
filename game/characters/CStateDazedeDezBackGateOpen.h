// Swinging the back leaf of a gate open, then Idle.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezBackGateOpen : public CState<CCharacter>, public CSingleton<CStateDazedeDezBackGateOpen> {
public:
    CStateDazedeDezBackGateOpen() : CState<CCharacter>("") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
