#include "app/states/CStateWoolrunLevelPaused.h"

#include "app/CWoolrun.h"
#include "game/level/CLevel.h"
#include "gui/screens/CGUIOptions.h"
#include "gui/screens/CGUIPaused.h"

void CStateWoolrunLevelPaused::Enter(CWoolrun* owner) {
    owner->StopVibration();
    CGUIOptions::GetInstance()->SetReturnToPaused();
    owner->GetLevel()->SetPaused(true);
    // Built on the first pause and reused after, but every pause opens on resume as the first did:
    // the button pressed last (options, restart) would otherwise stay selected, and the pad's
    // START, which resumes and then presses the selection, would press it again.
    CGUIPaused* screen = CGUIPaused::GetInstance();
    screen->Initialise();
    screen->SelectFirst();
    owner->ShowScreen(screen);
    owner->PlayTitleMusic();
}

void CStateWoolrunLevelPaused::Exit(CWoolrun* owner) {
    owner->StopTitleMusic();
}
