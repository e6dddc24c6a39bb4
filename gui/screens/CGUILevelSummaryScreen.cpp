/*
 * Shows the results of a finished level: twelve stat rows whose numbers count up, and sometimes
 * down, phase by phase, beside an animated character standing near the level camera.
 * SetLevelResult resets the screen and fills targets from the level and the current profile. Each
 * Update then steps the current phase's count while no curtain moves, and NextPhase picks the next
 * row. Once counting ends, the buttons are built, the profile is saved once, and the result line
 * is shown. Any confirm press hurries the counting.
 */
#include "gui/screens/CGUILevelSummaryScreen.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "game/common/CTimer.h"
#include "game/input/CWNProfile.h"
#include "game/level/CLevel.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/CGUIStatIcon.h"
#include "gui/screens/CGUILevelSelection.h"
#include "gui/screens/ScreenFlow.h"
#include "present/CAnimationHierarchicalManager.h"
#include "present/CLevelCamera.h"
#include "present/CModel.h"
#include "present/CModelManager.h"
#include "present/CModelReference.h"

#include <string>

namespace {

// One entry per icon, in icon-index order, which is also the phase order. Each entry holds the
// sprite, x, y, and the text before and after the number, so cash reads as whole dollars, e.g.
// "Total: $120.00".
const StatIconRow kIconRows[CGUILevelSummaryScreen::kIcons] = {
    {"hud-sheepstatus", 64.0f, 192.0f, "Required: ", ""},
    {"hud-goalstatus", 64.0f, 256.0f, "Saved: ", ""},
    {"hud-blacksheepstatus", 64.0f, 320.0f, "Required: ", ""},
    {"hud-goalstatus", 64.0f, 384.0f, "Saved: ", ""},
    {"icon_dead", 64.0f, 448.0f, "Died: ", ""},
    {"icon_time", 64.0f, 576.0f, "Time: ", ""},
    {"icon_besttime", 64.0f, 640.0f, "Best: ", ""},
    {"icon_wool", 416.0f, 320.0f, "Wool Shorn: ", "KG"},
    {"icon_cash", 416.0f, 384.0f, "Cash Earned: $", ".00"},
    {"icon_drink", 416.0f, 448.0f, "Drinks Taken: ", ""},
    {"icon_wool", 416.0f, 576.0f, "Total: ", "KG"},
    {"icon_cash", 416.0f, 640.0f, "Total: $", ".00"},
};

const int32_t kClipStanding = 18;
const int32_t kClipCheering = 36;
const int32_t kClipMourning = 37;
// Dollars taken off the earned cash per drink. It is cast to int, so 3 drinks take 15.
const float kDrinkCost = 5.0f;

std::string TimeText(float seconds) {
    std::string text;
    FormatTime(seconds, &text);
    return text;
}

void PressNext() {
    CGUILevelSelection::GetInstance()->MoveDown();  // the following level is selected there
    ChangeApplicationState(CStateWoolrunLevelSelection::GetInstance());
}
// Back to the selection, with the selection left where it was.
void PressQuit() { ChangeApplicationState(CStateWoolrunLevelSelection::GetInstance()); }
// Straight to Level Loading, without passing through the selection.
void PressRestart() { ChangeApplicationState(CStateWoolrunLevelLoading::GetInstance()); }

}  // namespace

CGUILevelSummaryScreen::CGUILevelSummaryScreen()
    : m_pModel(nullptr), m_pAnimation(nullptr), m_pResultText(nullptr), m_pIcons{}, m_iShown{}, m_iTarget{},
      m_iPhase(0), m_iPhaseStart(0), m_fStepTimer(0.0f), m_bCashSettled(false), m_bFinished(false), m_bWon(false),
      m_uResult(0), m_bButtonsBuilt(false), m_pRestartButton(nullptr), m_pNextButton(nullptr),
      m_pQuitButton(nullptr), m_bHurry(false), m_uLevelIndex(0), m_fTimeTaken(0.0f), m_uDrinks(0) {}

CGUILevelSummaryScreen::~CGUILevelSummaryScreen() { Release(); }

// Called by the destructor and by Initialise. The model leaves the world before it is deleted.
bool CGUILevelSummaryScreen::Release() {
    if (m_pModel != nullptr) {
        m_pModel->RemoveFromWorld();
    }
    delete m_pAnimation;
    m_pAnimation = nullptr;
    delete m_pModel;
    m_pModel = nullptr;
    for (CGUIStatIcon*& icon : m_pIcons) {
        delete icon;  // its sprite and text are the frame's children
        icon = nullptr;
    }
    m_bHurry = false;
    m_bCashSettled = false;
    m_bButtonsBuilt = false;
    m_pResultText = nullptr;
    // These were given to the frame with AddComponent; here they are only forgotten.
    m_pRestartButton = m_pNextButton = m_pQuitButton = nullptr;
    return CGUIFrameRoot::Release();
}

