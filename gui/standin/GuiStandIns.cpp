// Stand-in, replaced by the interface (gui/, over the 2D toolkit).
// A manager whose curtain runs its phases but draws nothing, each call recorded
// (app/standin/StandInLog.h). The screens, the stat icon and the HUD stand in from files of
// their own.
#include "app/standin/StandInLog.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUIManager.h"

CGUIManager::CGUIManager()
    : m_pGUIModels{}, m_pGUIModelAnimations{}, m_pDebugLines{}, m_pCurrent(nullptr), m_pRequested(nullptr),
      m_pCurtain(nullptr), m_fCurtainTimer(0.0f), m_fCurtainScale(kCurtainScale), m_bCurtainClosing(false),
      m_bCurtainOpening(false), m_bCurtainHeld(true), m_bCurtainFrozen(false), m_bSharedBackground(true),
      m_pSharedBackground(nullptr), m_bHalfCurtain(false), m_pHalfCurtain(nullptr), m_ppGUISounds(nullptr),
      m_uNumGUISounds(0), m_iCurrentGUISound(-1), m_bToolkitOpen(false) {}
CGUIManager::~CGUIManager() {}
bool CGUIManager::Initialise() {
    m_fCurtainScale = kCurtainScale;
    HoldCurtain();
    return StandInCall("CGUIManager::Initialise");
}
void CGUIManager::Update(float dt) {
    if (!m_bCurtainFrozen) {
        StepCurtain(dt);
    }
}
void CGUIManager::Render() { StandInCall("CGUIManager::Render"); }

void CGUIManager::HoldCurtain() {
    m_bCurtainHeld = true;
    m_fCurtainTimer = 0.0f;
}

// One phase acts per update, held before opening before closing: a request made while the
// curtain holds or opens waits for the opening to end, then swaps at once.
void CGUIManager::StepCurtain(float dt) {
    if (m_bCurtainHeld) {
        m_fCurtainTimer += dt;
        if (m_fCurtainTimer > kHoldSeconds) {
            m_bCurtainHeld = false;
            m_fCurtainTimer = 0.0f;
            m_bCurtainOpening = true;
        }
    } else if (m_bCurtainOpening) {
        m_fCurtainTimer += 4.0f * dt;
        m_fCurtainScale = (1.0f - m_fCurtainTimer) * kCurtainScale;
        if (m_fCurtainScale < 0.0f) {
            m_fCurtainScale = 0.0f;
            m_bCurtainOpening = false;
        }
    } else if (m_bCurtainClosing) {
        m_fCurtainTimer += 4.0f * dt;
        m_fCurtainScale = m_fCurtainTimer * kCurtainScale;
        if (m_fCurtainScale > kCurtainScale) {
            m_fCurtainScale = kCurtainScale;
            CGUIFrameRoot* old = m_pCurrent;
            m_pCurrent = nullptr;
            if (old != nullptr) {
                old->OnHide();
            }
            if (m_pRequested != nullptr) {
                m_pCurrent = m_pRequested;
                m_pRequested = nullptr;
            }
            if (m_pCurrent != nullptr) {
                m_pCurrent->OnShow();
            }
            m_bCurtainClosing = false;
            HoldCurtain();
        }
    }
}

void CGUIManager::ForgetFrame(CGUIFrameRoot* screen) {
    if (screen == nullptr) {
        return;
    }
    if (m_pCurrent == screen) {
        m_pCurrent = nullptr;
    }
    if (m_pRequested == screen) {
        m_pRequested = nullptr;
    }
}

// Menu moves are recorded and passed to the current screen.
void CGUIManager::SelectPrevious() {
    if (m_pCurrent != nullptr) {
        StandInCall("CGUIManager::SelectPrevious");
        m_pCurrent->SelectPrevious();
    }
}
void CGUIManager::SelectNext() {
    if (m_pCurrent != nullptr) {
        StandInCall("CGUIManager::SelectNext");
        m_pCurrent->SelectNext();
    }
}
void CGUIManager::PressSelected() {
    if (m_pCurrent != nullptr) {
        StandInCall("CGUIManager::PressSelected");
        m_pCurrent->PressSelected();
    }
}
void CGUIManager::Back() {
    if (m_pCurrent != nullptr) {
        StandInCall("CGUIManager::Back");
        m_pCurrent->Back();
    }
}

void CGUIManager::SetDebugText(uint32_t line, const std::string& text) {
    if (line >= 10) {
        return;
    }
    // The first line names the application's state: each change is recorded, so a run of the
    // whole program can be followed afterwards.
    if (line == 0 && text != m_debugText[0]) {
        StandInCall(text.c_str());
    }
    m_debugText[line] = text;
}

const std::string& CGUIManager::GetDebugText(uint32_t line) const {
    static const std::string kNone;
    return line < 10 ? m_debugText[line] : kNone;
}

void CGUIManager::SetCurrentFrame(CGUIFrameRoot* screen) {
    StandInCall("CGUIManager::SetCurrentFrame");
    m_pCurrent = screen;
    if (screen != nullptr) {
        screen->OnShow();
    }
}

void CGUIManager::RequestFrame(CGUIFrameRoot* screen) {
    if (screen != m_pCurrent && screen != m_pRequested) {
        m_pRequested = screen;
        m_fCurtainTimer = 0.0f;
        m_bCurtainClosing = true;
    }
}

void CGUIManager::PlaySoundLooped(int32_t i) { m_iCurrentGUISound = i; }
void CGUIManager::PlaySound(int32_t i) { m_iCurrentGUISound = i; }
void CGUIManager::StopSound() { m_iCurrentGUISound = -1; }
bool CGUIManager::InitialiseSounds() { return true; }
CSoundReference* CGUIManager::GetGUISound(uint32_t i) const {
    return m_ppGUISounds != nullptr && i < m_uNumGUISounds ? m_ppGUISounds[i] : nullptr;
}
CModelReference* CGUIManager::GetGUIModel(uint32_t i) const { return i < kNumGUIModels ? m_pGUIModels[i] : nullptr; }
CAnimationHierarchicalManager* CGUIManager::GetGUIModelAnimationManager(uint32_t i) const {
    return i < kNumGUIModels ? m_pGUIModelAnimations[i] : nullptr;
}
void CGUIManager::ShowGUIModel(uint32_t i) { (void)i; }
void CGUIManager::HideGUIModel(uint32_t i) { (void)i; }
