// GUI screen: the intro screen, over the live intro level.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIIntro : public CGUIFrameRoot, public CSingleton<CGUIIntro> {
public:
    bool Initialise();  // a next button only when a profile file exists
    void PressSelected() override;  // next: the main menu
    bool HasNextButton() const { return m_bNext; }

private:
    bool m_bNext = false;
};
