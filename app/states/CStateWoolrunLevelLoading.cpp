#include "app/states/CStateWoolrunLevelLoading.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"
#include "gui/screens/CGUILevelLoading.h"
#include "present/CLevelCamera.h"

void CStateWoolrunLevelLoading::Enter(CWoolrun* owner) {
    m_bLoadTried = false;
    owner->StopVibration();
    CGUILevelLoading::GetInstance()->SetHintText();
    owner->ShowScreen(CGUILevelLoading::GetInstance());
    owner->GetLevelCamera()->SetPosition(0.0f, 0.0f, -1000.0f);
    owner->PlayTitleMusic();
}

void CStateWoolrunLevelLoading::Execute(CWoolrun* owner) {
    CGUIManager* gui = owner->GetGUIManager();
    CGUILevelLoading* screen = CGUILevelLoading::GetInstance();
    if (gui->GetCurrentFrame() != screen) {
        return;
    }
    const bool held = gui->IsCurtainHeld();
    const bool moving = gui->IsCurtainClosing() || gui->IsCurtainOpening();
    CLevel* level = owner->GetLevel();
    if (screen->GetLoadResult()) {
        screen->ShowNextButton();
        return;
    }
    // The old level goes behind the closed curtain; the new one loads once the screen is fully
    // shown, once per entry: a failed load releases the level again, and retrying it every frame
    // would never end. After a failure the player chooses again.
    if (held && !level->IsReleased()) {
        level->Release();
    }
    if (!held && !moving && level->IsReleased() && !m_bLoadTried) {
        m_bLoadTried = true;
        const bool loaded = owner->LoadLevel();
        screen->SetLoadResult(loaded);
        if (!loaded) {
            owner->GetStateMachine()->ChangeState(CStateWoolrunLevelSelection::GetInstance());
        }
    }
}

void CStateWoolrunLevelLoading::Exit(CWoolrun* owner) {
    CGUILevelLoading::GetInstance()->SetLoadResult(false);
    owner->StopTitleMusic();
}
