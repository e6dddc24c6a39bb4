// Stand-in, replaced by the interface's screens (gui/screens/).
// What the screens do when their buttons are pressed, so that the application's states can be
// walked through: each screen keeps what the states ask of it, tests press its buttons by name,
// and the player's menu moves select and press them. Nothing is drawn.
#include "app/CWoolrun.h"
#include "app/standin/StandInLog.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelIntro.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "gui/screens/CGUICongrats.h"
#include "gui/screens/CGUIControllerHelp.h"
#include "gui/screens/CGUICredits.h"
#include "gui/screens/CGUIIntro.h"
#include "gui/screens/CGUILevelIntro.h"
#include "gui/screens/CGUILevelLoading.h"
#include "gui/screens/CGUIProfile.h"

#include <string>

namespace {

void GoTo(CState<CWoolrun>* state) {
    CWoolrun* application = CWoolrun::PeekInstance();
    if (application != nullptr && application->GetStateMachine() != nullptr) {
        application->GetStateMachine()->ChangeState(state);
    }
}

}  // namespace

// --- what every screen builds
bool CGUILevelLoading::Initialise() { return StandInCall("CGUILevelLoading::Initialise"); }
bool CGUICredits::Initialise() { return StandInCall("CGUICredits::Initialise"); }
bool CGUICongrats::Initialise() { return StandInCall("CGUICongrats::Initialise"); }
bool CGUILevelIntro::Initialise() { return StandInCall("CGUILevelIntro::Initialise"); }
bool CGUIControllerHelp::Initialise() { return StandInCall("CGUIControllerHelp::Initialise"); }
void CGUILevelIntro::SetLevelInfo(CLevel* level) { (void)level; }

// --- intro

bool CGUIIntro::Initialise() {
    m_bNext = CGUIProfile::CountProfileFiles() > 0;
    return StandInCall("CGUIIntro::Initialise");
}

void CGUIIntro::PressSelected() {
    if (m_bNext) {
        GoTo(CStateWoolrunMainMenu::GetInstance());
    }
}

// --- loading and briefing

void CGUILevelLoading::SetHintText() {
    CWoolrun* application = CWoolrun::PeekInstance();
    m_hint = application != nullptr ? application->GetLevelHint() : std::string();
    m_bNext = false;
}
void CGUILevelLoading::ShowNextButton() { m_bNext = true; }
void CGUILevelLoading::PressSelected() {
    if (m_bNext && m_bLoadResult) {
        GoTo(CStateWoolrunLevelIntro::GetInstance());
    }
}

void CGUILevelIntro::PressSelected() { GoTo(CStateWoolrunLevelActive::GetInstance()); }

void CGUIControllerHelp::PressSelected() { Back(); }
void CGUIControllerHelp::Back() { GoTo(CStateWoolrunOptions::GetInstance()); }

void CGUICredits::PressSelected() { Back(); }
void CGUICredits::Back() { GoTo(CStateWoolrunMainMenu::GetInstance()); }

void CGUICongrats::PressSelected() { GoTo(CStateWoolrunCredits::GetInstance()); }
void CGUICongrats::Back() { GoTo(CStateWoolrunCredits::GetInstance()); }
