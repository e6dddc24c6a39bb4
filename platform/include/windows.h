// The Windows-shaped platform API the game and engine are written against.
// Only the names they use are declared; the layer behind them runs on Linux.
#pragma once

#include "win/base.h"
#include "win/kernel.h"
#include "win/user.h"
