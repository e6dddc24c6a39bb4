/*
 * Builds and runs the in-game HUD frame: the ability tool belt, three status icons and the column
 * of countdown icons. The HUD owns those part objects, while their sprites and texts are attached
 * as children of this frame. Each Update eases the belt and the goal icon, ticks the countdowns
 * and rewrites the status numbers from the current level before the base frame updates. The
 * countdown icons are only borrowed, so Release hands their pieces back before the frame's own
 * children are deleted.
 */
#include "gui/CHUD.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "engine/toolkit2d/Rt2d.h"
#include "game/level/CLevel.h"
#include "gui/CAbilityToolBelt.h"
#include "gui/CGUIManager.h"
#include "gui/CHUDStatusIcon.h"
#include "gui/CIconDisplay.h"
#include "gui/StringConversion.h"
#include "present/CSoundManager.h"

namespace {

// Lives for the whole program, so GetTimerIcons can always return a valid reference when there is
// no display.
const std::deque<CGUIStatIcon*> kNoIcons;

// Null when there is no application or no level is loaded; every caller here skips its work then.
CLevel* CurrentLevel() {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr ? application->GetLevel() : nullptr;
}

}  // namespace

CHUD::CHUD()
    : m_pIconDisplay(nullptr), m_pBlackSheepStatusIcon(nullptr), m_pWhiteSheepStatusIcon(nullptr),
      m_pGoalStatusIcon(nullptr), m_pAbilityToolbelt(nullptr) {}

CHUD::~CHUD() {
    // The level deletes its HUD; the manager must not go on showing it.
    CWoolrun* application = CWoolrun::PeekInstance();
    if (application != nullptr && application->GetGUIManager() != nullptr) {
        application->GetGUIManager()->ForgetFrame(this);
    }
    // Qualified, so the destructor runs this class's Release.
    CHUD::Release();
}

bool CHUD::Release() {
    // The countdowns outlive the HUD: their sprites and texts go back to them before the frame
    // deletes its children.
    RemoveAllTimerIcons();
    // The status icons are attached, so their destructors leave the sprites and texts to the
    // frame, which deletes them in the base Release below.
    delete m_pGoalStatusIcon;
    delete m_pWhiteSheepStatusIcon;
    delete m_pBlackSheepStatusIcon;
    delete m_pAbilityToolbelt;
    delete m_pIconDisplay;
    // Nulled so that the destructor's second Release deletes nothing twice.
    m_pGoalStatusIcon = m_pWhiteSheepStatusIcon = m_pBlackSheepStatusIcon = nullptr;
    m_pAbilityToolbelt = nullptr;
    m_pIconDisplay = nullptr;
    return CGUIFrameRoot::Release();
}

bool CHUD::Initialise(RtFile* stream) {
    // Sets the 2D drawing area to 1024 by 768 before any part is built and placed.
    Rt2dDeviceSetRect(0.0f, 0.0f, 1024.0f, 768.0f);
    m_pIconDisplay = new CIconDisplay();
    // Given this frame explicitly, so countdowns attach here rather than through the level lookup.
    m_pIconDisplay->Initialise(this);
    m_pAbilityToolbelt = new CAbilityToolBelt();
    if (!m_pAbilityToolbelt->Initialise(stream)) {
        // Parts made so far stay in the members, unattached, and are freed by Release.
        return LogFailureText("FAILED: CHUD::Initialise -> m_pAbilityToolbelt->Initialise");
    }
    m_pBlackSheepStatusIcon = new CHUDStatusIcon();
    // Offsets 0, 64 and 128 stack the black, white and goal icons upward from the bottom right, 64
    // units apart.
    if (!m_pBlackSheepStatusIcon->Initialise("hud-blacksheepstatus", 0.0f, "0")) {
        return LogFailureText("CHUD::Initialise() -> m_pBlackSheepStatusIcon->Initialise");
    }
    m_pWhiteSheepStatusIcon = new CHUDStatusIcon();
    if (!m_pWhiteSheepStatusIcon->Initialise("hud-sheepstatus", 64.0f, "0")) {
        return LogFailureText("CHUD::Initialise() -> m_pWhiteSheepStatusIcon->Initialise");
    }
    m_pGoalStatusIcon = new CHUDStatusIcon();
    if (!m_pGoalStatusIcon->Initialise("hud-goalstatus", 128.0f, "0")) {
        return LogFailureText("CHUD::Initialise() -> m_pGoalStatusIcon->Initialise");
    }
    // Attaching happens only after every part has been made. If a step fails, nothing is attached,
    // and each icon deletes its own pieces.
    m_pAbilityToolbelt->AttachIcons(this);
    m_pBlackSheepStatusIcon->AttachToFrame(this);
    m_pWhiteSheepStatusIcon->AttachToFrame(this);
    m_pGoalStatusIcon->AttachToFrame(this);
    return true;
}

