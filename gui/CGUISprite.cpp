#include "gui/CGUISprite.h"

CGUISprite::CGUISprite()
    : m_pShape(nullptr), m_pPath(nullptr), m_pBrush(nullptr), m_pMaterial(nullptr), m_pTexture(nullptr),
      m_fReferenceWidth(1024.0f), m_fReferenceHeight(768.0f), m_fCentreX(0.0f), m_fCentreY(0.0f), m_fSpriteAlpha(1.0f),
      m_fSpriteRed(1.0f), m_fSpriteGreen(1.0f), m_fSpriteBlue(1.0f), m_fScaleX(1.0f), m_fScaleY(1.0f), m_fDeviceX(0.0f),
      m_fDeviceY(0.0f) {}
CGUISprite::~CGUISprite() { CGUISprite::Release(); }
bool CGUISprite::Initialise(const char* textureName) { return CreateShapeObject(textureName); }
bool CGUISprite::CreateShapeObject(const char* textureName) {
    m_textureName = textureName != nullptr ? textureName : "";
    return true;
}
void CGUISprite::SetPosition(float x, float y) { SetCentre(x + m_fWidth / 2.0f, y + m_fHeight / 2.0f); }
void CGUISprite::SetPositionScaled(float x, float y) {
    SetCentre(x + GetScaledWidth() / 2.0f, y + GetScaledHeight() / 2.0f);
}
void CGUISprite::SetCentre(float x, float y) {
    m_fCentreX = x;
    m_fCentreY = y;
}
void CGUISprite::SetScale(float sx, float sy) {
    m_fScaleX = sx;
    m_fScaleY = sy;
}
void CGUISprite::SetReferenceSize(float width, float height) {
    m_fReferenceWidth = width;
    m_fReferenceHeight = height;
}
void CGUISprite::UpdateMatrix() {}
RwRGBA CGUISprite::GetPackedColour() const { return RwRGBA{255, 255, 255, 255}; }
bool CGUISprite::Release() { return true; }
void CGUISprite::Render() {}
void CGUISprite::SetAlpha(float a) { m_fSpriteAlpha = a < 1.0f ? a : 1.0f; }
void CGUISprite::SetColour(float r, float g, float b) {
    m_fSpriteRed = r;
    m_fSpriteGreen = g;
    m_fSpriteBlue = b;
}
void CGUISprite::SetColourAlpha(float r, float g, float b, float a) {
    SetColour(r, g, b);
    m_fSpriteAlpha = a;
}
void CGUISprite::ApplyColour() {}

CGUISprite* CreateGUISprite(const char* textureName, float x, float y, float r, float g, float b, float a,
                            float scale) {
    CGUISprite* sprite = new CGUISprite();
    sprite->Initialise(textureName);
    sprite->SetPosition(x, y);
    sprite->SetColourAlpha(r, g, b, a);
    sprite->SetScale(scale, scale);
    return sprite;
}
