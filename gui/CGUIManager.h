// The screen manager: the current screen, changes behind a curtain, the 2D pass.
//
// The curtain starts closed and held. A request closes it (0.25 s), swaps the screens when it
// covers everything (the old one's OnHide, then the new one's OnShow), holds it closed for 0.5 s
// and opens it again (0.25 s).
#pragma once

#include <cstdint>
#include <string>

class CGUIFrameRoot;

class CGUIManager {
public:
    CGUIManager();
    virtual ~CGUIManager();
    bool Initialise();
    void Update(float dt);  // the current screen and the curtain
    void Render();          // the 2D pass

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
    // Tests: while frozen the curtain stays in its phase (the screens still update).
    void FreezeCurtain(bool frozen) { m_bCurtainFrozen = frozen; }
    void SetUseSharedBackground(bool on) { m_bSharedBackground = on; }
    bool IsUsingSharedBackground() const { return m_bSharedBackground; }

    void SelectPrevious();
    void SelectNext();
    void PressSelected();
    void Back();

    static constexpr float kCurtainScale = 12.0f;
    static constexpr float kHoldSeconds = 0.5f;

private:
    void StepCurtain(float dt);

    CGUIFrameRoot* m_pCurrent;
    CGUIFrameRoot* m_pRequested;
    float          m_fCurtainTimer;
    float          m_fCurtainScale;
    bool           m_bCurtainClosing;
    bool           m_bCurtainOpening;
    bool           m_bCurtainHeld;
    bool           m_bCurtainFrozen;
    bool           m_bSharedBackground;
    std::string    m_debugText[10];
};
