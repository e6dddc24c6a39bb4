// GUI screen: the credits. Four portraits, each over its person's roles, the music and two lines
// of thanks, a back button to the main menu in the upper right corner; behind the half curtain,
// Redovu Rev and a sheep turning in the 3D scene.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

class CGUIButton;

class CGUICredits : public CGUIFrameRoot, public CSingleton<CGUICredits> {
public:
    CGUICredits();
    bool Initialise();
    void Update(float dt) override;  // the figures animate and turn 25 degrees a second
    void OnShow() override;          // the figures into the world, the half curtain on
    void OnHide() override;          // both away again

    CGUIButton* GetBackButton() const { return m_pBack; }

private:
    CGUIButton* m_pBack;  // a child
};
