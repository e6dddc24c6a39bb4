// GUI screen: the credits.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUICredits : public CGUIFrameRoot, public CSingleton<CGUICredits> {
public:
    bool Initialise();
    void PressSelected() override;  // back
    void Back() override;
};
