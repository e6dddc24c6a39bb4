// Stand-in, replaced by the interface's screens (gui/screens/).
// What the screens do when their buttons are pressed, so that the application's states can be
// walked through: each screen keeps what the states ask of it, tests press its buttons by name,
// and the player's menu moves select and press them. Nothing is drawn.
#include "app/CWoolrun.h"
#include "app/standin/StandInLog.h"
#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "app/states/CStateWoolrunLevelPaused.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "app/states/CStateWoolrunProfile.h"
#include "game/input/CWNProfile.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInfo.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/CGUILevelSummaryScreen.h"
#include "gui/screens/CGUIOptions.h"
#include "gui/screens/CGUIPaused.h"
#include "gui/screens/CGUIProfile.h"
#include "gui/screens/CGUITitleScreen.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Does nothing while there is no application or state machine, so a press made then leaves the
// screen where it is.
void GoTo(CState<CWoolrun>* state) {
    CWoolrun* application = CWoolrun::PeekInstance();
    if (application != nullptr && application->GetStateMachine() != nullptr) {
        application->GetStateMachine()->ChangeState(state);
    }
}

// Menu moves over `count` buttons, wrapping.
void Step(int& selected, int count, int step) { selected = (selected + step + count) % count; }

}  // namespace

// --- what every screen builds
bool CGUITitleScreen::Initialise() { return StandInCall("CGUITitleScreen::Initialise"); }
// Each of these builds nothing; it returns whatever StandInCall returns.
bool CGUIProfile::Initialise() { return StandInCall("CGUIProfile::Initialise"); }
bool CGUILevelSummaryScreen::Initialise() { return StandInCall("CGUILevelSummaryScreen::Initialise"); }
bool CGUIOptions::Initialise() { return StandInCall("CGUIOptions::Initialise"); }
bool CGUIPaused::Initialise() { return StandInCall("CGUIPaused::Initialise"); }
void CGUILevelSelection::UpdateRows() {}
void CGUILevelSelection::UpdateBestTimes() {}

// --- title

void CGUITitleScreen::Press(Button button) {
    // Each case changes the application's state; the screen's own selection is left as it was.
    switch (button) {
    case kPlay: GoTo(CStateWoolrunLevelSelection::GetInstance()); break;
    case kProfiles:
        // The profile screen is told to show its back button before the state change, so the flag
        // is already set when the new state's Enter runs.
        CGUIProfile::GetInstance()->SetShowBackButton(true);
        GoTo(CStateWoolrunProfile::GetInstance());
        break;
    case kOptions: GoTo(CStateWoolrunOptions::GetInstance()); break;
    case kCredits: GoTo(CStateWoolrunCredits::GetInstance()); break;
    case kQuit:
        if (CWoolrun* application = CWoolrun::PeekInstance()) {
            // Quit is asked of the application directly; no state change is made.
            application->Quit();
        }
        break;
    default: break;
    }
}
// Moves wrap in both directions: with n buttons and index 0, SelectPrevious gives (0 - 1 + n) % n
// = n - 1, the last button.
void CGUITitleScreen::SelectNext() { Step(m_iSelected, kButtons, 1); }
void CGUITitleScreen::SelectPrevious() { Step(m_iSelected, kButtons, -1); }
// The selection index is used directly as the Button value.
void CGUITitleScreen::PressSelected() { Press(static_cast<Button>(m_iSelected)); }

// --- profiles

namespace {

// Only bare file names matching *.wnp in data/profiles, relative to the working directory, are
// collected, in the order the file system returns them. The list is empty when nothing matches or
// the folder is missing.
std::vector<std::string> ProfileFiles() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("data/profiles/*.wnp", &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return names;
}

}  // namespace

// The folder is searched again on every call, so the count follows files added or removed
// meanwhile.
uint32_t CGUIProfile::CountProfileFiles() { return static_cast<uint32_t>(ProfileFiles().size()); }

// A profile that fails to load, or that has no application to receive it, is deleted here;
// otherwise it goes to the application through SetProfile and is not deleted here.
bool CGUIProfile::Choose(const std::string& fileName) {
    CWoolrun* application = CWoolrun::PeekInstance();
    CWNProfile* profile = new CWNProfile();
    profile->Initialise();
    if (application == nullptr || !profile->Load(fileName)) {
        delete profile;
        return false;
    }
    application->SetProfile(profile);
    return true;
}

// The new profile is saved at once, so a name whose file cannot be written leaves the application
// without the profile and returns false.
bool CGUIProfile::Create(const std::string& name) {
    CWoolrun* application = CWoolrun::PeekInstance();
    CWNProfile* profile = new CWNProfile();
    profile->Initialise();
    profile->SetName(name);
    if (application == nullptr || !profile->Save()) {
        delete profile;
        return false;
    }
    application->SetProfile(profile);
    return true;
}

// A file is loaded only while no profile is chosen. m_uSelected indexes a list taken now, so it
// must match the order the player was shown. If loading fails, nothing changes; with a profile,
// either just loaded or chosen before, the screen moves on to level selection.
void CGUIProfile::PressSelected() {
    CWoolrun* application = CWoolrun::PeekInstance();
    if (application != nullptr && application->GetProfile() == nullptr) {
        const std::vector<std::string> files = ProfileFiles();
        if (m_uSelected < files.size()) {
            Choose(files[m_uSelected]);
        }
    }
    if (application != nullptr && application->GetProfile() != nullptr) {
        GoTo(CStateWoolrunLevelSelection::GetInstance());
    }
}

