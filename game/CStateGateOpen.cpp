/*
 * Entering calls ShowAtRest(true); the state does nothing per frame.
 */
#include "game/CStateGateOpen.h"

void CStateGateOpen::Enter(CGateChild* leaf) { leaf->ShowAtRest(true); }
