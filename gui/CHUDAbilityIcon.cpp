/*
 * One tool-belt icon: a sprite for an ability with its count text. Initialise makes the text and
 * count, then Rebuild makes the sprite and places both near the bottom centre of the screen. After
 * that the belt sets target scale and colour, and Update eases the sprite and text toward them.
 * The belt's SetPosition and PositionText move the sprite and text each frame. m_bAttached decides
 * who deletes the pieces: the icon itself until AttachToFrame, the frame afterwards.
 */
#include "gui/CHUDAbilityIcon.h"

#include "app/Log.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUISprite.h"
#include "gui/GuiSupport.h"
#include "gui/StringConversion.h"

#include <algorithm>

CHUDAbilityIcon::CHUDAbilityIcon()
    : m_pSprite(nullptr), m_pText(nullptr), m_fAlpha(0.0f), m_fTargetScale(0.0f), m_fX(0.0f), m_fY(0.0f),
      m_uEmpty(0), m_fTargetRed(1.0f), m_fTargetGreen(1.0f), m_fTargetBlue(1.0f), m_fTextWidth(0.0f),
      m_bAttached(false) {}

CHUDAbilityIcon::~CHUDAbilityIcon() {
    // Once attached, the frame deletes them with its children.
    if (!m_bAttached) {
        delete m_pSprite;
        delete m_pText;
    }
}

bool CHUDAbilityIcon::Initialise(const char* name, float xOffset, uint8_t count) {
    // Kept as the base for Rebuild's texture name and its "empty-" variant.
    m_name = name != nullptr ? name : "";
    m_fTargetScale = 0.5f;
    m_fAlpha = 1.0f;
    m_pText = new CGUIFont();
    if (!m_pText->Initialise(kGUIFontName)) {
        return LogFailureText("CHUDStatusIcon::Initialise() -> m_pStatusIcon->Initialise");
    }
    // The text exists and holds its count before Rebuild reads its height.
    SetCount(count);
    // Only 0 counts as empty; 255 stands for unlimited.
    m_uEmpty = count == 0 ? 1u : 0u;
    Rebuild(xOffset, count == 0);
    return true;
}

void CHUDAbilityIcon::AttachToFrame(CGUIFrameRoot* frame) {
    // A second call does nothing, so the pieces are never added to a frame twice.
    if (frame == nullptr || m_bAttached) {
        return;
    }
    AttachIconToFrame(m_pSprite, m_pText, frame);
    m_bAttached = true;
}

void CHUDAbilityIcon::SetCount(uint8_t count) {
    if (m_pText == nullptr) {
        return;
    }
    m_pText->SetText(count == 255 ? std::string("~") : UIntToString(count));
    m_fTextWidth = m_pText->GetTextWidth();  // measured once a count, not once a frame
}

void CHUDAbilityIcon::SetEmpty(bool empty) {
    m_uEmpty = empty ? 1u : 0u;
    if (empty) {
        // Rebuilt at offset 0, the middle of the screen, until the belt positions it again.
        // Switching empty off only clears the flag and leaves the sprite as it is.
        Rebuild(0.0f, true);
    }
}

