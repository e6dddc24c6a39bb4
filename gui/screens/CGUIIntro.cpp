#include "gui/screens/CGUIIntro.h"

#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/GuiCallbacks.h"
#include "gui/screens/CGUIProfile.h"
#include "gui/screens/CGUITitleScreen.h"
#include "gui/screens/ScreenParts.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelReference.h"

#include <initializer_list>

namespace {

const char* const kSmallPrint[2] = {
    "Woolrun: lead the flock to the shearing shed",
    "A game of sheep, fences and one busy farmer",
};
// The intro level's sky and ground are light under the foot of the screen, where white letters
// vanish: the small print takes the dark brown of the badges' rims.
const float kSmallPrintRed = 92.0f / 255.0f;
const float kSmallPrintGreen = 58.0f / 255.0f;
const float kSmallPrintBlue = 30.0f / 255.0f;

}  // namespace

CGUIIntro::CGUIIntro() : m_pNext(nullptr), m_pSmallPrint{nullptr, nullptr} {}

bool CGUIIntro::Initialise() {
    // The lower line sits on the bottom edge, the upper one directly above it.
    CGUIFont* lower = CreateGUIFont(kGUIFontName, kSmallPrint[1], 0.0f, 0.0f);
    CGUIFont* upper = CreateGUIFont(kGUIFontName, kSmallPrint[0], 0.0f, 0.0f);
    const float lowerY = kScreenHeight - lower->GetHeight();
    lower->SetPosition(512.0f - lower->GetTextWidth() / 2.0f, lowerY);
    upper->SetPosition(512.0f - upper->GetTextWidth() / 2.0f, lowerY - upper->GetHeight());
    for (CGUIFont* line : {upper, lower}) {
        line->SetColour(kSmallPrintRed, kSmallPrintGreen, kSmallPrintBlue);
        AddComponent(line);
    }
    m_pSmallPrint[0] = upper;
    m_pSmallPrint[1] = lower;

    // The main menu needs a profile; until one exists there is nowhere to go.
    if (CGUIProfile::CountProfileFiles() > 0) {
        m_pNext = CreateRightButton("next", GoToMainMenu, 1, "CGUIIntro::Initialise()", nullptr);
        AddComponent(m_pNext);
    }
    return true;
}

void CGUIIntro::Update(float dt) {
    CGUITitleScreen::UpdateGUIModels(dt);  // the menu figures go on moving behind the intro
    CGUIFrameRoot::Update(dt);
}
