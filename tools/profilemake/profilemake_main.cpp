// profilemake: writes the default player profile, data/profiles/P01.wnp, a new profile over the
// pack's level count (the first five levels unlocked, nothing beaten), so a first start can
// leave the intro screen with a profile to choose.
//
//   profilemake LEVELS
//
// Run with the build folder as the working directory: the profile saves itself under the
// relative data/profiles/, through the game's own CWNProfile::Save, so the tool and the game can
// never disagree on the bytes. Exit status 0 on success, 1 on a failed save, 2 on bad usage.
#include <plat/Test.h>
#include <windows.h>

#include "app/Framework.h"
#include "engine/core/RtFSManager.h"
#include "engine/core/RtWinFS.h"
#include "engine/core/RwEngine.h"
#include "game/input/CWNProfile.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

const char kName[] = "P01";
const unsigned long kMaxLevels = 1000;  // far past any pack; a typo must not make a huge file

int Usage() {
    std::fprintf(stderr, "usage: profilemake LEVELS (1-%lu), run in the build folder\n", kMaxLevels);
    return 2;
}

// The engine's file system on the working directory, as the game installs it.
bool OpenFileSystem() {
    const std::string root = FrameworkWorkingFolderRoot();
    if (root.empty() || !RtFSManagerOpen(-1)) {
        return false;
    }
    RtFileSystem* unc = RtWinFSCreate(4, root.c_str(), "unc");
    if (unc == nullptr || !RtFSManagerRegister(unc)) {
        return false;
    }
    RtFSManagerSetDefaultFileSystem(unc);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return Usage();
    }
    const std::string countText = argv[1];
    if (countText.empty() || countText.size() > 4 || countText.find_first_not_of("0123456789") != std::string::npos) {
        return Usage();
    }
    const unsigned long levels = std::stoul(countText);
    if (levels == 0 || levels > kMaxLevels) {
        return Usage();
    }
    std::error_code error;
    std::filesystem::create_directories("data/profiles", error);
    if (error) {
        std::fprintf(stderr, "profilemake: cannot make data/profiles: %s\n", error.message().c_str());
        return 1;
    }
    // The engine draws nothing here: the recording device over a headless window is enough.
    HWND window = plat::OpenHeadlessWindow(1024, 768);
    RwEngineOpenParams params = {&window};
    if (!RwEngineInit(nullptr, 0, 0) || !RwEngineOpen(&params) || !RwEngineStart() || !OpenFileSystem()) {
        std::fprintf(stderr, "profilemake: the engine's file system did not start\n");
        return 1;
    }
    bool saved = false;
    {
        CWNProfile profile;
        saved = profile.Initialise(static_cast<uint32_t>(levels));
        profile.SetName(kName);
        saved = saved && profile.Save();  // to a temporary name, then renamed over the old file
    }
    RtFSManagerClose();
    RwEngineStop();
    RwEngineClose();
    RwEngineTerm();
    if (!saved) {
        std::fprintf(stderr, "profilemake: could not write data/profiles/%s.wnp\n", kName);
        return 1;
    }
    return 0;
}
