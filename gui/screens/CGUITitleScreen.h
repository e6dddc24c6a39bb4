// GUI screen: the main menu.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUITitleScreen : public CGUIFrameRoot, public CSingleton<CGUITitleScreen> {
public:
    bool Initialise() override;
};
