// Caught by a TNT blast.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

// Singleton state whose Enter plays the explosion sound and whose Execute moves to the death
// state.
class CStateSheepEncounteredTNTBlast : public CState<CCharacter>, public CSingleton<CStateSheepEncounteredTNTBlast> {
public:
    // Registers the name "Encounter TNT Blast" with the base state.
    CStateSheepEncounteredTNTBlast() : CState<CCharacter>("Encounter TNT Blast") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
