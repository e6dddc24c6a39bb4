// GUI screen: shown while a level is paused: resume, restart, options and quit. Built once and
// shown again on every pause.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIPaused : public CGUIFrameRoot, public CSingleton<CGUIPaused> {
public:
    CGUIPaused();
    bool Initialise();  // a second call finds the screen built and changes nothing
    bool IsBuilt() const { return m_bBuilt; }

private:
    bool m_bBuilt;
};
