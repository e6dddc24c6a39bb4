// Up a half step ahead: a quarter tile forward and half a tile up.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezClimbHalfTile : public CState<CCharacter>, public CSingleton<CStateDazedeDezClimbHalfTile> {
public:
    CStateDazedeDezClimbHalfTile() : CState<CCharacter>("Climb Half Tile") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
