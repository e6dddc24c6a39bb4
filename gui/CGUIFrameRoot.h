// The base of every GUI screen.
#pragma once

class CGUIFrameRoot {
public:
    CGUIFrameRoot() {}
    virtual ~CGUIFrameRoot() {}
    virtual bool Initialise() = 0;  // builds the screen
};
