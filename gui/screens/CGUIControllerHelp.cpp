/*
 * Builds the controller help screen from a title, the pad picture and a right-hand back button;
 * the button and the back key both call RevertToPreviousState. If the button could not be created,
 * it is deleted and Initialise returns false.
 */
#include "gui/screens/CGUIControllerHelp.h"

#include "gui/CGUIButton.h"
#include "gui/CGUISprite.h"
#include "gui/GuiCallbacks.h"
#include "gui/screens/ScreenParts.h"

CGUIControllerHelp::CGUIControllerHelp() : m_pBack(nullptr) {}

bool CGUIControllerHelp::Initialise() {
    SetTitle(CreateGUISprite("title_controls", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    AddComponent(CreateGUISprite("bg_controller", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    bool failed = false;
    CGUIButton* back = CreateRightButton("back", RevertToPreviousState, 1, "CGUIControllerHelp::Initialise()", &failed);
    if (failed) {
        delete back;
        return false;
    }
    m_pBack = back;
    AddComponent(back);
    SetBackCallback(RevertToPreviousState);
    return true;
}
