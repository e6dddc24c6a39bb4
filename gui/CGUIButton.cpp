/*
 * Two-sprite button on the component base. Initialise puts the normal sprite in slot 0 and the
 * highlighted one in slot 1. Render picks the slot from the highlight flag, which the frame's
 * selection sets.
 */
#include "gui/CGUIButton.h"

#include "gui/CGUISprite.h"

CGUIButton::CGUIButton() {}
CGUIButton::~CGUIButton() { CGUIButton::Release(); }

bool CGUIButton::Initialise(const char* normalName, const char* highlightedName, float x, float y) {
    m_fX = x;
    m_fY = y;
    m_bSelectable = true;
    AllocateSprites(2);
    // These are set again because AllocateSprites runs ReleaseSprites, which puts the position
    // back to 0 and clears the selectable flag.
    m_fX = x;
    m_fY = y;
    m_bSelectable = true;
    const char* names[2] = {normalName, highlightedName};
    for (uint32_t i = 0; i < 2; ++i) {
        m_ppSprites[i] = new CGUISprite();
        m_ppSprites[i]->Initialise(names[i]);
        m_ppSprites[i]->SetPosition(x, y);
    }
    m_fWidth = m_ppSprites[0]->GetScaledWidth();
    m_fHeight = m_ppSprites[0]->GetScaledHeight();
    return true;
}

void CGUIButton::SetPosition(float x, float y) {
    m_fX = x;
    m_fY = y;
    for (uint32_t i = 0; i < m_uNumSprites; ++i) {
        if (m_ppSprites[i] != nullptr) {
            m_ppSprites[i]->SetPosition(x, y);
        }
    }
}

bool CGUIButton::Release() { return ReleaseSprites(); }

void CGUIButton::Update(float dt) {
    (void)dt;
    if (!m_bSelectable) {
        m_bHighlighted = false;
    }
}

void CGUIButton::Render() {
    // Fewer than two sprites means the button was never initialised or has been released, so
    // nothing is drawn.
    if (m_uNumSprites < 2) {
        return;
    }
    CGUISprite* sprite = m_ppSprites[m_bHighlighted ? 1 : 0];
    if (sprite != nullptr) {
        sprite->Render();
    }
}
