/*
 * Builds buttons against the right edge and drives the GUI manager's character models for a
 * screen. ShowGUIFigures shows each listed model, turns and places it, and starts its looped clip.
 * AnimateGUIFigures advances those clips by dt, and HideGUIFigures takes the models out again. All
 * three take the same kind of table and return at once while there is no GUI manager.
 */
#include "gui/screens/ScreenParts.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIManager.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelReference.h"

#include <string>

CGUIButton* CreateRightButton(const char* name, GUICallback callback, int rowsUp, const char* where, bool* failed) {
    // The callback and position are set even when Initialise failed, so a failed button is still
    // sized from whatever GetWidth and GetHeight report.
    const std::string normal = std::string("b0_") + name;
    const std::string highlighted = std::string("b1_") + name;
    CGUIButton* button = new CGUIButton();
    const bool ok = button->Initialise(normal.c_str(), highlighted.c_str(), 0.0f, 0.0f);
    if (!ok) {
        LogFailure(where, "FAILED: Could not create a button");
    }
    if (failed != nullptr) {
        *failed = !ok;
    }
    button->SetCallback(callback);
    // For a button 64 high, rowsUp 2 puts its top at 768 - 2 * 64 = 640, one button height above
    // the bottom row; rowsUp 1 gives 704.
    const float y = rowsUp <= 0 ? 0.0f : kScreenHeight - static_cast<float>(rowsUp) * button->GetHeight();
    button->SetPosition(kScreenWidth - button->GetWidth(), y);
    return button;
}

CGUIManager* ApplicationGUI() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetGUIManager() : nullptr;
}

void ShowGUIFigures(const GUIFigure* figures, size_t count) {
    CGUIManager* gui = ApplicationGUI();
    if (gui == nullptr) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const GUIFigure& figure = figures[i];
        gui->ShowGUIModel(figure.model);
        // The model and its animation manager are looked up separately, so a figure with no model
        // can still have its clip started, and one with no animation manager is still placed.
        if (CModelReference* model = gui->GetGUIModel(figure.model)) {
            if (figure.turned) {
                model->SetRotationY(figure.turn);
            }
            model->SetPosition(&figure.position);
        }
        if (CAnimationHierarchicalManager* animation = gui->GetGUIModelAnimationManager(figure.model)) {
            animation->PlayLooped(figure.clip, 1.0f);
        }
    }
}

void AnimateGUIFigures(const GUIFigure* figures, size_t count, float dt) {
    CGUIManager* gui = ApplicationGUI();
    if (gui == nullptr) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (CAnimationHierarchicalManager* animation = gui->GetGUIModelAnimationManager(figures[i].model)) {
            animation->UpdateAnimation(dt);
        }
    }
}

void HideGUIFigures(const GUIFigure* figures, size_t count) {
    CGUIManager* gui = ApplicationGUI();
    if (gui == nullptr) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        gui->HideGUIModel(figures[i].model);
    }
}
