// The screen manager: the current screen, changes behind a curtain, the 2D pass.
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

    void SetCurrentFrame(CGUIFrameRoot* screen);  // at once
    void RequestFrame(CGUIFrameRoot* screen);     // behind the curtain
    CGUIFrameRoot* GetCurrentFrame() const { return m_pCurrent; }
    CGUIFrameRoot* GetRequestedFrame() const { return m_pRequested; }

    bool IsCurtainHeld() const { return m_bCurtainHeld; }
    bool IsCurtainClosing() const;
    bool IsCurtainOpening() const;
    void SetUseSharedBackground(bool on) { m_bSharedBackground = on; }

    void SelectPrevious();
    void SelectNext();
    void PressSelected();
    void Back();

private:
    CGUIFrameRoot* m_pCurrent;
    CGUIFrameRoot* m_pRequested;
    bool           m_bCurtainHeld;
    bool           m_bSharedBackground;
    std::string    m_debugText[10];
};
