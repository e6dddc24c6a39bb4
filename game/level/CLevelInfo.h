// The level list's view of one level file: its file name, and from its description chunk the
// level name, theme and description. The list numbers its levels itself.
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
    std::string m_description;  // shown as the level's hint
};
