// The first half of a turn at an obstacle: across its lane toward depth 0.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepStartTurnAround : public CState<CCharacter>, public CSingleton<CStateSheepStartTurnAround> {
public:
    CStateSheepStartTurnAround() : CState<CCharacter>("Start Turn Around") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
