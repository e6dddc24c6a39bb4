/*
 * These helpers reach the application through CWoolrun::PeekInstance, so each one does nothing, or
 * returns null, while there is no application. Buttons and stat icons are made with new and handed
 * to the frame. SelectComponent uses only the frame's own forward moves, and the frame decides
 * which children a move can land on.
 */
#include "gui/screens/ScreenFlow.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/input/CWNProfile.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIStatIcon.h"

#include <windows.h>

#include <string>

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

CWNProfile* ApplicationProfile() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetProfile() : nullptr;
}

bool SaveProfileOrTell(const CWNProfile& profile, const char* caller, const char* failure) {
    if (profile.Save()) {
        return true;
    }
    LogFailure(caller, failure);
    const std::string text = "The profile " + profile.GetName() + " could not be saved.";
    // A message box with no owner window blocks this thread until the player presses OK, so the
    // caller carries on only after the player has seen the message.
    MessageBoxA(nullptr, text.c_str(), "Woolrun", MB_OK);
    return false;
}

void SelectComponent(CGUIFrameRoot* frame, const CGUIComponent* component) {
    if (component == nullptr || !component->IsSelectable() || !frame->HasChild(component)) {
        return;
    }
    // The loop ends as soon as the selection is on the component, or after GetChildCount() + 1
    // moves. It stops even if the selection never lands there: with 5 children, at most 6 moves
    // are made.
    for (uint32_t i = 0; i <= frame->GetChildCount() && frame->GetSelectedComponent() != component; ++i) {
        frame->MoveSelectionForward();
    }
}

void AddCentredButtons(CGUIFrameRoot* frame, const CentredButton* buttons, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        CGUIButton* button = new CGUIButton();
        // The button is made at the origin, and AddComponentCentred then places it at
        // buttons[i].y.
        button->Initialise(buttons[i].normal, buttons[i].highlighted, 0.0f, 0.0f);
        button->SetCallback(buttons[i].press);
        frame->AddComponentCentred(button, buttons[i].y);
    }
}

CGUIStatIcon* CreateStatIcon(const StatIconRow& row, const char* value, CGUIFrameRoot* frame) {
    CGUIStatIcon* icon = new CGUIStatIcon();
    icon->Initialise(row.sprite, row.x, row.y, value);
    icon->SetPrefix(row.prefix);
    icon->SetSuffix(row.suffix);
    AttachIconToFrame(icon, frame);
    icon->SetValueText(value);
    return icon;
}
