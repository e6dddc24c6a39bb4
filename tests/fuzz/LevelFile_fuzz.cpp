// Feeds arbitrary bytes to the game's readers of its own files, its main untrusted input: as a
// level file (the level list's reader of its description, then a whole load) and as the
// decoration file beside a small good level. Each loaded level is released before the next
// input, so what a failed or a finished load leaves behind shows as a leak.
#include "app/CWoolrun.h"
#include "engine/world/RpWorld.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInfo.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/levelwriter/LevelText.h"
#include "tools/soundwriter/GameSounds.h"

#include <plat/Test.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Small, with a pen, a platform and an enemy, so decorations land among every kind of object.
const char kGoodLevel[] =
    "name: Good\n"
    "abilities: fence=1\n"
    "legend: # = 12\n"
    "map:\n"
    "..........\n"
    ".S.P.=..G.\n"
    "##########\n"
    "\n"
    "pen: col=3 row=1 white=1\n"
    "platform: col=5 row=1 end_col=6 end_row=1\n"
    "enemy: col=7 row=1\n";

bool AttachWorld() { return RpWorldPluginAttach() != 0; }

bool Start() {
    if (!fuzz::StartEngineWithFiles(AttachWorld)) {
        return false;
    }
    std::filesystem::create_directories("data/levels");
    // Every theme's enemies are sized, so levels with enemies load whatever their theme.
    static const char kEnemyINI[] = "[size_in_tiles]\nheight = 1.0\nlength = 1.0\n";
    for (const char* theme : {"farmtheme", "citytheme", "mountaintheme", "bushtheme", "demotheme"}) {
        for (const char* enemy : {"faller", "rebounder"}) {
            const std::string folder = std::string("data/models/characters/") + theme + "/" + enemy;
            std::filesystem::create_directories(folder);
            fuzz::PutFile((folder + "/enemy.ini").c_str(), reinterpret_cast<const uint8_t*>(kEnemyINI),
                          sizeof(kEnemyINI) - 1);
        }
    }
    levelwriter::LevelText good;
    levelwriter::TextError error;
    if (!levelwriter::ParseLevelText(kGoodLevel, good, error)) {
        std::fprintf(stderr, "LevelFile_fuzz: the good level does not parse: %s\n", error.Message().c_str());
        return false;
    }
    const std::vector<uint8_t> bytes = levelwriter::Serialise(levelwriter::BuildLevelFile(good.level));
    fuzz::PutFile("data/levels/good.wnl", bytes.data(), bytes.size());
    // The application starts only with its music; the sounds mix into the null sink.
    if (!soundwriter::WritePlaceholderSounds("data")) {
        return false;
    }
    plat::SelectSoundSink("null");
    return CWoolrun::GetInstance()->Initialise(nullptr, 1024, 768);
}

void LoadAndRelease(const char* name) {
    CWoolrun* application = CWoolrun::GetInstance();
    application->SetLevelFileName(name);
    if (application->LoadLevel()) {
        application->GetLevel()->Release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = Start();
    if (!started || size > (1u << 20)) {
        return 0;
    }
    fuzz::PutFile("data/levels/input.wnl", data, size);
    delete CLevel::ParseLevelNameFromFile("input.wnl");
    LoadAndRelease("input.wnl");  // no decoration file beside it

    fuzz::PutFile("data/levels/good.wnb", data, size);
    LoadAndRelease("good.wnl");
    return 0;
}
