/*
 * Sets up tests that run the game over a data folder. DataFolderTest selects a headless pad,
 * starts the file system fixture, registers the image readers and installs the sounds, GUI data
 * and model tree. LevelTest adds enemy sizes, lets a subclass prepare the folder, then initialises
 * the application at 1024 x 768. Levels are written under data/levels/ with the project's writers
 * and loaded through the application. File opens can be recorded by replacing the file system's
 * open function, which TearDown puts back.
 */
#include "tests/support/LevelFixture.h"

#include "app/CWoolrun.h"
#include "engine/core/RtBMP.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
#include "present/CAtomic.h"
#include "present/CClump.h"
#include "present/CGeometry.h"
#include "engine/world/RpCollision.h"
#include "engine/world/RpPTank.h"
#include "engine/world/RpPrtStd.h"
#include "engine/world/RpRandom.h"
#include "engine/world/RpWorld.h"
#include "tests/support/AnimationFixture.h"
#include "tests/support/EventRecord.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/ModelTree.h"
#include "tests/support/SoundFiles.h"

#include <plat/Test.h>

namespace testsupport {

levelwriter::LevelText ParseText(const std::string& text) {
    levelwriter::LevelText parsed;
    levelwriter::TextError error;
    // EXPECT rather than ASSERT: a parse failure is reported, and the test goes on with what was
    // parsed.
    EXPECT_TRUE(levelwriter::ParseLevelText(text, parsed, error)) << error.Message();
    return parsed;
}

void DataFolderTest::SetUp() {
    // The pad backend is chosen and given a resting state before the fixture starts the engine.
    plat::SelectPadBackend("headless");
    plat::HeadlessPad(0, plat::PadState{});
    FileSystemFixture::SetUp();
    // The image readers the shell registers: the interface font's glyphs are a PNG picture.
    ASSERT_TRUE(RwImageRegisterImageFormat("bmp", RtBMPImageRead, nullptr));
    ASSERT_TRUE(RwImageRegisterImageFormat("png", RtPNGImageRead, nullptr));
    InstallGameSounds(m_directory / "data");
    InstallGuiData(m_directory / "data");
    InstallModelTree(m_directory / "data");
}

namespace {

// The file system's own open function, kept so RecordOpen can pass each call on to it.
RtFSFileOpenFn s_openFile = nullptr;

// Records the path first, then opens through the saved function and returns its result unchanged.
RwUInt32 RecordOpen(RtFileSystem* fs, RtFile* file, const RwChar* path, RwUInt32 mode) {
    testsupport::RecordEvent(std::string("file: ") + path);
    return s_openFile(fs, file, path, mode);
}

}  // namespace

void DataFolderTest::RecordFileOpens() {
    // The function is only remembered when the hook isn't in place yet; otherwise a second call
    // would make RecordOpen call itself.
    if (m_unc->ops.open != RecordOpen) s_openFile = m_unc->ops.open;
    m_unc->ops.open = RecordOpen;
}

void DataFolderTest::TearDown() {
    // The open function is put back before the fixture's teardown, and only when the hook was
    // installed.
    if (m_unc != nullptr && m_unc->ops.open == RecordOpen) m_unc->ops.open = s_openFile;
    FileSystemFixture::TearDown();
    plat::ResetUserLayer();  // the pad's script with it
    plat::SelectPadBackend(nullptr);
}

void DataFolderTest::AttachPlugins() {
    ASSERT_TRUE(RpWorldPluginAttach() && test::AttachAnimationPlugins());
    ASSERT_TRUE(RpPTankPluginAttach());
    ASSERT_TRUE(RpPrtStdPluginAttach());
    ASSERT_TRUE(RpCollisionPluginAttach());  // the level editor picks through it
    ASSERT_TRUE(RpRandomPluginAttach());
    ASSERT_TRUE(CAtomic::PluginAttach() && CClump::PluginAttach() && CGeometry::PluginAttach());
}

void DataFolderTest::SaveLevel(const std::string& name, const levelwriter::ChunkedFile& file) {
    SaveBytes(name, levelwriter::Serialise(file));
}

void DataFolderTest::SaveBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile("data/levels/" + name, std::string(bytes.begin(), bytes.end()));
}

std::string EnemyINI(float height, float length) {
    // std::to_string prints six decimals, so 1.0f is written as "1.000000".
    return "[size_in_tiles]\nheight = " + std::to_string(height) + "\nlength = " + std::to_string(length) + "\n";
}

std::string EnemyINIPath(const std::string& theme, const std::string& enemy) {
    return "data/models/characters/" + theme + "/" + enemy + "/enemy.ini";
}

void LevelTest::SetUp() {
    DataFolderTest::SetUp();
    for (const char* theme : {"farmtheme", "citytheme", "mountaintheme", "bushtheme", "demotheme"}) {
        for (const char* enemy : {"faller", "rebounder"}) {
            WriteFile(EnemyINIPath(theme, enemy), EnemyINI(1.0f, 1.0f));
        }
    }
    PrepareDataFolder();
    // The record is cleared before and after Initialise, so a test starts with an empty record
    // whatever start-up logged.
    testsupport::ResetEventRecord();
    m_pApplication = CWoolrun::GetInstance();
    ASSERT_TRUE(m_pApplication->Initialise(nullptr, 1024, 768));
    testsupport::ResetEventRecord();
}

void LevelTest::TearDown() {
    CWoolrun::DestroyInstance();  // before the engine goes
    m_pApplication = nullptr;
    testsupport::ResetEventRecord();
    DataFolderTest::TearDown();
}

bool LevelTest::Load(const std::string& name) {
    m_pApplication->SetLevelFileName(name);
    return m_pApplication->LoadLevel();
}

bool LevelTest::LoadText(const std::string& name, const std::string& text) {
    SaveLevel(name, levelwriter::BuildLevelFile(ParseText(text).level));
    const bool loaded = Load(name);
    testsupport::ResetEventRecord();
    return loaded;
}

CLevel* LevelTest::Level() const { return m_pApplication->GetLevel(); }

}  // namespace testsupport
