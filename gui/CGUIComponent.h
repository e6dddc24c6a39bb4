// The base of everything drawn on the interface: sprites, text lines, buttons, check boxes, the
// icon column and the screens themselves. Positions are on the 1024 x 768 virtual screen, origin
// top left, y downward.
#pragma once

#include <cstdint>

class CGUISprite;

// What a button (or a screen's back action) runs when pressed.
typedef void (*GUICallback)(void);

class CGUIComponent {
public:
    CGUIComponent();
    virtual ~CGUIComponent();

    virtual bool SetBounds(float x, float y, float width, float height);  // true
    virtual bool Release() = 0;
    virtual void Update(float dt);
    virtual void Render();
    // Own colour first, then every sub-sprite's.
    virtual void SetAlpha(float a);
    virtual void SetColour(float r, float g, float b);
    virtual void SetColourAlpha(float r, float g, float b, float a);

    // Deletes the sub-sprites; position, size, highlight and selectable flags back to 0.
    bool ReleaseSprites();
    void SetHighlighted(bool highlighted);  // only a selectable component takes it
    void SetSelectable(bool selectable) { m_bSelectable = selectable; }
    void Press();                           // runs the callback, when there is one
    void SetCallback(GUICallback callback) { m_pCallback = callback; }
    GUICallback GetCallback() const { return m_pCallback; }

    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }
    float GetWidth() const { return m_fWidth; }
    float GetHeight() const { return m_fHeight; }
    bool IsHighlighted() const { return m_bHighlighted; }
    bool IsSelectable() const { return m_bSelectable; }
    float GetRed() const { return m_fRed; }
    float GetGreen() const { return m_fGreen; }
    float GetBlue() const { return m_fBlue; }
    float GetAlpha() const { return m_fAlpha; }
    uint32_t GetSpriteCount() const { return m_uNumSprites; }
    CGUISprite* GetSprite(uint32_t i) const { return i < m_uNumSprites ? m_ppSprites[i] : nullptr; }

protected:
    // Makes room for `count` sub-sprites (any old ones are deleted first); entries start null.
    void AllocateSprites(uint32_t count);

    uint32_t     m_uNumSprites;
    CGUISprite** m_ppSprites;  // owned, with each sprite
    float        m_fRed;
    float        m_fGreen;
    float        m_fBlue;
    float        m_fAlpha;
    float        m_fX;
    float        m_fY;
    float        m_fWidth;
    float        m_fHeight;
    bool         m_bHighlighted;
    bool         m_bSelectable;
    GUICallback  m_pCallback;
};
