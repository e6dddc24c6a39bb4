// Up a full step ahead: a quarter tile forward and onto its top.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezClimbFullTile : public CState<CCharacter>, public CSingleton<CStateDazedeDezClimbFullTile> {
public:
    CStateDazedeDezClimbFullTile() : CState<CCharacter>("Climb Full Tile") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
