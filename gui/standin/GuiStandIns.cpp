// Stand-in, replaced by the interface (gui/, over the 2D toolkit).
// Screens that build nothing, the level-selection screen's rows and best times, and a manager
// that changes screens at once (the curtain never moves), each call recorded
// (app/standin/StandInLog.h). The stat icon and the HUD stand in from files of their own.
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

// The curtain never moves and no screen has buttons to walk through yet.
bool CGUIManager::IsCurtainClosing() const { return false; }
bool CGUIManager::IsCurtainOpening() const { return false; }
void CGUIManager::SelectPrevious() {}
void CGUIManager::SelectNext() {}
void CGUIManager::PressSelected() {}
void CGUIManager::Back() {}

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
