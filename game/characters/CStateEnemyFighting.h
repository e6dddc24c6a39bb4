// The enemies' state "Enemy: Fighting": an enemy that met a sheep stands and fights it in its
// cloud until the cloud says the fight is over, then goes back to what it was doing. The level
// starts it (CLevel::UpdateEnemySheepEncounters).
#pragma once

#include "game/characters/CCharacter.h"
#include "game/common/CSingleton.h"
#include "game/common/CState.h"

class CStateEnemyFighting : public CState<CCharacter>, public CSingleton<CStateEnemyFighting> {
public:
    CStateEnemyFighting() : CState<CCharacter>("Enemy: Fighting") {}
    void Enter(CCharacter* character) override;
    void Execute(CCharacter* character) override;
};
