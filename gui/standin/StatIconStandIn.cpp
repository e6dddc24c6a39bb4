// Stand-in, replaced by the interface's HUD components.
// A stat icon keeps its sprite name, value text, flashing and position (the timers and the HUD
// read them back) and draws nothing; its set-up is recorded (app/standin/StandInLog.h).
#include "app/standin/StandInLog.h"
#include "gui/CGUIStatIcon.h"

CGUIStatIcon::CGUIStatIcon() : m_bFlashing(false), m_fX(0.0f), m_fY(0.0f) {}
CGUIStatIcon::~CGUIStatIcon() {}

bool CGUIStatIcon::Initialise(const char* spriteName, float x, float y, const char* text) {
    m_spriteName = spriteName != nullptr ? spriteName : "";
    m_valueText = text != nullptr ? text : "";
    m_fX = x;
    m_fY = y;
    return StandInCall("CGUIStatIcon::Initialise");
}

void CGUIStatIcon::Update(float dt) { (void)dt; }
void CGUIStatIcon::SetValueText(const std::string& text) { m_valueText = text; }
void CGUIStatIcon::SetFlashing(bool on) { m_bFlashing = on; }
void CGUIStatIcon::SetPosition(float x, float y) {
    m_fX = x;
    m_fY = y;
}
void CGUIStatIcon::UpdateStill() { Update(0.0f); }
