// A closed leaf: its closed model shows the first frame of its clip. Characters on its side
// are blocked.
#pragma once

#include "game/CGateChild.h"
#include "game/CSingleton.h"
#include "game/CState.h"

class CStateGateClosed : public CState<CGateChild>, public CSingleton<CStateGateClosed> {
public:
    CStateGateClosed() : CState<CGateChild>("") {}
    void Enter(CGateChild* leaf) override;
};
