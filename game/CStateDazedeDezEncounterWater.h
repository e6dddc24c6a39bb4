// In water: the splash while he goes under, then Death.
#pragma once

#include "game/CSingleton.h"
#include "game/CState.h"

class CCharacter;

class CStateDazedeDezEncounterWater : public CState<CCharacter>, public CSingleton<CStateDazedeDezEncounterWater> {
public:
    CStateDazedeDezEncounterWater() : CState<CCharacter>("Encounter Water") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
