// Drowning: the splash, the sinking animation, then death.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

// Singleton state driving a sheep from the splash through sinking to death.
class CStateSheepEncounteredWater : public CState<CCharacter>, public CSingleton<CStateSheepEncounteredWater> {
public:
    CStateSheepEncounteredWater() : CState<CCharacter>("Encounter Water") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    // Stops the splash that Enter started.
    void Exit(CCharacter* character) override;
};
