// What the informational screens share: the virtual screen's size, their buttons against the
// right edge, and the GUI manager's character models that some of them show in the 3D scene.
#pragma once

#include "engine/core/RwVector.h"
#include "gui/CGUIComponent.h"

#include <cstddef>
#include <cstdint>

class CGUIButton;
class CGUIManager;

// The virtual screen the screens lay out on.
constexpr float kScreenWidth = 1024.0f;
constexpr float kScreenHeight = 768.0f;

// The button of the textures "b0_" + name and "b1_" + name with its right edge on the screen's
// and its top edge `rowsUp` of its own heights above the bottom (1: the lower right corner); a
// `rowsUp` of 0 or less puts it at the top of the screen. A button that fails to initialise is
// logged under `where` and `*failed` (when given) is set; it is returned all the same: the
// caller decides whether its screen can do without it.
CGUIButton* CreateRightButton(const char* name, GUICallback callback, int rowsUp, const char* where, bool* failed);

// The application's GUI manager; null before there is one.
CGUIManager* ApplicationGUI();

// One of the GUI manager's character models as a screen shows it: where it stands, how it is
// turned about Y (when `turned`) and which clip it loops over one second.
struct GUIFigure {
    uint32_t model;
    bool     turned;
    float    turn;
    RwV3d    position;
    int32_t  clip;
};
void ShowGUIFigures(const GUIFigure* figures, size_t count);  // into the world, placed, playing
void AnimateGUIFigures(const GUIFigure* figures, size_t count, float dt);
void HideGUIFigures(const GUIFigure* figures, size_t count);
