// A charge being built: once its build clip has played, the fuse is lit.
#pragma once

#include "game/abilities/CTNT.h"
#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CStateTNTBuild : public CState<CTNT>, public CSingleton<CStateTNTBuild> {
public:
    CStateTNTBuild() : CState<CTNT>("") {}
    void Execute(CTNT* tnt) override;
};
