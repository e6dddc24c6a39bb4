// The walk to a point of the standing tile before an action (CCharacter::MoveTo).
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateCharacterMoveTo : public CState<CCharacter>, public CSingleton<CStateCharacterMoveTo> {
public:
    CStateCharacterMoveTo() : CState<CCharacter>("Move To") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
