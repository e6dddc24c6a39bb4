// GUI screen: choosing a level.
#pragma once

#include "game/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUILevelSelection : public CGUIFrameRoot, public CSingleton<CGUILevelSelection> {
public:
    bool Initialise() override;
    void UpdateRows();
    void UpdateBestTimes();
};
