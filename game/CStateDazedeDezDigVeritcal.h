// The vertical dig, where he stands. Idle once his clip has played.
#pragma once

#include "game/CSingleton.h"
#include "game/CState.h"

class CCharacter;

class CStateDazedeDezDigVeritcal : public CState<CCharacter>, public CSingleton<CStateDazedeDezDigVeritcal> {
public:
    CStateDazedeDezDigVeritcal() : CState<CCharacter>("Dig Vertical") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
