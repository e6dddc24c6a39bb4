// The blast: cut, explosion and the level's blast on Enter; the explosion runs its course, then
// the charge takes itself out of play. The machine stays here until the level deletes the charge.
#pragma once

#include "game/abilities/CTNT.h"
#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CStateTNTExploding : public CState<CTNT>, public CSingleton<CStateTNTExploding> {
public:
    CStateTNTExploding() : CState<CTNT>("") {}
    void Enter(CTNT* tnt) override;
    void Execute(CTNT* tnt) override;
    void Exit(CTNT* tnt) override;
};
