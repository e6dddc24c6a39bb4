// Controls of the platform layer for tests and headless runs (not part of the Windows-shaped API).
#pragma once
#include <cstdint>

namespace plat {

// The clock behind QueryPerformanceCounter, timeGetTime and GetTickCount. While virtual it
// stands still until advanced, so runs repeat exactly.
void     UseVirtualClock(bool on);
bool     IsVirtualClock();
void     AdvanceVirtualClock(uint64_t nanoseconds);
uint64_t NowNanoseconds();

// Processor features reported by IsProcessorFeaturePresent; -1 restores what the machine has.
void SetProcessorFeatureOverride(uint32_t feature, int present);

}  // namespace plat
