// Paths: opening and closing the module (its free list and the scratch path), and the points of a
// sub-path, locked or not.
#pragma once

#include "engine/toolkit2d/Rt2d_p.h"

RwBool Rt2dPathOpen(void);
void Rt2dPathClose(void);
// The sub-path's entries and their number, locked or not.
Rt2dPathNode* Rt2dPathNodes(Rt2dPath* path, RwInt32* count);
