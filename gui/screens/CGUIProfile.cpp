/*
 * Runs the profile screen. It scans data/profiles into m_profileFileNames and shows them from
 * m_iListPosition in list-row fonts, next to a heading for the current profile and six stat icons.
 * New and change enter a mode by making the buttons unselectable. In a mode, the overridden
 * SelectNext, SelectPrevious and PressSelected move through the list or edit three letters instead
 * of moving the selection; outside a mode they go to the frame. Update and Render show either the
 * list rows or the letter editor depending on m_bCreating. The list rows, letters, arrows, create
 * text and stat icons are owned and deleted in Release; the buttons and fonts passed to
 * AddComponent belong to the frame.
 */
#include "gui/screens/CGUIProfile.h"

#include "app/CWoolrun.h"
#include "app/Log.h"
#include "game/common/CTimer.h"
#include "game/input/CWNProfile.h"
#include "gui/CGUIButton.h"
#include "gui/CGUIFont.h"
#include "gui/CGUIManager.h"
#include "gui/CGUISprite.h"
#include "gui/CGUIStatIcon.h"
#include "gui/GuiCallbacks.h"
#include "gui/StringConversion.h"
#include "gui/screens/ScreenFlow.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace {

// The arrows flank the first letter. Each later letter moves them down by kLetterDrop, matching
// the letter fonts, which are 64 apart starting at y 544.
const float kArrowUpX = 512.0f;
const float kArrowDownX = 768.0f;
const float kArrowY = 544.0f;
const float kLetterDrop = 64.0f;

// Icons sit in two columns at x 32 and 576, in rows 64 apart. The order here must match the enum
// below, which indexes both this table and m_pIcons.
const StatIconRow kIcons[CGUIProfile::kStatIcons] = {
    {"icon_dirt", 32.0f, 224.0f, "Unlocked: ", ""},
    {"hud-goalstatus", 576.0f, 224.0f, "Beaten: ", ""},
    {"icon_wool", 32.0f, 288.0f, "Wool: ", "KG"},
    {"icon_cash", 576.0f, 288.0f, "Cash: $", ".00"},
    {"icon_drink", 576.0f, 352.0f, "Drinks: ", ""},
    {"icon_time", 32.0f, 352.0f, "Time Played: ", ""},
};
// kTime also selects the "0:00" start text when the icons are made.
enum { kUnlocked, kBeaten, kWool, kCash, kDrinks, kTime };


// Returns null after logging on failure. Initialise uses that to stop making the remaining
// buttons.
CGUIButton* MakeButton(const char* normal, const char* highlighted, float y, void (*press)()) {
    CGUIButton* button = new CGUIButton();
    if (!button->Initialise(normal, highlighted, 0.0f, 0.0f)) {
        delete button;
        LogFailureText("ProfileButtonFailed");
        return nullptr;
    }
    // Buttons are centred on x 256, the left half of the screen.
    button->SetPosition(256.0f - button->GetWidth() * 0.5f, y);
    button->SetCallback(press);
    return button;
}

// Accepts null, so callers need not check for buttons that were never made.
void MakeSelectable(CGUIButton* button, bool on) {
    if (button != nullptr) {
        button->SetSelectable(on);
    }
}

}  // namespace

// The new name starts as "AAA" with its terminator. Back, not next, is the shown way out by
// default.
CGUIProfile::CGUIProfile()
    : m_pHeading(nullptr), m_pCurrentProfile(nullptr), m_iProfileCount(0), m_iListPosition(0), m_pListRows{},
      m_newName{'A', 'A', 'A', 0}, m_iCurrentLetter(0), m_bCreating(false), m_pArrowUp(nullptr), m_pLetters{},
      m_pArrowDown(nullptr), m_pNewButton(nullptr), m_pChangeButton(nullptr), m_pBackButton(nullptr),
      m_pNextButton(nullptr), m_pCreateText(nullptr), m_bChoosing(false), m_pIcons{}, m_bShowBack(true) {}

