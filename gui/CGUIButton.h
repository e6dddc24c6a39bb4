// A two-state button: the normal sprite ("b0_" + name by convention), or the highlighted one
// ("b1_" + name) while it holds the screen's selection. Pressing runs its callback.
#pragma once

#include "gui/CGUIComponent.h"

class CGUIButton : public CGUIComponent {
public:
    CGUIButton();
    ~CGUIButton() override;

    // Both sprites at (x, y); its size is the normal sprite's. Missing textures are only logged.
    virtual bool Initialise(const char* normalName, const char* highlightedName, float x, float y);
    void SetPosition(float x, float y);  // top-left corner

    bool Release() override;  // the sprites
    void Update(float dt) override;  // an unselectable button loses its highlight
    void Render() override;
};
