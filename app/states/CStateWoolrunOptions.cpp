/*
 * Entering the Options state shows the shared options screen.
 */
#include "app/states/CStateWoolrunOptions.h"

#include "app/CWoolrun.h"
#include "gui/screens/CGUIOptions.h"

void CStateWoolrunOptions::Enter(CWoolrun* owner) {
    owner->ShowScreen(CGUIOptions::GetInstance());
}
