// Riding a moving platform until it lets the sheep off.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepOnMovingPlatform : public CState<CCharacter>, public CSingleton<CStateSheepOnMovingPlatform> {
public:
    CStateSheepOnMovingPlatform() : CState<CCharacter>("On Moving Platform") {}
    void Enter(CCharacter* character) override;
};
