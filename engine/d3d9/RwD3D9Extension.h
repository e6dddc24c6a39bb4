// Extension services of the driver that plug-ins use as their block callbacks.
#pragma once

#include "engine/core/RwTypes.h"

// A constructor for plug-in blocks that start empty: zeroes the block (size bytes at offset) and
// returns the object.
void* RwD3D9ZeroExtensionConstructor(void* object, RwInt32 offset, RwInt32 size);
