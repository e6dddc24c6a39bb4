// GUI screen: choosing or creating a player profile, and the current profile's totals.
//
// Profiles are the files of data/profiles/ named as three ASCII letters or digits and ".wnp";
// other files there are not listed. Three modes: normal (the buttons), choosing (the list moves
// and a press makes the profile of the first row current) and creating (three letters, then the
// new profile is saved; it is not made current). Entered from the main menu with a back button,
// or, when no profile is current, from the level choice with a next button; both return to the
// application's previous state.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

#include <cstdint>
#include <string>
#include <vector>

class CGUIButton;
class CGUIFont;
class CGUISprite;
class CGUIStatIcon;

class CGUIProfile : public CGUIFrameRoot, public CSingleton<CGUIProfile> {
public:
    CGUIProfile();
    ~CGUIProfile() override;
    bool Initialise();
    bool Release() override;
    void Update(float dt) override;
    void Render() override;
    void SelectNext() override;
    void SelectPrevious() override;
    void PressSelected() override;
    void OnShow() override;
    void OnHide() override;

    void SetShowBackButton(bool show);
    bool IsBackButtonShown() const { return m_bShowBack; }
    // The profile files of data/profiles/, counted by the listing rule above.
    static uint32_t CountProfileFiles();
    static std::vector<std::string> ListProfileFiles();

    static const int kListRows = 8;
    static const int kShownRows = 7;
    static const int kStatIcons = 6;

    bool IsChoosing() const { return m_bChoosing; }
    bool IsCreating() const { return m_bCreating; }
    int32_t GetProfileCount() const { return m_iProfileCount; }
    int32_t GetListPosition() const { return m_iListPosition; }
    const std::vector<std::string>& GetProfileFileNames() const { return m_profileFileNames; }
    const char* GetNewName() const { return m_newName; }
    int32_t GetCurrentLetter() const { return m_iCurrentLetter; }
    CGUIFont* GetHeading() const { return m_pHeading; }
    CGUIFont* GetCurrentProfileText() const { return m_pCurrentProfile; }
    CGUIFont* GetListRow(int k) const { return k >= 0 && k < kListRows ? m_pListRows[k] : nullptr; }
    CGUIFont* GetLetter(int k) const { return k >= 0 && k < 3 ? m_pLetters[k] : nullptr; }
    CGUIFont* GetCreateText() const { return m_pCreateText; }
    CGUISprite* GetArrowUp() const { return m_pArrowUp; }
    CGUISprite* GetArrowDown() const { return m_pArrowDown; }
    CGUIButton* GetNewButton() const { return m_pNewButton; }
    CGUIButton* GetChangeButton() const { return m_pChangeButton; }
    CGUIButton* GetBackButton() const { return m_pBackButton; }
    CGUIButton* GetNextButton() const { return m_pNextButton; }
    CGUIStatIcon* GetStatIcon(int i) const { return i >= 0 && i < kStatIcons ? m_pIcons[i] : nullptr; }

private:
    static void PressChange();
    static void PressNew();
    static void PressBackOrNext();

    void ScanProfiles();
    void FillProfileList();
    void UpdateCurrentProfileText();
    void UpdateProfileStats();
    void StartChoosing();
    void ChooseProfile();
    void StartCreating();
    void CreateProfile();
    void SetLetterTexts();
    void PlaceArrows(float drop);
    // New and change selectable or not; the shown one of back and next likewise.
    void SetButtonsSelectable(bool newAndChange, bool backOrNext);

    CGUIFont*                m_pHeading;         // a child
    CGUIFont*                m_pCurrentProfile;  // a child
    std::vector<std::string> m_profileFileNames;
    int32_t                  m_iProfileCount;
    int32_t                  m_iListPosition;
    CGUIFont*                m_pListRows[kListRows];
    char                     m_newName[4];
    int32_t                  m_iCurrentLetter;
    bool                     m_bCreating;
    CGUISprite*              m_pArrowUp;
    CGUIFont*                m_pLetters[3];
    CGUISprite*              m_pArrowDown;
    CGUIButton*              m_pNewButton;  // the buttons are children
    CGUIButton*              m_pChangeButton;
    CGUIButton*              m_pBackButton;
    CGUIButton*              m_pNextButton;
    CGUIFont*                m_pCreateText;
    bool                     m_bChoosing;
    CGUIStatIcon*            m_pIcons[kStatIcons];  // sprites and texts attached to the frame
    bool                     m_bShowBack;
};
