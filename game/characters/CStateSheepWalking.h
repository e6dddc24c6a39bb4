// The walking decision, every frame: water, a mine, the goal, a moving platform, an obstacle
// ahead, the step, a sheep launcher (see the body).
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepWalking : public CState<CCharacter>, public CSingleton<CStateSheepWalking> {
public:
    CStateSheepWalking() : CState<CCharacter>("Walking") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
