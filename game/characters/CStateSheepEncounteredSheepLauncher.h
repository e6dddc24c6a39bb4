// A sheep launcher in the sheep's cell fires the piece in the sheep's lane.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateSheepEncounteredSheepLauncher : public CState<CCharacter>, public CSingleton<CStateSheepEncounteredSheepLauncher> {
public:
    CStateSheepEncounteredSheepLauncher() : CState<CCharacter>("Encounter Sheep Launcher") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
