// GUI screen: the mission of a level before it starts.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CLevel;

class CGUILevelIntro : public CGUIFrameRoot, public CSingleton<CGUILevelIntro> {
public:
    bool Initialise();
    void SetLevelInfo(CLevel* level);
    void PressSelected() override;  // play: the level runs
};
