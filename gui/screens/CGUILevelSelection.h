// GUI screen: choosing a level. It lists the level files of data/levels/ in listing order and
// keeps one record per file (its name, theme and description) for its rows. Nine rows are shown
// around the selected level (row 4); each glides to its place in 0.25 s when the list scrolls.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIComponent.h"
#include "gui/CGUIFrameRoot.h"

#include <cstdint>
#include <string>
#include <vector>

class CGUIButton;
class CGUIFont;
class CGUISprite;
class CLevelInfo;

// One row of the list: the level's theme icon, a padlock while the level is locked, and three
// lines of text (number and theme, name, best time).
class CLSItem : public CGUIComponent {
public:
    CLSItem();
    ~CLSItem() override;
    // Does not own the record. A demo-theme record is listed as a farm level.
    bool Initialise(CLevelInfo* record, float x, float y);
    bool Release() override;
    void Update(float dt) override;
    void Render() override;
    void SetAlpha(float alpha) override;  // the target of the glide; it starts from the current alpha

    void SetLocked(bool locked);
    void SetBestTime(float seconds);  // "No Time Record!" for 0 or less, else m:ss
    void SetBestTimeText(const std::string& text);
    void MoveTo(float x, float y);  // glides from where the icon is now
    void SetTargetScale(float scale);
    bool IsAnimating() const { return m_bAnimating; }

    static constexpr float kGlideSeconds = 0.25f;
    // The theme icons and the padlock are drawn at this size: the glide puts a picture's corner
    // half of it left of and above the row's centre, whatever its own size.
    static constexpr float kIconWidth = 256.0f;
    static constexpr float kIconHeight = 192.0f;

    const CLevelInfo* GetRecord() const { return m_pRecord; }
    std::string GetText() const;
    const std::string& GetBestTimeText() const { return m_bestTime; }
    bool IsLocked() const { return m_pPadlock != nullptr; }
    float GetCurrentAlpha() const { return m_fAlpha; }
    float GetCurrentScale() const { return m_fScale; }
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }
    CGUISprite* GetIcon() const { return m_pIcon; }
    CGUISprite* GetPadlock() const { return m_pPadlock; }
    CGUIFont* GetTextLine() const { return m_pText; }

private:
    void ComposeText();
    void Place();  // icon, padlock and text at the current position, scale and alpha

    CLevelInfo* m_pRecord;
    CGUISprite* m_pPadlock;
    CGUISprite* m_pIcon;
    CGUIFont*   m_pText;
    std::string m_bestTime;
    float       m_fAlpha;
    float       m_fStartAlpha;
    float       m_fTargetAlpha;
    float       m_fScale;
    float       m_fStartScale;
    float       m_fTargetScale;
    float       m_fX;
    float       m_fY;
    float       m_fAnimationTime;
    float       m_fStartX;
    float       m_fStartY;
    float       m_fTargetX;
    float       m_fTargetY;
    bool        m_bAnimating;
    bool        m_bInitialised;
};

class CGUILevelSelection : public CGUIFrameRoot, public CSingleton<CGUILevelSelection> {
public:
    CGUILevelSelection();
    ~CGUILevelSelection() override;
    // Lists "data/levels/*.wnl", reads each file's record (numbered from 1) and tells the
    // application how many levels there are; then builds the rows. True also when there are none.
    bool Initialise();
    bool Release() override;
    void Update(float dt) override;
    void Render() override;
    // Menu moves count only while the application is in the Level Selection state, and are
    // dropped while the selected row still glides.
    void SelectNext() override;
    void SelectPrevious() override;
    // An unlocked level: its file, index and hint go to the application, then Level Loading.
    // With the next button highlighted: the congratulations.
    void PressSelected() override;
    void OnShow() override;
    void OnHide() override;

    void UpdateRows();       // padlocks, as the current profile has them
    void UpdateBestTimes();  // best times of the current profile
    bool IsLevelLocked(int32_t index) const;  // true without a profile
    // One level on (from the summary after a win): not dropped by a glide.
    void MoveDown();

    static const int32_t kRows = 9;
    static const int32_t kSelectedRow = 4;
    static float RowY(int32_t row);
    static float RowAlpha(int32_t row);
    static float RowScale(int32_t row);

    int32_t GetSelected() const { return m_iSelected; }
    uint32_t GetLevelCount() const { return static_cast<uint32_t>(m_levelFileNames.size()); }
    const std::string& GetLevelFileName(uint32_t i) const { return m_levelFileNames.at(i); }
    const CLevelInfo* GetLevelRecord(uint32_t i) const;  // null past the list
    const std::string& GetChosenFileName() const { return m_chosenFileName; }
    CLSItem* GetRow(int32_t row) const { return row >= 0 && row < kRows ? m_pRows[row] : nullptr; }
    CGUIFont* GetStoryText() const { return m_pStoryText; }
    float GetStoryAlpha() const { return m_fStoryAlpha; }
    CGUIButton* GetNextButton() const { return m_pNextButton; }
    bool IsNextButtonShown() const { return m_bNextShown; }
    float GetNextButtonAlpha() const { return m_fNextAlpha; }

private:
    void ReleaseRows();
    void FillRow(int32_t row);
    void LayoutRows();
    void ScrollDown();
    void ScrollUp();
    bool IsSelectedRowAnimating() const;
    bool IsInLevelSelectionState() const;
    bool IsNextHighlighted() const;

    std::vector<std::string> m_levelFileNames;  // as listed, without the folder
    int32_t                  m_iLevelCount;
    int32_t                  m_iSelected;
    CLSItem*                 m_pRows[kRows];
    std::string              m_chosenFileName;
    CGUIFont*                m_pStoryText;  // a child of the frame
    float                    m_fStoryAlpha;
    std::vector<CLevelInfo*> m_levelRecords;  // owned, one per file
    float                    m_fNextAlpha;
    CGUIButton*              m_pNextButton;  // owned
    bool                     m_bNextShown;
};
