/*
 * Drives the level selection screen. Initialise lists the level files, parses one CLevelInfo
 * record per file and numbers the records in listing order. It then fills a fixed window of kRows
 * CLSItem rows around m_iSelected, the level shown in slot kSelectedRow. Scrolling shifts the row
 * pointers by one slot, deletes the row that falls off and builds the one that enters. Every row
 * is then asked to glide to its slot's position, scale and alpha, which CLSItem interpolates in
 * its own Update. Input is ignored outside the level selection state and, for movement, while the
 * middle row glides. Pressing an unlocked level hands its file name, index and hint to the
 * application and switches to the loading state.
 */
#include "gui/screens/CGUILevelSelection.h"

#include "app/CWoolrun.h"
#include "app/states/CStateWoolrunCongrats.h"
#include "app/states/CStateWoolrunLevelLoading.h"
#include "app/states/CStateWoolrunLevelSelection.h"
#include "game/common/CTimer.h"
#include "game/input/CWNProfile.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInfo.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/GuiCallbacks.h"
#include "gui/screens/ScreenFlow.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Faded in only while the first level is selected.
const char kStoryVerse[] =
    "Redovu Rev, a good keen kiwi man,\n"
    "Rounds up his flock as fast as he can.\n"
    "Past water and mines, over hill and plain,\n"
    "He gets them all shorn and home again.";

// Horizontal centre of every row's icon.
const float kRowX = 200.0f;

// Themes 2 to 4 have their own icons; every other value, 1 included, gets the farm icon.
const char* ThemeIconName(uint32_t theme) {
    switch (theme) {
    case 2: return "icon_city";
    case 3: return "icon_mountain";
    case 4: return "icon_bush";
    default: return "icon_farm";
    }
}

// An unknown theme gives an empty name, so the row reads "Level #3: " with nothing after the
// colon.
const char* ThemeName(uint32_t theme) {
    switch (theme) {
    case 1: return "The Farm";
    case 2: return "The City";
    case 3: return "The Mountain";
    case 4: return "The Bush";
    default: return "";
    }
}

// The next button's callback; the list's own back key goes to the main menu instead.
void PressNextToCongrats() { ChangeApplicationState(CStateWoolrunCongrats::GetInstance()); }

}  // namespace

// --- CLSItem

CLSItem::CLSItem()
    : m_pRecord(nullptr), m_pPadlock(nullptr), m_pIcon(nullptr), m_pText(nullptr), m_bestTime("--:--"),
      m_fAlpha(0.0f), m_fStartAlpha(0.0f), m_fTargetAlpha(0.0f), m_fScale(0.5f), m_fStartScale(0.5f),
      m_fTargetScale(0.5f), m_fX(0.0f), m_fY(0.0f), m_fAnimationTime(kGlideSeconds), m_fStartX(0.0f),
      m_fStartY(0.0f), m_fTargetX(0.0f), m_fTargetY(0.0f), m_bAnimating(false), m_bInitialised(false) {}

// Release nulls every pointer it deletes.
CLSItem::~CLSItem() { Release(); }