void CHUD::Update(float dt) {
    if (m_pAbilityToolbelt != nullptr) {
        m_pAbilityToolbelt->Update(dt);
    }
    if (m_pGoalStatusIcon != nullptr) {
        m_pGoalStatusIcon->Update(dt);  // the only one that flashes
    }
    if (m_pIconDisplay != nullptr) {
        m_pIconDisplay->Update(dt);
    }
    // Rewritten every frame; the status icon skips any text that has not changed.
    UpdateStatusTexts();
    CGUIFrameRoot::Update(dt);
}

void CHUD::UpdateStatusTexts() {
    const CLevel* level = CurrentLevel();
    if (level == nullptr || m_pBlackSheepStatusIcon == nullptr || m_pWhiteSheepStatusIcon == nullptr ||
        m_pGoalStatusIcon == nullptr) {
        return;
    }
    // Sheep still in play are the total minus the dead minus the saved. For 10 white sheep with 2
    // dead and 3 saved, the text shows 5.
    const uint32_t blackLeft =
        level->GetNumBlackSheep() - level->GetNumBlackSheepDead() - level->GetNumBlackSheepSaved();
    const uint32_t whiteLeft =
        level->GetNumWhiteSheep() - level->GetNumWhiteSheepDead() - level->GetNumWhiteSheepSaved();
    // Saved sheep of both colours count toward the goal. With 1 black and 3 white saved out of 6
    // required, the text is "4/6".
    const uint32_t saved = level->GetNumBlackSheepSaved() + level->GetNumWhiteSheepSaved();
    m_pBlackSheepStatusIcon->SetText(UIntToString(blackLeft));
    m_pWhiteSheepStatusIcon->SetText(UIntToString(whiteLeft));
    m_pGoalStatusIcon->SetText(UIntToString(saved) + "/" + UIntToString(level->GetNumSheepRequired()));
}

void CHUD::Render() {
    CGUIFrameRoot::Render();
    if (m_pIconDisplay != nullptr) {
        m_pIconDisplay->Render();
    }
}

void CHUD::OnShow() {
    if (CLevel* level = CurrentLevel()) {
        level->SetPaused(false);
        level->PlayBackgroundMusic();
        level->SetFastForward(false);
    }
}

void CHUD::OnHide() {
    if (CLevel* level = CurrentLevel()) {
        level->StopBackgroundMusic();
    }
    CWoolrun* application = CWoolrun::PeekInstance();
    // The level sounds stop even when no level is loaded.
    if (application != nullptr && application->GetSoundManager() != nullptr) {
        application->GetSoundManager()->StopLevelSounds();
    }
}

void CHUD::AddTimerIconFront(CGUIStatIcon* icon) {
    // Before Initialise there is no display, so the add and remove calls do nothing.
    if (m_pIconDisplay != nullptr) {
        m_pIconDisplay->InsertIconFront(icon);
    }
}

void CHUD::AddTimerIcon(CGUIStatIcon* icon) {
    if (m_pIconDisplay != nullptr) {
        m_pIconDisplay->AppendIcon(icon);
    }
}

void CHUD::RemoveTimerIcon(CGUIStatIcon* icon) {
    if (m_pIconDisplay != nullptr) {
        m_pIconDisplay->RemoveIcon(icon);
    }
}

void CHUD::RemoveAllTimerIcons() {
    if (m_pIconDisplay == nullptr) {
        return;
    }
    // Takes the front each time instead of iterating, because RemoveIcon erases from the deque
    // being read.
    while (!m_pIconDisplay->GetIcons().empty()) {
        m_pIconDisplay->RemoveIcon(m_pIconDisplay->GetIcons().front());
    }
}

const std::deque<CGUIStatIcon*>& CHUD::GetTimerIcons() const {
    return m_pIconDisplay != nullptr ? m_pIconDisplay->GetIcons() : kNoIcons;
}

void CHUD::SetStatusIconFlashing(bool flashing) {
    // Only the goal icon flashes, so the flag is read from it alone.
    if (m_pGoalStatusIcon != nullptr) {
        m_pGoalStatusIcon->SetFlashing(flashing);
    }
}

bool CHUD::IsStatusIconFlashing() const { return m_pGoalStatusIcon != nullptr && m_pGoalStatusIcon->IsFlashing(); }
