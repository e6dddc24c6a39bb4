// An open leaf: its open model shows the first frame of its clip. Characters on its side pass.
#pragma once

#include "game/abilities/CGateChild.h"
#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CStateGateOpen : public CState<CGateChild>, public CSingleton<CStateGateOpen> {
public:
    CStateGateOpen() : CState<CGateChild>("") {}
    void Enter(CGateChild* leaf) override;
};
