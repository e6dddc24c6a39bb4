/*
 * Builds the options screen as a centred column: the music and effects check boxes, then the
 * controls and back buttons. The static press callbacks reach the singleton's members through
 * GetInstance, toggle a box and pass its new state to the application's sound manager when there
 * is one. Back switches to the main menu or the pause state, whichever m_iReturnTarget names;
 * callers set that target before the screen is shown.
 */
#include "gui/screens/CGUIOptions.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "app/states/CStateWoolrunController.h"
#include "app/states/CStateWoolrunLevelPaused.h"
#include "app/states/CStateWoolrunMainMenu.h"
#include "gui/CGUIButton.h"
#include "gui/CGUISingleChoiceCheckBox.h"
#include "gui/CGUISprite.h"
#include "gui/screens/ScreenFlow.h"
#include "present/CSoundManager.h"

namespace {

// Returns null when no application instance exists, so the press handlers still toggle their box
// but send nothing to the sound manager.
CSoundManager* SoundManager() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetSoundManager() : nullptr;
}

}  // namespace

CGUIOptions::CGUIOptions()
    : m_pEffects(nullptr), m_pMusic(nullptr), m_iReturnTarget(0), m_pControls(nullptr), m_pBack(nullptr) {}

bool CGUIOptions::Initialise() {
    SetBounds(0.0f, 0.0f, 1024.0f, 768.0f);
    SetTitle(CreateGUISprite("title_options", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));

    m_pMusic = new CGUISingleChoiceCheckBox();
    m_pMusic->Initialise("b0_music", "b1_music", "i_on", "i_off", 200.0f, 200.0f, true);
    m_pMusic->SetPosition(512.0f - m_pMusic->GetWidth() * 0.5f, 200.0f);
    m_pMusic->SetCallback(PressMusic);
    AddComponent(m_pMusic);

    m_pEffects = new CGUISingleChoiceCheckBox();
    m_pEffects->Initialise("b0_soundeffects", "b1_soundeffects", "i_on", "i_off", 200.0f, 200.0f, true);
    // The effects box sits directly below the music box: its top is 200 plus the music box's
    // height.
    const float effectsY = 200.0f + m_pMusic->GetHeight();
    m_pEffects->SetPosition(512.0f - m_pEffects->GetWidth() * 0.5f, effectsY);
    m_pEffects->SetCallback(PressEffects);
    AddComponent(m_pEffects);

    m_pControls = new CGUIButton();
    // If a button fails to initialise, it is deleted and cleared before AddComponent, so the frame
    // never holds it. The check boxes added above stay in the frame.
    if (!m_pControls->Initialise("b0_controls", "b1_controls", 0.0f, 0.0f)) {
        delete m_pControls;
        m_pControls = nullptr;
        return LogFailureText("CGUIOptions::Initialise()");
    }
    // There is a 64-pixel gap between the effects box and the controls button. With boxes 50 high,
    // the controls button sits at 200 + 50 + 50 + 64 = 364, and back sits directly below it.
    const float controlsY = effectsY + m_pEffects->GetHeight() + 64.0f;
    m_pControls->SetPosition(512.0f - m_pControls->GetWidth() * 0.5f, controlsY);
    m_pControls->SetCallback(PressControls);
    AddComponent(m_pControls);

    m_pBack = new CGUIButton();
    if (!m_pBack->Initialise("b0_back", "b1_back", 0.0f, 0.0f)) {
        delete m_pBack;
        m_pBack = nullptr;
        return LogFailureText("CGUIOptions::Initialise()");
    }
    m_pBack->SetPosition(512.0f - m_pBack->GetWidth() * 0.5f, controlsY + m_pControls->GetHeight());
    m_pBack->SetCallback(PressBack);
    AddComponent(m_pBack);
    // The frame's own back action goes through PressBack as well, so it follows the same return
    // target as the button.
    SetBackCallback(PressBack);
    return true;
}

void CGUIOptions::PressMusic() {
    CGUISingleChoiceCheckBox* box = GetInstance()->m_pMusic;
    // The box is toggled first and then read, so the sound manager receives the state the box now
    // shows.
    box->Toggle();
    if (CSoundManager* sound = SoundManager()) {
        sound->SetMusicOn(box->IsTicked());
    }
}

void CGUIOptions::PressEffects() {
    CGUISingleChoiceCheckBox* box = GetInstance()->m_pEffects;
    box->Toggle();
    if (CSoundManager* sound = SoundManager()) {
        sound->SetEffectsOn(box->IsTicked());
    }
}

void CGUIOptions::PressControls() { ChangeApplicationState(CStateWoolrunController::GetInstance()); }

void CGUIOptions::PressBack() { GetInstance()->Back(); }

void CGUIOptions::Back() {
    // Only targets 1 and 2 act. The constructor's 0 leaves Back doing nothing until
    // SetReturnToMainMenu or SetReturnToPaused is called.
    if (m_iReturnTarget == kReturnMainMenu) {
        ChangeApplicationState(CStateWoolrunMainMenu::GetInstance());
    } else if (m_iReturnTarget == kReturnPaused) {
        ChangeApplicationState(CStateWoolrunLevelPaused::GetInstance());
    }
}
