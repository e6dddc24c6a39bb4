/*
 * Builds the title screen: title, gold subtitle, five centred buttons from a table and two notice
 * lines at the bottom edge. The GUI manager holds kFigures models and their animation managers.
 * OnShow makes the figures visible, places them and restarts their looped clips; Update advances
 * them before the frame; OnHide hides them. Missing managers, models or animations are skipped at
 * each step.
 */
#include "gui/screens/CGUITitleScreen.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunCredits.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "app/states/CStateWoolrunOptions.h"
#include "app/states/CStateWoolrunProfile.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/screens/CGUIProfile.h"
#include "gui/screens/ScreenFlow.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CModelReference.h"

namespace {

const char* const kNoticeLines[2] = {
    "Woolrun is a free game made for fun and for sheep.",
    "No sheep were harmed in the making of this game.",
};

// Holds a figure's world position, plus the clip number and seconds passed to PlayLooped.
struct Figure {
    float x, y, z;
    int32_t clip;
    float seconds;
};
// Redovu Rev, then the three sheep: one clip at three speeds.
const Figure kFigurePlaces[CGUITitleScreen::kFigures] = {
    {30.0f, -45.0f, 50.0f, 18, 5.0f},
    {60.0f, -45.0f, 75.0f, 11, 1.0f},
    {37.5f, -45.0f, 75.0f, 11, 0.25f},
    {15.0f, -45.0f, 75.0f, 11, 1.25f},
};

void PressPlay() { ChangeApplicationState(CStateWoolrunLevelSelection::GetInstance()); }
// Back mode is set before the switch because the profile screen can also be shown with a next
// button.
void PressProfiles() {
    CGUIProfile::GetInstance()->SetShowBackButton(true);
    ChangeApplicationState(CStateWoolrunProfile::GetInstance());
}
void PressOptions() { ChangeApplicationState(CStateWoolrunOptions::GetInstance()); }
void PressCredits() { ChangeApplicationState(CStateWoolrunCredits::GetInstance()); }
// Quit does nothing when no application instance exists.
void PressQuit() {
    if (CWoolrun* application = CWoolrun::PeekInstance()) {
        application->Quit();
    }
}

}  // namespace

CGUITitleScreen::CGUITitleScreen() : m_pNotice{} {}

bool CGUITitleScreen::Initialise() {
    BuildScreen();
    return true;
}

void CGUITitleScreen::BuildScreen() {
    SetBounds(0.0f, 0.0f, 1024.0f, 768.0f);
    SetTitle(CreateGUISprite("title_woolrun", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    CGUISprite* subtitle = CreateGUISprite("subtitle", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    // The subtitle is centred on x 512 at y 236.
    subtitle->SetPosition(512.0f - subtitle->GetWidth() * 0.5f, 236.0f);
    subtitle->SetColour(kGUIGoldRed, kGUIGoldGreen, kGUIGoldBlue);
    AddComponent(subtitle);

    struct ButtonRow {
        const char* normal;
        const char* highlighted;
        float y;
        void (*press)();
    };
    // Buttons are 78 pixels apart, from y 306 to 618.
    const ButtonRow buttons[] = {
        {"b0_play", "b1_play", 306.0f, PressPlay},
        {"b0_profiles", "b1_profiles", 384.0f, PressProfiles},
        {"b0_options", "b1_options", 462.0f, PressOptions},
        {"b0_credits", "b1_credits", 540.0f, PressCredits},
        {"b0_quit", "b1_quit", 618.0f, PressQuit},
    };
    for (const ButtonRow& row : buttons) {
        CGUIButton* button = new CGUIButton();
        button->Initialise(row.normal, row.highlighted, 0.0f, 0.0f);
        button->SetCallback(row.press);
        AddComponentCentred(button, row.y);
    }

    // The lower line's bottom on the screen's bottom edge, the other directly above it.
    for (int i = 0; i < 2; ++i) {
        m_pNotice[i] = CreateGUIFont(kGUIFontName, kNoticeLines[i], 0.0f, 0.0f);
    }
    // The lower line's height spaces both lines. With a height of 20, the lines start at y 728 and
    // 748.
    const float height = m_pNotice[1]->GetHeight();
    for (int i = 0; i < 2; ++i) {
        m_pNotice[i]->SetPosition(512.0f - m_pNotice[i]->GetTextWidth() * 0.5f, 768.0f - (2 - i) * height);
        AddComponent(m_pNotice[i]);
    }
}

// Each frame, every animation is advanced before any model is updated. Indices without a manager
// or model are skipped.
void CGUITitleScreen::UpdateGUIModels(float dt) {
    CGUIManager* gui = ApplicationGUIManager();
    if (gui == nullptr) {
        return;
    }
    for (int i = 0; i < kFigures; ++i) {
        if (CAnimationHierarchicalManager* animation = gui->GetGUIModelAnimationManager(i)) {
            animation->UpdateAnimation(dt);
        }
    }
    for (int i = 0; i < kFigures; ++i) {
        if (CModelReference* model = gui->GetGUIModel(i)) {
            model->Update(dt);
        }
    }
}

// Figures advance before the frame's own components.
void CGUITitleScreen::Update(float dt) {
    UpdateGUIModels(dt);
    CGUIFrameRoot::Update(dt);
}

// Each figure faces 135 degrees about Y and stands at its table position.
void CGUITitleScreen::PlaceGUIModels() {
    CGUIManager* gui = ApplicationGUIManager();
    if (gui == nullptr) {
        return;
    }
    for (int i = 0; i < kFigures; ++i) {
        CModelReference* model = gui->GetGUIModel(i);
        if (model != nullptr) {
            model->SetRotationY(135.0f);
            const RwV3d at = {kFigurePlaces[i].x, kFigurePlaces[i].y, kFigurePlaces[i].z};
            model->SetPosition(&at);
        }
        if (CAnimationHierarchicalManager* animation = gui->GetGUIModelAnimationManager(i)) {
            animation->Stop();  // a clip still running would go on where it was
            animation->PlayLooped(kFigurePlaces[i].clip, kFigurePlaces[i].seconds);
        }
    }
}

// Figures are shown first, then placed with their clips restarted, and then the shared background
// is turned on.
void CGUITitleScreen::OnShow() {
    CGUIManager* gui = ApplicationGUIManager();
    if (gui == nullptr) {
        return;
    }
    for (int i = 0; i < kFigures; ++i) {
        gui->ShowGUIModel(i);
    }
    PlaceGUIModels();
    gui->SetUseSharedBackground(true);
}

// Only the figures are hidden; the shared background setting is left as it is.
void CGUITitleScreen::OnHide() {
    CGUIManager* gui = ApplicationGUIManager();
    if (gui == nullptr) {
        return;
    }
    for (int i = 0; i < kFigures; ++i) {
        gui->HideGUIModel(i);
    }
}
