// GUI screen: shown once every level is done. The congratulation text, a next button to the
// credits (back leads there too) and, in the 3D scene, Redovu Rev beside Shep.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIButton;
class CGUIFont;

class CGUICongrats : public CGUIFrameRoot, public CSingleton<CGUICongrats> {
public:
    CGUICongrats();
    bool Initialise();
    void Update(float dt) override;  // the two figures' animations, then the frame
    void OnShow() override;          // Redovu Rev and Shep into the world, placed and animated
    void OnHide() override;          // out of it

    CGUIFont* GetText() const { return m_pText; }
    CGUIButton* GetNextButton() const { return m_pNext; }

private:
    CGUIFont*   m_pText;  // a child
    CGUIButton* m_pNext;  // a child
};
