// Every test program, and each benchmark that counts the calls a frame sends, asks the recording
// back end for its call trace: they read what the engine and the game sent to the device. The
// game never asks, so its long headless runs stay light.
#include "plat/D3d9Test.h"

namespace {
const bool kTraceAsked = (plat::D3d9TraceCalls(true), true);
}  // namespace
