/*
 * Runs the interface: one current screen that receives updates, rendering and the player's menu
 * moves, and a curtain that hides every change of screen. RequestFrame stores a pending screen and
 * starts the curtain closing. Each Update lets the screen update and then moves the curtain one
 * step; once the curtain is fully closed, StepCurtain hides the old screen, shows the pending one,
 * holds and reopens. Render draws in layered groups with the curtain last. Initialise opens the 2D
 * toolkit and builds the sprites, sounds and models that the other methods use, and those methods
 * null-check what they touch.
 */
#include "gui/CGUIManager.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "engine/toolkit2d/Rt2d.h"
#include "engine/world/RpRandom.h"
#include "gui/CGUIFrameRoot.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CLevelCamera.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"
#include "present/CSoundManager.h"
#include "present/CSoundReference.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

// Indexed by the GUISound values; InitialiseSounds passes each index to the sound manager as the
// sound's id, along with the name.
const char* const kGUISoundNames[CGUIManager::kNumGUISounds] = {"sound_ui_optionscroll", "sound_ui_optionselect",
                                                                 "sound_ui_chaching"};
// CreateRandomBackground picks an entry by masking a random value with 3, so this count and that
// mask must change together.
const char* const kBackgroundNames[4] = {"bg_farm", "bg_city", "bg_mountain", "bg_bush"};

}  // namespace

// Starts with no screens, sprites or sounds, and with the curtain held and its timer at 0; -1
// marks that no interface sound is current.
CGUIManager::CGUIManager()
    : m_pGUIModels{}, m_pGUIModelAnimations{}, m_pDebugLines{}, m_pCurrent(nullptr), m_pRequested(nullptr),
      m_pCurtain(nullptr), m_fCurtainTimer(0.0f), m_fCurtainScale(0.0f), m_bCurtainClosing(false),
      m_bCurtainOpening(false), m_bCurtainHeld(true), m_bCurtainFrozen(false), m_bSharedBackground(false),
      m_pSharedBackground(nullptr), m_bHalfCurtain(false), m_pHalfCurtain(nullptr), m_ppGUISounds(nullptr),
      m_uNumGUISounds(0), m_iCurrentGUISound(-1), m_bToolkitOpen(false) {}

// Frees the debug fonts, the three sprites, the models, the animation managers and the sounds. The
// screens held in m_pCurrent and m_pRequested are not deleted here.
CGUIManager::~CGUIManager() {
    for (CGUIFont*& line : m_pDebugLines) {
        delete line;
        line = nullptr;
    }
    delete m_pCurtain;
    m_pCurtain = nullptr;
    delete m_pSharedBackground;
    m_pSharedBackground = nullptr;
    m_bSharedBackground = false;
    delete m_pHalfCurtain;
    m_pHalfCurtain = nullptr;
    m_bHalfCurtain = false;
    for (uint32_t i = 0; i < kNumGUIModels; ++i) {
        if (m_pGUIModels[i] != nullptr) {
            // Taken out of the world before the delete, since ShowGUIModel may have added it.
            m_pGUIModels[i]->RemoveFromWorld();
            delete m_pGUIModels[i];
            m_pGUIModels[i] = nullptr;
        }
        delete m_pGUIModelAnimations[i];
        m_pGUIModelAnimations[i] = nullptr;
    }
    if (m_ppGUISounds != nullptr) {
        for (uint32_t i = 0; i < m_uNumGUISounds; ++i) {
            delete m_ppGUISounds[i];
        }
        delete[] m_ppGUISounds;
        m_ppGUISounds = nullptr;
    }
    m_uNumGUISounds = 0;
    m_iCurrentGUISound = -1;
    // Closed only when the open in Initialise reported success.
    if (m_bToolkitOpen) {
        Rt2dToolkitClose();
        m_bToolkitOpen = false;
    }
    m_fCurtainTimer = 0.0f;
    m_pCurrent = nullptr;
}

