// A charge being built: once its build clip has played, the fuse is lit.
#pragma once

#include "game/CSingleton.h"
#include "game/CState.h"
#include "game/CTNT.h"

class CStateTNTBuild : public CState<CTNT>, public CSingleton<CStateTNTBuild> {
public:
    CStateTNTBuild() : CState<CTNT>("") {}
    void Execute(CTNT* tnt) override;
};
