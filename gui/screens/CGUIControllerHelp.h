// GUI screen: the pad's controls.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIControllerHelp : public CGUIFrameRoot, public CSingleton<CGUIControllerHelp> {
public:
    bool Initialise();
    void PressSelected() override;  // back
    void Back() override;
};
