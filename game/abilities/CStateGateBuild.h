// The leaf of a gate that is still being built: it waits for the gate to finish and blocks
// nobody.
#pragma once

#include "game/abilities/CGateChild.h"
#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CStateGateBuild : public CState<CGateChild>, public CSingleton<CStateGateBuild> {
public:
    CStateGateBuild() : CState<CGateChild>("") {}
};
