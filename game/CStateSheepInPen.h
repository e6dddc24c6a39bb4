// Waiting in the pen until it lets the sheep out.
#pragma once

#include "game/CSingleton.h"
#include "game/CState.h"

class CCharacter;

class CStateSheepInPen : public CState<CCharacter>, public CSingleton<CStateSheepInPen> {
public:
    CStateSheepInPen() : CState<CCharacter>("Sheep In Pen") {}
    void Enter(CCharacter* character) override;
};
