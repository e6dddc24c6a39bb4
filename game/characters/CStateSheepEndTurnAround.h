// The second half of a turn: on to the middle of the other lane; the sheep then faces the
// other way.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepEndTurnAround : public CState<CCharacter>, public CSingleton<CStateSheepEndTurnAround> {
public:
    CStateSheepEndTurnAround() : CState<CCharacter>("End Turn Around") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
