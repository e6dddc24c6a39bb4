// One icon of the tool belt: the ability's sprite with its count under it. The selected icon
// grows and turns gold, its neighbours less so; the belt sets the targets and each icon eases
// towards them. Its sprite and text belong to the frame they are attached to.
#pragma once

#include <cstdint>
#include <string>

class CGUIFont;
class CGUIFrameRoot;
class CGUISprite;

class CHUDAbilityIcon {
public:
    CHUDAbilityIcon();
    virtual ~CHUDAbilityIcon();
    virtual bool Release() { return true; }
    // The icon "hud-..." of the ability, centred x offset units from the middle of the screen,
    // with its count; an empty one shows "empty-hud-..." at half alpha.
    virtual bool Initialise(const char* name, float xOffset, uint8_t count);
    virtual void Update(float dt);

    // Attaches the sprite, then the text, to the frame, which then owns them.
    void AttachToFrame(CGUIFrameRoot* frame);

    void SetCount(uint8_t count);  // "~" for unlimited (255)
    void SetEmpty(bool empty);
    void Rebuild(float xOffset, bool empty);
    void SetX(float x);  // the sprite's centre x; y as the scale last left it
    void SetPosition(float x, float y);
    void PositionText();  // centred under the sprite
    void SetTargetScale(float scale) { m_fTargetScale = scale; }
    void SetTargetColour(float r, float g, float b);
    float GetWidth() const;  // the sprite's scaled width

    CGUISprite* GetSprite() const { return m_pSprite; }
    CGUIFont* GetText() const { return m_pText; }
    float GetTargetScale() const { return m_fTargetScale; }
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }
    bool IsEmpty() const { return m_uEmpty != 0; }
    const std::string& GetName() const { return m_name; }

private:
    CGUISprite* m_pSprite;
    CGUIFont*   m_pText;
    float       m_fAlpha;
    float       m_fTargetScale;
    float       m_fX;
    float       m_fY;
    uint32_t    m_uEmpty;
    float       m_fTargetRed;
    float       m_fTargetGreen;
    float       m_fTargetBlue;
    std::string m_name;
    float       m_fTextWidth;  // of the count text, kept from SetCount
    bool        m_bAttached;  // until then the icon deletes its sprite and text itself
};
