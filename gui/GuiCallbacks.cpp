/*
 * Free functions that move the application's state machine to singleton states. Each one does
 * nothing when there is no application instance or machine.
 */
#include "gui/GuiCallbacks.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunLevelActive.h"
#include "app/states/CStateWoolrunLevelIntro.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "game/level/CLevel.h"

namespace {

CStateMachine<CWoolrun>* Machine() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetStateMachine() : nullptr;
}

void ChangeTo(CState<CWoolrun>* state) {
    // A missing machine makes the change a no-op, not a failure.
    if (CStateMachine<CWoolrun>* machine = Machine()) {
        machine->ChangeState(state);
    }
}

}  // namespace

void GoToCredits() { ChangeTo(CStateWoolrunCredits::GetInstance()); }
void GoToMainMenu() { ChangeTo(CStateWoolrunMainMenu::GetInstance()); }
void GoToLevelActive() { ChangeTo(CStateWoolrunLevelActive::GetInstance()); }

void RevertToPreviousState() {
    CStateMachine<CWoolrun>* machine = Machine();
    // Before any change there is no state to go back to.
    if (machine != nullptr && machine->GetPreviousState() != nullptr) {
        machine->RevertToPreviousState();
    }
}

void GoToLevelIntro() {
    // A released level (a failed or undone load) has nothing to brief.
    CWoolrun* application = CWoolrun::PeekInstance();
    // A missing level does not stop the change; only a loaded level that is released does.
    if (application == nullptr || (application->GetLevel() != nullptr && application->GetLevel()->IsReleased())) {
        return;
    }
    ChangeTo(CStateWoolrunLevelIntro::GetInstance());
}
