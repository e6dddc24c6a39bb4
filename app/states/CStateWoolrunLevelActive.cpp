/*
 * While a level is active, it shows that level's HUD unless it is the demo level and updates it
 * every frame by the clock's delta seconds. Leaving the state pauses the level.
 */
#include "app/states/CStateWoolrunLevelActive.h"

#include "app/CWoolrun.h"
#include "game/common/CClock.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"
#include "gui/CHUD.h"

void CStateWoolrunLevelActive::Enter(CWoolrun* owner) {
    // The demo level runs behind the intro screen and never shows a HUD.
    CLevel* level = owner->GetLevel();
    // A level without a HUD simply keeps the current screen.
    if (!level->IsDemoLevel() && level->GetHUD() != nullptr) {
        owner->ShowScreen(level->GetHUD());
    }
    owner->GetGUIManager()->SetUseSharedBackground(false);
}

void CStateWoolrunLevelActive::Execute(CWoolrun* owner) {
    owner->GetLevel()->Update(owner->GetClock()->GetDeltaSeconds());
}

void CStateWoolrunLevelActive::Exit(CWoolrun* owner) {
    // Pausing on every exit means any state entered next finds the level stopped until it is
    // unpaused again.
    owner->GetLevel()->SetPaused(true);
}
