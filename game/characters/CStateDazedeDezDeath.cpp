#include "game/characters/CStateDazedeDezDeath.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "game/characters/CCharacter.h"
#include "game/level/CLevel.h"
#include "present/CAnimationManager.h"

namespace {

const int32_t kClip = 1;
const uint32_t kDeathModel = 2;

}  // namespace

void CStateDazedeDezDeath::Enter(CCharacter* character) {
    character->SetFollowGround(0);
    character->SetFreeMove(1);
    character->SetCurrentModel(kDeathModel);
    if (CAnimationManager* animation = character->GetCurrentAnimationManager()) {
        animation->PlayOnce(kClip, 2.0f);
    }
    character->TurnTo(90.0f);
}

// The figure rises a tile a second; once its clip ends the level is over: the summary, or the
// main menu when the intro level's farmer dies. The request is made once.
void CStateDazedeDezDeath::Execute(CCharacter* character) {
    character->SetDelta({0.0f, CCharacter::kTileSize * CCharacter::GetLevelDeltaTime(), 0.0f});
    const CAnimationManager* animation = character->GetCurrentAnimationManager();
    if (animation != nullptr && animation->IsCurrent(kClip)) {
        return;
    }
    CWoolrun* application = CWoolrun::PeekInstance();
    CStateMachine<CWoolrun>* machine = application != nullptr ? application->GetStateMachine() : nullptr;
    const CLevel* level = CCharacter::GetLevel();
    if (machine == nullptr || level == nullptr) {
        return;
    }
    CState<CWoolrun>* next = level->IsDemoLevel() ? static_cast<CState<CWoolrun>*>(CStateWoolrunMainMenu::GetInstance())
                                                  : CStateWoolrunLevelSummary::GetInstance();
    if (machine->GetCurrentState() != next) {
        machine->ChangeState(next);
    }
}
