// Feeds arbitrary bytes to the player profile's reader, as a file the player may have edited or
// a disk may have cut short, into profiles of no, few and the usual number of levels. A profile
// that loads holds only times and figures a game could have stored (finite, not negative), is
// saved, and what it saved must load and save back to the same bytes.
#include "game/input/CWNProfile.h"
#include "tests/fuzz/FuzzEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool Stored(float value) { return std::isfinite(value) && value >= 0.0f; }

bool Start() {
    if (!fuzz::StartEngineWithFiles()) {
        std::fprintf(stderr, "Profile_fuzz: the engine and its file system did not start\n");
        return false;
    }
    std::filesystem::create_directories("data/profiles");
    return true;
}

std::string Saved(const CWNProfile& profile) {
    std::ifstream in("data/profiles/" + profile.GetName() + ".wnp", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    [[maybe_unused]] static const bool started = fuzz::MustStart(Start(), "Profile_fuzz");
    if (size > (1u << 20)) {
        return 0;
    }
    for (uint32_t levels : {0u, 3u, 24u}) {
        fuzz::PutFile("data/profiles/INP.wnp", data, size);
        CWNProfile profile;
        profile.Initialise(levels);
        if (!profile.Load("INP.wnp")) {
            continue;
        }
        fuzz::NoteRead();
        for (uint32_t i = 0; i < levels; ++i) {
            if (!Stored(profile.GetBestTime(i)) || !Stored(profile.GetBestWool(i)) || !Stored(profile.GetBestCash(i))) {
                std::abort();  // a NaN best time shows as "nan:nan" and is never beaten
            }
        }
        if (!profile.Save()) {
            std::abort();  // a loaded profile has a name it can be saved under
        }
        const std::string first = Saved(profile);
        CWNProfile again;
        again.Initialise(levels);
        if (!again.Load(profile.GetName() + ".wnp") || !again.Save() || Saved(again) != first) {
            std::abort();
        }
    }
    return 0;
}
