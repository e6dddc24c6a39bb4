// GUI screen: the main menu. The title, the subtitle, five buttons (play, profiles, options,
// credits, quit) and two notice lines; behind it, in the 3D scene, Redovu Rev and three sheep of
// the GUI manager's models, animated.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIFont;

class CGUITitleScreen : public CGUIFrameRoot, public CSingleton<CGUITitleScreen> {
public:
    CGUITitleScreen();
    bool Initialise();
    void Update(float dt) override;  // the figures' animations and models, then the frame
    void OnShow() override;          // the figures back in place, their clips restarted
    void OnHide() override;

    // The four figures' animations and models (GUI models 0-3); the intro screen runs the same.
    static void UpdateGUIModels(float dt);
    static const int kFigures = 4;

    CGUIFont* GetNoticeLine(int i) const { return i >= 0 && i < 2 ? m_pNotice[i] : nullptr; }

private:
    void BuildScreen();
    void PlaceGUIModels();

    CGUIFont* m_pNotice[2];  // children of the frame
};
