/*
 * Entering the Profile state shows the shared profile screen.
 */
#include "app/states/CStateWoolrunProfile.h"

#include "app/CWoolrun.h"
#include "gui/screens/CGUIProfile.h"

void CStateWoolrunProfile::Enter(CWoolrun* owner) {
    owner->ShowScreen(CGUIProfile::GetInstance());
}
