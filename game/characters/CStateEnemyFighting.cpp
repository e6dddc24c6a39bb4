#include "game/characters/CStateEnemyFighting.h"

#include "game/characters/CEnemy.h"
#include "game/characters/CFightCloud.h"
#include "game/common/CStateMachine.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kFightClip = 6;

}  // namespace

// The cloud starts where the enemy stands; the enemy stands still and fights.
void CStateEnemyFighting::Enter(CCharacter* character) {
    CEnemy* enemy = dynamic_cast<CEnemy*>(character);
    if (enemy != nullptr && enemy->GetFightCloud() != nullptr) {
        enemy->GetFightCloud()->Start(enemy->GetPosition());
    }
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayLooped(kFightClip, 1.0f);
    }
}

// The fight is over when the cloud says so; the enemy goes back to what it was doing.
void CStateEnemyFighting::Execute(CCharacter* character) {
    const CEnemy* enemy = dynamic_cast<CEnemy*>(character);
    const CFightCloud* cloud = enemy != nullptr ? enemy->GetFightCloud() : nullptr;
    if ((cloud == nullptr || !cloud->IsActive()) && character->GetStateMachine() != nullptr) {
        character->GetStateMachine()->RevertToPreviousState();
    }
}
