// In water: the splash while he goes under, then Death.
#pragma once

#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CCharacter;

class CStateDazedeDezEncounterWater : public CState<CCharacter>, public CSingleton<CStateDazedeDezEncounterWater> {
public:
    CStateDazedeDezEncounterWater() : CState<CCharacter>("Encounter Water") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
