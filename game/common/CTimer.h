// A countdown in seconds, shown as minutes and seconds on a HUD icon that is redrawn once per
// whole second and flashes in the last three seconds: the level's time limit, TNT fuses, pens.
#pragma once

#include <cstdint>
#include <string>

class CGUIStatIcon;

// HUD icon indices a timer can show (CTimer::Initialise).
enum : uint32_t {
    kTimerIconTNT = 1,
    kTimerIconPen = 13,
    kTimerIconTime = 21,
    kTimerIconCount = 27,
};

class CTimer {
public:
    CTimer();
    virtual ~CTimer();
    virtual bool Release();
    virtual bool Initialise(uint32_t iconIndex);  // the icon's sprite by index; false past the table
    virtual void Update(float dt);

    void SetTime(float seconds);
    void Start() { m_uRunning = 1; }
    bool IsRunning() const { return m_uRunning != 0; }
    bool IsExpired() const { return m_uExpired != 0; }
    float GetTimeRemaining() const { return m_fTimeRemaining; }

    void SetLabel(const std::string& label) { m_label = label; }  // the prefix of the display text
    CGUIStatIcon* GetDisplay() const { return m_pTimerDisplay; }   // owned by the timer

    static const char* GetIconSpriteName(uint32_t iconIndex);  // null past the table

private:
    void CountDown(float dt);
    void UpdateDisplay();

    float         m_fTimeRemaining;
    uint32_t      m_uRunning;
    uint32_t      m_uExpired;
    int32_t       m_iNextRedraw;  // the whole second at which the display is next redrawn
    std::string   m_label;
    CGUIStatIcon* m_pTimerDisplay;
};

// Whole minutes and the whole seconds left over, both as floats.
void SplitTime(float seconds, float* minutesOut, float* secondsOut);
// "2:05" for 125 seconds.
void FormatTime(float seconds, std::string* text);
// "2 minutes and 1 second".
void FormatTimeWords(uint32_t minutes, uint32_t seconds, std::string* text);
