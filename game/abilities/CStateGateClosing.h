// The open model swings shut over a second; past 0.95 of the clip (or at once for a clip
// without length) the leaf is closed.
#pragma once

#include "game/abilities/CGateChild.h"
#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CStateGateClosing : public CState<CGateChild>, public CSingleton<CStateGateClosing> {
public:
    CStateGateClosing() : CState<CGateChild>("") {}
    void Enter(CGateChild* leaf) override;
    void Execute(CGateChild* leaf) override;
    void Exit(CGateChild* leaf) override;
};
