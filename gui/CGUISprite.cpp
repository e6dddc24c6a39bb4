/*
 * Builds each sprite as a 2D-toolkit shape: one rectangle path the size of the texture, filled by
 * a brush that carries the texture, plus a material that also holds it. Every position setter
 * comes down to a stored centre. UpdateMatrix turns the centre, scale and reference size into the
 * shape's translation and scale. The colour setters give one packed colour to all four corners of
 * the brush. Release frees whatever exists and zeroes the size and scale, so a failed or released
 * sprite draws nothing. CreateGUISprite makes, places, colours and scales a sprite in one call.
 */
#include "gui/CGUISprite.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "engine/core/RwVector.h"
#include "engine/core/RwRaster.h"
#include "engine/world/RpMaterial.h"
#include "present/CModelManager.h"
#include "gui/GuiSupport.h"

namespace {

// Returns null without an application or a model manager; CreateShapeObject then fails as it does
// for a missing texture.
RwTexDictionary* GuiDictionary() {
    CWoolrun* application = CWoolrun::PeekInstance();
    CModelManager* models = application != nullptr ? application->GetModelManager() : nullptr;
    return models != nullptr ? models->GetGUITextureDictionary() : nullptr;
}

}  // namespace

CGUISprite::CGUISprite()
    : m_pShape(nullptr), m_pPath(nullptr), m_pBrush(nullptr), m_pMaterial(nullptr), m_pTexture(nullptr),
      m_fReferenceWidth(0.0f), m_fReferenceHeight(0.0f), m_fCentreX(0.0f), m_fCentreY(0.0f), m_fSpriteAlpha(1.0f),
      m_fSpriteRed(1.0f), m_fSpriteGreen(1.0f), m_fSpriteBlue(1.0f), m_fScaleX(1.0f), m_fScaleY(1.0f), m_fDeviceX(0.0f),
      m_fDeviceY(0.0f) {}

CGUISprite::~CGUISprite() { CGUISprite::Release(); }

bool CGUISprite::Initialise(const char* textureName) {
    m_uNumSprites = 0;
    if (!CreateShapeObject(textureName)) {
        return LogFailureText("CGUISprite::Initialise -> CreateShapeObject");
    }
    SetReferenceSize(GuiScreenWidth(), GuiScreenHeight());
    // The Release inside CreateShapeObject zeroed the scale, so it is set back to 1 before
    // placing.
    m_fScaleX = 1.0f;
    m_fScaleY = 1.0f;
    // Puts the centre at half the texture's size, so the top-left corner sits at (0, 0).
    SetPosition(0.0f, 0.0f);
    return true;
}

