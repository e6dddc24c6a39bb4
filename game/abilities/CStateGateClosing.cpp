/*
 * A closing leaf: Enter starts the shut swing, and Execute checks it each update and switches to
 * Closed once it is over. Exit ends the swing.
 */
#include "game/abilities/CStateGateClosing.h"

#include "game/abilities/CStateGateClosed.h"
#include "game/common/CStateMachine.h"

void CStateGateClosing::Enter(CGateChild* leaf) { leaf->StartSwing(true); }

void CStateGateClosing::Execute(CGateChild* leaf) {
    if (leaf->IsSwingOver(true)) {
        leaf->GetStateMachine()->ChangeState(CStateGateClosed::GetInstance());
    }
}

void CStateGateClosing::Exit(CGateChild* leaf) { leaf->EndSwing(true); }
