// The open model swings shut over a second; past 0.95 of the clip (or at once for a clip
// without length) the leaf is closed.
#pragma once

#include "game/CGateChild.h"
#include "game/CSingleton.h"
#include "game/CState.h"

class CStateGateClosing : public CState<CGateChild>, public CSingleton<CStateGateClosing> {
public:
    CStateGateClosing() : CState<CGateChild>("") {}
    void Enter(CGateChild* leaf) override;
    void Execute(CGateChild* leaf) override;
    void Exit(CGateChild* leaf) override;
};
