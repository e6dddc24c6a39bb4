#include "app/states/CStateWoolrunLevelActive.h"

#include "app/CWoolrun.h"
#include "game/common/CClock.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"

void CStateWoolrunLevelActive::Enter(CWoolrun* owner) {
    // The HUD comes with the level (a later step); the demo level never shows it.
    owner->GetGUIManager()->SetUseSharedBackground(false);
}

void CStateWoolrunLevelActive::Execute(CWoolrun* owner) {
    owner->GetLevel()->Update(owner->GetClock()->GetDeltaSeconds());
}

void CStateWoolrunLevelActive::Exit(CWoolrun* owner) {
    owner->GetLevel()->SetPaused(true);
}
