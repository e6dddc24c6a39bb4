/*
 * Mirrors the closing state with the flag false: swing started on entry, Open once
 * IsSwingOver(false) holds, swing ended on exit.
 */
#include "game/CStateGateOpening.h"

#include "game/CStateGateOpen.h"
#include "game/CStateMachine.h"

void CStateGateOpening::Enter(CGateChild* leaf) { leaf->StartSwing(false); }

void CStateGateOpening::Execute(CGateChild* leaf) {
    if (leaf->IsSwingOver(false)) {
        leaf->GetStateMachine()->ChangeState(CStateGateOpen::GetInstance());
    }
}

void CStateGateOpening::Exit(CGateChild* leaf) { leaf->EndSwing(false); }
