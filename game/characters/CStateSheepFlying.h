// Thrown by a sheep launcher: up 220 units while drifting half a tile ahead, then a fall.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepFlying : public CState<CCharacter>, public CSingleton<CStateSheepFlying> {
public:
    CStateSheepFlying() : CState<CCharacter>("Flying") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
