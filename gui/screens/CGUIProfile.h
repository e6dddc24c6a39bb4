// GUI screen: choosing or creating a player profile.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIProfile : public CGUIFrameRoot, public CSingleton<CGUIProfile> {
public:
    bool Initialise() override;
    void SetShowBackButton(bool show);
};
