// The vertical dig, where he stands. Idle once his clip has played.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezDigVeritcal : public CState<CCharacter>, public CSingleton<CStateDazedeDezDigVeritcal> {
public:
    CStateDazedeDezDigVeritcal() : CState<CCharacter>("Dig Vertical") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
