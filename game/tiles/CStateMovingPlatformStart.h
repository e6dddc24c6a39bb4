// A moving platform waiting at one end until Redovu Rev boards.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CMovingPlatform;

class CStateMovingPlatformStart : public CState<CMovingPlatform>, public CSingleton<CStateMovingPlatformStart> {
public:
    CStateMovingPlatformStart() : CState<CMovingPlatform>("") {}
};
