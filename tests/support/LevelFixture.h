// Tests that load levels: an initialised application over a started engine whose file system
// works in a fresh folder, and level and decoration files made by the project's writers.
#pragma once

#include "tests/support/EngineFixture.h"
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/levelwriter/LevelText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CLevel;
class CWoolrun;

namespace testsupport {

// The description of a level written in level text; a text that doesn't parse fails the test.
levelwriter::LevelText ParseText(const std::string& text);

// The engine and its "unc" file system on a fresh folder, where the game finds data/levels/.
// The pad is the headless one, plugged in and at rest.
class DataFolderTest : public test::FileSystemFixture {
protected:
    void SetUp() override;  // also the game's sounds under data/audio (tests/support/SoundFiles.h)
    void TearDown() override;
    void AttachPlugins() override;  // the world library, as the shell attaches it
    // data/levels/<name>
    void SaveLevel(const std::string& name, const levelwriter::ChunkedFile& file);
    // From now until the test ends, every file the engine opens goes into the test's event record
    // (tests/support/EventRecord.h) as "file: <path>", so a test sees the presentation layer's
    // reads in order among the sound layer's events.
    void RecordFileOpens();
    void SaveBytes(const std::string& name, const std::vector<uint8_t>& bytes);
};

// The text of an "enemy.ini" that sizes an enemy's body, in tiles.
std::string EnemyINI(float height, float length);
// Where the game reads that file for an enemy ("faller", "rebounder") of a theme ("farmtheme").
std::string EnemyINIPath(const std::string& theme, const std::string& enemy);

class LevelTest : public DataFolderTest {
protected:
    // Also writes every theme's enemies an "enemy.ini" of height 1 and length 1, so levels with
    // enemies load.
    void SetUp() override;
    void TearDown() override;
    // Called once the data folder holds the test tree and the enemies' sizes, just before the
    // application starts: a test that starts from other data puts it there.
    virtual void PrepareDataFolder() {}

    // The application's LoadLevel of data/levels/<name>.
    bool Load(const std::string& name);
    // The level text saved as data/levels/<name> (version 6) and loaded; the event record
    // starts afresh after the load.
    bool LoadText(const std::string& name, const std::string& text);
    CLevel* Level() const;

    CWoolrun* m_pApplication = nullptr;
};

}  // namespace testsupport
