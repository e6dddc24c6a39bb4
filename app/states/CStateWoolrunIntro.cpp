/*
 * The intro loads the intro level in the menu view, unpaused. On its first Execute it switches
 * straight to the level active state, which then runs that level behind the intro screen.
 */
#include "app/states/CStateWoolrunIntro.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "game/level/CLevel.h"
#include "present/CLevelCamera.h"

void CStateWoolrunIntro::Enter(CWoolrun* owner) {
    owner->SetLevelFileName("intro/intro.wnl");
    owner->LoadLevel();  // the intro runs whether or not its level loaded
    owner->GetLevelCamera()->SetMenuView(true);
    owner->GetLevel()->SetPaused(false);
}

void CStateWoolrunIntro::Execute(CWoolrun* owner) {
    // Runs on the first frame after Enter, so the intro level is then updated by the level active
    // state.
    owner->GetStateMachine()->ChangeState(CStateWoolrunLevelActive::GetInstance());
}
