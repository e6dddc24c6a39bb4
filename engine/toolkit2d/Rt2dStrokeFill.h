// Stroke and fill: the module's opening and closing, and the texture states of a brush.
#pragma once

#include "engine/toolkit2d/Rt2d_p.h"

RwBool Rt2dStrokeFillOpen(void);
void Rt2dStrokeFillClose(void);
// Sets the texture states of a brush before drawing and answers the batch flags.
RwUInt32 Rt2dBrushBindTexture(const Rt2dBrush* brush);
