/*
 * Holds the state every interface element shares: a colour, a box on the virtual screen, highlight
 * and selectable flags, an optional callback and an owned array of sub-sprites. Each colour setter
 * stores the value and then passes it to every non-null sprite. ReleaseSprites also resets the box
 * and both flags, so a derived Initialise must set its position after AllocateSprites.
 */
#include "gui/CGUIComponent.h"

#include "gui/CGUISprite.h"

CGUIComponent::CGUIComponent()
    : m_uNumSprites(0), m_ppSprites(nullptr), m_fRed(1.0f), m_fGreen(1.0f), m_fBlue(1.0f), m_fAlpha(1.0f), m_fX(0.0f),
      m_fY(0.0f), m_fWidth(0.0f), m_fHeight(0.0f), m_bHighlighted(false), m_bSelectable(false), m_pCallback(nullptr) {}

CGUIComponent::~CGUIComponent() { ReleaseSprites(); }

bool CGUIComponent::SetBounds(float x, float y, float width, float height) {
    m_fX = x;
    m_fY = y;
    m_fWidth = width;
    m_fHeight = height;
    return true;
}

void CGUIComponent::Update(float dt) { (void)dt; }
void CGUIComponent::Render() {}

void CGUIComponent::SetAlpha(float a) {
    m_fAlpha = a;
    for (uint32_t i = 0; i < m_uNumSprites; ++i) {
        if (m_ppSprites[i] != nullptr) {
            m_ppSprites[i]->SetAlpha(a);
        }
    }
}

void CGUIComponent::SetColour(float r, float g, float b) {
    m_fRed = r;
    m_fGreen = g;
    m_fBlue = b;
    for (uint32_t i = 0; i < m_uNumSprites; ++i) {
        if (m_ppSprites[i] != nullptr) {
            m_ppSprites[i]->SetColour(r, g, b);
        }
    }
}

void CGUIComponent::SetColourAlpha(float r, float g, float b, float a) {
    m_fRed = r;
    m_fGreen = g;
    m_fBlue = b;
    m_fAlpha = a;
    for (uint32_t i = 0; i < m_uNumSprites; ++i) {
        if (m_ppSprites[i] != nullptr) {
            m_ppSprites[i]->SetColourAlpha(r, g, b, a);
        }
    }
}

void CGUIComponent::AllocateSprites(uint32_t count) {
    ReleaseSprites();
    if (count == 0) {
        return;
    }
    // The trailing () value-initialises every slot to null, so ReleaseSprites can delete slots a
    // caller never filled.
    m_ppSprites = new CGUISprite*[count]();
    m_uNumSprites = count;
}

bool CGUIComponent::ReleaseSprites() {
    for (uint32_t i = 0; i < m_uNumSprites; ++i) {
        delete m_ppSprites[i];
    }
    // Deleting a null array does nothing and the count is zeroed, so a second call (Release, then
    // the destructor) frees nothing twice.
    delete[] m_ppSprites;
    m_ppSprites = nullptr;
    m_uNumSprites = 0;
    m_fX = 0.0f;
    m_fY = 0.0f;
    m_fWidth = 0.0f;
    m_fHeight = 0.0f;
    m_bHighlighted = false;
    m_bSelectable = false;
    return true;
}

void CGUIComponent::SetHighlighted(bool highlighted) {
    // An unselectable component ignores highlight requests, so it never shows as highlighted
    // through this call.
    if (m_bSelectable) {
        m_bHighlighted = highlighted;
    }
}

void CGUIComponent::Press() {
    if (m_pCallback != nullptr) {
        m_pCallback();
    }
}
