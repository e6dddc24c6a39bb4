// Standing still: after more than ten seconds the long idle, on steering Walking.
#pragma once

#include "game/CSingleton.h"
#include "game/CState.h"

class CCharacter;

class CStateDazedeDezIdle : public CState<CCharacter>, public CSingleton<CStateDazedeDezIdle> {
public:
    CStateDazedeDezIdle() : CState<CCharacter>("Idle") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
