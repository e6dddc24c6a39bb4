// A status icon at the lower right of the HUD with its number to the left of it: the black sheep
// left, the white sheep left, the sheep saved against those required. The goal icon pulses once
// enough sheep are in. Its sprite and text belong to the frame they are attached to.
#pragma once

#include <cstdint>
#include <string>

class CGUIFont;
class CGUIFrameRoot;
class CGUISprite;

class CHUDStatusIcon {
public:
    CHUDStatusIcon();
    virtual ~CHUDStatusIcon();
    virtual bool Release();  // stops flashing; scale and timer 0
    // The icon at half size against the right edge, its bottom `yOffset` above the screen's.
    virtual bool Initialise(const char* iconName, float yOffset, const char* text);
    virtual void Update(float dt);

    void AttachToFrame(CGUIFrameRoot* frame);  // the sprite, then the text; the frame owns them
    void SetText(const std::string& text);     // ends 64 units left of the right edge
    void SetFlashing(bool on);                 // switching on starts the pulse afresh

    bool IsFlashing() const { return m_uFlashing != 0; }
    float GetScale() const { return m_fScale; }
    CGUISprite* GetSprite() const { return m_pSprite; }
    CGUIFont* GetText() const { return m_pText; }

private:
    void PlaceText();

    CGUISprite* m_pSprite;
    CGUIFont*   m_pText;
    float       m_fScale;
    float       m_fFlashTimer;
    uint32_t    m_uFlashing;
    bool        m_bAttached;
};
