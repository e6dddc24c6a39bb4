/*
 * Entering congrats releases a level that is still loaded, recentres the level camera, and shows
 * the congrats screen on its own background with the finished music. Exit stops that music and
 * restores the shared background.
 */
#include "app/states/CStateWoolrunCongrats.h"

#include "app/CWoolrun.h"
#include "game/level/CLevel.h"
#include "gui/CGUIManager.h"
#include "gui/screens/CGUICongrats.h"
#include "present/CLevelCamera.h"

void CStateWoolrunCongrats::Enter(CWoolrun* owner) {
    // Guarded so an already released level is not released again.
    if (!owner->GetLevel()->IsReleased()) {
        owner->GetLevel()->Release();
    }
    owner->GetLevelCamera()->SetPosition(0.0f, 0.0f, 0.0f);
    owner->ShowScreen(CGUICongrats::GetInstance());
    owner->GetGUIManager()->SetUseSharedBackground(false);
    owner->PlayFinishedMusic();
}

void CStateWoolrunCongrats::Exit(CWoolrun* owner) {
    owner->StopFinishedMusic();
    owner->GetGUIManager()->SetUseSharedBackground(true);
}
