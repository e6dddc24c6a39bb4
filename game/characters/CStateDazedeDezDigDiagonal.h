// The diagonal dig, where he stands. Idle once his clip has played.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezDigDiagonal : public CState<CCharacter>, public CSingleton<CStateDazedeDezDigDiagonal> {
public:
    CStateDazedeDezDigDiagonal() : CState<CCharacter>("Dig Diagonal") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
