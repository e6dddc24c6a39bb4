/*
 * Entering this state gives the summary screen the current level's result, shows it and starts the
 * outro music; leaving stops that music.
 */
#include "app/states/CStateWoolrunLevelSummary.h"

#include "app/CWoolrun.h"
#include "gui/screens/CGUILevelSummaryScreen.h"

void CStateWoolrunLevelSummary::Enter(CWoolrun* owner) {
    CGUILevelSummaryScreen::GetInstance()->SetLevelResult(owner->GetLevel());
    owner->ShowScreen(CGUILevelSummaryScreen::GetInstance());
    owner->PlayOutroMusic();
}

void CStateWoolrunLevelSummary::Exit(CWoolrun* owner) {
    owner->StopOutroMusic();
}
