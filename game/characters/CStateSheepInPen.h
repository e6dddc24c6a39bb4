// Waiting in the pen until it lets the sheep out.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepInPen : public CState<CCharacter>, public CSingleton<CStateSheepInPen> {
public:
    CStateSheepInPen() : CState<CCharacter>("Sheep In Pen") {}
    void Enter(CCharacter* character) override;
};
