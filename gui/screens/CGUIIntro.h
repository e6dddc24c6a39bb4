// GUI screen: the intro screen, over the live intro level.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIIntro : public CGUIFrameRoot, public CSingleton<CGUIIntro> {
public:
    bool Initialise() override;
};