bool CGUILevelSummaryScreen::Initialise() {
    // Releasing first means a second Initialise rebuilds the model, icons and text instead of
    // adding more.
    Release();
    for (int i = 0; i < kIcons; ++i) {
        m_iShown[i] = m_iTarget[i] = 0;
    }
    BuildScreen();
    return true;
}

void CGUILevelSummaryScreen::BuildScreen() {
    // Fixed 1024×768 layout; the button and result text positions below assume it.
    SetBounds(0.0f, 0.0f, 1024.0f, 768.0f);
    CreateDazedeDezModel();
    SetTitle(CreateGUISprite("title_summary", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    for (int i = 0; i < kIcons; ++i) {
        m_pIcons[i] = CreateStatIcon(kIconRows[i], "0", this);
    }
    m_pResultText = CreateGUIFont(kGUIFontName, "", 0.0f, 0.0f);
    AddComponent(m_pResultText);
}

void CGUILevelSummaryScreen::CreateDazedeDezModel() {
    CWoolrun* application = CWoolrun::PeekInstance();
    CModelManager* models = application != nullptr ? application->GetModelManager() : nullptr;
    // Any null along this chain means the screen has no model.
    CModel* model = models != nullptr ? models->GetCharacterModel(1, "farmerjoe") : nullptr;
    m_pModel = new CModelReference();
    if (model == nullptr || !m_pModel->Initialise(model)) {
        // The screen goes on without him.
        LogFailureText("!m_pModelRefController->Initialise()");
        delete m_pModel;
        m_pModel = nullptr;
        return;
    }
    // A cel-shading failure is only logged; the model is kept.
    if (!m_pModel->InitialiseCelShading()) {
        LogFailure("CGUITitleScreen::Initialise", "!m_pModelReference->InitialiseCelShading()");
    }
    m_pAnimation = new CAnimationHierarchicalManager();
    m_pAnimation->Initialise();
    m_pAnimation->AttachAnimations(m_pModel);
    // Standing loop at speed 1 until OnShow restarts it at 2.
    m_pAnimation->PlayLooped(kClipStanding, 1.0f);
    PlaceModel();
    m_pModel->SetScale(1.0f, 1.0f, 1.0f);
    m_pModel->SetRotationY(45.0f);
}

// Beside the summary, wherever the level camera stopped.
void CGUILevelSummaryScreen::PlaceModel() {
    CWoolrun* application = CWoolrun::PeekInstance();
    if (m_pModel == nullptr || application == nullptr || application->GetLevelCamera() == nullptr) {
        return;
    }
    const RwV3d* camera = application->GetLevelCamera()->GetPosition();
    // E.g. a camera at (100, 60, 0) puts him at (80, 20, 50).
    const RwV3d at = {camera->x - 20.0f, camera->y - 40.0f, camera->z + 50.0f};
    m_pModel->SetPosition(&at);
}

void CGUILevelSummaryScreen::RemoveButtons() {
    // Each button is taken off the frame before deletion and then nulled, so BuildButtons and
    // Release see it as gone.
    for (CGUIButton** button : {&m_pRestartButton, &m_pQuitButton, &m_pNextButton}) {
        if (*button != nullptr) {
            RemoveComponent(*button);
            delete *button;
            *button = nullptr;
        }
    }
}

void CGUILevelSummaryScreen::SetLevelResult(CLevel* level) {
    // The previous result's buttons go first; new ones are built once this result finishes
    // counting.
    RemoveButtons();
    for (int i = 0; i < kIcons; ++i) {
        m_iShown[i] = m_iTarget[i] = 0;
        if (m_pIcons[i] != nullptr) {
            m_pIcons[i]->SetFlashing(false);
            m_pIcons[i]->SetValueText("0");
        }
    }
    m_fStepTimer = 0.0f;
    m_iPhase = 0;
    m_iPhaseStart = 0;
    // Cleared so Update counts again from phase 0, then builds buttons and saves once for this
    // result.
    m_bWon = m_bFinished = m_bButtonsBuilt = m_bCashSettled = false;
    m_uResult = 0;
    if (m_pResultText != nullptr) {
        m_pResultText->SetText("");
    }
    // The camera stops somewhere else in each level, so he is placed again.
    PlaceModel();
    // Must follow the reset: FillStatistics writes only targets and totals. With a null level
    // every level row keeps target 0 and its phase ends at once.
    FillStatistics(level);
}

void CGUILevelSummaryScreen::FillStatistics(CLevel* level) {
    // A press during the previous result must not skip this one's counting.
    m_bHurry = false;
    m_uResult = level != nullptr ? level->GetLevelResult() : 0;
    m_bWon = m_uResult == CLevel::kResultSuccess;
    m_uLevelIndex = level != nullptr ? level->GetLevelIndex() : 0;
    m_fTimeTaken = level != nullptr ? level->GetTimeTaken() : 0.0f;
    m_uDrinks = level != nullptr ? level->GetNumDrinksTaken() : 0;

    CWNProfile* profile = ApplicationProfile();
    // Profile totals are truncated to whole units, so the total rows start at the old values.
    m_iShown[kTotalWool] = profile != nullptr ? static_cast<int32_t>(profile->GetTotalWool()) : 0;
    m_iShown[kTotalCash] = profile != nullptr ? static_cast<int32_t>(profile->GetTotalCash()) : 0;
    ShowValue(kTotalWool);
    ShowValue(kTotalCash);
    const float best = profile != nullptr ? profile->GetBestTime(m_uLevelIndex) : 0.0f;
    m_iShown[kBest] = static_cast<int32_t>(best);

    if (level != nullptr) {
        // Black sheep count here too; wool and cash both come from this sum.
        const uint32_t saved = level->GetNumWhiteSheepSaved() + level->GetNumBlackSheepSaved();
        m_iTarget[kRequired] = static_cast<int32_t>(level->GetNumSheepRequired());
        m_iTarget[kSaved] = static_cast<int32_t>(level->GetNumWhiteSheepSaved());
        m_iTarget[kBlackRequired] = static_cast<int32_t>(level->GetNumBlackSheep());
        m_iTarget[kBlackSaved] = static_cast<int32_t>(level->GetNumBlackSheepSaved());
        m_iTarget[kDied] = static_cast<int32_t>(level->GetNumBlackSheepDead() + level->GetNumWhiteSheepDead());
        // kTime and kBest are never phases, so their rows keep the formatted texts set below
        // rather than these integers.
        m_iTarget[kTime] = static_cast<int32_t>(m_fTimeTaken);
        m_iTarget[kWool] = static_cast<int32_t>(SheepToWool(saved));
        m_iTarget[kCash] = static_cast<int32_t>(SheepToCash(saved));
        m_iTarget[kDrinks] = static_cast<int32_t>(m_uDrinks);
    }
    // The total wool target is known now. The total cash target waits for the drinks deduction in
    // NextPhase.
    m_iTarget[kTotalWool] = m_iShown[kTotalWool] + m_iTarget[kWool];
    m_iTarget[kBest] = m_iShown[kBest];

    if (m_pIcons[kTime] != nullptr) {
        m_pIcons[kTime]->SetValueText(TimeText(m_fTimeTaken));
    }
    if (m_pIcons[kBest] != nullptr) {
        // A best of 0, or no profile, shows "None". Otherwise the lower of the stored best and
        // this run's time is shown: with best 75.0 and time 62.5, 62.5 is shown.
        if (best == 0.0f) {
            m_pIcons[kBest]->SetValueText("None");
        } else {
            m_pIcons[kBest]->SetValueText(TimeText(best <= m_fTimeTaken ? best : m_fTimeTaken));
        }
    }
}

void CGUILevelSummaryScreen::ShowValue(int i) {
    if (m_pIcons[i] != nullptr) {
        m_pIcons[i]->SetValueText(std::to_string(m_iShown[i]));
    }
}

// The phase number is the icon index. Counting resumes from what that icon already shows, which
// matters for the second cash pass and for the totals.
void CGUILevelSummaryScreen::StartPhase(int32_t phase) {
    m_iPhase = phase;
    m_iPhaseStart = m_iShown[phase];
}

// At most one step per call, since each step resets the timer. A target of 10 steps every 0.05 s
// (0.5 s in all), but a target of 1000 advances only one per Update. Returns true only at the
// target, and the timer is not reset then.
bool CGUILevelSummaryScreen::CountStep(float dt) {
    const int32_t i = m_iPhase;
    const int32_t target = m_iTarget[i];
    int32_t& shown = m_iShown[i];
    m_fStepTimer += dt;
    if (shown < target) {
        // About half a second from the phase's start, whatever the count.
        const int32_t span = target > 0 ? target : target - m_iPhaseStart;
        if (m_fStepTimer > 0.5f / static_cast<float>(span)) {
            m_fStepTimer = 0.0f;
            // A hurried count jumps straight to the target; counting down is never hurried.
            shown = m_bHurry ? target : shown + 1;
            ShowValue(i);
        }
        return false;
    }
    // A target already reached, such as 0 black sheep, ends the phase on its first call.
    if (shown == target) {
        if (m_pIcons[i] != nullptr) {
            m_pIcons[i]->SetFlashing(false);
        }
        return true;
    }
    // Counting down, one a step. Towards a target of 0 or below the step follows the distance
    // from the phase's start instead, so the shown value reaches the target.
    const int32_t span = target > 0 ? target : m_iPhaseStart - target;
    if (m_fStepTimer > 1.0f / static_cast<float>(span)) {
        m_fStepTimer = 0.0f;
        if (m_pIcons[i] != nullptr) {
            m_pIcons[i]->SetFlashing(true);
        }
        shown -= 1;
        ShowValue(i);
    }
    return false;
}

// On a win the order is rows 0 to 4, wool, cash, drinks, cash again, total wool, total cash, then
// finished. On a loss, rows 0 to 4 and then finished, so the earnings stay at 0.
void CGUILevelSummaryScreen::NextPhase() {
    switch (m_iPhase) {
    case 0:
    case 1:
    case 2:
    case 3: StartPhase(m_iPhase + 1); break;
    case 4:
        if (m_pAnimation != nullptr) {
            // The chosen clip loops until OnHide stops it or OnShow restarts standing.
            m_pAnimation->PlayLooped(m_bWon ? kClipCheering : kClipMourning, m_bWon ? 1.0f : 3.0f);
        }
        if (m_bWon) {
            StartPhase(kWool);
        } else {
            m_bFinished = true;
        }
        break;
    case kWool: StartPhase(kCash); break;
    case kCash:
        if (!m_bCashSettled) {
            StartPhase(kDrinks);
        } else {
            // Set only after the drinks deduction, e.g. a shown total of 200 plus cash 40 gives
            // 240.
            m_iTarget[kTotalCash] = m_iTarget[kCash] + m_iShown[kTotalCash];
            StartPhase(kTotalWool);
        }
        break;
    case kDrinks:
        // E.g. 3 drinks lower the cash target by 15. kCash restarts from its shown value, so the
        // row counts down, flashing.
        m_iTarget[kCash] -= static_cast<int32_t>(kDrinkCost) * m_iTarget[kDrinks];
        m_bCashSettled = true;
        StartPhase(kCash);
        break;
    case kTotalWool: StartPhase(kTotalCash); break;
    // Reached after kTotalCash.
    default: m_bFinished = true; break;
    }
}

bool CGUILevelSummaryScreen::IsCurtainMoving() const {
    CGUIManager* gui = ApplicationGUIManager();
    // While the curtain closes, holds or opens, CountStep is not called, so no value ticks unseen
    // and the step timer does not advance.
    return gui != nullptr && (gui->IsCurtainClosing() || gui->IsCurtainHeld() || gui->IsCurtainOpening());
}

void CGUILevelSummaryScreen::Update(float dt) {
    if (m_pModel != nullptr) {
        m_pModel->Update(dt);
    }
    if (m_pAnimation != nullptr) {
        m_pAnimation->UpdateAnimation(dt);
    }
    // Buttons, and with them the save, come once; the result text is set and re-centred on every
    // frame.
    if (m_bFinished) {
        if (!m_bButtonsBuilt) {
            BuildButtons();
        }
        ShowResultText();
    } else if (!IsCurtainMoving()) {
        if (CountStep(dt)) {
            NextPhase();
        }
    }
    for (CGUIStatIcon* icon : m_pIcons) {
        if (icon != nullptr) {
            icon->Update(dt);
        }
    }
    CGUIFrameRoot::Update(dt);
}

// A win stores the best wool, the cash after drinks, and the time. Drinks and whole seconds played
// are added for any result; a time of 0 or less adds 0.
void CGUILevelSummaryScreen::SaveResults() {
    CWNProfile* profile = ApplicationProfile();
    if (profile == nullptr) {
        return;
    }
    if (m_bWon) {
        profile->SetBestWool(m_uLevelIndex, static_cast<float>(m_iTarget[kWool]));
        profile->SetBestCash(m_uLevelIndex, static_cast<float>(m_iTarget[kCash]));
        profile->SetBestTime(m_uLevelIndex, m_fTimeTaken);
    }
    profile->AddDrinks(static_cast<uint32_t>(m_iTarget[kDrinks]));
    profile->AddTimePlayed(m_fTimeTaken > 0.0f ? static_cast<uint32_t>(m_fTimeTaken) : 0u);
    // A failed save keeps the results in the profile: the next save writes them.
    SaveProfileOrTell(*profile, "CGUILevelSummaryScreen::SaveResults()", "FAILED: the profile could not be saved");
}

void CGUILevelSummaryScreen::BuildButtons() {
    // Set before saving so Update, which keeps calling while finished, saves only once per result.
    m_bButtonsBuilt = true;
    SaveResults();
    // A button whose Initialise fails is logged and still used.
    auto make = [](const char* normal, const char* highlighted, void (*press)()) {
        CGUIButton* button = new CGUIButton();
        if (!button->Initialise(normal, highlighted, 0.0f, 0.0f)) {
            LogFailureText("nextbuttonfailed");
        }
        button->SetCallback(press);
        return button;
    };
    // A win gets only Next, in the bottom-right corner and selected. A loss gets Quit in the
    // corner with Restart just above it, and Restart is selected.
    if (m_bWon) {
        m_pNextButton = make("b0_next", "b1_next", PressNext);
        m_pNextButton->SetPosition(1024.0f - m_pNextButton->GetWidth(), 768.0f - m_pNextButton->GetHeight());
        AddComponent(m_pNextButton);
        SelectComponent(this, m_pNextButton);
        return;
    }
    m_pQuitButton = make("b0_quitlevel", "b1_quitlevel", PressQuit);
    m_pQuitButton->SetPosition(1024.0f - m_pQuitButton->GetWidth(), 768.0f - m_pQuitButton->GetHeight());
    AddComponent(m_pQuitButton);
    m_pRestartButton = make("b0_restartlevel", "b1_restartlevel", PressRestart);
    m_pRestartButton->SetPosition(1024.0f - m_pRestartButton->GetWidth(),
                                  768.0f - m_pQuitButton->GetHeight() - m_pRestartButton->GetHeight());
    AddComponent(m_pRestartButton);
    SelectComponent(this, m_pRestartButton);
}

void CGUILevelSummaryScreen::ShowResultText() {
    // Results 1 to 6 index this table; any other result keeps the empty text from SetLevelResult.
    static const char* const kTexts[] = {
        "Well Done!",
        "A black sheep died!",
        "Redovu Rev did not save all the black sheep!",
        "Redovu Rev did not save enough sheep!",
        "Redovu Rev ran out of time!",
        "Redovu Rev died!",
    };
    if (m_pResultText == nullptr || m_uResult < 1 || m_uResult > 6) {
        return;
    }
    m_pResultText->SetText(kTexts[m_uResult - 1]);
    // Centred on x 512: a text 300 wide starts at x 362.
    m_pResultText->SetPosition(512.0f - m_pResultText->GetTextWidth() * 0.5f, 144.0f);
}

void CGUILevelSummaryScreen::PressSelected() {
    // The hurry lasts until the next FillStatistics or Release.
    m_bHurry = true;
    CGUIFrameRoot::PressSelected();
}

void CGUILevelSummaryScreen::OnShow() {
    if (m_pModel != nullptr) {
        m_pModel->AddToWorld();
    }
    if (m_pAnimation != nullptr) {
        m_pAnimation->Stop();  // the clip started when the screen was built would go on at its speed
        // Standing at double speed while the screen is shown.
        m_pAnimation->PlayLooped(kClipStanding, 2.0f);
    }
    // The table stands over the level's own sky and ground, white on white in places: the
    // half curtain darkens them, as behind the menus, so every value reads.
    if (CGUIManager* gui = ApplicationGUIManager()) {
        gui->SetHalfCurtainVisible(true);
    }
}

// Undoes OnShow: the model leaves the world, the clip stops and the half curtain goes.
void CGUILevelSummaryScreen::OnHide() {
    if (m_pModel != nullptr) {
        m_pModel->RemoveFromWorld();
    }
    if (m_pAnimation != nullptr) {
        m_pAnimation->Stop();
    }
    if (CGUIManager* gui = ApplicationGUIManager()) {
        gui->SetHalfCurtainVisible(false);
    }
}
