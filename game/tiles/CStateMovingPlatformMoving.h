// A moving platform on its way, carrying its riders, until it reaches the other end.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CMovingPlatform;

class CStateMovingPlatformMoving : public CState<CMovingPlatform>, public CSingleton<CStateMovingPlatformMoving> {
public:
    CStateMovingPlatformMoving() : CState<CMovingPlatform>("") {}
    void Enter(CMovingPlatform* platform) override;
    void Execute(CMovingPlatform* platform) override;
};