bool CGUISprite::CreateShapeObject(const char* textureName) {
    // Frees anything made by an earlier call, so calling twice leaks nothing.
    Release();
    m_textureName = textureName != nullptr ? textureName : "";
    RwTexDictionary* dictionary = GuiDictionary();
    m_pTexture = dictionary != nullptr && textureName != nullptr ? RwTexDictionaryFindNamedTexture(dictionary, textureName)
                                                                 : nullptr;
    if (m_pTexture == nullptr) {
        return LogFailureText("Failed to find texture in dic");
    }
    const RwRaster* raster = RwTextureGetRaster(m_pTexture);
    const float width = raster != nullptr ? static_cast<float>(raster->width) : 0.0f;
    const float height = raster != nullptr ? static_cast<float>(raster->height) : 0.0f;

    // Whatever was made before a failing step goes with Release.
    const char* failure = nullptr;
    static const RwV2d uv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    // Each step runs only if every step before it succeeded, and the message of the first failure
    // is kept.
    if ((m_pBrush = Rt2dBrushCreate()) == nullptr) {
        failure = "FAILED: CGUISprite::Initialise -> Rt2dBrushCreate";
    } else if ((m_pMaterial = RpMaterialCreate()) == nullptr) {
        failure = "FAILED: CGUISprite::Initialise -> RpMaterialCreate";
    } else if (RpMaterialSetTexture(m_pMaterial, m_pTexture) == nullptr) {
        failure = "FAILED: CGUISprite::Initialise -> RpMaterialSetTexture";
    } else if (Rt2dBrushSetUV(m_pBrush, &uv[0], &uv[1], &uv[2], &uv[3]) == nullptr) {
        failure = "FAILED: CGUISprite::Initialise -> Rt2dBrushSetUV";
    } else if (Rt2dBrushSetTexture(m_pBrush, m_pTexture) == nullptr) {
        failure = "FAILED: CGUISprite::Initialise -> Rt2dBrushSetTexture";
    }
    if (failure == nullptr) {
        // Also resets the colour fields to opaque white.
        SetColourAlpha(1.0f, 1.0f, 1.0f, 1.0f);
        // The width and height are set before the path, so that the rectangle matches the texture.
        m_fWidth = width;
        m_fHeight = height;
        if ((m_pPath = Rt2dPathCreate()) == nullptr) {
            failure = "FAILED: CGUISprite::Initialise -> Rt2dPathCreate";
        } else if (Rt2dPathLock(m_pPath) == nullptr) {
            failure = "FAILED: CGUISprite::Initialise -> Rt2dPathLock";
        } else if (Rt2dPathRect(m_pPath, 0.0f, 0.0f, width, height) == nullptr) {
            failure = "FAILED: CGUISprite::Initialise -> Rt2dPathRect";
        } else if (Rt2dPathUnlock(m_pPath) == nullptr) {
            failure = "FAILED: CGUISprite::Initialise -> Rt2dPathUnlock";
        } else if ((m_pShape = Rt2dShapeCreate()) == nullptr) {
            failure = "FAILED: CGUISprite::Initialise -> Rt2dShapeCreate";
        } else if (Rt2dShapeAddNode(m_pShape, 1, m_pPath, m_pBrush) == nullptr) {
            failure = "FAILED: CGUISprite::Initialise -> Rt2dShapeAddNode";
        }
    }
    if (failure != nullptr) {
        LogFailureText(failure);
        // Frees the objects already made and zeroes the size, leaving the sprite unable to draw.
        Release();
        return false;
    }
    return true;
}

// Ignores the scale. A 64x32 texture placed at (10, 20) gets its centre at (42, 36).
void CGUISprite::SetPosition(float x, float y) { SetCentre(x + m_fWidth / 2.0f, y + m_fHeight / 2.0f); }

// At scale 2, the same 64x32 texture placed at (10, 20) gets its centre at (74, 52).
void CGUISprite::SetPositionScaled(float x, float y) {
    SetCentre(x + m_fWidth * m_fScaleX / 2.0f, y + m_fHeight * m_fScaleY / 2.0f);
}

void CGUISprite::SetCentre(float x, float y) {
    m_fCentreX = x;
    m_fCentreY = y;
    // m_fX and m_fY hold the unscaled left and top edges.
    m_fX = GetLeft();
    m_fY = GetTop();
    UpdateMatrix();
}

void CGUISprite::SetScale(float sx, float sy) {
    m_fScaleX = sx;
    m_fScaleY = sy;
    UpdateMatrix();
}

void CGUISprite::SetReferenceSize(float width, float height) {
    m_fReferenceWidth = width;
    m_fReferenceHeight = height;
}

