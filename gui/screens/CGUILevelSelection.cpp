#include "gui/screens/CGUILevelSelection.h"

#include "app/CWoolrun.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInfo.h"

#include <windows.h>

CGUILevelSelection::CGUILevelSelection() {}

CGUILevelSelection::~CGUILevelSelection() { CGUILevelSelection::Release(); }

bool CGUILevelSelection::Release() {
    for (CLevelInfo* record : m_levelRecords) {
        delete record;
    }
    m_levelRecords.clear();
    m_levelFileNames.clear();
    return CGUIFrameRoot::Release();
}

bool CGUILevelSelection::Initialise() {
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
    for (size_t i = 0; i < m_levelFileNames.size(); ++i) {
        CLevelInfo* record = CLevel::ParseLevelNameFromFile(m_levelFileNames[i]);
        record->m_uLevelNumber = static_cast<uint32_t>(i + 1);
        m_levelRecords.push_back(record);
    }
    if (CWoolrun* application = CWoolrun::PeekInstance()) {
        application->SetNumLevels(GetLevelCount());
    }
    // The rows, the story text and the buttons come with the interface.
    return true;
}

const CLevelInfo* CGUILevelSelection::GetLevelRecord(uint32_t i) const {
    return i < m_levelRecords.size() ? m_levelRecords[i] : nullptr;
}