bool CLSItem::Initialise(CLevelInfo* record, float x, float y) {
    SetBounds(0.0f, 0.0f, 0.0f, 0.0f);
    m_pRecord = record;
    // The change is written into the shared record, so every later row built from it already sees
    // theme 1.
    if (m_pRecord != nullptr && m_pRecord->m_uTheme == 5) {
        m_pRecord->m_uTheme = 1;  // the demo level's theme is the farm's
    }
    // Start, current and target are equal, so the row rests in place until MoveTo gives it a new
    // target.
    m_fX = m_fStartX = m_fTargetX = x;
    m_fY = m_fStartY = m_fTargetY = y;
    m_fAnimationTime = kGlideSeconds;  // at rest until it is moved
    // m_fAlpha is 0 from construction, so a new row starts invisible and fades in through the
    // glide LayoutRows starts.
    m_pIcon = CreateGUISprite(ThemeIconName(m_pRecord != nullptr ? m_pRecord->m_uTheme : 0), 0.0f, 0.0f, 1.0f, 1.0f,
                              1.0f, m_fAlpha, 1.0f);
    m_pText = CreateGUIFont(kGUIFontName, "", 0.0f, 0.0f);
    m_bestTime = "--:--";
    // Needs only m_pText, so it can run before m_bInitialised is set.
    ComposeText();
    m_bInitialised = true;
    // Place dereferences m_pIcon and m_pText, so it must follow their creation.
    Place();
    // Made centred on the row; the glides then place it by its corner, the same place for the
    // pictures the rows are laid out for.
    m_pIcon->SetCentre(x, y);
    m_pIcon->SetAlpha(0.0f);
    return true;
}

bool CLSItem::Release() {
    delete m_pPadlock;
    m_pPadlock = nullptr;
    delete m_pIcon;
    m_pIcon = nullptr;
    delete m_pText;
    m_pText = nullptr;
    m_bInitialised = false;
    m_bAnimating = false;
    return ReleaseSprites();
}

// Empty once the row is released.
std::string CLSItem::GetText() const { return m_pText != nullptr ? m_pText->GetText() : std::string(); }

// For level 3 of theme 2 this gives "Level #3: The City\n<name>\nBest Time: --:--". With no record
// the text is "Level #: \n\nBest Time: ...".
void CLSItem::ComposeText() {
    if (m_pText == nullptr) {
        return;
    }
    std::string text = "Level #";
    if (m_pRecord != nullptr) {
        text += std::to_string(m_pRecord->m_uLevelNumber) + ": " + ThemeName(m_pRecord->m_uTheme) + "\n" +
                m_pRecord->m_levelName;
    } else {
        text += ": \n";
    }
    text += "\nBest Time: " + m_bestTime;
    m_pText->SetText(text);
}

// Locking creates the padlock once and keeps it on later calls. It is given the row's current
// centre, scale and alpha, so it matches a row caught mid-glide.
void CLSItem::SetLocked(bool locked) {
    if (!locked) {
        delete m_pPadlock;
        m_pPadlock = nullptr;
        return;
    }
    if (m_pPadlock == nullptr) {
        m_pPadlock = CreateGUISprite("icon_padlock", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, m_fAlpha, 1.0f);
        m_pPadlock->SetScale(m_fScale, m_fScale);
        m_pPadlock->SetCentre(m_fX, m_fY);
        m_pPadlock->SetAlpha(m_fAlpha);
    }
}

void CLSItem::SetBestTime(float seconds) {
    // Zero or a negative time counts as no record.
    if (seconds <= 0.0f) {
        SetBestTimeText("No Time Record!");
        return;
    }
    std::string text;
    FormatTime(seconds, &text);
    SetBestTimeText(text);
}

void CLSItem::SetBestTimeText(const std::string& text) {
    m_bestTime = text;
    ComposeText();
}

void CLSItem::MoveTo(float x, float y) {
    m_fTargetX = x;
    m_fTargetY = y;
    // Taken from the icon's current centre, so an interrupted glide continues from wherever the
    // row has got to.
    m_fStartX = m_pIcon != nullptr ? m_pIcon->GetCentreX() : m_fX;
    m_fStartY = m_pIcon != nullptr ? m_pIcon->GetCentreY() : m_fY;
    // Restarting this timer also drives scale and alpha. SetTargetScale and SetAlpha only set
    // targets, so they take effect only alongside a MoveTo.
    m_fAnimationTime = 0.0f;
    m_bAnimating = true;
}

void CLSItem::SetTargetScale(float scale) {
    m_fStartScale = m_fScale;
    m_fTargetScale = scale;
}

void CLSItem::SetAlpha(float alpha) {
    m_fStartAlpha = m_fAlpha;
    m_fTargetAlpha = alpha;
}

