// GUI screen: sound and music switches.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIOptions : public CGUIFrameRoot, public CSingleton<CGUIOptions> {
public:
    bool Initialise() override;
    void SetReturnToMainMenu();
    void SetReturnToPaused();
};
