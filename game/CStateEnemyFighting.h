// The enemies' state "Enemy: Fighting": an enemy that met a sheep fights it in a cloud. The level
// starts it (CLevel::UpdateEnemySheepEncounters).
#pragma once

#include "game/CCharacter.h"
#include "game/CSingleton.h"
#include "game/CState.h"

class CStateEnemyFighting : public CState<CCharacter>, public CSingleton<CStateEnemyFighting> {
public:
    CStateEnemyFighting() : CState<CCharacter>("Enemy: Fighting") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
    void Exit(CCharacter* character) override;
};
