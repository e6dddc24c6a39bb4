// Brushes, their colour transform and the packing of vertex colours.
#pragma once

#include "engine/toolkit2d/Rt2d_p.h"

RwBool Rt2dBrushOpen(void);
void Rt2dBrushClose(void);
// Multiplies the corner colours, adds the offset (0..255 units) and clamps.
void Rt2dBrushTransformColours(Rt2dBrush* brush, const RwReal multiplier[4], const RwReal offset[4]);
RwUInt32 Rt2dPackColour(const RwReal rgba[4]);  // truncated toward zero
RwUInt32 Rt2dPackRGBA(RwRGBA colour);
