// What the menu screens' buttons do to the application beyond gui/GuiCallbacks.h: change to any
// state (the current state becomes the previous one, its Exit runs, then the new state's
// Enter), and reach the GUI manager. Both do nothing while there is no application.
#pragma once

#include "game/common/CState.h"

class CGUIComponent;
class CGUIFrameRoot;
class CGUIManager;
class CWoolrun;

void ChangeApplicationState(CState<CWoolrun>* state);
// The application's GUI manager, or null.
CGUIManager* ApplicationGUIManager();
// Moves the frame's selection forward until it is on that child (a selectable child of the
// frame); the selection of a frame whose children were removed and added again.
void SelectComponent(CGUIFrameRoot* frame, const CGUIComponent* component);