CGUIProfile::~CGUIProfile() { Release(); }

// Initialise and the destructor both call this. It returns the screen to normal mode with no list
// position. Owned objects are deleted, while pointers to frame children are only cleared, since
// the frame's Release deletes those.
bool CGUIProfile::Release() {
    m_bChoosing = false;
    m_bCreating = false;
    m_iProfileCount = 0;
    m_iListPosition = 0;
    m_iCurrentLetter = 0;
    m_profileFileNames.clear();
    // Copies four characters, including the terminator.
    std::copy_n("AAA", 4, m_newName);
    for (CGUIFont*& row : m_pListRows) {
        delete row;
        row = nullptr;
    }
    for (CGUIFont*& letter : m_pLetters) {
        delete letter;
        letter = nullptr;
    }
    delete m_pCreateText;
    m_pCreateText = nullptr;
    delete m_pArrowUp;
    m_pArrowUp = nullptr;
    delete m_pArrowDown;
    m_pArrowDown = nullptr;
    for (CGUIStatIcon*& icon : m_pIcons) {
        delete icon;  // its sprite and text are the frame's children
        icon = nullptr;
    }
    // Children: the frame deletes them.
    m_pHeading = m_pCurrentProfile = nullptr;
    m_pNewButton = m_pChangeButton = m_pBackButton = m_pNextButton = nullptr;
    // The frame then releases its children, including the buttons and heading fonts cleared above.
    return CGUIFrameRoot::Release();
}

// Lists the matching file names (without the directory) in the order FindFirstFileA and
// FindNextFileA return them. The result is empty when nothing matches or the directory is missing.
std::vector<std::string> CGUIProfile::ListProfileFiles() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("data/profiles/*.wnp", &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Any other name would become the path the chosen profile is saved to.
            if (CWNProfile::IsProfileFileName(found.cFileName)) {
                names.push_back(found.cFileName);
            }
        } while (FindNextFileA(search, &found));
        // The search handle is closed only when one was opened.
        FindClose(search);
    }
    return names;
}

// Scans the disk again on every call.
uint32_t CGUIProfile::CountProfileFiles() { return static_cast<uint32_t>(ListProfileFiles().size()); }

// Rescans, and moves the list position back to 0 when the list has shrunk past it. For example,
// position 5 with only 3 files left becomes 0.
void CGUIProfile::ScanProfiles() {
    m_profileFileNames = ListProfileFiles();
    m_iProfileCount = static_cast<int32_t>(m_profileFileNames.size());
    if (m_iListPosition >= m_iProfileCount) {
        m_iListPosition = 0;
    }
}

