// GUI screen: the main menu.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUITitleScreen : public CGUIFrameRoot, public CSingleton<CGUITitleScreen> {
public:
    bool Initialise();
    // Buttons in order: play, profiles, options, credits, quit.
    enum Button { kPlay, kProfiles, kOptions, kCredits, kQuit, kButtons };
    void Press(Button button);
    void SelectNext() override;
    void SelectPrevious() override;
    void PressSelected() override;
    int GetSelected() const { return m_iSelected; }

private:
    int m_iSelected = 0;
};
