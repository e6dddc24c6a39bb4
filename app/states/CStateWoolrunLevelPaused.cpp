#include "app/states/CStateWoolrunLevelPaused.h"

#include "app/CWoolrun.h"
#include "game/level/CLevel.h"
#include "gui/screens/CGUIOptions.h"
#include "gui/screens/CGUIPaused.h"

void CStateWoolrunLevelPaused::Enter(CWoolrun* owner) {
    owner->StopVibration();
    CGUIOptions::GetInstance()->SetReturnToPaused();
    owner->GetLevel()->SetPaused(true);
    // Built on the first pause and reused after.
    if (CGUIPaused::PeekInstance() == nullptr) {
        CGUIPaused::GetInstance()->Initialise();
    }
    owner->ShowScreen(CGUIPaused::GetInstance());
    owner->PlayTitleMusic();
}

void CStateWoolrunLevelPaused::Exit(CWoolrun* owner) {
    owner->StopTitleMusic();
}
