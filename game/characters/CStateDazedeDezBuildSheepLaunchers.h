// A sheep launcher thrown up and ahead, where he stands. Idle once his clip has played.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezBuildSheepLaunchers : public CState<CCharacter>,
                                           public CSingleton<CStateDazedeDezBuildSheepLaunchers> {
public:
    CStateDazedeDezBuildSheepLaunchers() : CState<CCharacter>("Build Sheep Launcher") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
