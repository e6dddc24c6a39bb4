/*
 * This is the opening counterpart of the closing state, passing false. Enter starts the swing,
 * Execute switches to Open once it is over, and Exit ends the swing.
 */
#include "game/abilities/CStateGateOpening.h"

#include "game/abilities/CStateGateOpen.h"
#include "game/common/CStateMachine.h"

void CStateGateOpening::Enter(CGateChild* leaf) { leaf->StartSwing(false); }

void CStateGateOpening::Execute(CGateChild* leaf) {
    if (leaf->IsSwingOver(false)) {
        leaf->GetStateMachine()->ChangeState(CStateGateOpen::GetInstance());
    }
}

void CStateGateOpening::Exit(CGateChild* leaf) { leaf->EndSwing(false); }
