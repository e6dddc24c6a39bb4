// A fresh folder holding data/levels/, made the current directory while the object lives: the
// game finds its data folder in the working directory. Everything written through it is removed
// again, and the previous working directory restored, when it goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class DataFolder {
public:
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // Writes bytes to a path relative to the folder ("data/levels/a.wnl"), making the folders on
    // the way; false when it can't.
    bool Write(const std::string& relative, const std::vector<uint8_t>& bytes);
    // Removes a file written before; false when there was none.
    bool Remove(const std::string& relative);
    const std::string& Root() const { return m_root; }

private:
    bool MakeFolders(const std::string& relative);

    std::string              m_root;
    std::string              m_previous;
    std::vector<std::string> m_files;    // relative, in the order written
    std::vector<std::string> m_folders;  // relative, in the order made
};

}  // namespace testsupport
