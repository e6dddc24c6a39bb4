// Riding a moving platform until it lets him off; back where he was when it cannot start.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezOnMovingPlatform : public CState<CCharacter>, public CSingleton<CStateDazedeDezOnMovingPlatform> {
public:
    CStateDazedeDezOnMovingPlatform() : CState<CCharacter>("On Moving Platform") {}
    void Enter(CCharacter* character) override;
};
