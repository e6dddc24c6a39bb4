// Standing still: after more than ten seconds the long idle, on steering Walking.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezIdle : public CState<CCharacter>, public CSingleton<CStateDazedeDezIdle> {
public:
    CStateDazedeDezIdle() : CState<CCharacter>("Idle") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
