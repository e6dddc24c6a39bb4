// GUI screen: the result of a level.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CLevel;

class CGUILevelSummaryScreen : public CGUIFrameRoot, public CSingleton<CGUILevelSummaryScreen> {
public:
    bool Initialise() override;
    void SetLevelResult(CLevel* level);
};
