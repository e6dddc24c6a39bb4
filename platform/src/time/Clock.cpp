// The performance counter, millisecond times and processor features. The clock is either
// CLOCK_MONOTONIC or a virtual clock that only tests and headless runs advance.
#include <windows.h>
#include <mmsystem.h>
#include <plat/Test.h>

#include <atomic>
#include <ctime>
#include <map>

namespace plat {

namespace {
std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtualNow{1000000000ull};  // starts at 1 s so a first counter is above 0
std::map<uint32_t, int> g_featureOverrides;

uint64_t Monotonic() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

void UseVirtualClock(bool on) { g_virtual = on; }
bool IsVirtualClock() { return g_virtual; }
void AdvanceVirtualClock(uint64_t nanoseconds) { g_virtualNow += nanoseconds; }
void SetVirtualClock(uint64_t nanoseconds) { g_virtualNow = nanoseconds; }
uint64_t NowNanoseconds() { return g_virtual ? g_virtualNow.load() : Monotonic(); }

void SetProcessorFeatureOverride(uint32_t feature, int present) {
    if (present < 0) {
        g_featureOverrides.erase(feature);
    } else {
        g_featureOverrides[feature] = present;
    }
}

}  // namespace plat

// One count per nanosecond.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 1000000000ll;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = static_cast<LONGLONG>(plat::NowNanoseconds());
    return TRUE;
}

DWORD timeGetTime(void) { return static_cast<DWORD>(plat::NowNanoseconds() / 1000000ull); }

DWORD GetTickCount(void) { return timeGetTime(); }

void Sleep(DWORD milliseconds) {
    if (plat::IsVirtualClock()) {
        plat::AdvanceVirtualClock(static_cast<uint64_t>(milliseconds) * 1000000ull);
        return;
    }
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

BOOL IsProcessorFeaturePresent(DWORD feature) {
    auto it = plat::g_featureOverrides.find(feature);
    if (it != plat::g_featureOverrides.end()) {
        return it->second != 0 ? TRUE : FALSE;
    }
    switch (feature) {
        case PF_MMX_INSTRUCTIONS_AVAILABLE:
        case PF_XMMI_INSTRUCTIONS_AVAILABLE:
        case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
            return TRUE;  // every x86_64 processor has MMX, SSE and SSE2
        default:
            return FALSE;  // 3DNow! and the rest are absent
    }
}
