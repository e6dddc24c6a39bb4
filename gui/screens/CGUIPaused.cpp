/*
 * Builds the pause screen once: a title and four centred buttons taken from a table. Each button
 * calls a free function that switches the application state; resume instead asks the application
 * to return to the active level.
 */
#include "gui/screens/CGUIPaused.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "app/states/CStateWoolrunOptions.h"
#include "gui/CGUIButton.h"
#include "gui/CGUISprite.h"
#include "gui/screens/ScreenFlow.h"

namespace {

void PressResume() {
    // When no application instance exists, resume does nothing.
    if (CWoolrun* application = CWoolrun::PeekInstance()) {
        application->ChangeStateToLevelActive();
    }
}
// The same level again, loaded behind the curtain.
void PressRestart() { ChangeApplicationState(CStateWoolrunLevelLoading::GetInstance()); }
void PressOptions() { ChangeApplicationState(CStateWoolrunOptions::GetInstance()); }
void PressQuit() { ChangeApplicationState(CStateWoolrunMainMenu::GetInstance()); }

}  // namespace

CGUIPaused::CGUIPaused() : m_bBuilt(false) {}

bool CGUIPaused::Initialise() {
    // The guard stops a repeated call from adding a second set of buttons to the frame.
    if (m_bBuilt) {
        return true;
    }
    SetBounds(0.0f, 0.0f, 1024.0f, 768.0f);
    SetTitle(CreateGUISprite("title_paused", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    struct ButtonRow {
        const char* normal;
        const char* highlighted;
        float y;
        void (*press)();
    };
    // Buttons are 96 pixels apart, from y 256 to 544. They are added to the frame in table order.
    const ButtonRow buttons[] = {
        {"b0_back", "b1_back", 256.0f, PressResume},
        {"b0_restartlevel", "b1_restartlevel", 352.0f, PressRestart},
        {"b0_options", "b1_options", 448.0f, PressOptions},
        {"b0_quitlevel", "b1_quitlevel", 544.0f, PressQuit},
    };
    for (const ButtonRow& row : buttons) {
        CGUIButton* button = new CGUIButton();
        button->Initialise(row.normal, row.highlighted, 0.0f, 0.0f);
        button->SetCallback(row.press);
        AddComponentCentred(button, row.y);
    }
    m_bBuilt = true;
    return true;
}
