// A real gate on a grid point with its build already done: both leaves closed, each swinging over
// a second when toggled. The point owns it; a level at play updates it.
#pragma once

#include "game/abilities/CGate.h"
#include "game/grid/CGridPoint.h"

inline CGate* PutBuiltGate(CGridPoint* point) {
    CGate* gate = new CGate();
    gate->Initialise(0);
    point->SetEdgeObject(gate);
    gate->UpdateAnimations(3.0f);  // the build clip to its end
    gate->Update(0.0f);
    return gate;
}
