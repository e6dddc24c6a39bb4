#include "game/characters/CStateDazedeDezInGoal.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelSummary.h"
#include "game/characters/CCharacter.h"
#include "game/level/CLevel.h"
#include "game/tiles/CGoal.h"

// The goal is closed once: asked again it would start its clip over and never report closed.
void CStateDazedeDezInGoal::Execute(CCharacter* character) {
    (void)character;
    CLevel* level = CCharacter::GetLevel();
    CGoal* goal = level != nullptr ? level->GetGoal() : nullptr;
    if (goal == nullptr) {
        return;
    }
    if (!goal->IsClosed()) {
        if (!goal->IsClosing()) {
            goal->Close();
        }
        return;
    }
    CStateMachine<CWoolrun>* machine = CWoolrun::GetInstance()->GetStateMachine();
    if (machine != nullptr && machine->GetCurrentState() != CStateWoolrunLevelSummary::GetInstance()) {
        machine->ChangeState(CStateWoolrunLevelSummary::GetInstance());
    }
}
