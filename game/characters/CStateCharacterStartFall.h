// Stepping off an edge: the start-fall animation over a quarter of a second, then the fall; on leaving it the character steps forward by half its length.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateCharacterStartFall : public CState<CCharacter>, public CSingleton<CStateCharacterStartFall> {
public:
    CStateCharacterStartFall() : CState<CCharacter>("Start Fall") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
