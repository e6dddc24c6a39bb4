// Dead: counted once by kind, the death cloud left behind, the sheep frozen and out of the world.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepDeath : public CState<CCharacter>, public CSingleton<CStateSheepDeath> {
public:
    CStateSheepDeath() : CState<CCharacter>("Death") {}
    void Enter(CCharacter* character) override;
};