void CLSItem::Update(float dt) {
    if (!m_bInitialised) {
        return;
    }
    // At rest, Place is not called, but the icon and the text still update.
    if (m_fAnimationTime >= kGlideSeconds) {
        m_bAnimating = false;
    } else {
        m_fAnimationTime += dt;
        // Capped: a long frame ends the glide on its target instead of past it.
        const float k = std::min(4.0f * m_fAnimationTime, 1.0f);
        m_fX = m_fStartX + (m_fTargetX - m_fStartX) * k;
        m_fY = m_fStartY + (m_fTargetY - m_fStartY) * k;
        m_fScale = m_fStartScale * (1.0f - k) + m_fTargetScale * k;
        m_fAlpha = m_fStartAlpha * (1.0f - k) + m_fTargetAlpha * k;
        Place();
    }
    // Both must exist; m_bInitialised guards this only until Release clears it.
    m_pIcon->Update(dt);
    m_pText->Update(dt);
}

void CLSItem::Place() {
    // The unscaled corner: the sprite scales about its centre, so a row of any scale stays centred
    // on (x, y) as long as the picture is the size the rows are laid out for.
    m_pIcon->SetPosition(m_fX - kIconWidth * 0.5f, m_fY - kIconHeight * 0.5f);
    m_pIcon->SetScale(m_fScale, m_fScale);
    m_pIcon->SetAlpha(m_fAlpha);
    // The text starts 15 pixels past the icon's half width. Raising it by 1.5 line heights centres
    // its three lines on the row.
    m_pText->SetPosition(m_fX + m_pIcon->GetWidth() * 0.5f + 15.0f, m_fY - 1.5f * m_pText->GetHeight());
    m_pText->SetAlpha(m_fAlpha);
    if (m_pPadlock != nullptr) {
        // Placed exactly like the icon, so the padlock covers it at every scale.
        m_pPadlock->SetPosition(m_fX - kIconWidth * 0.5f, m_fY - kIconHeight * 0.5f);
        m_pPadlock->SetScale(m_fScale, m_fScale);
        m_pPadlock->SetAlpha(m_fAlpha);
    }
}

// The padlock is drawn last, over the icon.
void CLSItem::Render() {
    if (!m_bInitialised) {
        return;
    }
    m_pIcon->Render();
    m_pText->Render();
    if (m_pPadlock != nullptr) {
        m_pPadlock->Render();
    }
}

// --- the screen

CGUILevelSelection::CGUILevelSelection()
    : m_iLevelCount(0), m_iSelected(0), m_pRows{}, m_pStoryText(nullptr), m_fStoryAlpha(0.0f), m_fNextAlpha(0.0f),
      m_pNextButton(nullptr), m_bNextShown(false) {}

CGUILevelSelection::~CGUILevelSelection() { Release(); }

// d is the distance from the selected slot. d = 1 gives 63 + 96 = 159, so y is 225 or 543. d = 2
// gives 126 + 96 + 48 = 270, so y is 114 or 654.
float CGUILevelSelection::RowY(int32_t row) {
    const int32_t d = std::abs(row - kSelectedRow);
    if (d == 0) {
        return 384.0f;
    }
    const float offset = 63.0f * d + 96.0f + 48.0f * (d - 1);
    return row < kSelectedRow ? 384.0f - offset : 384.0f + offset;
}

// Fades by 0.2 per slot away: 0.8 at d = 1 and 0 at d = 5.
float CGUILevelSelection::RowAlpha(int32_t row) { return 1.0f - std::abs(row - kSelectedRow) / 5.0f; }

// Only the selected slot is drawn full size; every other slot is drawn at half size.
float CGUILevelSelection::RowScale(int32_t row) { return row == kSelectedRow ? 1.0f : 0.5f; }

