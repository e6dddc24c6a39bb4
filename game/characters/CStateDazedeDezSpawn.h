// Where he starts: the long-idle count from zero, then Idle.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezSpawn : public CState<CCharacter>, public CSingleton<CStateDazedeDezSpawn> {
public:
    CStateDazedeDezSpawn() : CState<CCharacter>("Spawn") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
