// A landing: soft after a fall of 220 units or less (then Walking), fatal after a longer one.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezHitGround : public CState<CCharacter>, public CSingleton<CStateDazedeDezHitGround> {
public:
    CStateDazedeDezHitGround() : CState<CCharacter>("Hit Ground") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
