#include "gui/CHUDStatusIcon.h"

#include "app/Log.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUISprite.h"
#include "gui/GuiSupport.h"

#include <cmath>

namespace {

// The numbers end this far from the right edge: just left of the icons.
const float kTextRightMargin = 64.0f;

}  // namespace

CHUDStatusIcon::CHUDStatusIcon()
    : m_pSprite(nullptr), m_pText(nullptr), m_fScale(0.0f), m_fFlashTimer(0.0f), m_uFlashing(0), m_bAttached(false) {}

CHUDStatusIcon::~CHUDStatusIcon() {
    CHUDStatusIcon::Release();
    // Once attached, the frame deletes them with its children.
    if (!m_bAttached) {
        delete m_pSprite;
        delete m_pText;
    }
}

bool CHUDStatusIcon::Release() {
    m_uFlashing = 0;
    m_fScale = 0.0f;
    m_fFlashTimer = 0.0f;
    return true;
}

bool CHUDStatusIcon::Initialise(const char* iconName, float yOffset, const char* text) {
    m_pText = CreateGUIFont(kGUIFontName, text != nullptr ? text : "", 0.0f, 0.0f);
    m_pSprite = new CGUISprite();
    if (!m_pSprite->Initialise(iconName)) {
        return LogFailureText("CHUDStatusIcon::Initialise() -> m_pStatusIcon->Initialise");
    }
    const float width = GuiScreenWidth();
    const float height = GuiScreenHeight();
    m_fScale = 0.5f;
    m_pSprite->SetScale(m_fScale, m_fScale);
    m_pSprite->SetPositionScaled(width - m_pSprite->GetScaledWidth(), height - m_pSprite->GetScaledHeight() - yOffset);
    // Placed at once, so the number stands beside its icon before the first update sets it.
    PlaceText();
    return true;
}

void CHUDStatusIcon::AttachToFrame(CGUIFrameRoot* frame) {
    if (frame == nullptr || m_bAttached) {
        return;
    }
    AttachIconToFrame(m_pSprite, m_pText, frame);
    m_bAttached = true;
}

void CHUDStatusIcon::SetText(const std::string& text) {
    // The HUD sets the numbers every frame; only a change needs measuring again.
    if (m_pText == nullptr || m_pText->GetText() == text) {
        return;
    }
    m_pText->SetText(text);
    PlaceText();
}

void CHUDStatusIcon::PlaceText() {
    if (m_pText == nullptr || m_pSprite == nullptr) {
        return;
    }
    const float width = GuiScreenWidth();
    m_pText->SetPosition(width - kTextRightMargin - m_pText->GetTextWidth(), m_pSprite->GetCentreY());
}

void CHUDStatusIcon::SetFlashing(bool on) {
    if (on && m_uFlashing == 0) {
        m_fFlashTimer = 0.0f;
    }
    m_uFlashing = on ? 1u : 0u;
}

void CHUDStatusIcon::Update(float dt) {
    if (m_uFlashing == 0 || m_pSprite == nullptr) {
        return;
    }
    m_fScale = std::fabs(std::sin(3.0f * m_fFlashTimer)) + 0.5f;
    m_pSprite->SetScale(m_fScale, m_fScale);
    m_fFlashTimer += dt;
}
