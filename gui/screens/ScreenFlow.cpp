#include "gui/screens/ScreenFlow.h"

#include "app/CWoolrun.h"
#include "gui/CGUIFrameRoot.h"

void ChangeApplicationState(CState<CWoolrun>* state) {
    CWoolrun* application = CWoolrun::PeekInstance();
    if (application != nullptr && application->GetStateMachine() != nullptr) {
        application->GetStateMachine()->ChangeState(state);
    }
}

CGUIManager* ApplicationGUIManager() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetGUIManager() : nullptr;
}

void SelectComponent(CGUIFrameRoot* frame, const CGUIComponent* component) {
    if (component == nullptr || !component->IsSelectable() || !frame->HasChild(component)) {
        return;
    }
    for (uint32_t i = 0; i <= frame->GetChildCount() && frame->GetSelectedComponent() != component; ++i) {
        frame->MoveSelectionForward();
    }
}
