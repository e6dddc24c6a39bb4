// GUI screen: the first screen, over the live intro level. Two lines of small print at the foot
// of the screen and, once a profile file exists, a next button to the main menu; without one
// nothing is selectable and the menu keys only make their sound.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIButton;
class CGUIFont;

class CGUIIntro : public CGUIFrameRoot, public CSingleton<CGUIIntro> {
public:
    CGUIIntro();
    bool Initialise();
    // The menu figures' animations and models (as the title screen runs them), then the frame.
    void Update(float dt) override;

    bool HasNextButton() const { return m_pNext != nullptr; }
    CGUIButton* GetNextButton() const { return m_pNext; }
    CGUIFont* GetSmallPrint(int i) const { return i >= 0 && i < 2 ? m_pSmallPrint[i] : nullptr; }

private:
    CGUIButton* m_pNext;           // a child, when there is one
    CGUIFont*   m_pSmallPrint[2];  // children: upper, lower
};
