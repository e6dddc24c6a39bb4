// A burning fuse: it counts down with the level's time and the charge explodes when it runs
// out.
#pragma once

#include "game/abilities/CTNT.h"
#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CStateTNTFuseGoing : public CState<CTNT>, public CSingleton<CStateTNTFuseGoing> {
public:
    CStateTNTFuseGoing() : CState<CTNT>("") {}
    void Enter(CTNT* tnt) override;
    void Execute(CTNT* tnt) override;
};
