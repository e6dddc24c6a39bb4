/*
 * On entry the leaf rests with its open model, passing true.
 */
#include "game/abilities/CStateGateOpen.h"

void CStateGateOpen::Enter(CGateChild* leaf) { leaf->ShowAtRest(true); }
