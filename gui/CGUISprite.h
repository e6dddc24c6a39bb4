// A textured rectangle from the GUI texture dictionary, drawn by the 2D toolkit as one filled
// shape. It keeps its centre: scaling grows and shrinks it about the centre.
#pragma once

#include "engine/core/RwTexture.h"
#include "engine/toolkit2d/Rt2d.h"
#include "gui/CGUIComponent.h"

#include <string>

struct RpMaterial;

class CGUISprite : public CGUIComponent {
public:
    CGUISprite();
    ~CGUISprite() override;

    // The texture of that name from the GUI dictionary. A missing texture leaves a sprite that
    // places, colours and draws nothing (false).
    bool Initialise(const char* textureName);
    bool CreateShapeObject(const char* textureName);

    void SetPosition(float x, float y);        // the unscaled top-left corner
    void SetPositionScaled(float x, float y);  // the scaled top-left corner
    void SetCentre(float x, float y);
    void SetScale(float sx, float sy);          // about the centre
    void SetReferenceSize(float width, float height);
    void UpdateMatrix();

    float GetScaledWidth() const { return m_fWidth * m_fScaleX; }
    float GetScaledHeight() const { return m_fHeight * m_fScaleY; }
    float GetLeft() const { return m_fCentreX - m_fWidth * 0.5f; }  // unscaled
    float GetTop() const { return m_fCentreY - m_fHeight * 0.5f; }  // unscaled
    float GetCentreX() const { return m_fCentreX; }
    float GetCentreY() const { return m_fCentreY; }
    float GetScaleX() const { return m_fScaleX; }
    float GetScaleY() const { return m_fScaleY; }
    float GetDeviceX() const { return m_fDeviceX; }  // the shape's translation, toolkit units
    float GetDeviceY() const { return m_fDeviceY; }
    float GetSpriteRed() const { return m_fSpriteRed; }
    float GetSpriteGreen() const { return m_fSpriteGreen; }
    float GetSpriteBlue() const { return m_fSpriteBlue; }
    float GetSpriteAlpha() const { return m_fSpriteAlpha; }
    RwRGBA GetPackedColour() const;  // the bytes the brush was given
    const std::string& GetTextureName() const { return m_textureName; }
    RwTexture* GetTexture() const { return m_pTexture; }
    Rt2dShape* GetShape() const { return m_pShape; }
    bool HasShape() const { return m_pShape != nullptr; }

    bool Release() override;
    void Render() override;
    void SetAlpha(float a) override;  // at most 1.0
    void SetColour(float r, float g, float b) override;
    void SetColourAlpha(float r, float g, float b, float a) override;

private:
    void ApplyColour();

    Rt2dShape*  m_pShape;
    Rt2dPath*   m_pPath;
    Rt2dBrush*  m_pBrush;
    RpMaterial* m_pMaterial;
    RwTexture*  m_pTexture;  // the dictionary's
    float       m_fReferenceWidth;
    float       m_fReferenceHeight;
    float       m_fCentreX;
    float       m_fCentreY;
    float       m_fSpriteAlpha;
    float       m_fSpriteRed;
    float       m_fSpriteGreen;
    float       m_fSpriteBlue;
    float       m_fScaleX;
    float       m_fScaleY;
    float       m_fDeviceX;
    float       m_fDeviceY;
    std::string m_textureName;
};

// A sprite of that texture with its top-left corner at (x, y), coloured and scaled; returned even
// when its texture is missing (the failure is logged).
CGUISprite* CreateGUISprite(const char* textureName, float x, float y, float r, float g, float b, float a,
                            float scale);
