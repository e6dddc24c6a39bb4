// A HUD icon with a value text beside it: the time limit, pen and fuse countdowns, the sheep and
// goal status.
#pragma once

#include <string>

class CGUIStatIcon {
public:
    CGUIStatIcon();
    virtual ~CGUIStatIcon();
    virtual bool Initialise(const char* spriteName, float x, float y, const char* text);
    virtual void Update(float dt);

    void SetValueText(const std::string& text);
    void SetFlashing(bool on);
    void SetPosition(float x, float y);  // moves the icon and its text
    void UpdateStill();                  // an update with dt 0

    const std::string& GetSpriteName() const { return m_spriteName; }
    const std::string& GetValueText() const { return m_valueText; }
    bool IsFlashing() const { return m_bFlashing; }
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }

private:
    std::string m_spriteName;
    std::string m_valueText;
    bool        m_bFlashing;
    float       m_fX;
    float       m_fY;
};
