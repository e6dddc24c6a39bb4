// A soft landing on a hay stack, whatever the height of the fall.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepHitHayStack : public CState<CCharacter>, public CSingleton<CStateSheepHitHayStack> {
public:
    CStateSheepHitHayStack() : CState<CCharacter>("Hit Hay Stack") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
