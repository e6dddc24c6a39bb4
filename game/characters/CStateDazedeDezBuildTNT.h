// A TNT charge on the corner ahead, after the walk to the middle of his tile; back where he came
// from when it is refused. Idle once his clip has played.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezBuildTNT : public CState<CCharacter>, public CSingleton<CStateDazedeDezBuildTNT> {
public:
    CStateDazedeDezBuildTNT() : CState<CCharacter>("Build TNT") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
