// Drowning: the splash, the sinking animation, then death.
#pragma once

#include "game/CSingleton.h"
#include "game/CState.h"

class CCharacter;

// One shared instance through CSingleton with no fields, so all it knows of a character comes from
// the argument of each call.
class CStateSheepEncounteredWater : public CState<CCharacter>, public CSingleton<CStateSheepEncounteredWater> {
public:
    CStateSheepEncounteredWater() : CState<CCharacter>("Encounter Water") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
