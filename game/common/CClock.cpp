#include "game/common/CClock.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

// Frames counted before the frames-per-second figure is refreshed.
const uint32_t kFramesPerMeasure = 100;

int64_t ReadCounter() {
    LARGE_INTEGER count = {0};
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

}  // namespace

CClock::CClock()
    : m_uHighResolution(0), m_uPaused(0), m_iFrequency(0), m_iStartCount(0), m_iCurrentCount(0),
      m_iPreviousCount(0), m_uStartTime(0), m_uLastTime(0), m_uFrameCount(0),
      m_fAccumulatedSeconds(0.0f), m_fFramesPerSecond(0.0f) {}

CClock::~CClock() {}

bool CClock::Initialise() {
    LARGE_INTEGER frequency = {0};
    m_uHighResolution = QueryPerformanceFrequency(&frequency) ? 1u : 0u;
    m_iFrequency = frequency.QuadPart;
    m_iStartCount = ReadCounter();
    m_iCurrentCount = m_iStartCount;
    // A delta read before the first Tick covers no frame: it must not be the whole uptime.
    m_iPreviousCount = m_iCurrentCount;
    m_uStartTime = timeGetTime();
    m_uLastTime = m_uStartTime;
    return true;
}

void CClock::Tick() {
    m_iPreviousCount = m_iCurrentCount;
    m_iCurrentCount = ReadCounter();
    if (m_iPreviousCount <= 0) {
        m_iPreviousCount = m_iCurrentCount;  // first tick of a clock that never started: delta 0
    }
    m_uFrameCount += 1;
    m_fAccumulatedSeconds += static_cast<float>(CountsToSeconds(m_iCurrentCount - m_iPreviousCount));
    if (m_uFrameCount > kFramesPerMeasure) {
        // A clock that stood still over the whole measure (a virtual clock) keeps its old figure.
        if (m_fAccumulatedSeconds > 0.0f) {
            m_fFramesPerSecond = static_cast<float>(m_uFrameCount) / m_fAccumulatedSeconds;
        }
        m_uFrameCount = 0;
        m_fAccumulatedSeconds = 0.0f;
    }
}

float CClock::GetDeltaSeconds() const {
    if (m_uPaused != 0) {
        return 0.0f;
    }
    return static_cast<float>(CountsToSeconds(m_iCurrentCount - m_iPreviousCount));
}

double CClock::CountsToSeconds(int64_t counts) const {
    // No frequency (no counter) or a counter that went back gives no time rather than a wrong one.
    if (m_iFrequency <= 0 || counts <= 0) {
        return 0.0;
    }
    return static_cast<double>(counts) / static_cast<double>(m_iFrequency);
}
