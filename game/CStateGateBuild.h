// The leaf of a gate that is still being built: it waits for the gate to finish and blocks
// nobody.
#pragma once

#include "game/CGateChild.h"
#include "game/CSingleton.h"
#include "game/CState.h"

class CStateGateBuild : public CState<CGateChild>, public CSingleton<CStateGateBuild> {
public:
    CStateGateBuild() : CState<CGateChild>("") {}
};
