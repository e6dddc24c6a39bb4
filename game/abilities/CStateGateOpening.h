// The closed model swings open over a second; past 0.95 of the clip (or at once for a clip
// without length) the leaf is open.
#pragma once

#include "game/abilities/CGateChild.h"
#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CStateGateOpening : public CState<CGateChild>, public CSingleton<CStateGateOpening> {
public:
    CStateGateOpening() : CState<CGateChild>("") {}
    void Enter(CGateChild* leaf) override;
    void Execute(CGateChild* leaf) override;
    void Exit(CGateChild* leaf) override;
};