bool CGUIManager::Initialise() {
    // The interface draws on the level camera's raster: its camera is the toolkit's device.
    CWoolrun* application = CWoolrun::PeekInstance();
    CLevelCamera* levelCamera = application != nullptr ? application->GetLevelCamera() : nullptr;
    RwCamera* camera = levelCamera != nullptr ? levelCamera->GetRwCamera() : nullptr;
    Rt2dDeviceBindCamera(camera);
    m_bToolkitOpen = Rt2dToolkitOpen(camera) != 0;
    Rt2dSetTransformFlags(rt2dTRANSFORMALLOPAQUE | rt2dTRANSFORMNOCLIPPING);
    Rt2dSetTolerance(32.0f);
    // The 1024 by 768 device rectangle matches the curtain's centre of (512, 384) set below.
    Rt2dDeviceSetRect(0.0f, 0.0f, 1024.0f, 768.0f);

    CreateDebugText();  // the lines are never drawn: a failure here stops nothing

    // The curtain starts at full scale 12 and held, so the first screen appears only after the 0.5
    // s hold and the 0.25 s opening.
    m_fCurtainScale = kCurtainScale;
    m_pCurtain = new CGUISprite();
    if (!m_pCurtain->Initialise("i_curtain")) {
        // An early return here leaves the sounds, background, half curtain and models unmade.
        return LogFailure("CGUIManager::Initialise()", "FAILED: Could not create the curtain sprite i_curtain");
    }
    m_pCurtain->SetCentre(512.0f, 384.0f);
    m_pCurtain->SetScale(kCurtainScale, kCurtainScale);
    m_pCurtain->SetAlpha(1.0f);

    HoldCurtain();
    m_fCurtainTimer = 0.0f;
    // The base InitialiseSounds returns true on every path, so only an override can fail here.
    if (!InitialiseSounds()) {
        return LogFailure("CGUIManager::Initialise()", "FAILED: Could not initialise gui sounds.");
    }
    // None of these three report failure: a missing texture gives a sprite that draws nothing, and
    // a missing model leaves its slots null.
    CreateRandomBackground();
    CreateHalfCurtain();
    CreateGUIModels();
    return true;
}

bool CGUIManager::CreateDebugText() {
    for (uint32_t i = 0; i < kNumDebugLines; ++i) {
        delete m_pDebugLines[i];
        m_pDebugLines[i] = new CGUIFont();
        if (!m_pDebugLines[i]->Initialise(kGUIFontName)) {
            return false;
        }
        m_pDebugLines[i]->SetPosition(100.0f, 100.0f + 50.0f * static_cast<float>(i));
        m_pDebugLines[i]->SetText("---");
    }
    return true;
}

