// GUI screen: choosing a level. It lists the level files of data/levels/ in listing order and
// keeps one record per file (its name, theme and description) for its rows.
#pragma once

#include "game/common/CSingleton.h"
#include "gui/CGUIFrameRoot.h"

#include <cstdint>
#include <string>
#include <vector>

class CLevelInfo;

class CGUILevelSelection : public CGUIFrameRoot, public CSingleton<CGUILevelSelection> {
public:
    CGUILevelSelection();
    ~CGUILevelSelection() override;
    // Lists "data/levels/*.wnl", reads each file's record (numbered from 1) and tells the
    // application how many levels there are; true also when there are none.
    bool Initialise();
    bool Release() override;
    void UpdateRows();
    void UpdateBestTimes();
    // The level of that row to load next: its file, index and hint, then Level Loading. A level
    // the current profile has not unlocked is refused (false).
    bool Choose(uint32_t row);
    void SelectNext() override;
    void SelectPrevious() override;
    void PressSelected() override;  // the selected row
    void Back() override;           // the main menu
    uint32_t GetSelected() const { return m_uSelected; }

    uint32_t GetLevelCount() const { return static_cast<uint32_t>(m_levelFileNames.size()); }
    const std::string& GetLevelFileName(uint32_t i) const { return m_levelFileNames.at(i); }
    const CLevelInfo* GetLevelRecord(uint32_t i) const;  // null past the list

private:
    std::vector<std::string> m_levelFileNames;  // as listed, without the folder
    std::vector<CLevelInfo*> m_levelRecords;    // owned, one per file
    uint32_t                 m_uSelected = 0;
};