// The back move reverts to the previous state only when the back flag is set, as it is when this
// screen is entered from the title; otherwise it is ignored.
void CGUIProfile::Back() {
    CWoolrun* application = CWoolrun::PeekInstance();
    if (m_bBack && application != nullptr && application->GetStateMachine() != nullptr) {
        application->GetStateMachine()->RevertToPreviousState();
    }
}

// --- level choice

bool CGUILevelSelection::Choose(uint32_t row) {
    // Refuses a row with no record, when there is no profile, or when the profile has not unlocked
    // that level. The file name, index and hint are set before the change, so they are in place
    // when the loading state's Enter runs.
    CWoolrun* application = CWoolrun::PeekInstance();
    const CLevelInfo* record = GetLevelRecord(row);
    if (application == nullptr || record == nullptr || application->GetProfile() == nullptr ||
        !application->GetProfile()->IsLevelUnlocked(row)) {
        return false;
    }
    application->SetLevelFileName(record->m_fileName);
    application->SetLevelIndex(row);
    application->SetLevelHint(record->m_hint);
    GoTo(CStateWoolrunLevelLoading::GetInstance());
    return true;
}
void CGUILevelSelection::SelectNext() {
    // Selection stops at the ends rather than wrapping: with 3 levels, SelectNext at row 2 stays
    // at 2.
    if (m_uSelected + 1 < GetLevelCount()) {
        ++m_uSelected;
    }
}
void CGUILevelSelection::SelectPrevious() {
    if (m_uSelected > 0) {
        --m_uSelected;
    }
}
void CGUILevelSelection::PressSelected() { Choose(m_uSelected); }
void CGUILevelSelection::Back() { GoTo(CStateWoolrunMainMenu::GetInstance()); }

// --- pause

void CGUIPaused::Press(Button button) {
    CWoolrun* application = CWoolrun::PeekInstance();
    switch (button) {
    case kResume:
        if (application != nullptr) {
            // Resuming goes through the application's own method rather than GoTo.
            application->ChangeStateToLevelActive();
        }
        break;
    case kRestart: GoTo(CStateWoolrunLevelLoading::GetInstance()); break;  // released behind the curtain
    case kOptions: GoTo(CStateWoolrunOptions::GetInstance()); break;
    case kQuit: GoTo(CStateWoolrunMainMenu::GetInstance()); break;
    default: break;
    }
}
void CGUIPaused::SelectNext() { Step(m_iSelected, kButtons, 1); }
void CGUIPaused::SelectPrevious() { Step(m_iSelected, kButtons, -1); }
void CGUIPaused::PressSelected() { Press(static_cast<Button>(m_iSelected)); }
void CGUIPaused::Back() {}  // the pause input itself resumes

// --- options

void CGUIOptions::PressControls() { GoTo(CStateWoolrunController::GetInstance()); }
void CGUIOptions::PressSelected() { PressControls(); }
// Returns to the pause screen or to the main menu, depending on m_bReturnToPaused.
void CGUIOptions::Back() {
    if (m_bReturnToPaused) {
        GoTo(CStateWoolrunLevelPaused::GetInstance());
    } else {
        GoTo(CStateWoolrunMainMenu::GetInstance());
    }
}


// --- summary

void CGUILevelSummaryScreen::SetLevelResult(CLevel* level) {
    // The result is 0 without a level. Nothing is recorded without a level or a profile.
    m_uResult = level != nullptr ? level->GetLevelResult() : 0;
    CWoolrun* application = CWoolrun::PeekInstance();
    CWNProfile* profile = application != nullptr ? application->GetProfile() : nullptr;
    if (level == nullptr || profile == nullptr) {
        return;
    }
    const uint32_t index = level->GetLevelIndex();
    const uint32_t saved = level->GetNumWhiteSheepSaved() + level->GetNumBlackSheepSaved();
    const uint32_t drinks = 0;  // the level counts no drinks yet
    const float timeTaken = level->GetTimeTaken();
    // Only a result of 1 records best wool, cash and time. With drinks at 0, the cash is
    // SheepToCash(saved) unchanged.
    if (m_uResult == 1) {
        profile->SetBestWool(index, SheepToWool(saved));
        profile->SetBestCash(index, SheepToCash(saved) - 5.0f * drinks);
        profile->SetBestTime(index, timeTaken);
    }
    profile->AddDrinks(drinks);
    // Time played is truncated to whole seconds: 83.7 adds 83, and a zero or negative time adds 0.
    // The result of Save is not checked.
    profile->AddTimePlayed(timeTaken > 0.0f ? static_cast<uint32_t>(timeTaken) : 0u);
    profile->Save();
}

void CGUILevelSummaryScreen::PressNext() {
    // After a result of 1, the level selection's row is advanced first, so that screen opens on
    // the following level; SelectNext leaves it on the last row when there is no following one.
    if (m_uResult == 1) {
        CGUILevelSelection::GetInstance()->SelectNext();
        GoTo(CStateWoolrunLevelSelection::GetInstance());
    }
}
void CGUILevelSummaryScreen::PressRestart() {
    // Restart and quit respond only when the result is not 1, and next only when it is, so each
    // result leaves just its own choices.
    if (m_uResult != 1) {
        GoTo(CStateWoolrunLevelLoading::GetInstance());
    }
}
void CGUILevelSummaryScreen::PressQuit() {
    if (m_uResult != 1) {
        GoTo(CStateWoolrunLevelSelection::GetInstance());
    }
}
// The confirm move takes the one forward choice for the result: next after a 1, restart otherwise.
void CGUILevelSummaryScreen::PressSelected() { m_uResult == 1 ? PressNext() : PressRestart(); }
// Back quits to level selection, which does nothing after a result of 1.
void CGUILevelSummaryScreen::Back() { PressQuit(); }
