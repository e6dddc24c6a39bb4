#include "app/states/CStateWoolrunLevelEditorDoz2.h"

#include "app/CWoolrun.h"
#include "game/common/CClock.h"
#include "game/level/CLevel.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIManager.h"

// The editor is entered straight from whatever state ran, without that state's Exit: from the
// start that is the intro, whose screen (made to stand over the intro's menu view) would stay
// over the level with a next button that leads nowhere; through the menus, the loading screen.
void CStateWoolrunLevelEditorDoz2::Enter(CWoolrun* owner) {
    CGUIManager* gui = owner->GetGUIManager();
    if (gui == nullptr) {
        return;
    }
    CGUIFrameRoot* shown = gui->GetCurrentFrame();
    gui->ForgetFrame(gui->GetRequestedFrame());
    gui->ForgetFrame(shown);
    if (shown != nullptr) {
        shown->OnHide();
    }
}

void CStateWoolrunLevelEditorDoz2::Execute(CWoolrun* owner) {
    owner->GetLevel()->Update(owner->GetClock()->GetDeltaSeconds());
}
