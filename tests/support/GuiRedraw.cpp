/*
 * Builds the naive side of the interface benchmarks: a fresh sprite for every draw, and a font
 * that redoes all its setting and measuring each time.
 */
#include "tests/support/GuiRedraw.h"

#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"

namespace test {

void DrawRebuilt(const CGUISprite* source) {
    if (source == nullptr) return;
    CGUISprite sprite;
    if (!sprite.Initialise(source->GetTextureName().c_str())) return;
    sprite.SetScale(source->GetScaleX(), source->GetScaleY());
    sprite.SetCentre(source->GetCentreX(), source->GetCentreY());
    sprite.SetColourAlpha(source->GetSpriteRed(), source->GetSpriteGreen(), source->GetSpriteBlue(),
                          source->GetSpriteAlpha());
    sprite.Render();
}

void RetakeText(CGUIFont* copy, const CGUIFont* source) {
    copy->SetText(source->GetText());
    source->IsCentred() ? copy->SetJustifyCentre() : copy->SetJustifyLeft();
    (void)copy->GetTextWidth();
    copy->SetPosition(source->GetX(), source->GetY());
    copy->SetColourAlpha(source->GetRed(), source->GetGreen(), source->GetBlue(), source->GetAlpha());
}

}  // namespace test
