/*
 * Gives a test its own scratch working directory. The constructor remembers the current directory,
 * makes a unique root, enters it and creates data/levels/. Write and MakeFolders record each file
 * and folder they create, relative to the root. The destructor deletes those in reverse order,
 * returns to the old directory and removes the root. The relative paths resolve only while the
 * current directory is still the root.
 */
#include "tests/support/DataFolder.h"

#include "tools/levelwriter/ChunkedFile.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace testsupport {

namespace {

// One folder per test and per object: tests run side by side in separate processes.
std::string UniqueRoot() {
    // A per-process counter keeps two objects in one test apart.
    static int s_count = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "_" + test->name() : "outside";
    // Parameterised test names contain '/', which would otherwise split the folder name.
    std::replace(name.begin(), name.end(), '/', '_');
    return ::testing::TempDir() + "woolrun_data_" + name + "_" + std::to_string(++s_count);
}

}  // namespace

DataFolder::DataFolder() : m_root(UniqueRoot()) {
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    m_previous = previous;
    CreateDirectoryA(m_root.c_str(), nullptr);
    SetCurrentDirectoryA(m_root.c_str());
    MakeFolders("data/levels/");
}

DataFolder::~DataFolder() {
    // Reverse order removes "data/levels" before "data", so each parent is empty when its turn
    // comes.
    for (auto file = m_files.rbegin(); file != m_files.rend(); ++file) {
        DeleteFileA(file->c_str());
    }
    for (auto folder = m_folders.rbegin(); folder != m_folders.rend(); ++folder) {
        RemoveDirectoryA(folder->c_str());
    }
    SetCurrentDirectoryA(m_previous.c_str());
    // The root goes only after it has been left, and only if nothing unrecorded remains inside it.
    RemoveDirectoryA(m_root.c_str());
}

bool DataFolder::MakeFolders(const std::string& relative) {
    // Creates each prefix that ends before a '/': "data/levels/a.wnl" makes "data", then
    // "data/levels". The text after the last slash is never created.
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        const std::string folder = relative.substr(0, slash);
        // A folder that exists but was not made here makes CreateDirectoryA fail, so the call
        // returns false.
        if (std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end()) {
            continue;
        }
        if (!CreateDirectoryA(folder.c_str(), nullptr)) {
            return false;
        }
        m_folders.push_back(folder);
    }
    return true;
}

bool DataFolder::Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    if (!MakeFolders(relative) || !levelwriter::SaveBytes(relative, bytes, nullptr)) {
        return false;
    }
    // A rewrite is not recorded twice.
    if (std::find(m_files.begin(), m_files.end(), relative) == m_files.end()) {
        m_files.push_back(relative);
    }
    return true;
}

bool DataFolder::Remove(const std::string& relative) {
    auto found = std::find(m_files.begin(), m_files.end(), relative);
    if (found == m_files.end()) {
        return false;
    }
    // The file is forgotten even when the delete fails.
    m_files.erase(found);
    return DeleteFileA(relative.c_str()) != 0;
}

}  // namespace testsupport