void CGUIManager::CreateRandomBackground() {
    if (m_pSharedBackground != nullptr) {
        return;
    }
    // Chosen once: the background stays the same for the whole run.
    RpRandomSeed(timeGetTime());
    // Masking with 3 keeps the index in 0-3, the four entries of kBackgroundNames.
    const uint32_t index = RpRandomNext() & 3;
    // White, opaque and at scale 1, with its top-left corner at (0, 0). Render draws it only while
    // a screen is current and the shared-background flag is on.
    m_pSharedBackground = CreateGUISprite(kBackgroundNames[index], 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
}

void CGUIManager::CreateHalfCurtain() {
    if (m_pHalfCurtain != nullptr) {
        return;
    }
    m_pHalfCurtain = CreateGUISprite("i_halfcurtain", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    m_pHalfCurtain->SetScale(128.0f, 128.0f);
}

void CGUIManager::CreateGUIModels() {
    // Slots 0-4 fill kNumGUIModels; slots 1-3 share one model name, but each slot gets its own
    // reference and animation manager.
    CreateGUIModelReference("farmerjoe", 0);
    CreateGUIModelReference("sheep", 1);
    CreateGUIModelReference("sheep", 2);
    CreateGUIModelReference("sheep", 3);
    CreateGUIModelReference("shep", 4);
}

// A model that can't be made leaves both its entries null: the screens that show, hide or
// animate it skip it.
void CGUIManager::CreateGUIModelReference(const char* name, uint32_t i) {
    CWoolrun* application = CWoolrun::PeekInstance();
    CModelManager* models = application != nullptr ? application->GetModelManager() : nullptr;
    CModel* model = models != nullptr ? models->GetCharacterModel(1, name) : nullptr;
    CModelReference* reference = new CModelReference();
    if (model == nullptr || !reference->Initialise(model)) {
        LogFailureText("!CGUIManager->CreateGUIModelReference");
        delete reference;
        return;
    }
    // A cel-shading failure is only logged, and the model is still kept.
    if (!reference->InitialiseCelShading()) {
        LogFailure("CGUIManager::CreateGUIModelReference", "!m_pModelReference->InitialiseCelShading()");
    }
    CAnimationHierarchicalManager* animations = new CAnimationHierarchicalManager();
    animations->Initialise();
    animations->AttachAnimations(reference);
    // Both slots are set together only on success, so a slot's model and its animation manager are
    // either both null or both set.
    m_pGUIModels[i] = reference;
    m_pGUIModelAnimations[i] = animations;
}

// The screen updates before the curtain step, so a RequestFrame made during the update, with the
// curtain open, starts closing in this same call.
void CGUIManager::Update(float dt) {
    if (m_pCurrent != nullptr) {
        m_pCurrent->Update(dt);
    }
    if (!m_bCurtainFrozen) {
        StepCurtain(dt);
    }
}

// Restarts the 0.5 s count from zero. The opening and closing flags are left as they are, but
// StepCurtain checks the held phase first.
void CGUIManager::HoldCurtain() {
    m_bCurtainHeld = true;
    m_fCurtainTimer = 0.0f;
}

// One phase acts per update, held before opening before closing: a request made while the
// curtain holds or opens waits for the opening to end, then swaps at once.
void CGUIManager::StepCurtain(float dt) {
    if (m_bCurtainHeld) {
        // At 60 updates a second, the hold ends after about 30 steps, once the timer passes 0.5.
        m_fCurtainTimer += dt;
        if (m_fCurtainTimer > kHoldSeconds) {
            m_bCurtainHeld = false;
            m_fCurtainTimer = 0.0f;
            m_bCurtainOpening = true;
        }
        return;
    }
    if (m_bCurtainOpening) {
        // Four times dt carries the timer from 0 to 1 in 0.25 s. The scale is (1 - t) * 12, so at
        // t = 0.5 the curtain stands at 6.
        m_fCurtainTimer += 4.0f * dt;
        m_fCurtainScale = (1.0f - m_fCurtainTimer) * kCurtainScale;
        // The phase ends only once the scale goes below 0. It is clamped to 0, and after that no
        // phase runs until the next request.
        if (m_fCurtainScale < 0.0f) {
            m_fCurtainScale = 0.0f;
            m_bCurtainOpening = false;
        }
    } else if (m_bCurtainClosing) {
        m_fCurtainTimer += 4.0f * dt;
        // This mirrors the opening: the scale is t * 12, and the swap happens once it passes 12,
        // about 0.25 s after the request.
        m_fCurtainScale = m_fCurtainTimer * kCurtainScale;
        if (m_fCurtainScale > kCurtainScale) {
            m_fCurtainScale = kCurtainScale;
            // The old screen hides before the new one shows, both behind the closed curtain.
            CGUIFrameRoot* old = m_pCurrent;
            m_pCurrent = nullptr;
            if (old != nullptr) {
                old->OnHide();
            }
            // With no pending screen, for example after ForgetFrame, the curtain still holds and
            // reopens, onto no screen.
            if (m_pRequested != nullptr) {
                m_pCurrent = m_pRequested;
                m_pRequested = nullptr;
            }
            if (m_pCurrent != nullptr) {
                m_pCurrent->OnShow();
            }
            m_bCurtainClosing = false;
            // HoldCurtain zeroes the timer, so the 0.5 s hold is counted from the swap.
            HoldCurtain();
        }
    } else {
        // The curtain is open and idle, so the sprite's scale is left alone.
        return;
    }
    if (m_pCurtain != nullptr) {
        m_pCurtain->SetScale(m_fCurtainScale, m_fCurtainScale);
    }
}

void CGUIManager::Render() {
    // Each group sets its layer depth before drawing: 10 for the background, 2 for the half
    // curtain and the screen, and 0.1 for the curtain.
    Rt2dDeviceSetLayerDepth(10.0f);
    if (m_pCurrent != nullptr && m_bSharedBackground && m_pSharedBackground != nullptr) {
        m_pSharedBackground->Render();
    }
    Rt2dDeviceSetLayerDepth(2.0f);
    if (m_bHalfCurtain && m_pHalfCurtain != nullptr) {
        m_pHalfCurtain->Render();
    }
    if (m_pCurrent != nullptr) {
        m_pCurrent->Render();
    }
    Rt2dDeviceSetLayerDepth(0.1f);
    if (m_pCurtain != nullptr) {
        m_pCurtain->Render();  // at scale 0 it covers nothing
    }
}

// Bypasses the curtain: the old screen gets no OnHide, and any pending request stays pending.
void CGUIManager::SetCurrentFrame(CGUIFrameRoot* screen) {
    m_pCurrent = screen;
    if (screen != nullptr) {
        screen->OnShow();
    }
}

void CGUIManager::RequestFrame(CGUIFrameRoot* screen) {
    // Passing null while nothing is pending matches m_pRequested and does nothing. The timer is
    // shared by all phases, so zeroing it below also restarts the count of whichever phase is
    // running.
    if (screen == m_pCurrent || screen == m_pRequested) {
        return;
    }
    m_pRequested = screen;
    m_fCurtainTimer = 0.0f;
    m_bCurtainClosing = true;
}

// No OnHide is called, and a curtain that is already closing still runs; its swap then finds no
// pending screen.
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

void CGUIManager::SelectPrevious() {
    if (m_pCurrent != nullptr) {
        PlaySound(kSoundScroll);
        m_pCurrent->SelectPrevious();
    }
}

void CGUIManager::SelectNext() {
    if (m_pCurrent != nullptr) {
        PlaySound(kSoundScroll);
        m_pCurrent->SelectNext();
    }
}

void CGUIManager::PressSelected() {
    if (m_pCurrent != nullptr) {
        PlaySound(kSoundSelect);
        m_pCurrent->PressSelected();
    }
}

void CGUIManager::Back() {
    if (m_pCurrent != nullptr) {
        PlaySound(kSoundSelect);
        m_pCurrent->Back();
    }
}

void CGUIManager::PlaySoundLooped(int32_t i) {
    StopSound();
    m_iCurrentGUISound = i;
    // An index outside 0-2, or a slot whose sound failed, plays nothing but is still recorded as
    // current. A negative index converts to a huge unsigned value and fails GetGUISound's bound
    // check.
    if (CSoundReference* sound = GetGUISound(static_cast<uint32_t>(i))) {
        sound->PlayLoopedAtOrigin();
    }
}

void CGUIManager::PlaySound(int32_t i) {
    StopSound();
    m_iCurrentGUISound = i;
    if (CSoundReference* sound = GetGUISound(static_cast<uint32_t>(i))) {
        sound->PlayOnceAtOrigin();
    }
}

void CGUIManager::StopSound() {
    // -1 means that nothing is playing, so there is nothing to stop.
    if (m_iCurrentGUISound == -1) {
        return;
    }
    if (CSoundReference* sound = GetGUISound(static_cast<uint32_t>(m_iCurrentGUISound))) {
        sound->StopSound();
    }
    m_iCurrentGUISound = -1;
}

bool CGUIManager::InitialiseSounds() {
    CWoolrun* application = CWoolrun::PeekInstance();
    CSoundManager* sounds = application != nullptr ? application->GetSoundManager() : nullptr;
    // With no sound manager the array stays null and the count stays 0, so every sound lookup
    // returns null.
    if (sounds == nullptr) {
        return true;
    }
    m_uNumGUISounds = kNumGUISounds;
    m_ppGUISounds = new CSoundReference*[m_uNumGUISounds]();
    for (uint32_t i = 0; i < m_uNumGUISounds; ++i) {
        m_ppGUISounds[i] = sounds->CreateGUISound(static_cast<int32_t>(i), kGUISoundNames[i]);
        // A failed sound is logged and its slot stays null; the other sounds are still made, and
        // the method still returns true.
        if (m_ppGUISounds[i] == nullptr) {
            LogMessage(2, "CGUIManager::InitialiseSounds()",
                       (std::string("FAILED: Could not Initialise SFX - ") + kGUISoundNames[i]).c_str());
        }
    }
    return true;
}

CSoundReference* CGUIManager::GetGUISound(uint32_t i) const {
    // Returns null when there is no array, when the index is past the count, or when the slot's
    // creation failed.
    return m_ppGUISounds != nullptr && i < m_uNumGUISounds ? m_ppGUISounds[i] : nullptr;
}

void CGUIManager::SetDebugText(uint32_t line, const std::string& text) {
    if (line >= kNumDebugLines) {
        return;
    }
    // The lines are never drawn; the first names the application's state, and each change of it
    // goes to the log, so a run can be followed afterwards.
    if (line == 0 && text != m_debugText[0]) {
        LogMessage(kLogWarning, "CGUIManager::SetDebugText", text.c_str());
    }
    // Stored even when the font could not be made, so GetDebugText still returns the text.
    m_debugText[line] = text;
    if (m_pDebugLines[line] != nullptr) {
        m_pDebugLines[line]->SetText(text);
    }
}

const std::string& CGUIManager::GetDebugText(uint32_t line) const {
    // Past the last line it returns m_noText, a member, so the returned reference stays valid.
    return line < kNumDebugLines ? m_debugText[line] : m_noText;
}

CModelReference* CGUIManager::GetGUIModel(uint32_t i) const { return i < kNumGUIModels ? m_pGUIModels[i] : nullptr; }

CAnimationHierarchicalManager* CGUIManager::GetGUIModelAnimationManager(uint32_t i) const {
    return i < kNumGUIModels ? m_pGUIModelAnimations[i] : nullptr;
}

// Null slots, from a bad index or a model that failed, are skipped.
void CGUIManager::ShowGUIModel(uint32_t i) {
    if (CModelReference* model = GetGUIModel(i)) {
        model->AddToWorld();
    }
}

void CGUIManager::HideGUIModel(uint32_t i) {
    if (CModelReference* model = GetGUIModel(i)) {
        model->RemoveFromWorld();
    }
}
