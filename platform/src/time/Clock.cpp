// The performance counter, millisecond times and processor features (asked of the processor). The clock is either
// CLOCK_MONOTONIC or a virtual clock that only tests and headless runs advance.
#include <windows.h>
#include <mmsystem.h>
#include <plat/Test.h>

#include <array>
#include <atomic>
#include <ctime>
#include <map>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace plat {

namespace {
std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtualNow{1000000000ull};  // starts at 1 s so a first counter is above 0
std::map<uint32_t, int> g_featureOverrides;
std::map<uint32_t, std::array<uint32_t, 4>> g_cpuidOverrides;

// The processor's identification registers (eax, ebx, ecx, edx) for a leaf; false where the
// processor has no identification instruction. The compiler's helper tests the flags register's
// identification bit where a processor may lack the instruction (32-bit x86); every x86_64 has it.
bool Cpuid(uint32_t leaf, uint32_t registers[4]) {
    auto it = g_cpuidOverrides.find(leaf);
    if (it != g_cpuidOverrides.end()) {
        for (int i = 0; i < 4; ++i) registers[i] = it->second[static_cast<size_t>(i)];
        return true;
    }
#if defined(__x86_64__) || defined(__i386__)
    if (__get_cpuid_max(0, nullptr) == 0) return false;
    __cpuid(leaf, registers[0], registers[1], registers[2], registers[3]);
    return true;
#else
    (void)registers;
    return false;
#endif
}

constexpr uint32_t kExtendedLeaves = 0x80000000u;
constexpr uint32_t kMmxBit = 1u << 23;
constexpr uint32_t kSseMask = 0x6000000u;  // SSE or SSE2: either counts as SSE
constexpr uint32_t kSse2Bit = 1u << 26;
constexpr uint32_t k3DNowBit = 1u << 31;

// Bits of leaf 1's edx, or of leaf 0x80000001's once the processor says it has that leaf.
uint32_t FeatureBits(bool extended) {
    uint32_t r[4] = {0, 0, 0, 0};
    if (!extended) return Cpuid(1, r) ? r[3] : 0;
    if (!Cpuid(kExtendedLeaves, r) || r[0] <= kExtendedLeaves) return 0;
    return Cpuid(kExtendedLeaves + 1, r) ? r[3] : 0;
}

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

void SetCpuidOverride(uint32_t leaf, const uint32_t* registers) {
    if (registers == nullptr) {
        g_cpuidOverrides.erase(leaf);
    } else {
        g_cpuidOverrides[leaf] = {registers[0], registers[1], registers[2], registers[3]};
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
        case PF_MMX_INSTRUCTIONS_AVAILABLE: return (plat::FeatureBits(false) & plat::kMmxBit) != 0 ? TRUE : FALSE;
        case PF_XMMI_INSTRUCTIONS_AVAILABLE: return (plat::FeatureBits(false) & plat::kSseMask) != 0 ? TRUE : FALSE;
        case PF_XMMI64_INSTRUCTIONS_AVAILABLE: return (plat::FeatureBits(false) & plat::kSse2Bit) != 0 ? TRUE : FALSE;
        case PF_3DNOW_INSTRUCTIONS_AVAILABLE: return (plat::FeatureBits(true) & plat::k3DNowBit) != 0 ? TRUE : FALSE;
        default: return FALSE;
    }
}
