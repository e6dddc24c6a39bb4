// Toolkit state, device camera and matrix stack: the one state record every draw reads.
#pragma once

#include "engine/toolkit2d/Rt2d_p.h"

// The module-wide state; valid while the toolkit is open.
extern Rt2dDeviceState rt2dState;
