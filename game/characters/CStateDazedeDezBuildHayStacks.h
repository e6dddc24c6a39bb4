// A hay stack thrown up and ahead, where he stands. Idle once his clip has played.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezBuildHayStacks : public CState<CCharacter>, public CSingleton<CStateDazedeDezBuildHayStacks> {
public:
    CStateDazedeDezBuildHayStacks() : CState<CCharacter>("Build Hay Stacks") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
