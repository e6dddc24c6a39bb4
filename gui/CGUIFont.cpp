#include "gui/CGUIFont.h"

#include "app/Log.h"
#include "engine/core/RwVector.h"
#include "gui/GuiSupport.h"

#include <windows.h>

#include <cstring>

namespace {

// The player hears about missing data files once, however many text lines fail after it.
bool s_missingFontReported = false;

void ReportMissingFont() {
    if (s_missingFontReported) {
        return;
    }
    s_missingFontReported = true;
    MessageBoxA(nullptr, "Data Files not found, incorrect working directory.", "Woolrun Error", MB_OK);
    // The program cannot run without its data: it ends through its message loop, as a failure.
    PostQuitMessage(1);
}

}  // namespace

CGUIFont::CGUIFont()
    : m_pBrush(nullptr), m_pFont(nullptr), m_box{0.0f, 0.0f, 0.0f, 0.0f}, m_fDeviceHeight(0.0f), m_fDeviceWidth(0.0f),
      m_fTextHeight(0.0f), m_uJustification(0) {}

CGUIFont::~CGUIFont() { CGUIFont::Release(); }

void CGUIFont::ResetMissingFontReport() { s_missingFontReported = false; }

bool CGUIFont::Initialise(const char* fontName) {
    Release();
    m_text.clear();
    m_uJustification = 0;
    if (fontName == nullptr || std::strlen(fontName) > kGUIFontNameMax) {
        return LogFailureText("FAILED: CGUIFont::Initialise -> font name longer than 31 characters");
    }
    // The box lies on the interface's screen, the rectangle every sprite gives the toolkit before
    // it draws. The toolkit's current rectangle is no measure of it: binding the interface camera
    // for a frame resets it to the camera's own, and a text made after that (a fuse lit in play)
    // would flow in a box of negative width and show nothing.
    m_fDeviceWidth = GuiScreenWidth();
    m_fDeviceHeight = GuiScreenHeight();
    m_box = {0.0f, 0.0f, 0.0f, 0.0f};
    Rt2dFontSetSearchPath("data/gui/font/");
    m_pFont = Rt2dFontLoad(fontName);
    if (m_pFont == nullptr) {
        LogFailureText("FAILED: m_pFont");
    }
    m_pBrush = Rt2dBrushCreate();
    if (m_pBrush != nullptr) {
        static const RwV2d uv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
        Rt2dBrushSetUV(m_pBrush, &uv[0], &uv[1], &uv[2], &uv[3]);
    }
    SetColourAlpha(1.0f, 1.0f, 1.0f, 1.0f);
    if (m_pFont == nullptr) {
        ReportMissingFont();
        return false;
    }
    m_fTextHeight = Rt2dFontGetNativeHeight(m_pFont);
    m_fHeight = m_fTextHeight;
    return true;
}

// The box runs from x to the right edge and from the bottom up to y below the top: lines flow
// down from y. Whole units, as the layout was made.
void CGUIFont::SetPosition(float x, float y) {
    m_fX = x;
    m_fY = y;
    const float left = static_cast<float>(static_cast<int32_t>(x));
    const float top = static_cast<float>(static_cast<int32_t>(y));
    m_box = {left, 0.0f, m_fDeviceWidth - left, m_fDeviceHeight - top};
}

float CGUIFont::GetTextWidth() const {
    return m_pFont != nullptr ? Rt2dFontMeasureString(m_pFont, m_text.c_str(), m_fTextHeight) : 0.0f;
}

RwRGBA CGUIFont::GetPackedColour() const { return PackGuiColour(m_fRed, m_fGreen, m_fBlue, m_fAlpha); }

bool CGUIFont::Release() {
    m_box = {0.0f, 0.0f, 0.0f, 0.0f};
    if (m_pBrush != nullptr) {
        Rt2dBrushFree(m_pBrush);
        m_pBrush = nullptr;
    }
    if (m_pFont != nullptr) {
        Rt2dFontFree(m_pFont);
        m_pFont = nullptr;
    }
    m_fRed = m_fGreen = m_fBlue = m_fAlpha = 0.0f;
    m_fDeviceWidth = 0.0f;
    m_fDeviceHeight = 0.0f;
    return true;
}

void CGUIFont::Render() {
    if (m_pFont == nullptr || m_pBrush == nullptr || m_text.empty()) {
        return;
    }
    // The toolkit cuts each line's end while it draws and puts it back.
    Rt2dFontFlowText(m_pFont, &m_text[0], m_fTextHeight, &m_box,
                     m_uJustification == 1 ? rt2dJUSTIFYCENTER : rt2dJUSTIFYLEFT, m_pBrush);
}

void CGUIFont::SetAlpha(float a) {
    m_fAlpha = a < 1.0f ? a : 1.0f;
    ApplyColour();
}

void CGUIFont::SetColour(float r, float g, float b) {
    m_fRed = r;
    m_fGreen = g;
    m_fBlue = b;
    ApplyColour();
}

void CGUIFont::SetColourAlpha(float r, float g, float b, float a) {
    m_fRed = r;
    m_fGreen = g;
    m_fBlue = b;
    m_fAlpha = a;
    ApplyColour();
}

void CGUIFont::ApplyColour() {
    if (m_pBrush != nullptr) {
        const RwRGBA colour = GetPackedColour();
        Rt2dBrushSetColours(m_pBrush, &colour, &colour, &colour, &colour);
    }
}

CGUIFont* CreateGUIFont(const char* fontName, const std::string& text, float x, float y) {
    CGUIFont* font = new CGUIFont();
    if (!font->Initialise(fontName)) {
        LogFailureText("CreateGUIFont");
    }
    font->SetPosition(x, y);
    font->SetJustifyLeft();
    font->SetText(text);
    return font;
}
