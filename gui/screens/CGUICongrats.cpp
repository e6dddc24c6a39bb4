/*
 * Builds the congratulations screen from a title sprite, a right-hand next button and a text
 * block; the button and the back key both call GoToCredits. The kFigures table drives the 3D
 * figures. They are shown when the screen appears, animated each frame before the frame's own
 * update, and hidden when it goes. All three calls share the same table and count.
 */
#include "gui/screens/CGUICongrats.h"

#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUISprite.h"
#include "gui/GuiCallbacks.h"
#include "gui/screens/ScreenParts.h"

#include <iterator>

namespace {

const char kText[] =
    "Redovu Rev has successfully rescued Shep!\n\nTo stop Shep ever getting abducted again, he has decided to give "
    "up drinking forever!";

// Redovu Rev (GUI model 0) and Shep (4), facing each other.
const GUIFigure kFigures[] = {
    {0, true, 135.0f, {15.0f, -40.0f, 50.0f}, 36},
    {4, true, 45.0f, {-15.0f, -40.0f, 50.0f}, 1},
};

}  // namespace

CGUICongrats::CGUICongrats() : m_pText(nullptr), m_pNext(nullptr) {}

bool CGUICongrats::Initialise() {
    SetTitle(CreateGUISprite("title_congrat", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    bool failed = false;
    CGUIButton* next = CreateRightButton("next", GoToCredits, 1, "CGUICongrats::Initialise()", &failed);
    // If the button cannot be made, it is deleted here before being added. Initialise then reports
    // failure, and no text is created.
    if (failed) {
        delete next;
        return false;
    }
    m_pNext = next;
    AddComponent(next);
    SetBackCallback(GoToCredits);
    // From the middle of the screen the text flows through the right half.
    m_pText = CreateGUIFont(kGUIFontName, kText, 512.0f, 200.0f);
    AddComponent(m_pText);
    return true;
}

void CGUICongrats::OnShow() { ShowGUIFigures(kFigures, std::size(kFigures)); }

void CGUICongrats::Update(float dt) {
    AnimateGUIFigures(kFigures, std::size(kFigures), dt);
    CGUIFrameRoot::Update(dt);
}

void CGUICongrats::OnHide() { HideGUIFigures(kFigures, std::size(kFigures)); }
