// The base of every GUI screen. The manager shows and hides it behind the curtain and passes it
// the player's menu moves.
#pragma once

class CGUIFrameRoot {
public:
    CGUIFrameRoot() {}
    virtual ~CGUIFrameRoot() {}
    virtual bool Initialise() = 0;  // builds the screen
    virtual void OnShow() {}        // it became the current screen
    virtual void OnHide() {}        // it stopped being the current screen
    virtual void SelectNext() {}
    virtual void SelectPrevious() {}
    virtual void PressSelected() {}
    virtual void Back() {}
};
