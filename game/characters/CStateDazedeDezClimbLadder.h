// On a ladder: up or down by the frame's climbing value.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezClimbLadder : public CState<CCharacter>, public CSingleton<CStateDazedeDezClimbLadder> {
public:
    CStateDazedeDezClimbLadder() : CState<CCharacter>("Climb Ladder") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
