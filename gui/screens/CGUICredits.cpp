/*
 * Builds the credits screen from the kRows table. Each row becomes either a tinted portrait sprite
 * or a text line, centred horizontally on x 512. Two thank-you lines and a back button follow.
 * Showing the screen brings in the two figures and the half curtain. Each update animates both
 * figures and turns their models about Y; hiding removes the figures and the curtain again.
 */
#include "gui/screens/CGUICredits.h"

#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/GuiCallbacks.h"
#include "gui/screens/ScreenParts.h"
#include "present/CModelReference.h"

#include <iterator>

namespace {

// One row of the credits, centred on the screen: a portrait (its colour and alpha) or a text.
struct Row {
    // Vertical position given to the portrait or the text line.
    float y;
    const char* portrait;  // null for a text row
    const char* text;
    // Tint and alpha applied to the row, whether it is a portrait or a text.
    float red, green, blue, alpha;
};
const Row kRows[] = {
    {120.0f, "i_oskel", nullptr, 1.0f, 0.0f, 0.0f, 1.0f},
    {200.0f, nullptr, "Project Manager, Programmer, Designer", 1.0f, 1.0f, 1.0f, 1.0f},
    {240.0f, "i_varne", nullptr, 0.0f, 1.0f, 0.0f, 1.0f},
    {320.0f, nullptr, "Lead Programmer, Designer", 1.0f, 1.0f, 1.0f, 1.0f},
    {360.0f, "i_tolve", nullptr, 0.0f, 0.0f, 1.0f, 1.0f},
    {440.0f, nullptr, "Lead Artist, Designer", 1.0f, 1.0f, 1.0f, 1.0f},
    {480.0f, "i_brask", nullptr, 1.0f, 0.0f, 1.0f, 0.5f},
    {560.0f, nullptr, "Lead Designer, Artist", 1.0f, 1.0f, 1.0f, 0.5f},
    {620.0f, nullptr, "Music composed by Halden Morrow", 1.0f, 1.0f, 1.0f, 1.0f},
};
// The two lines of thanks, the second directly under the first.
const char* const kThanks[2] = {
    "Thanks to Ilsa Penrick, Corwen Dale and Maddy Thorne",
    "and to everyone who herded sheep for us",
};
const float kThanksY = 690.0f;

// Redovu Rev (GUI model 0) and the first sheep (1), either side of the credits.
const GUIFigure kFigures[] = {
    {0, false, 0.0f, {50.0f, -50.0f, 80.0f}, 1},
    {1, false, 0.0f, {-50.0f, -50.0f, 80.0f}, 1},
};
// Scaled by each frame's dt: at 60 frames a second each model turns about 0.42 degrees a frame.
const float kTurnDegreesPerSecond = 25.0f;

// The text is made at x 0 because its width is only known once it exists. It is then moved so its
// middle sits on x 512: a 300-wide line lands at x 362.
CGUIFont* CentredText(const char* text, float y) {
    CGUIFont* line = CreateGUIFont(kGUIFontName, text, 0.0f, y);
    line->SetPosition(512.0f - line->GetTextWidth() / 2.0f, y);
    return line;
}

}  // namespace

CGUICredits::CGUICredits() : m_pBack(nullptr) {}

bool CGUICredits::Initialise() {
    SetTitle(CreateGUISprite("title_credits", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    SetBackCallback(GoToMainMenu);
    for (const Row& row : kRows) {
        if (row.portrait != nullptr) {
            CGUISprite* portrait = CreateGUISprite(row.portrait, 0.0f, row.y, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
            // Centred by the scaled width, as the text lines are.
            portrait->SetPosition(512.0f - portrait->GetScaledWidth() / 2.0f, row.y);
            portrait->SetColour(row.red, row.green, row.blue);
            portrait->SetAlpha(row.alpha);
            AddComponent(portrait);
        } else {
            CGUIFont* line = CentredText(row.text, row.y);
            line->SetColour(row.red, row.green, row.blue);
            line->SetAlpha(row.alpha);
            AddComponent(line);
        }
    }
    CGUIFont* first = CentredText(kThanks[0], kThanksY);
    AddComponent(first);
    // The second line starts one line height below the first: at 690 plus the first line's height.
    AddComponent(CentredText(kThanks[1], kThanksY + first->GetHeight()));

    // Unlike every other screen's, this button sits at the top: the credits fill the bottom.
    bool failed = false;
    CGUIButton* back = CreateRightButton("back", GoToMainMenu, 0, "CGUICredits::Initialise()", &failed);
    // On failure the portraits, texts and title already added stay with the frame; only the
    // unattached button is deleted.
    if (failed) {
        delete back;
        return false;
    }
    m_pBack = back;
    AddComponent(back);
    return true;
}

void CGUICredits::OnShow() {
    ShowGUIFigures(kFigures, std::size(kFigures));
    if (CGUIManager* gui = ApplicationGUI()) {
        gui->SetHalfCurtainVisible(true);
    }
}

void CGUICredits::Update(float dt) {
    AnimateGUIFigures(kFigures, std::size(kFigures), dt);
    if (CGUIManager* gui = ApplicationGUI()) {
        for (const GUIFigure& figure : kFigures) {
            // A figure whose model slot is empty is skipped rather than turned.
            if (CModelReference* model = gui->GetGUIModel(figure.model)) {
                model->AddRotationY(kTurnDegreesPerSecond * dt);
            }
        }
    }
    // The frame's children update after the figures have moved.
    CGUIFrameRoot::Update(dt);
}

void CGUICredits::OnHide() {
    HideGUIFigures(kFigures, std::size(kFigures));
    if (CGUIManager* gui = ApplicationGUI()) {
        gui->SetHalfCurtainVisible(false);
    }
}
