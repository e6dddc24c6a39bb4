// Stand-in, replaced by the interface's HUD components.
// A stat icon keeps its sprite name, value text, flashing and position (the timers and the HUD
// read them back) and draws nothing; its set-up is recorded (app/standin/StandInLog.h).
#include "app/standin/StandInLog.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIStatIcon.h"


CGUIStatIcon::CGUIStatIcon()
    : m_pStatIcon(nullptr), m_pValueText(nullptr), m_fFlashTimer(0.0f), m_bFlashing(false), m_fX(0.0f), m_fY(0.0f),
      m_bPulsing(false), m_fPulseTimer(0.0f), m_pFrame(nullptr) {}
CGUIStatIcon::~CGUIStatIcon() {}
bool CGUIStatIcon::Release() { return true; }

bool CGUIStatIcon::Initialise(const char* spriteName, float x, float y, const char* text) {
    m_spriteName = spriteName != nullptr ? spriteName : "";
    m_prefix.clear();
    m_suffix = text != nullptr ? text : "";
    m_fX = x;
    m_fY = y;
    return StandInCall("CGUIStatIcon::Initialise");
}

void CGUIStatIcon::Update(float dt) { (void)dt; }
void CGUIStatIcon::Layout(float x, float y) {
    m_fX = x;
    m_fY = y;
}
// The stand-in keeps the whole text in the suffix.
void CGUIStatIcon::SetValueText(const std::string& text) { m_suffix = text; }
const std::string& CGUIStatIcon::GetValueText() const { return m_suffix; }
void CGUIStatIcon::SetFlashing(bool on) { m_bFlashing = on; }
void CGUIStatIcon::SetPulse(bool on) { m_bPulsing = on; }
void CGUIStatIcon::Hide() {}
void CGUIStatIcon::SetPosition(float x, float y) {
    m_fX = x;
    m_fY = y;
}
void CGUIStatIcon::DetachFromFrame() { m_pFrame = nullptr; }
void AttachIconToFrame(CGUIStatIcon* icon, CGUIFrameRoot* frame) {
    if (icon != nullptr) {
        icon->SetAttachedFrame(frame);
    }
}