bool CGUIProfile::Initialise() {
    // Releasing first lets a second Initialise rebuild the screen instead of adding components
    // twice.
    Release();
    SetBounds(0.0f, 0.0f, 1024.0f, 768.0f);
    ScanProfiles();
    SetTitle(CreateGUISprite("title_profiles", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    m_pHeading = CreateGUIFont(kGUIFontName, "Currently Selected Profile:", 0.0f, 0.0f);
    AddComponent(m_pHeading);
    m_pCurrentProfile = CreateGUIFont(kGUIFontName, "", 0.0f, 0.0f);
    AddComponent(m_pCurrentProfile);
    UpdateCurrentProfileText();

    // Each button is made only if the one before it succeeded, so the first failure leaves that
    // button and all later ones null. Back and next share y 640; SetShowBackButton keeps one of
    // them hidden.
    m_pChangeButton = MakeButton("b0_change", "b1_change", 448.0f, PressChange);
    m_pNewButton = m_pChangeButton != nullptr ? MakeButton("b0_new", "b1_new", 544.0f, PressNew) : nullptr;
    m_pBackButton = m_pNewButton != nullptr ? MakeButton("b0_back", "b1_back", 640.0f, PressBackOrNext) : nullptr;
    m_pNextButton = m_pBackButton != nullptr ? MakeButton("b0_next", "b1_next", 640.0f, PressBackOrNext) : nullptr;
    // None of these buttons has been added to the frame yet, so they are deleted here. The title
    // and heading fonts stay added.
    if (m_pNextButton == nullptr) {
        delete m_pChangeButton;
        delete m_pNewButton;
        delete m_pBackButton;
        m_pChangeButton = m_pNewButton = m_pBackButton = nullptr;
        return false;
    }
    AddComponent(m_pChangeButton);
    AddComponent(m_pNewButton);
    AddComponent(m_pBackButton);
    AddComponent(m_pNextButton);

    for (int i = 0; i < kStatIcons; ++i) {
        // Passing this lets the icon attach its sprite and text to the frame.
        m_pIcons[i] = CreateStatIcon(kIcons[i], i == kTime ? "0:00" : "0", this);
    }
    UpdateProfileStats();

    // The "Profiles:" label is a frame child with no pointer kept.
    AddComponent(CreateGUIFont(kGUIFontName, "Profiles:", 512.0f, 462.0f));
    for (int k = 0; k < kListRows; ++k) {
        // List rows start at y 512 and are 32 apart. They are not added to the frame; Render draws
        // them.
        m_pListRows[k] = CreateGUIFont(kGUIFontName, "--==--", 512.0f, 512.0f + 32.0f * k);
        m_pListRows[k]->SetColourAlpha(1.0f, 1.0f, 1.0f, 1.0f);
    }
    std::copy_n("AAA", 4, m_newName);
    m_iCurrentLetter = 0;
    // The create text takes the place of list row 0. It is drawn only in creating mode, when the
    // rows are not drawn.
    m_pCreateText = CreateGUIFont(kGUIFontName, "Create a new Profile:", 512.0f, 512.0f);
    m_pArrowUp = CreateGUISprite("i_arrowup", kArrowUpX, kArrowY, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    m_pArrowDown = CreateGUISprite("i_arrowdown", kArrowDownX, kArrowY, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    for (int k = 0; k < 3; ++k) {
        // The three letters sit at x 640, at y 544, 608 and 672.
        m_pLetters[k] = CreateGUIFont(kGUIFontName, "-", 640.0f, 544.0f + 64.0f * k);
    }
    FillProfileList();
    // With no profile files, change cannot take the selection.
    if (m_iProfileCount == 0) {
        m_pChangeButton->SetSelectable(false);
    }
    SetShowBackButton(true);
    SetBackCallback(PressBackOrNext);
    return true;
}

// The flag is stored even before the buttons exist, so SetButtonsSelectable later acts on the
// right one.
void CGUIProfile::SetShowBackButton(bool show) {
    m_bShowBack = show;
    if (m_pBackButton == nullptr || m_pNextButton == nullptr) {
        return;
    }
    CGUIButton* shown = show ? m_pBackButton : m_pNextButton;
    CGUIButton* hidden = show ? m_pNextButton : m_pBackButton;
    // The hidden button is unhighlighted, invisible and unselectable, so the selection cannot rest
    // on it.
    hidden->SetHighlighted(false);
    hidden->SetAlpha(0.0f);
    hidden->SetSelectable(false);
    shown->SetAlpha(1.0f);
    // While a mode runs, the way out comes back with the mode's end.
    shown->SetSelectable(!m_bChoosing && !m_bCreating);
}

// Change also needs at least one profile file. Only the currently shown one of back and next is
// touched.
void CGUIProfile::SetButtonsSelectable(bool newAndChange, bool backOrNext) {
    MakeSelectable(m_pNewButton, newAndChange);
    MakeSelectable(m_pChangeButton, newAndChange && m_iProfileCount > 0);
    MakeSelectable(m_bShowBack ? m_pBackButton : m_pNextButton, backOrNext);
}

// Row k shows file m_iListPosition + k, or "---" past the end. With 10 files at position 6, rows 0
// to 3 show files 6 to 9 and rows 4 to 7 show "---".
void CGUIProfile::FillProfileList() {
    for (int k = 0; k < kListRows; ++k) {
        const int32_t index = m_iListPosition + k;
        if (m_pListRows[k] != nullptr) {
            m_pListRows[k]->SetText(index < m_iProfileCount ? m_profileFileNames[index] : "---");
        }
    }
}

void CGUIProfile::UpdateCurrentProfileText() {
    if (m_pHeading == nullptr || m_pCurrentProfile == nullptr) {
        return;
    }
    // The text shows "None!" when the application has no current profile.
    CWNProfile* profile = ApplicationProfile();
    if (profile != nullptr) {
        m_pCurrentProfile->SetText(profile->GetName() + " " + profile->GetSpecialNameMessage());
    } else {
        m_pCurrentProfile->SetText("None!");
    }
    // Both lines are recentred on x 512 on every call because the text width changes. The profile
    // line sits directly below the heading at y 128.
    m_pHeading->SetPosition(512.0f - m_pHeading->GetTextWidth() * 0.5f, 128.0f);
    m_pCurrentProfile->SetPosition(512.0f - m_pCurrentProfile->GetTextWidth() * 0.5f,
                                   128.0f + m_pHeading->GetHeight());
}

void CGUIProfile::UpdateProfileStats() {
    CWNProfile* profile = ApplicationProfile();
    // Before Initialise, or with no current profile, the icons keep their previous text.
    if (profile == nullptr || m_pIcons[0] == nullptr) {
        return;
    }
    std::string time;
    FormatTime(static_cast<float>(profile->GetTimePlayed()), &time);
    m_pIcons[kUnlocked]->SetValueText(UIntToString(profile->GetNumLevelsUnlocked()));
    m_pIcons[kBeaten]->SetValueText(UIntToString(profile->GetNumLevelsBeaten()));
    m_pIcons[kWool]->SetValueText(FloatToString(profile->GetTotalWool()));
    m_pIcons[kCash]->SetValueText(FloatToString(profile->GetTotalCash()));
    m_pIcons[kDrinks]->SetValueText(UIntToString(profile->GetDrinks()));
    m_pIcons[kTime]->SetValueText(time);
}

// --- modes

void CGUIProfile::PressChange() { GetInstance()->StartChoosing(); }
void CGUIProfile::PressNew() { GetInstance()->StartCreating(); }
// Both back and next return to the application's previous state.
void CGUIProfile::PressBackOrNext() { RevertToPreviousState(); }

// Without profiles no choosing starts. While choosing, every button is unselectable so the
// selection keys reach the list.
void CGUIProfile::StartChoosing() {
    if (m_iProfileCount <= 0) {
        return;
    }
    SetButtonsSelectable(false, false);
    m_bChoosing = true;
}

// Loads the file at the list position, which is the one shown in row 0, into a new profile.
void CGUIProfile::ChooseProfile() {
    m_bChoosing = false;
    CWoolrun* application = CWoolrun::PeekInstance();
    CWNProfile* profile = new CWNProfile();
    profile->Initialise();
    // A file that does not read as a profile is not chosen: the current profile stays, nothing
    // is saved over that file, and the player is told which one it was, since the screen itself
    // shows no change.
    if (application == nullptr || m_iListPosition >= m_iProfileCount ||
        !profile->Load(m_profileFileNames[m_iListPosition])) {
        delete profile;
        LogFailure("CGUIProfile::ChooseProfile()", "FAILED: the chosen profile file could not be read");
        // The message box appears only when the position names a file. Otherwise the failure goes
        // only to the log.
        if (m_iListPosition < m_iProfileCount) {
            const std::string text = "The profile " + m_profileFileNames[m_iListPosition] + " cannot be read.";
            MessageBoxA(nullptr, text.c_str(), "Woolrun", MB_OK);
        }
        // The buttons come back so the player can try another file.
        SetButtonsSelectable(true, true);
        return;
    }
    // The application is handed the loaded profile; this screen keeps no pointer to it.
    application->SetProfile(profile);
    UpdateCurrentProfileText();
    UpdateProfileStats();
    // The selection moves from change onto the way out at once: a press before the next
    // update must not reach change, which no longer takes the selection.
    if (m_bShowBack) {
        m_pBackButton->SetSelectable(true);
        SelectComponent(this, m_pBackButton);
        return;
    }
    // On the next-button path, new and change also become selectable again.
    m_pNextButton->SetSelectable(true);
    SelectComponent(this, m_pNextButton);
    MakeSelectable(m_pNewButton, true);
    MakeSelectable(m_pChangeButton, true);
}

// m_newName is not reset here, so editing starts from the last name entered, which is "AAA" after
// Initialise.
void CGUIProfile::StartCreating() {
    SetButtonsSelectable(false, false);
    m_bCreating = true;
    m_iCurrentLetter = 0;
}

void CGUIProfile::SetLetterTexts() {
    for (int k = 0; k < 3; ++k) {
        if (m_pLetters[k] != nullptr) {
            // Each letter font shows one character of m_newName.
            m_pLetters[k]->SetText(std::string(1, m_newName[k]));
        }
    }
}

// A drop of 0 puts the arrows back beside the first letter.
void CGUIProfile::PlaceArrows(float drop) {
    if (m_pArrowUp != nullptr) {
        m_pArrowUp->SetPosition(kArrowUpX, kArrowY + drop);
    }
    if (m_pArrowDown != nullptr) {
        m_pArrowDown->SetPosition(kArrowDownX, kArrowY + drop);
    }
}

void CGUIProfile::CreateProfile() {
    PlaceArrows(0.0f);
    m_bCreating = false;
    // Only the three letters form the name, and the file is that name plus ".wnp".
    const std::string name(m_newName, 3);
    const std::string fileName = name + ".wnp";
    // Names are compared case-insensitively and at equal length, so "ABC.wnp" matches an existing
    // "abc.wnp".
    const bool exists = std::find_if(m_profileFileNames.begin(), m_profileFileNames.end(), [&](const std::string& f) {
                            return f.size() == fileName.size() &&
                                   std::equal(f.begin(), f.end(), fileName.begin(), [](char a, char b) {
                                       return std::toupper(static_cast<unsigned char>(a)) ==
                                              std::toupper(static_cast<unsigned char>(b));
                                   });
                        }) != m_profileFileNames.end();
    if (exists) {
        // An empty profile would replace the one of that name.
        LogFailure("CGUIProfile::CreateProfile()", "FAILED: a profile of that name exists");
    } else {
        // The new profile is saved and then deleted; it is not made current.
        CWNProfile* profile = new CWNProfile();
        profile->Initialise();
        profile->SetName(name);
        SaveProfileOrTell(*profile, "CGUIProfile::CreateProfile()", "FAILED: the new profile could not be saved");
        delete profile;
    }
    SetButtonsSelectable(true, true);
    // Rescanning brings the new file into the list.
    ScanProfiles();
    FillProfileList();
}

void CGUIProfile::SelectNext() {
    if (m_bChoosing) {
        // Moves forward and wraps from the last file to the first: with 4 files, position 3
        // becomes 0.
        m_iListPosition = m_iListPosition + 1 > m_iProfileCount - 1 ? 0 : m_iListPosition + 1;
        FillProfileList();
    } else if (m_bCreating) {
        char& letter = m_newName[m_iCurrentLetter];
        // Cycles through A to Z, and Z wraps to A.
        letter = letter >= 'Z' ? 'A' : static_cast<char>(letter + 1);
        SetLetterTexts();
    } else {
        CGUIFrameRoot::SelectNext();
    }
}

void CGUIProfile::SelectPrevious() {
    if (m_bChoosing) {
        // Moves back and wraps from the first file to the last: with 4 files, position 0 becomes
        // 3.
        m_iListPosition = m_iListPosition - 1 < 0 ? m_iProfileCount - 1 : m_iListPosition - 1;
        FillProfileList();
    } else if (m_bCreating) {
        char& letter = m_newName[m_iCurrentLetter];
        // Cycles backward, and A wraps to Z.
        letter = letter <= 'A' ? 'Z' : static_cast<char>(letter - 1);
        SetLetterTexts();
    } else {
        CGUIFrameRoot::SelectPrevious();
    }
}

void CGUIProfile::PressSelected() {
    if (m_bChoosing) {
        ChooseProfile();
    } else if (m_bCreating) {
        // Each press fixes one letter. The third press (index 3) creates the profile; otherwise
        // the arrows drop to the next letter, by 64 for the second and 128 for the third.
        m_iCurrentLetter += 1;
        if (m_iCurrentLetter >= 3) {
            CreateProfile();
        } else {
            PlaceArrows(kLetterDrop * m_iCurrentLetter);
        }
    } else {
        CGUIFrameRoot::PressSelected();
    }
}

// After the frame's update, alpha is forced each frame. Row 0 turns red while choosing, marking
// the file a press would pick.
void CGUIProfile::Update(float dt) {
    CGUIFrameRoot::Update(dt);
    for (int k = 0; k < 3; ++k) {
        if (m_pListRows[k] != nullptr) {
            m_pListRows[k]->SetAlpha(1.0f);
        }
    }
    if (m_pListRows[0] != nullptr) {
        if (m_bChoosing) {
            m_pListRows[0]->SetColour(1.0f, 0.0f, 0.0f);
        } else {
            m_pListRows[0]->SetColour(1.0f, 1.0f, 1.0f);
        }
    }
    // The letter editor is visible only while creating.
    const float alpha = m_bCreating ? 1.0f : 0.0f;
    if (m_pArrowUp != nullptr) m_pArrowUp->SetAlpha(alpha);
    if (m_pArrowDown != nullptr) m_pArrowDown->SetAlpha(alpha);
    for (CGUIFont* letter : m_pLetters) {
        if (letter != nullptr) letter->SetAlpha(alpha);
    }
    if (m_pCreateText != nullptr) m_pCreateText->SetAlpha(alpha);
}

// Owned fonts and sprites are not frame children, so they are drawn here, before the frame's
// components.
void CGUIProfile::Render() {
    if (m_bCreating) {
        if (m_pCreateText != nullptr) m_pCreateText->Render();
        if (m_pArrowUp != nullptr) m_pArrowUp->Render();
        if (m_pArrowDown != nullptr) m_pArrowDown->Render();
        for (CGUIFont* letter : m_pLetters) {
            if (letter != nullptr) letter->Render();
        }
    } else {
        // Only the first kShownRows (7) of the eight rows are drawn.
        for (int k = 0; k < kShownRows; ++k) {
            if (m_pListRows[k] != nullptr) m_pListRows[k]->Render();
        }
    }
    CGUIFrameRoot::Render();
}

// The half curtain shows while this screen is up. Text and stats are refreshed because the current
// profile may have changed while the screen was hidden.
void CGUIProfile::OnShow() {
    if (CGUIManager* gui = ApplicationGUIManager()) {
        gui->SetHalfCurtainVisible(true);
    }
    UpdateCurrentProfileText();
    UpdateProfileStats();
}

// Turns the half curtain off when the screen is hidden.
void CGUIProfile::OnHide() {
    if (CGUIManager* gui = ApplicationGUIManager()) {
        gui->SetHalfCurtainVisible(false);
    }
}
