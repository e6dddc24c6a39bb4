// The long idle: the prop in hand while its clip plays, then Idle again.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezIdleLong : public CState<CCharacter>, public CSingleton<CStateDazedeDezIdleLong> {
public:
    CStateDazedeDezIdleLong() : CState<CCharacter>("IdleLong") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
