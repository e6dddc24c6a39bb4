/*
 * Counts a float number of seconds down by each frame's dt and mirrors it on an owned CGUIStatIcon
 * as "label M:SS". SetTime sets the time and the next redraw second. Update runs CountDown, which
 * redraws the text each time the time falls below that second, then advances the icon. Initialise
 * must make the icon before anything is shown: without it the count still runs but nothing is
 * drawn.
 */
#include "game/common/CTimer.h"

#include "app/Log.h"
#include "gui/CGUIStatIcon.h"
#include "gui/StringConversion.h"

#include <cmath>

namespace {

// Indexed by the icon numbers of CTimer.h: kTimerIconTNT (1) is "hud-tnt", kTimerIconPen (13) is
// "icon_pen" and kTimerIconTime (21) is "icon_time".
const char* const kIconSpriteNames[kTimerIconCount] = {
    "hud-fence",      "hud-tnt",        "hud-haystack",      "hud-digvertical", "hud-digdiagonal", "hud-dighorizontal",
    "hud-steps",      "hud-sheeplauncher", "hud-gate",       "icon_dez",        "hud-sheepstatus", "hud-blacksheepstatus",
    "hud-goalstatus", "icon_pen",       "icon_ladder",       "icon_dirt",       "icon_rock",       "icon_mplatform",
    "icon_dez",       "icon_mine",      "icon_water",        "icon_time",       "icon_besttime",   "icon_wool",
    "icon_cash",      "icon_drink",     "icon_dead",
};

// "M:SS" from whole minutes and seconds.
std::string MinutesAndSeconds(float seconds) {
    float minutes = 0.0f;
    float rest = 0.0f;
    SplitTime(seconds, &minutes, &rest);
    // Seconds under ten are padded with a zero, so 125 gives minutes 2, rest 5 and the text
    // "2:05".
    return FloatToString(minutes) + ":" + (rest < 10.0f ? "0" : "") + FloatToString(rest);
}

}  // namespace

CTimer::CTimer()
    : m_fTimeRemaining(0.0f), m_uRunning(0), m_uExpired(0), m_iNextRedraw(0), m_pTimerDisplay(nullptr) {}

CTimer::~CTimer() { Release(); }

const char* CTimer::GetIconSpriteName(uint32_t iconIndex) {
    return iconIndex < kTimerIconCount ? kIconSpriteNames[iconIndex] : nullptr;
}

bool CTimer::Release() {
    m_fTimeRemaining = 0.0f;
    m_uRunning = 0;
    m_uExpired = 0;
    m_iNextRedraw = 0;
    delete m_pTimerDisplay;
    m_pTimerDisplay = nullptr;
    return true;
}

bool CTimer::Initialise(uint32_t iconIndex) {
    const char* sprite = GetIconSpriteName(iconIndex);
    // An index past the table returns here and keeps the current icon in place.
    if (sprite == nullptr) {
        return LogFailure("CTimer::Initialise()", "m_pTimerDisplay->Initialise");
    }
    delete m_pTimerDisplay;  // a second Initialise replaces the icon
    m_pTimerDisplay = new CGUIStatIcon();
    if (!m_pTimerDisplay->Initialise(sprite, 0.0f, 0.0f, "-")) {
        return LogFailure("CTimer::Initialise()", "m_pTimerDisplay->Initialise");
    }
    return true;
}

void CTimer::SetTime(float seconds) {
    m_fTimeRemaining = seconds;
    // SetTime(10.5) makes the next redraw second 9, and the display shows 9 + 1 as "0:10".
    m_iNextRedraw = static_cast<int32_t>(std::trunc(seconds)) - 1;
    UpdateDisplay();
}

void CTimer::Update(float dt) {
    CountDown(dt);
    if (m_pTimerDisplay == nullptr) {
        return;
    }
    if (!IsExpired()) {
        m_pTimerDisplay->Update(dt);
    } else {
        m_pTimerDisplay->UpdateStill();
    }
}

void CTimer::CountDown(float dt) {
    if (!IsRunning()) {
        return;
    }
    m_fTimeRemaining -= dt;
    if (m_fTimeRemaining <= 0.0f) {
        // Expiry only sets the flag: the timer stays running, and from now on UpdateDisplay leaves
        // the text as it was.
        m_uExpired = 1;
    }
    // One second per frame at most: a long frame lets the display catch up over the next ones.
    if (m_fTimeRemaining < static_cast<float>(m_iNextRedraw)) {
        --m_iNextRedraw;
        UpdateDisplay();
    }
    if (m_fTimeRemaining < 3.0f && m_pTimerDisplay != nullptr) {
        // Set again on every frame below three seconds; nothing here clears it.
        m_pTimerDisplay->SetFlashing(true);
    }
}

void CTimer::UpdateDisplay() {
    if (IsExpired() || m_pTimerDisplay == nullptr) {
        return;
    }
    // The second being counted down, so a fresh 90 reads 1:30 and turns 1:29 below 89.
    m_pTimerDisplay->SetValueText(m_label + " " + MinutesAndSeconds(static_cast<float>(m_iNextRedraw + 1)));
}

void SplitTime(float seconds, float* minutesOut, float* secondsOut) {
    const float minutes = std::trunc(seconds / 60.0f);
    *minutesOut = minutes;
    *secondsOut = std::trunc(seconds - 60.0f * minutes);
}

void FormatTime(float seconds, std::string* text) { *text = MinutesAndSeconds(seconds); }

// FormatTimeWords(1, 0) gives "1 minute and 0 seconds".
void FormatTimeWords(uint32_t minutes, uint32_t seconds, std::string* text) {
    *text = UIntToString(minutes) + " minute" + (minutes != 1 ? "s" : "") + " and " + UIntToString(seconds) +
            " second" + (seconds != 1 ? "s" : "");
}
