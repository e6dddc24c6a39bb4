/*
 * Level selection needs a profile. With one, it refreshes the rows and best times and shows the
 * selection screen. Without one, it sends the player to the profile state.
 */
#include "app/states/CStateWoolrunLevelSelection.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunProfile.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUIProfile.h"

void CStateWoolrunLevelSelection::Enter(CWoolrun* owner) {
    if (owner->GetProfile() != nullptr) {
        CGUILevelSelection::GetInstance()->UpdateRows();
        CGUILevelSelection::GetInstance()->UpdateBestTimes();
        owner->ShowScreen(CGUILevelSelection::GetInstance());
    } else {
        // The back button is hidden because there is no selection screen to return to without a
        // profile.
        CGUIProfile::GetInstance()->SetShowBackButton(false);
        owner->GetStateMachine()->ChangeState(CStateWoolrunProfile::GetInstance());
    }
    // Plays on both paths, so title music also starts when the player is sent on to the profile
    // state.
    owner->PlayTitleMusic();
}
