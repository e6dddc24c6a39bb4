// A fence on the corner ahead, after the walk to a quarter of his tile; back where he came from
// when it is refused. Idle once his clip has played.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezBuildFence : public CState<CCharacter>, public CSingleton<CStateDazedeDezBuildFence> {
public:
    CStateDazedeDezBuildFence() : CState<CCharacter>("Build Fence") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
