// The game clock: real time between frames from the performance counter, ticked once per idle
// event before the frame's update, and a frames-per-second figure.
#pragma once

#include <cstdint>

class CClock {
public:
    CClock();
    virtual ~CClock();
    virtual bool Initialise();  // always succeeds
    virtual void Tick();        // once per frame

    // Seconds of the last frame; 0.0 while paused, never negative.
    float GetDeltaSeconds() const;

    void  SetPaused(bool paused) { m_uPaused = paused ? 1u : 0u; }
    bool  IsPaused() const { return m_uPaused != 0; }
    bool  IsHighResolution() const { return m_uHighResolution != 0; }
    float GetFramesPerSecond() const { return m_fFramesPerSecond; }

private:
    double CountsToSeconds(int64_t counts) const;

    uint32_t m_uHighResolution;
    uint32_t m_uPaused;
    int64_t  m_iFrequency;
    int64_t  m_iStartCount;
    int64_t  m_iCurrentCount;
    int64_t  m_iPreviousCount;
    uint32_t m_uStartTime;
    uint32_t m_uLastTime;
    uint32_t m_uFrameCount;
    float    m_fAccumulatedSeconds;
    float    m_fFramesPerSecond;
};
