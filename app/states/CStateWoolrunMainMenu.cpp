#include "app/states/CStateWoolrunMainMenu.h"

#include "app/CWoolrun.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"
#include "gui/screens/CGUIOptions.h"
#include "gui/screens/CGUITitleScreen.h"
#include "present/CLevelCamera.h"

void CStateWoolrunMainMenu::Enter(CWoolrun* owner) {
    owner->StopVibration();
    CGUIOptions::GetInstance()->SetReturnToMainMenu();
    owner->ShowScreen(CGUITitleScreen::GetInstance());
    owner->GetLevelCamera()->SetMenuView(false);
    owner->GetLevelCamera()->SetPosition(0.0f, 0.0f, 0.0f);
    owner->PlayTitleMusic();
}

void CStateWoolrunMainMenu::Execute(CWoolrun* owner) {
    // A level still loaded (a finished one, or the intro) is freed behind the closed curtain.
    if (owner->GetGUIManager()->IsCurtainHeld() && !owner->GetLevel()->IsReleased()) {
        owner->GetLevel()->Release();
    }
}
