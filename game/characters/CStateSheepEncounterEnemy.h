// Caught by an enemy.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

// Singleton state whose Enter plays clip 5 and whose Execute passes on to the death state.
class CStateSheepEncounterEnemy : public CState<CCharacter>, public CSingleton<CStateSheepEncounterEnemy> {
public:
    // Registers the name "Encounter Enemy" with the base state.
    CStateSheepEncounterEnemy() : CState<CCharacter>("Encounter Enemy") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
