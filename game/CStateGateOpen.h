// An open leaf: its open model shows the first frame of its clip. Characters on its side pass.
#pragma once

#include "game/CGateChild.h"
#include "game/CSingleton.h"
#include "game/CState.h"

class CStateGateOpen : public CState<CGateChild>, public CSingleton<CStateGateOpen> {
public:
    CStateGateOpen() : CState<CGateChild>("") {}
    void Enter(CGateChild* leaf) override;
};
