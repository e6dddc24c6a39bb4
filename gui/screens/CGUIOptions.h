// GUI screen: sound and music switches.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIOptions : public CGUIFrameRoot, public CSingleton<CGUIOptions> {
public:
    bool Initialise();
    void SetReturnToMainMenu() { m_bReturnToPaused = false; }
    void SetReturnToPaused() { m_bReturnToPaused = true; }
    bool ReturnsToPaused() const { return m_bReturnToPaused; }
    void PressControls();           // the pad's controls
    void PressSelected() override;  // the controls
    void Back() override;           // to the title or the pause screen, whichever came here

private:
    bool m_bReturnToPaused = false;
};
