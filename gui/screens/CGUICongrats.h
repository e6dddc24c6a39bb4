// GUI screen: shown when every level is done.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUICongrats : public CGUIFrameRoot, public CSingleton<CGUICongrats> {
public:
    bool Initialise();
    void PressSelected() override;  // next: the credits
    void Back() override;           // the credits too
};
