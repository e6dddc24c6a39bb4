// GUI screen: the pad's controls, a picture of the pad with a back button (back does the same)
// to whichever state opened the screen.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIButton;

class CGUIControllerHelp : public CGUIFrameRoot, public CSingleton<CGUIControllerHelp> {
public:
    CGUIControllerHelp();
    bool Initialise();
    CGUIButton* GetBackButton() const { return m_pBack; }

private:
    CGUIButton* m_pBack;  // a child
};
