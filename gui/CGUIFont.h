// A line (or a flowed block) of text in a metrics font, drawn by the 2D toolkit. Its position is
// the top-left corner of the first line; lines flow down to the bottom of the screen and right to
// its right edge.
#pragma once

#include "engine/toolkit2d/Rt2d.h"
#include "gui/CGUIComponent.h"

#include <string>

// The one font all interface text uses.
constexpr const char* kGUIFontName = "BlueStone18";
// Font names are kept to this many characters.
constexpr size_t kGUIFontNameMax = 31;

class CGUIFont : public CGUIComponent {
public:
    CGUIFont();
    ~CGUIFont() override;

    // Loads its own copy of the font from data/gui/font/. A name over 31 characters fails. A
    // missing font tells the player once per run that the data files were not found and asks the
    // program to quit with exit code 1.
    virtual bool Initialise(const char* fontName);

    void SetText(const std::string& text) { m_text = text; }
    const std::string& GetText() const { return m_text; }
    void SetPosition(float x, float y);  // top-left corner of the first line
    void SetJustifyLeft() { m_uJustification = 0; }
    void SetJustifyCentre() { m_uJustification = 1; }  // between x and the right edge
    bool IsCentred() const { return m_uJustification == 1; }
    float GetTextWidth() const;
    float GetHeight() const { return m_fTextHeight; }  // one line
    // The flow box in toolkit units (y up): x, bottom, width, height.
    const Rt2dBBox& GetBox() const { return m_box; }
    RwRGBA GetPackedColour() const;  // the bytes the brush was given
    Rt2dFont* GetFont() const { return m_pFont; }
    Rt2dBrush* GetBrush() const { return m_pBrush; }

    bool Release() override;
    void Render() override;
    void SetAlpha(float a) override;  // at most 1.0
    void SetColour(float r, float g, float b) override;
    void SetColourAlpha(float r, float g, float b, float a) override;

    // Tests: the missing-font message may show again.
    static void ResetMissingFontReport();

private:
    void ApplyColour();

    Rt2dBrush*  m_pBrush;
    Rt2dFont*   m_pFont;  // owned: every text line loads its own
    std::string m_text;
    Rt2dBBox    m_box;
    float       m_fDeviceHeight;
    float       m_fDeviceWidth;
    float       m_fTextHeight;
    uint32_t    m_uJustification;  // 0 left, 1 centre
};

// A left-justified text line at (x, y); returned even when its font failed (the failure is
// logged).
CGUIFont* CreateGUIFont(const char* fontName, const std::string& text, float x, float y);
