// The screen manager: the current screen, changes behind a curtain, the 2D pass, the shared
// background and half curtain, the interface sounds and the GUI character models.
//
// The curtain starts closed and held. A request closes it (0.25 s), swaps the screens when it
// covers everything (the old one's OnHide, then the new one's OnShow), holds it closed for 0.5 s
// and opens it again (0.25 s).
#pragma once

#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"

#include <cstdint>
#include <string>

class CAnimationHierarchicalManager;
class CGUIFrameRoot;
class CModelReference;
class CSoundReference;

class CGUIManager {
public:
    static constexpr uint32_t kNumGUIModels = 5;  // 0 farmer, 1-3 sheep, 4 Shep
    static constexpr uint32_t kNumDebugLines = 10;
    static constexpr uint32_t kNumGUISounds = 3;
    enum GUISound { kSoundScroll = 0, kSoundSelect = 1, kSoundChaching = 2 };
    static constexpr float kCurtainScale = 12.0f;
    static constexpr float kHoldSeconds = 0.5f;

    CGUIManager();
    virtual ~CGUIManager();
    // Opens the 2D toolkit on the level camera, makes the curtain (closed, held), the sounds,
    // the background, the half curtain and the GUI models. False when the curtain sprite or the
    // sounds cannot be made.
    bool Initialise();
    void Update(float dt);  // the current screen, then one curtain step
    void Render();          // the 2D pass: background, half curtain and screen, curtain

    void SetDebugText(uint32_t line, const std::string& text);  // lines 0-9, not drawn
    const std::string& GetDebugText(uint32_t line) const;

    void SetCurrentFrame(CGUIFrameRoot* screen);  // at once, then its OnShow
    void RequestFrame(CGUIFrameRoot* screen);     // behind the curtain
    CGUIFrameRoot* GetCurrentFrame() const { return m_pCurrent; }
    CGUIFrameRoot* GetRequestedFrame() const { return m_pRequested; }
    // A screen about to be deleted: neither current nor pending any more.
    void ForgetFrame(CGUIFrameRoot* screen);

    bool IsCurtainHeld() const { return m_bCurtainHeld; }
    bool IsCurtainClosing() const { return m_bCurtainClosing; }
    bool IsCurtainOpening() const { return m_bCurtainOpening; }
    void HoldCurtain();
    float GetCurtainScale() const { return m_fCurtainScale; }  // 12 closed, 0 open
    float GetCurtainTimer() const { return m_fCurtainTimer; }
    // Tests: while frozen the curtain stays in its phase (the screens still update).
    void FreezeCurtain(bool frozen) { m_bCurtainFrozen = frozen; }
    void SetUseSharedBackground(bool on) { m_bSharedBackground = on; }
    bool IsUsingSharedBackground() const { return m_bSharedBackground; }
    void SetHalfCurtainVisible(bool on) { m_bHalfCurtain = on; }
    bool IsHalfCurtainVisible() const { return m_bHalfCurtain; }
    CGUISprite* GetCurtain() const { return m_pCurtain; }
    CGUISprite* GetSharedBackground() const { return m_pSharedBackground; }
    CGUISprite* GetHalfCurtain() const { return m_pHalfCurtain; }

    // The player's menu moves: the scroll (moves) or select (press, back) sound, then the
    // current screen's operation. Nothing without a current screen.
    void SelectPrevious();
    void SelectNext();
    void PressSelected();
    void Back();

    // Interface sounds (GUISound); a new one stops the one before.
    virtual void PlaySoundLooped(int32_t i);
    virtual void PlaySound(int32_t i);
    virtual void StopSound();
    virtual bool InitialiseSounds();
    int32_t GetCurrentGUISound() const { return m_iCurrentGUISound; }
    CSoundReference* GetGUISound(uint32_t i) const;

    // The character models some screens show; null when one could not be made.
    CModelReference* GetGUIModel(uint32_t i) const;
    CAnimationHierarchicalManager* GetGUIModelAnimationManager(uint32_t i) const;
    void ShowGUIModel(uint32_t i);  // into the world
    void HideGUIModel(uint32_t i);  // out of it

private:
    void StepCurtain(float dt);
    bool CreateDebugText();
    void CreateRandomBackground();
    void CreateHalfCurtain();
    void CreateGUIModels();
    void CreateGUIModelReference(const char* name, uint32_t i);

    CModelReference*               m_pGUIModels[kNumGUIModels];
    CAnimationHierarchicalManager* m_pGUIModelAnimations[kNumGUIModels];
    CGUIFont*                      m_pDebugLines[kNumDebugLines];
    CGUIFrameRoot*                 m_pCurrent;
    CGUIFrameRoot*                 m_pRequested;
    CGUISprite*                    m_pCurtain;
    float                          m_fCurtainTimer;
    float                          m_fCurtainScale;
    bool                           m_bCurtainClosing;
    bool                           m_bCurtainOpening;
    bool                           m_bCurtainHeld;
    bool                           m_bCurtainFrozen;
    bool                           m_bSharedBackground;
    CGUISprite*                    m_pSharedBackground;
    bool                           m_bHalfCurtain;
    CGUISprite*                    m_pHalfCurtain;
    CSoundReference**              m_ppGUISounds;
    uint32_t                       m_uNumGUISounds;
    int32_t                        m_iCurrentGUISound;
    bool                           m_bToolkitOpen;
    std::string                    m_debugText[kNumDebugLines];
    std::string                    m_noText;  // the answer past the last line
};
