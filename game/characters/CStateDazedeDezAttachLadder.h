// Stepping onto a ladder, turned to it, in the middle of his cell.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezAttachLadder : public CState<CCharacter>, public CSingleton<CStateDazedeDezAttachLadder> {
public:
    CStateDazedeDezAttachLadder() : CState<CCharacter>("Attach Ladder") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
