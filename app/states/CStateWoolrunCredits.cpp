/*
 * Entering credits moves the level camera to the origin and shows the credits screen.
 */
#include "app/states/CStateWoolrunCredits.h"

#include "app/CWoolrun.h"
#include "gui/screens/CGUICredits.h"
#include "present/CLevelCamera.h"

void CStateWoolrunCredits::Enter(CWoolrun* owner) {
    owner->GetLevelCamera()->SetPosition(0.0f, 0.0f, 0.0f);
    owner->ShowScreen(CGUICredits::GetInstance());
}
