// Stand-ins for the GUI until it arrives: screens that build nothing and a manager that changes
// screens at once (the curtain never moves), each call recorded (app/standin/StandInLog.h).
#include "app/standin/StandInLog.h"
#include "gui/CGUIManager.h"
#include "gui/screens/CGUIIntro.h"
#include "gui/screens/CGUITitleScreen.h"
#include "gui/screens/CGUIProfile.h"
#include "gui/screens/CGUILevelLoading.h"
#include "gui/screens/CGUILevelSummaryScreen.h"
#include "gui/screens/CGUIOptions.h"
#include "gui/screens/CGUICredits.h"
#include "gui/screens/CGUICongrats.h"
#include "gui/screens/CGUILevelIntro.h"
#include "gui/screens/CGUIControllerHelp.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUIPaused.h"

CGUIManager::CGUIManager() : m_pCurrent(nullptr), m_pRequested(nullptr), m_bCurtainHeld(false), m_bSharedBackground(true) {}
CGUIManager::~CGUIManager() {}
bool CGUIManager::Initialise() { return StandInCall("CGUIManager::Initialise"); }
void CGUIManager::Update(float dt) {
    (void)dt;
    if (m_pRequested != nullptr) {
        m_pCurrent = m_pRequested;
        m_pRequested = nullptr;
    }
}
void CGUIManager::Render() { StandInCall("CGUIManager::Render"); }

void CGUIManager::SetDebugText(uint32_t line, const std::string& text) {
    if (line < 10) {
        m_debugText[line] = text;
    }
}

const std::string& CGUIManager::GetDebugText(uint32_t line) const {
    static const std::string kNone;
    return line < 10 ? m_debugText[line] : kNone;
}

void CGUIManager::SetCurrentFrame(CGUIFrameRoot* screen) {
    StandInCall("CGUIManager::SetCurrentFrame");
    m_pCurrent = screen;
}

void CGUIManager::RequestFrame(CGUIFrameRoot* screen) {
    if (screen != m_pCurrent && screen != m_pRequested) {
        m_pRequested = screen;
    }
}

bool CGUIIntro::Initialise() { return StandInCall("CGUIIntro::Initialise"); }
bool CGUITitleScreen::Initialise() { return StandInCall("CGUITitleScreen::Initialise"); }
bool CGUIProfile::Initialise() { return StandInCall("CGUIProfile::Initialise"); }
bool CGUILevelLoading::Initialise() { return StandInCall("CGUILevelLoading::Initialise"); }
bool CGUILevelSummaryScreen::Initialise() { return StandInCall("CGUILevelSummaryScreen::Initialise"); }
bool CGUIOptions::Initialise() { return StandInCall("CGUIOptions::Initialise"); }
bool CGUICredits::Initialise() { return StandInCall("CGUICredits::Initialise"); }
bool CGUICongrats::Initialise() { return StandInCall("CGUICongrats::Initialise"); }
bool CGUILevelIntro::Initialise() { return StandInCall("CGUILevelIntro::Initialise"); }
bool CGUIControllerHelp::Initialise() { return StandInCall("CGUIControllerHelp::Initialise"); }
bool CGUIPaused::Initialise() { return StandInCall("CGUIPaused::Initialise"); }
void CGUIProfile::SetShowBackButton(bool show) { (void)show; }
void CGUILevelLoading::SetHintText() {}
void CGUILevelLoading::ShowNextButton() {}
void CGUILevelSummaryScreen::SetLevelResult(CLevel* level) { (void)level; }
void CGUIOptions::SetReturnToMainMenu() {}
void CGUIOptions::SetReturnToPaused() {}
void CGUILevelIntro::SetLevelInfo(CLevel* level) { (void)level; }
void CGUILevelSelection::UpdateRows() {}
void CGUILevelSelection::UpdateBestTimes() {}

// --- HUD stat icons and number formatting (the countdown timer's display)
#include "gui/CGUIStatIcon.h"
#include "gui/StringConversion.h"

#include <cmath>
#include <cstdio>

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

std::string FloatToString(float value) {
    char text[64];
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15f) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
    } else {
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    }
    return text;
}

std::string UIntToString(uint32_t value) { return std::to_string(value); }
