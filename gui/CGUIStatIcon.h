// An icon with a value text beside it: the time limit, pen and fuse countdowns, the summary's
// statistics. Its sprite and text are drawn by the frame they are attached to
// (AttachIconToFrame), which owns them while they are attached; detached (or never attached),
// the icon owns them and deletes them with itself.
#pragma once

#include <string>

class CGUIFont;
class CGUIFrameRoot;
class CGUISprite;

class CGUIStatIcon {
public:
    CGUIStatIcon();
    virtual ~CGUIStatIcon();
    virtual bool Release();  // timers and x back to 0
    // Text in the interface font, icon at half size with its top-left corner at (x, y).
    virtual bool Initialise(const char* spriteName, float x, float y, const char* text);
    virtual void Update(float dt);  // flashing and pulsing

    void Layout(float x, float y);       // icon's scaled top-left at (x, y), text right of it
    void SetPosition(float x, float y);  // icon and text at (x, y); the stored x, y stay
    void SetValueText(const std::string& value);  // prefix + value + suffix, laid out again
    void SetPrefix(const std::string& prefix) { m_prefix = prefix; }
    void SetSuffix(const std::string& suffix) { m_suffix = suffix; }
    void SetFlashing(bool on);  // the icon's scale beats between 0 and 0.5
    void SetPulse(bool on);     // icon and text pulse red; off: white again
    void Hide();                // icon and text transparent
    void UpdateStill() { Update(0.0f); }

    // The frame its sprite and text were added to, or null.
    CGUIFrameRoot* GetFrame() const { return m_pFrame; }
    void SetAttachedFrame(CGUIFrameRoot* frame) { m_pFrame = frame; }
    // Takes its sprite and text back from the frame: they stop being drawn and are the icon's.
    void DetachFromFrame();

    CGUISprite* GetIcon() const { return m_pStatIcon; }
    CGUIFont* GetText() const { return m_pValueText; }
    const std::string& GetSpriteName() const { return m_spriteName; }
    const std::string& GetValueText() const;  // the whole text, prefix and suffix included
    bool IsFlashing() const { return m_bFlashing; }
    bool IsPulsing() const { return m_bPulsing; }
    float GetFlashTimer() const { return m_fFlashTimer; }
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }

private:
    void DeletePieces();

    CGUISprite*    m_pStatIcon;
    CGUIFont*      m_pValueText;
    float          m_fFlashTimer;
    bool           m_bFlashing;
    float          m_fX;
    float          m_fY;
    std::string    m_prefix;
    std::string    m_suffix;
    bool           m_bPulsing;
    float          m_fPulseTimer;
    std::string    m_spriteName;
    CGUIFrameRoot* m_pFrame;
    std::string    m_noText;  // the text before Initialise
};

// Adds the icon's sprite and then its text to the frame, which draws and owns them from then on.
void AttachIconToFrame(CGUIStatIcon* icon, CGUIFrameRoot* frame);
