// The closed model swings open over a second; past 0.95 of the clip (or at once for a clip
// without length) the leaf is open.
#pragma once

#include "game/CGateChild.h"
#include "game/CSingleton.h"
#include "game/CState.h"

class CStateGateOpening : public CState<CGateChild>, public CSingleton<CStateGateOpening> {
public:
    CStateGateOpening() : CState<CGateChild>("") {}
    void Enter(CGateChild* leaf) override;
    void Execute(CGateChild* leaf) override;
    void Exit(CGateChild* leaf) override;
};
