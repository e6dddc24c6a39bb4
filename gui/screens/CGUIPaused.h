// GUI screen: the pause screen.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIPaused : public CGUIFrameRoot, public CSingleton<CGUIPaused> {
public:
    bool Initialise();
    enum Button { kResume, kRestart, kOptions, kQuit, kButtons };
    void Press(Button button);
    void SelectNext() override;
    void SelectPrevious() override;
    void PressSelected() override;
    void Back() override;  // resumes

private:
    int m_iSelected = 0;
};