void CHUDAbilityIcon::Rebuild(float xOffset, bool empty) {
    std::string texture = m_name;
    if (empty) {
        texture = "empty-" + m_name;
        // Set only on the empty path, and it stays 0.5 for later rebuilds.
        m_fAlpha = 0.5f;
    }
    // The same sprite object again: the frame it is attached to keeps pointing at it.
    if (m_pSprite != nullptr) {
        m_pSprite->Release();
    } else {
        m_pSprite = new CGUISprite();
    }
    if (!m_pSprite->Initialise(texture.c_str())) {
        // Only logged; the sprite is still coloured, scaled and placed below.
        LogFailureText("CreateGUISprite");
    }
    m_pSprite->SetColourAlpha(1.0f, 1.0f, 1.0f, m_fAlpha);
    m_pSprite->SetScale(m_fTargetScale, m_fTargetScale);
    const float textHeight = m_pText != nullptr ? m_pText->GetHeight() : 0.0f;
    // Halved as an integer, so a width of 1025 gives 512.
    const float width = static_cast<float>(static_cast<int32_t>(GuiScreenWidth()) / 2);
    m_fX = width + xOffset;
    // With a height of 768, a scaled sprite 64 high and text 20 high, the sprite and text are
    // placed at y 684.
    m_fY = GuiScreenHeight() - m_pSprite->GetScaledHeight() - textHeight;
    m_pSprite->SetCentre(m_fX, m_fY);
    if (m_pText != nullptr) {
        m_pText->SetPosition(m_fX, m_fY);
    }
    // Afterwards m_fY holds 768 - 32 - 20 = 716, which is the y that SetX keeps.
    m_fY = GuiScreenHeight() - m_pSprite->GetScaledHeight() * 0.5f - textHeight;
}

void CHUDAbilityIcon::Update(float dt) {
    // Exact equality ends the easing. Colour is eased only on frames where the scale is still off
    // target.
    if (m_pSprite == nullptr || m_pSprite->GetScaleX() == m_fTargetScale) {
        return;
    }
    // Capped: a frame longer than a fifth of a second lands on the target instead of past it.
    const float k = std::min(5.0f * dt, 1.0f);
    // Eases the scale a fraction k of the remaining distance each frame. With dt 0.02, k is 0.1,
    // so a scale of 0.5 heading for 0.75 becomes 0.525.
    const float scale = m_pSprite->GetScaleX() * (1.0f - k) + k * m_fTargetScale;
    m_pSprite->SetScale(scale, scale);
    const float textHeight = m_pText != nullptr ? m_pText->GetHeight() : 0.0f;
    // The y is recomputed as the sprite's centre so that its bottom stays above the text as the
    // scale changes.
    m_fY = GuiScreenHeight() - m_pSprite->GetScaledHeight() * 0.5f - textHeight;
    const float r = (1.0f - k) * m_pSprite->GetSpriteRed() + k * m_fTargetRed;
    const float g = (1.0f - k) * m_pSprite->GetSpriteGreen() + k * m_fTargetGreen;
    const float b = (1.0f - k) * m_pSprite->GetSpriteBlue() + k * m_fTargetBlue;
    m_pSprite->SetColour(r, g, b);
    if (m_pText != nullptr) {
        m_pText->SetColour(r, g, b);
    }
}

// Uses the y the last Rebuild or Update stored.
void CHUDAbilityIcon::SetX(float x) { SetPosition(x, m_fY); }

void CHUDAbilityIcon::SetPosition(float x, float y) {
    m_fX = x;
    m_fY = y;
    // The belt lays the row out every frame; a sprite already there needs no new matrix.
    if (m_pSprite != nullptr && (m_pSprite->GetCentreX() != x || m_pSprite->GetCentreY() != y)) {
        m_pSprite->SetCentre(x, y);
    }
}

void CHUDAbilityIcon::PositionText() {
    if (m_pText == nullptr || m_pSprite == nullptr) {
        return;
    }
    // Centred using the width cached by SetCount. With m_fX 448 and width 20, the text starts at
    // 438 and hangs below the sprite's bottom edge.
    const float x = m_fX - m_fTextWidth * 0.5f;
    const float y = m_fY + m_pSprite->GetScaledHeight() * 0.5f;
    // Skips the call when the text is already in place, as the belt calls this every frame.
    if (m_pText->GetX() != x || m_pText->GetY() != y) {
        m_pText->SetPosition(x, y);
    }
}

void CHUDAbilityIcon::SetTargetColour(float r, float g, float b) {
    m_fTargetRed = r;
    m_fTargetGreen = g;
    m_fTargetBlue = b;
}

float CHUDAbilityIcon::GetWidth() const { return m_pSprite != nullptr ? m_pSprite->GetScaledWidth() : 0.0f; }
