// What the menu screens share beyond gui/GuiCallbacks.h: change the application to any state
// (the current state becomes the previous one, its Exit runs, then the new state's Enter), reach
// its GUI manager and its profile (nothing while there is no application), column buttons and
// stat-icon rows.
#pragma once

#include "game/common/CState.h"
#include "gui/CGUIComponent.h"

#include <cstddef>

class CGUIComponent;
class CGUIFrameRoot;
class CGUIManager;
class CGUIStatIcon;
class CWNProfile;
class CWoolrun;

void ChangeApplicationState(CState<CWoolrun>* state);
// The application's GUI manager, or null.
CGUIManager* ApplicationGUIManager();
// The application's current profile, or null (no application, or no profile chosen).
CWNProfile* ApplicationProfile();
// Saves the profile; when that fails the player is told in a box naming it, since the screen
// shows no sign of it (the old file stays whole, and the profile keeps what it holds for the next
// save). False then, with the caller's line logged.
bool SaveProfileOrTell(const CWNProfile& profile, const char* caller, const char* failure);
// Moves the frame's selection forward until it is on that child (a selectable child of the
// frame); the selection of a frame whose children were removed and added again.
void SelectComponent(CGUIFrameRoot* frame, const CGUIComponent* component);

// One button of a column centred on x 512: its two textures, its top and what it does.
struct CentredButton {
    const char* normal;
    const char* highlighted;
    float y;
    GUICallback press;
};
// Adds the buttons to the frame in order (the first is selected first).
void AddCentredButtons(CGUIFrameRoot* frame, const CentredButton* buttons, size_t count);

// One stat icon of a screen: its sprite, where it stands and the words around its value.
struct StatIconRow {
    const char* sprite;
    float x, y;
    const char* prefix;
    const char* suffix;
};
// The icon made as the row says, showing `value`, attached to the frame (which owns it from then on).
CGUIStatIcon* CreateStatIcon(const StatIconRow& row, const char* value, CGUIFrameRoot* frame);
