// The engine's one pseudo-random generator: an additive generator over 31 words, seeded with a
// fixed value at every engine start and re-seedable by the game.
#pragma once

#include "engine/core/RwTypes.h"

constexpr RwUInt32 rwID_RANDOMPLUGIN = 0x10C;

// Registers the engine block; non-zero on success. Between initialise and open.
RwBool RpRandomPluginAttach(void);
// Re-seeds; returns the last number drawn while warming up.
RwUInt32 RpRandomSeed(RwUInt32 seed);
// A number from 0 to 2^31 - 1.
RwUInt32 RpRandomNext(void);
