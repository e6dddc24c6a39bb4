// The level list's view of one level file: its file name, and from its description chunk the
// level name, theme, description and hint. The list numbers its levels itself.
#pragma once

#include <cstdint>
#include <string>

class CLevelInfo {
public:
    explicit CLevelInfo(const std::string& fileName)
        : m_fileName(fileName), m_uTheme(0), m_uLevelNumber(0) {}

    std::string m_fileName;     // as listed, without the folder
    std::string m_levelName;
    uint32_t    m_uTheme;       // 1 farm, 2 city, 3 mountain, 4 bush, 5 demo; 0 unread
    uint32_t    m_uLevelNumber; // set by the list, from 1
    std::string m_description;  // the mission, which the briefing shows
    std::string m_hint;         // the file's first text, which the loading screen shows: it may
                                // begin with a tag such as "[FENCE]" that picks its icon
};
