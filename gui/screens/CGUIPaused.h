// GUI screen: the pause screen.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIPaused : public CGUIFrameRoot, public CSingleton<CGUIPaused> {
public:
    bool Initialise() override;
};
