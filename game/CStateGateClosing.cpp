/*
 * Starts the leaf's closing swing on entry, moves to Closed once IsSwingOver(true) holds, and ends
 * the swing on exit.
 */
#include "game/CStateGateClosing.h"

#include "game/CStateGateClosed.h"
#include "game/CStateMachine.h"

void CStateGateClosing::Enter(CGateChild* leaf) { leaf->StartSwing(true); }

void CStateGateClosing::Execute(CGateChild* leaf) {
    if (leaf->IsSwingOver(true)) {
        leaf->GetStateMachine()->ChangeState(CStateGateClosed::GetInstance());
    }
}

void CStateGateClosing::Exit(CGateChild* leaf) { leaf->EndSwing(true); }
