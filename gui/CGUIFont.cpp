#include "gui/CGUIFont.h"

CGUIFont::CGUIFont()
    : m_pBrush(nullptr), m_pFont(nullptr), m_box{0.0f, 0.0f, 0.0f, 0.0f}, m_fDeviceHeight(0.0f), m_fDeviceWidth(0.0f),
      m_fTextHeight(0.0f), m_uJustification(0) {}
CGUIFont::~CGUIFont() { CGUIFont::Release(); }
bool CGUIFont::Initialise(const char* fontName) { return fontName != nullptr; }
void CGUIFont::SetPosition(float x, float y) {
    m_fX = x;
    m_fY = y;
}
float CGUIFont::GetTextWidth() const { return 0.0f; }
RwRGBA CGUIFont::GetPackedColour() const { return RwRGBA{255, 255, 255, 255}; }
bool CGUIFont::Release() { return true; }
void CGUIFont::Render() {}
void CGUIFont::SetAlpha(float a) { m_fAlpha = a < 1.0f ? a : 1.0f; }
void CGUIFont::SetColour(float r, float g, float b) {
    m_fRed = r;
    m_fGreen = g;
    m_fBlue = b;
}
void CGUIFont::SetColourAlpha(float r, float g, float b, float a) {
    SetColour(r, g, b);
    m_fAlpha = a;
}
void CGUIFont::ApplyColour() {}
void CGUIFont::ResetMissingFontReport() {}

CGUIFont* CreateGUIFont(const char* fontName, const std::string& text, float x, float y) {
    CGUIFont* font = new CGUIFont();
    font->Initialise(fontName);
    font->SetPosition(x, y);
    font->SetJustifyLeft();
    font->SetText(text);
    return font;
}
