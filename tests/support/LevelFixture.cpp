#include "tests/support/LevelFixture.h"

#include "app/CWoolrun.h"
#include "app/standin/StandInLog.h"

namespace testsupport {

levelwriter::LevelText ParseText(const std::string& text) {
    levelwriter::LevelText parsed;
    levelwriter::TextError error;
    EXPECT_TRUE(levelwriter::ParseLevelText(text, parsed, error)) << error.Message();
    return parsed;
}

void LevelTest::SetUp() {
    StandInReset();
    m_folder = std::make_unique<DataFolder>();
    m_pApplication = CWoolrun::GetInstance();
    ASSERT_TRUE(m_pApplication->Initialise(nullptr, 1024, 768));
    StandInReset();
}

void LevelTest::TearDown() {
    CWoolrun::DestroyInstance();
    m_pApplication = nullptr;
    m_folder.reset();
    StandInReset();
}

void LevelTest::SaveLevel(const std::string& name, const levelwriter::ChunkedFile& file) {
    SaveBytes(name, levelwriter::Serialise(file));
}

void LevelTest::SaveBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(m_folder->Write("data/levels/" + name, bytes)) << name;
}

bool LevelTest::Load(const std::string& name) {
    m_pApplication->SetLevelFileName(name);
    return m_pApplication->LoadLevel();
}

CLevel* LevelTest::Level() const { return m_pApplication->GetLevel(); }

}  // namespace testsupport
