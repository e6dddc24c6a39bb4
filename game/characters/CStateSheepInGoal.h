// Saved: counted once on entering; the sheep shrinks away and stays here.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepInGoal : public CState<CCharacter>, public CSingleton<CStateSheepInGoal> {
public:
    CStateSheepInGoal() : CState<CCharacter>("In Goal") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
