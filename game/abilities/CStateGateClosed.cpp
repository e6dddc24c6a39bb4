/*
 * On entry the leaf rests with its closed model, passing false.
 */
#include "game/abilities/CStateGateClosed.h"

void CStateGateClosed::Enter(CGateChild* leaf) { leaf->ShowAtRest(false); }
