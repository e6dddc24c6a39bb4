// What every interface piece shares: the application's screen size and the packing of colours
// into brush bytes.
#pragma once

#include "engine/core/RwTypes.h"

// The application's current client size (1024 x 768 without an application).
float GuiScreenWidth();
float GuiScreenHeight();

// Bytes of (r, g, b, a) x 255, each truncated after clamping to 0..1: a colour faded below 0
// stays dark instead of wrapping round to bright.
RwRGBA PackGuiColour(float r, float g, float b, float a);
