// GUI screen: the music and sound-effects switches and the way to the controls. Reached from the
// main menu and from the pause screen; Back returns to whichever opened it.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

#include <cstdint>

class CGUIButton;
class CGUISingleChoiceCheckBox;

class CGUIOptions : public CGUIFrameRoot, public CSingleton<CGUIOptions> {
public:
    CGUIOptions();
    bool Initialise();
    void SetReturnToMainMenu() { m_iReturnTarget = kReturnMainMenu; }
    void SetReturnToPaused() { m_iReturnTarget = kReturnPaused; }
    bool ReturnsToPaused() const { return m_iReturnTarget == kReturnPaused; }
    int32_t GetReturnTarget() const { return m_iReturnTarget; }
    // The back button and the frame's back: the main menu or the pause screen; any other target
    // does nothing.
    void Back() override;

    CGUISingleChoiceCheckBox* GetMusicBox() const { return m_pMusic; }
    CGUISingleChoiceCheckBox* GetEffectsBox() const { return m_pEffects; }
    CGUIButton* GetControlsButton() const { return m_pControls; }
    CGUIButton* GetBackButton() const { return m_pBack; }

    static const int32_t kReturnMainMenu = 1;
    static const int32_t kReturnPaused = 2;

private:
    static void PressMusic();
    static void PressEffects();
    static void PressControls();
    static void PressBack();

    CGUISingleChoiceCheckBox* m_pEffects;  // children
    CGUISingleChoiceCheckBox* m_pMusic;
    int32_t                   m_iReturnTarget;
    CGUIButton*               m_pControls;
    CGUIButton*               m_pBack;
};
