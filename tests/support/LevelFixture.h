// Tests that load levels: an initialised application working in a fresh data folder, and level
// and decoration files made by the project's writers from level text.
#pragma once

#include "tests/support/DataFolder.h"
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/levelwriter/LevelText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class CLevel;
class CWoolrun;

namespace testsupport {

// The description of a level written in level text; a text that doesn't parse fails the test.
levelwriter::LevelText ParseText(const std::string& text);

class LevelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // data/levels/<name>; a file that can't be written fails the test.
    void SaveLevel(const std::string& name, const levelwriter::ChunkedFile& file);
    void SaveBytes(const std::string& name, const std::vector<uint8_t>& bytes);
    // The application's LoadLevel of data/levels/<name>.
    bool Load(const std::string& name);
    CLevel* Level() const;

    std::unique_ptr<DataFolder> m_folder;
    CWoolrun*                   m_pApplication = nullptr;
};

}  // namespace testsupport
