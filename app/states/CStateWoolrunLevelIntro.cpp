/*
 * Entering the level intro shows the level intro screen with its music; exit stops that music.
 */
#include "app/states/CStateWoolrunLevelIntro.h"

#include "app/CWoolrun.h"
#include "gui/screens/CGUILevelIntro.h"

void CStateWoolrunLevelIntro::Enter(CWoolrun* owner) {
    // Set before the screen is shown, so it opens with the current level's information.
    CGUILevelIntro::GetInstance()->SetLevelInfo(owner->GetLevel());
    owner->ShowScreen(CGUILevelIntro::GetInstance());
    owner->PlayLevelIntroMusic();
}

void CStateWoolrunLevelIntro::Exit(CWoolrun* owner) {
    owner->StopLevelIntroMusic();
}
