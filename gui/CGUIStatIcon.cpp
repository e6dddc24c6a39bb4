/*
 * Keeps a sprite and a value text together as one stat icon: the sprite at half scale, the text
 * laid out to its right, with a flash that beats the sprite's scale and a pulse that tints both
 * red in Update. Ownership of the two pieces depends on m_pFrame: while it is set, the frame holds
 * them, and DeletePieces only forgets them. AttachIconToFrame and DetachFromFrame move them
 * between frame and icon. Initialise must detach before it deletes, so that pieces the frame still
 * holds become the icon's again.
 */
#include "gui/CGUIStatIcon.h"

#include "app/Log.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIFrameRoot.h"
#include "gui/CGUISprite.h"

#include <cmath>

CGUIStatIcon::CGUIStatIcon()
    : m_pStatIcon(nullptr), m_pValueText(nullptr), m_fFlashTimer(0.0f), m_bFlashing(false), m_fX(0.0f), m_fY(0.0f),
      m_bPulsing(false), m_fPulseTimer(0.0f), m_pFrame(nullptr) {}

CGUIStatIcon::~CGUIStatIcon() {
    // Release only resets timers and flags; the pieces are freed by DeletePieces, and only when no
    // frame still holds them.
    CGUIStatIcon::Release();
    DeletePieces();
}

// While attached, the frame owns the sprite and the text; otherwise the icon does.
void CGUIStatIcon::DeletePieces() {
    if (m_pFrame == nullptr) {
        delete m_pStatIcon;
        delete m_pValueText;
    }
    // Nulled in both cases, so no later call on this icon reaches pieces that now belong to a
    // frame.
    m_pStatIcon = nullptr;
    m_pValueText = nullptr;
}

bool CGUIStatIcon::Release() {
    m_fFlashTimer = 0.0f;
    m_bFlashing = false;
    m_bPulsing = false;
    m_fX = 0.0f;
    return true;
}

bool CGUIStatIcon::Initialise(const char* spriteName, float x, float y, const char* text) {
    // After detaching, m_pFrame is null, so DeletePieces frees the old pieces and the new ones
    // start out owned by the icon.
    DetachFromFrame();
    DeletePieces();
    m_spriteName = spriteName != nullptr ? spriteName : "";
    m_pValueText = CreateGUIFont(kGUIFontName, text != nullptr ? text : "", 0.0f, 0.0f);
    m_pStatIcon = new CGUISprite();
    if (!m_pStatIcon->Initialise(spriteName)) {
        // The text and sprite made so far stay in the members, still owned by the icon, and Layout
        // is skipped.
        return LogFailureText("CGUIStatIcon::Initialise() -> m_pStatIcon->Initialise");
    }
    Layout(x, y);
    return true;
}

void CGUIStatIcon::Layout(float x, float y) {
    m_fX = x;
    // Stored even when a piece is missing, so the next SetValueText lays out at this spot.
    m_fY = y;
    if (m_pStatIcon == nullptr || m_pValueText == nullptr) {
        return;
    }
    m_pStatIcon->SetScale(0.5f, 0.5f);
    m_pStatIcon->SetPositionScaled(x, y);
    // The text starts 64 units right of x and is placed from the icon's centre. With the centre at
    // y 100 and a text 20 high: 100 - 32 + 10 = 78.
    m_pValueText->SetPosition(x + 64.0f, m_pStatIcon->GetCentreY() - 32.0f + m_pValueText->GetHeight() * 0.5f);
}

// A later Layout, such as the one in SetValueText, moves both pieces back to the stored m_fX,
// m_fY.
void CGUIStatIcon::SetPosition(float x, float y) {
    if (m_pStatIcon != nullptr) {
        m_pStatIcon->SetPositionScaled(x, y);
    }
    if (m_pValueText != nullptr) {
        m_pValueText->SetPosition(x, y);
    }
}

void CGUIStatIcon::SetValueText(const std::string& value) {
    if (m_pValueText != nullptr) {
        // Prefix and suffix are read only here, so changing them shows at the next SetValueText.
        m_pValueText->SetText(m_prefix + value + m_suffix);
    }
    // Laid out again because the new text can change its height.
    Layout(m_fX, m_fY);
}

const std::string& CGUIStatIcon::GetValueText() const {
    return m_pValueText != nullptr ? m_pValueText->GetText() : m_noText;
}

void CGUIStatIcon::SetFlashing(bool on) {
    // The timer restarts only on an off-to-on change, so repeated calls with true do not restart
    // the beat.
    if (on && !m_bFlashing) {
        m_fFlashTimer = 0.0f;
    }
    m_bFlashing = on;
}

void CGUIStatIcon::SetPulse(bool on) {
    m_bPulsing = on;
    if (!on) {
        if (m_pStatIcon != nullptr) m_pStatIcon->SetColour(1.0f, 1.0f, 1.0f);
        if (m_pValueText != nullptr) m_pValueText->SetColour(1.0f, 1.0f, 1.0f);
    }
}

void CGUIStatIcon::Hide() {
    if (m_pStatIcon != nullptr) m_pStatIcon->SetAlpha(0.0f);
    if (m_pValueText != nullptr) m_pValueText->SetAlpha(0.0f);
}

void CGUIStatIcon::Update(float dt) {
    if (m_bFlashing && m_pStatIcon != nullptr) {
        // Computed before dt is added, so the first frame shows 0.5. Over |cos(3t)| the scale
        // reaches 0 at t = π/6 ≈ 0.52 s and repeats every π/3 ≈ 1.05 s.
        const float scale = std::fabs(std::cos(3.0f * m_fFlashTimer)) * 0.5f;
        m_pStatIcon->SetScale(scale, scale);
        m_fFlashTimer += dt;
    }
    if (m_bPulsing) {
        // Nothing here or in Release resets this timer, so a new pulse resumes from the phase
        // where the last one stopped.
        m_fPulseTimer += dt;
        // Green and blue run between 0 and 1 while red stays 1, so the colour swings between white
        // and full red once every π seconds.
        const float s = std::fabs(std::sin(m_fPulseTimer));
        if (m_pStatIcon != nullptr) m_pStatIcon->SetColour(1.0f, s, s);
        if (m_pValueText != nullptr) m_pValueText->SetColour(1.0f, s, s);
    }
}

void CGUIStatIcon::DetachFromFrame() {
    if (m_pFrame == nullptr) {
        return;
    }
    // With the frame nulled afterwards, the icon owns the pieces again and frees them with itself.
    m_pFrame->RemoveComponent(m_pStatIcon);
    m_pFrame->RemoveComponent(m_pValueText);
    m_pFrame = nullptr;
}

void AttachIconToFrame(CGUIStatIcon* icon, CGUIFrameRoot* frame) {
    // Re-attaching to the same frame returns early, so the pieces are not added to it a second
    // time.
    if (icon == nullptr || frame == nullptr || icon->GetFrame() == frame) {
        return;
    }
    // Any earlier frame lets go first; the icon is then marked with the new frame so DeletePieces
    // leaves the pieces alone.
    icon->DetachFromFrame();
    AttachIconToFrame(icon->GetIcon(), icon->GetText(), frame);
    icon->SetAttachedFrame(frame);
}
