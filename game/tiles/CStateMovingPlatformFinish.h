// A moving platform at the end of a trip, letting its riders off; it turns round when it leaves.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CMovingPlatform;

class CStateMovingPlatformFinish : public CState<CMovingPlatform>, public CSingleton<CStateMovingPlatformFinish> {
public:
    CStateMovingPlatformFinish() : CState<CMovingPlatform>("") {}
    void Enter(CMovingPlatform* platform) override;
    void Execute(CMovingPlatform* platform) override;
    void Exit(CMovingPlatform* platform) override;
};
