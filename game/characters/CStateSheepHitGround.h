// A landing: soft after a fall of 220 units or less, fatal after a longer one.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepHitGround : public CState<CCharacter>, public CSingleton<CStateSheepHitGround> {
public:
    CStateSheepHitGround() : CState<CCharacter>("Hit Ground") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
