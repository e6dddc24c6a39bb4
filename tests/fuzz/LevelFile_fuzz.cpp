// Feeds arbitrary bytes to the game's readers of its own files, its main untrusted input: as a
// level file (the level list's reader of its description, then a whole load) and as the
// decoration file beside a small good level. Each loaded level is released before the next
// input, so what a failed or a finished load leaves behind shows as a leak.
#include "app/AppEvents.h"
#include "app/CWoolrun.h"
#include "app/Framework.h"
#include "engine/core/RtBMP.h"
#include "engine/core/RtPNG.h"
#include "engine/core/RwImage.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInfo.h"
#include "tests/fuzz/FuzzEngine.h"
#include "tools/levelwriter/ChunkedFile.h"
#include "tools/levelwriter/LevelText.h"
#include "tools/soundwriter/GameSounds.h"

#include <plat/Test.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The game's read-only data from the build's data tree (WOOLRUN_FUZZ_DATA names another): without
// the GUI dictionary and font the application does not start, and without the characters' models
// and the themes' dictionaries no level loads, so the readers after the first chunks go unfuzzed;
// the cel shader is compiled once, as in the game, instead of failing for every atomic. The
// levels (written here) and the sounds (placeholders, mixed into the null sink) are the target's
// own.
const char* const kBuiltFolders[] = {"texturedictionaries", "gui", "textures", "models", "particleeffects", "shaders"};

bool LinkBuiltData() {
    const char* given = std::getenv("WOOLRUN_FUZZ_DATA");
    const std::filesystem::path built = std::filesystem::absolute(given != nullptr ? given : WOOLRUN_BUILT_DATA);
    std::error_code error;
    std::filesystem::create_directories("data", error);
    for (const char* folder : kBuiltFolders) {
        if (!std::filesystem::is_directory(built / folder)) {
            std::fprintf(stderr, "LevelFile_fuzz: no %s in %s\n", folder, built.c_str());
            return false;
        }
        std::filesystem::create_directory_symlink(built / folder, std::filesystem::path("data") / folder, error);
        if (error) {
            return false;
        }
    }
    return true;
}

// Every plug-in the game attaches, in its order: the interface and the levels use them all.
bool AttachGamePlugins() { return AppHandlePluginAttach() == kEventHandled; }

bool Start() {
    // The image formats the shell registers: the font's picture and the interface's PNGs.
    if (!fuzz::StartEngineWithFiles(AttachGamePlugins) || !LinkBuiltData() ||
        !RwImageRegisterImageFormat("bmp", RtBMPImageRead, nullptr) ||
        !RwImageRegisterImageFormat("png", RtPNGImageRead, nullptr)) {
        return false;
    }
    std::filesystem::create_directories("data/levels");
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

bool LoadAndRelease(const char* name) {
    CWoolrun* application = CWoolrun::GetInstance();
    application->SetLevelFileName(name);
    if (!application->LoadLevel()) {
        return false;
    }
    application->GetLevel()->Release();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(Start(), "LevelFile_fuzz");
    if (size > (1u << 20)) {
        return 0;
    }
    fuzz::PutFile("data/levels/input.wnl", data, size);
    delete CLevel::ParseLevelNameFromFile("input.wnl");
    if (LoadAndRelease("input.wnl")) {  // no decoration file beside it
        fuzz::NoteRead();
    }

    fuzz::PutFile("data/levels/good.wnb", data, size);
    LoadAndRelease("good.wnl");
    return 0;
}
