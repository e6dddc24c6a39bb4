// A moving platform waiting at one end until Redovu Rev boards.
#pragma once

#include "game/CSingleton.h"
#include "game/CState.h"

class CMovingPlatform;

class CStateMovingPlatformStart : public CState<CMovingPlatform>, public CSingleton<CStateMovingPlatformStart> {
public:
    CStateMovingPlatformStart() : CState<CMovingPlatform>("") {}
};
