/*
 * Draws an option row from four sprites: the label, or its highlighted form, at (x, y), and the
 * ticked or unticked mark placed m_fWidth to its right. m_fWidth is the highlighted label's scaled
 * width. SetPosition and Render do nothing until Initialise has made all four sprites.
 */
#include "gui/CGUISingleChoiceCheckBox.h"

#include "gui/CGUISprite.h"

CGUISingleChoiceCheckBox::CGUISingleChoiceCheckBox() : m_bTicked(false), m_fTotalWidth(0.0f), m_fTotalHeight(0.0f) {}
CGUISingleChoiceCheckBox::~CGUISingleChoiceCheckBox() { CGUISingleChoiceCheckBox::Release(); }

bool CGUISingleChoiceCheckBox::Initialise(const char* label, const char* highlightedLabel, const char* tickOn,
                                          const char* tickOff, float x, float y, bool ticked) {
    AllocateSprites(4);
    m_bTicked = ticked;
    m_fX = x;
    m_fY = y;
    m_bSelectable = true;
    const char* names[4] = {label, highlightedLabel, tickOn, tickOff};
    for (uint32_t i = 0; i < 4; ++i) {
        m_ppSprites[i] = new CGUISprite();
        // A sprite whose texture is missing is kept. Release has zeroed its size and scale, so the
        // widths computed below can come out as 0.
        m_ppSprites[i]->Initialise(names[i]);
    }
    // Both labels are measured by the highlighted one, so the two should share a size.
    m_fWidth = m_ppSprites[1]->GetScaledWidth();
    m_fHeight = m_ppSprites[1]->GetScaledHeight();
    m_fTotalWidth = m_ppSprites[2]->GetScaledWidth() + m_fWidth;
    m_fTotalHeight = m_fHeight;
    SetPosition(x, y);
    return true;
}

void CGUISingleChoiceCheckBox::SetPosition(float x, float y) {
    m_fX = x;
    m_fY = y;
    if (m_uNumSprites < 4) {
        return;
    }
    m_ppSprites[0]->SetPosition(x, y);
    m_ppSprites[1]->SetPosition(x, y);
    m_ppSprites[2]->SetPosition(x + m_fWidth, y);
    m_ppSprites[3]->SetPosition(x + m_fWidth, y);
}

void CGUISingleChoiceCheckBox::Toggle() {
    // Only a highlighted box flips; SetTicked sets the state regardless.
    if (m_bHighlighted) {
        m_bTicked = !m_bTicked;
    }
}

bool CGUISingleChoiceCheckBox::Release() {
    m_bTicked = false;
    return ReleaseSprites();
}

void CGUISingleChoiceCheckBox::Render() {
    if (m_uNumSprites < 4) {
        return;
    }
    m_ppSprites[m_bHighlighted ? 1 : 0]->Render();
    m_ppSprites[m_bTicked ? 2 : 3]->Render();
}
