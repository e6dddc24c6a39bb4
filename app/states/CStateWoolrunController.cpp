/*
 * Entering the controller state only shows the controller help screen.
 */
#include "app/states/CStateWoolrunController.h"

#include "app/CWoolrun.h"
#include "gui/screens/CGUIControllerHelp.h"

void CStateWoolrunController::Enter(CWoolrun* owner) {
    owner->ShowScreen(CGUIControllerHelp::GetInstance());
}
