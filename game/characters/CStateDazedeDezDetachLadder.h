// Letting go of a ladder: he drops onto what is below.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezDetachLadder : public CState<CCharacter>, public CSingleton<CStateDazedeDezDetachLadder> {
public:
    CStateDazedeDezDetachLadder() : CState<CCharacter>("Detach Ladder") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