void CGUILevelSelection::ReleaseRows() {
    for (CLSItem*& row : m_pRows) {
        delete row;
        row = nullptr;
    }
}

// Rows go first because they point into m_levelRecords, which this screen owns and deletes next.
// The next button is not a child, so it is deleted here.
bool CGUILevelSelection::Release() {
    ReleaseRows();
    for (CLevelInfo* record : m_levelRecords) {
        delete record;
    }
    m_levelRecords.clear();
    m_levelFileNames.clear();
    delete m_pNextButton;
    m_pNextButton = nullptr;
    m_bNextShown = false;
    m_iLevelCount = 0;
    m_iSelected = 0;
    m_fStoryAlpha = 0.0f;
    m_fNextAlpha = 0.0f;
    m_pStoryText = nullptr;  // a child: the frame deletes it
    return CGUIFrameRoot::Release();
}

bool CGUILevelSelection::Initialise() {
    // Clears the rows, records and names left by any earlier Initialise.
    Release();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("data/levels/*.wnl", &found);
    if (search != INVALID_HANDLE_VALUE) {
        // The listing is sorted: level numbers follow the order the data was made in.
        do {
            m_levelFileNames.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Counted before the application is told, so SetNumLevels receives the file count.
    m_iLevelCount = static_cast<int32_t>(m_levelFileNames.size());
    if (CWoolrun* application = CWoolrun::PeekInstance()) {
        application->SetNumLevels(GetLevelCount());
    }
    for (size_t i = 0; i < m_levelFileNames.size(); ++i) {
        CLevelInfo* record = CLevel::ParseLevelNameFromFile(m_levelFileNames[i]);
        // Numbers start at 1: the i-th file listed becomes level i + 1.
        record->m_uLevelNumber = static_cast<uint32_t>(i + 1);
        m_levelRecords.push_back(record);
    }

    m_pStoryText = CreateGUIFont(kGUIFontName, kStoryVerse, 0.0f, 0.0f);
    m_pStoryText->SetPosition(10.0f, 110.0f);
    m_pStoryText->SetJustifyCentre();
    AddComponent(m_pStoryText);
    SetBounds(0.0f, 0.0f, 1024.0f, 768.0f);
    SetTitle(CreateGUISprite("title_levelselection", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));

    // FillRow leaves a slot empty when its index falls outside the list. With m_iSelected at 0,
    // the slots above kSelectedRow stay null.
    for (int32_t r = 0; r < kRows; ++r) {
        FillRow(r);
    }
    UpdateBestTimes();
    // The rows already sit at their slots, so this first layout only fades them in and grows the
    // selected row to full size.
    LayoutRows();

    // Not added to the frame: Update and Render handle it directly, and only once m_bNextShown is
    // set.
    m_pNextButton = new CGUIButton();
    m_pNextButton->Initialise("b0_next", "b1_next", 0.0f, 0.0f);
    m_pNextButton->SetPosition(512.0f - m_pNextButton->GetWidth() * 0.5f, 512.0f);
    m_pNextButton->SetCallback(PressNextToCongrats);
    // Starts invisible; Update fades it in while the last level is selected.
    m_pNextButton->SetAlpha(0.0f);
    m_chosenFileName.clear();
    // Not a button of the list: the way back to the main menu.
    SetBackCallback(GoToMainMenu);
    return true;
}

const CLevelInfo* CGUILevelSelection::GetLevelRecord(uint32_t i) const {
    return i < m_levelRecords.size() ? m_levelRecords[i] : nullptr;
}

// An index before the list's start, or any index when there is no profile, counts as locked.
bool CGUILevelSelection::IsLevelLocked(int32_t index) const {
    CWNProfile* profile = ApplicationProfile();
    return profile == nullptr || index < 0 || !profile->IsLevelUnlocked(static_cast<uint32_t>(index));
}

void CGUILevelSelection::FillRow(int32_t row) {
    // With m_iSelected at 4, the slot just above kSelectedRow shows level index 3.
    const int32_t index = m_iSelected + row - kSelectedRow;
    if (index < 0 || index >= m_iLevelCount) {
        return;
    }
    // Whatever the slot held is replaced.
    delete m_pRows[row];
    m_pRows[row] = new CLSItem();
    m_pRows[row]->Initialise(m_levelRecords[index], kRowX, RowY(row));
    m_pRows[row]->SetLocked(IsLevelLocked(index));
}

void CGUILevelSelection::LayoutRows() {
    for (int32_t r = 0; r < kRows; ++r) {
        if (m_pRows[r] == nullptr) {
            continue;
        }
        // Scale, position and alpha targets are set together so that MoveTo's restarted timer
        // carries all three.
        m_pRows[r]->SetTargetScale(RowScale(r));
        m_pRows[r]->MoveTo(kRowX, RowY(r));
        m_pRows[r]->SetAlpha(RowAlpha(r));
    }
}

void CGUILevelSelection::UpdateRows() {
    for (int32_t r = 0; r < kRows; ++r) {
        if (m_pRows[r] != nullptr) {
            // Refreshes the padlocks after the profile's unlocks change, without rebuilding the
            // rows.
            m_pRows[r]->SetLocked(IsLevelLocked(m_iSelected + r - kSelectedRow));
        }
    }
}

void CGUILevelSelection::UpdateBestTimes() {
    CWNProfile* profile = ApplicationProfile();
    if (profile == nullptr) {
        return;
    }
    for (int32_t r = 0; r < kRows; ++r) {
        if (m_pRows[r] != nullptr) {
            // Every non-null slot holds an index within the list, since FillRow builds only those.
            m_pRows[r]->SetBestTime(profile->GetBestTime(static_cast<uint32_t>(m_iSelected + r - kSelectedRow)));
        }
    }
}

// While the middle row glides, movement input is dropped.
bool CGUILevelSelection::IsSelectedRowAnimating() const {
    return m_pRows[kSelectedRow] != nullptr && m_pRows[kSelectedRow]->IsAnimating();
}

bool CGUILevelSelection::IsInLevelSelectionState() const {
    CWoolrun* application = CWoolrun::PeekInstance();
    return application != nullptr && application->GetStateMachine() != nullptr &&
           application->GetStateMachine()->IsInState<CStateWoolrunLevelSelection>();
}

bool CGUILevelSelection::IsNextHighlighted() const {
    return m_bNextShown && m_pNextButton != nullptr && m_pNextButton->IsHighlighted();
}

void CGUILevelSelection::ScrollDown() {
    ++m_iSelected;
    // The top row falls off. The others move up one slot but keep their current positions, so
    // LayoutRows makes them glide into place.
    delete m_pRows[0];
    for (int32_t r = 0; r + 1 < kRows; ++r) {
        m_pRows[r] = m_pRows[r + 1];
    }
    m_pRows[kRows - 1] = nullptr;
    FillRow(kRows - 1);
    UpdateBestTimes();
    LayoutRows();
}

void CGUILevelSelection::ScrollUp() {
    --m_iSelected;
    // The mirror of ScrollDown: the bottom row falls off and a new top row is built.
    delete m_pRows[kRows - 1];
    for (int32_t r = kRows - 1; r > 0; --r) {
        m_pRows[r] = m_pRows[r - 1];
    }
    m_pRows[0] = nullptr;
    FillRow(0);
    UpdateBestTimes();
    LayoutRows();
}

void CGUILevelSelection::MoveDown() {
    if (m_iLevelCount == 0) {
        return;  // nothing to move to: no level is selected
    }
    // At the last level, pressing down moves to the next button instead, when it is shown.
    if (m_iSelected >= m_iLevelCount - 1) {
        m_iSelected = m_iLevelCount - 1;
        if (m_bNextShown) {
            m_pNextButton->SetHighlighted(true);
        }
        return;
    }
    ScrollDown();
}

void CGUILevelSelection::SelectNext() {
    if (!IsInLevelSelectionState() || IsSelectedRowAnimating()) {
        return;
    }
    MoveDown();
}

void CGUILevelSelection::SelectPrevious() {
    if (!IsInLevelSelectionState()) {
        return;
    }
    // Up from a highlighted next button only removes the highlight; the selection stays on the
    // last level.
    if (IsNextHighlighted()) {
        m_pNextButton->SetHighlighted(false);
        return;
    }
    if (m_iLevelCount == 0 || IsSelectedRowAnimating()) {
        return;
    }
    // At the first level, up does nothing.
    if (m_iSelected <= 0) {
        m_iSelected = 0;
        return;
    }
    ScrollUp();
}

void CGUILevelSelection::PressSelected() {
    if (!IsInLevelSelectionState()) {
        return;
    }
    // The next button takes the press in place of the selected level.
    if (IsNextHighlighted()) {
        m_pNextButton->Press();
        return;
    }
    if (m_iLevelCount == 0 || IsLevelLocked(m_iSelected)) {
        return;
    }
    CWoolrun* application = CWoolrun::PeekInstance();
    m_chosenFileName = m_levelFileNames[m_iSelected];
    application->SetLevelIndex(static_cast<uint32_t>(m_iSelected));
    application->SetLevelFileName(m_chosenFileName);
    // The loading screen shows the level file's first text (its tag picks the icon), not the mission.
    application->SetLevelHint(m_levelRecords[m_iSelected]->m_hint);
    ChangeApplicationState(CStateWoolrunLevelLoading::GetInstance());
}

void CGUILevelSelection::Update(float dt) {
    CGUIFrameRoot::Update(dt);
    // Fades run at 4 per second: 0 to 1 takes 0.25 s.
    const float step = 4.0f * dt;
    const bool first = m_iSelected == 0;
    // With no levels, m_iSelected 0 counts as first but never as last, since 0 does not equal -1.
    const bool last = m_iSelected == m_iLevelCount - 1;
    m_fStoryAlpha = first ? std::min(m_fStoryAlpha + step, 1.0f) : std::max(m_fStoryAlpha - step, 0.0f);
    m_fNextAlpha = last ? std::min(m_fNextAlpha + step, 1.0f) : std::max(m_fNextAlpha - step, 0.0f);
    if (m_pStoryText != nullptr) {
        m_pStoryText->SetAlpha(m_fStoryAlpha);
    }
    if (m_pNextButton != nullptr) {
        m_pNextButton->SetAlpha(m_fNextAlpha);
    }
    CWNProfile* profile = ApplicationProfile();
    // Only ever set here and cleared only by Release, so once shown the button stays shown.
    if (last && profile != nullptr && profile->AreAllLevelsBeaten()) {
        m_bNextShown = true;
    }
    if (m_bNextShown && m_pNextButton != nullptr) {
        m_pNextButton->Update(dt);
    }
    for (CLSItem* row : m_pRows) {
        if (row != nullptr) {
            row->Update(dt);
        }
    }
}

// Rows and the next button are drawn before the frame's children, so the title and the story text
// lie over them.
void CGUILevelSelection::Render() {
    for (CLSItem* row : m_pRows) {
        if (row != nullptr) {
            row->Render();
        }
    }
    if (m_bNextShown && m_pNextButton != nullptr) {
        m_pNextButton->Render();
    }
    CGUIFrameRoot::Render();
}

// The half curtain shows behind the list only while this screen is visible.
void CGUILevelSelection::OnShow() {
    if (CGUIManager* gui = ApplicationGUIManager()) {
        gui->SetHalfCurtainVisible(true);
    }
}

void CGUILevelSelection::OnHide() {
    if (CGUIManager* gui = ApplicationGUIManager()) {
        gui->SetHalfCurtainVisible(false);
    }
}
