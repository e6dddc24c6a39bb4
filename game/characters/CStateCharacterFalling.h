// The fall at 392 units a second and its landing: in water, on a hay stack or on the ground.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateCharacterFalling : public CState<CCharacter>, public CSingleton<CStateCharacterFalling> {
public:
    CStateCharacterFalling() : CState<CCharacter>("Falling") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
