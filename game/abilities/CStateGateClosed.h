// A closed leaf: its closed model shows the first frame of its clip. Characters on its side
// are blocked.
#pragma once

#include "game/abilities/CGateChild.h"
#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CStateGateClosed : public CState<CGateChild>, public CSingleton<CStateGateClosed> {
public:
    CStateGateClosed() : CState<CGateChild>("") {}
    void Enter(CGateChild* leaf) override;
};
