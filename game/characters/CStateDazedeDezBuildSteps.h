// Steps down ahead, after the walk to a quarter of his tile; once his clip has played he stands
// on them, a tile up and a tile and a half on. Idle at once when they are refused.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezBuildSteps : public CState<CCharacter>, public CSingleton<CStateDazedeDezBuildSteps> {
public:
    CStateDazedeDezBuildSteps() : CState<CCharacter>("Build Steps") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
