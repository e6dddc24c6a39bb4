// The horizontal dig, after the walk to the middle of his tile. Idle once his clip has played.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezDigHorizontal : public CState<CCharacter>, public CSingleton<CStateDazedeDezDigHorizontal> {
public:
    CStateDazedeDezDigHorizontal() : CState<CCharacter>("Dig Horizontal") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