// The shape's rectangle (0, 0, width, height) scaled about its corner and moved so that its
// centre lands on the stored centre, in the toolkit's y-up device units.
void CGUISprite::UpdateMatrix() {
    // Skipped when there is no shape or the reference size is 0, so earlier setters only store
    // their values.
    if (m_pShape == nullptr || m_fReferenceWidth <= 0.0f || m_fReferenceHeight <= 0.0f) {
        return;
    }
    const float screenWidth = GuiScreenWidth();
    const float screenHeight = GuiScreenHeight();
    const float fx = m_fCentreX / m_fReferenceWidth;
    const float fy = m_fCentreY / m_fReferenceHeight;
    // For a 1024x768 screen and reference size, a 64x32 sprite centred at (512, 384) at scale 1
    // gets x = 512 - 32 = 480 and y = 768 - (16 + 384) = 368.
    m_fDeviceX = screenWidth * fx - (m_fWidth * 0.5f) * m_fScaleX;
    m_fDeviceY = screenHeight - ((m_fHeight * 0.5f) * m_fScaleY + fy * screenHeight);
    // Sets the toolkit's device rectangle, a single global setting, on every update.
    Rt2dDeviceSetRect(0.0f, 0.0f, m_fReferenceWidth, m_fReferenceHeight);
    // Resetting to identity first makes the translate and scale replace the previous matrix
    // instead of adding to it.
    Rt2dObjectMatrixIdentity(m_pShape);
    Rt2dObjectMatrixTranslate(m_pShape, m_fDeviceX, m_fDeviceY);
    Rt2dObjectMatrixScale(m_pShape, m_fScaleX, m_fScaleY);
}

RwRGBA CGUISprite::GetPackedColour() const {
    return PackGuiColour(m_fSpriteRed, m_fSpriteGreen, m_fSpriteBlue, m_fSpriteAlpha);
}

bool CGUISprite::Release() {
    if (m_pShape != nullptr) {
        Rt2dShapeFree(m_pShape);  // its path and its hold on the brush go with it
        m_pPath = nullptr;
    } else if (m_pPath != nullptr) {
        Rt2dPathFree(m_pPath);
    }
    m_pShape = nullptr;
    m_pPath = nullptr;
    if (m_pBrush != nullptr) {
        Rt2dBrushFree(m_pBrush);
        m_pBrush = nullptr;
    }
    m_pTexture = nullptr;  // the dictionary's
    if (m_pMaterial != nullptr) {
        RpMaterialDestroy(m_pMaterial);
        m_pMaterial = nullptr;
    }
    m_fWidth = 0.0f;
    m_fHeight = 0.0f;
    // Alpha is zeroed along with the size. A later successful CreateShapeObject restores it
    // through SetColourAlpha.
    m_fSpriteAlpha = 0.0f;
    m_fScaleX = 0.0f;
    m_fScaleY = 0.0f;
    m_fDeviceX = 0.0f;
    m_fDeviceY = 0.0f;
    return true;
}

void CGUISprite::Render() {
    if (m_pShape != nullptr) {
        Rt2dShapeRender(m_pShape);
    }
}

void CGUISprite::SetAlpha(float a) {
    // Only the upper bound is clamped; values below 0 pass through as they are.
    m_fSpriteAlpha = a < 1.0f ? a : 1.0f;
    ApplyColour();
}

void CGUISprite::SetColour(float r, float g, float b) {
    m_fSpriteRed = r;
    m_fSpriteGreen = g;
    m_fSpriteBlue = b;
    ApplyColour();
}

void CGUISprite::SetColourAlpha(float r, float g, float b, float a) {
    m_fSpriteRed = r;
    m_fSpriteGreen = g;
    m_fSpriteBlue = b;
    m_fSpriteAlpha = a;
    ApplyColour();
}

void CGUISprite::ApplyColour() {
    // Without a brush only the fields change, and the next successful CreateShapeObject resets
    // them to white.
    if (m_pBrush != nullptr) {
        const RwRGBA colour = GetPackedColour();
        Rt2dBrushSetColours(m_pBrush, &colour, &colour, &colour, &colour);
    }
}

// The scale is applied about the centre after placing, so the top-left corner lands at (x, y) only
// at scale 1.
CGUISprite* CreateGUISprite(const char* textureName, float x, float y, float r, float g, float b, float a,
                            float scale) {
    CGUISprite* sprite = new CGUISprite();
    if (!sprite->Initialise(textureName)) {
        LogFailureText("CreateGUISprite");
    }
    sprite->SetPosition(x, y);
    sprite->SetColourAlpha(r, g, b, a);
    sprite->SetScale(scale, scale);
    return sprite;
}
