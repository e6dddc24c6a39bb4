// woolrun_e2e: the whole-game script in a real SDL window (GL), on a copy of the built data tree,
// writing one shot per screen. A smoke test as much as a camera: it exits 1 when a step fails,
// a screen is blank, or no window or context opens, and 0 only when the game itself ended with 0.
//
//   woolrun_e2e [--shots FOLDER] [--golden FOLDER] [--data BUILT-DATA] [--headless]
//
// With --golden, each shot must match the picture of the same name there (the same screen drawn
// offscreen) within 2 per channel on all but 0.1 % of its pixels.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/e2e/GameScript.h"
#include "tests/e2e/WholeGame.h"
#include "tools/levelwriter/Solution.h"

int main(int argc, char** argv) {
    std::filesystem::path shots;
    std::filesystem::path golden;
    std::filesystem::path data = std::filesystem::path(WOOLRUN_BUILD_DIR) / "data";
    bool window = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc) {
            shots = std::filesystem::absolute(argv[++i]);
        } else if (std::strcmp(argv[i], "--golden") == 0 && i + 1 < argc) {
            golden = std::filesystem::absolute(argv[++i]);
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data = std::filesystem::absolute(argv[++i]);
        } else if (std::strcmp(argv[i], "--headless") == 0) {
            window = false;
        } else {
            std::fprintf(stderr, "usage: woolrun_e2e [--shots FOLDER] [--golden FOLDER] [--data BUILT-DATA] [--headless]\n");
            return 2;
        }
    }
    if (!golden.empty() && shots.empty()) {
        std::fprintf(stderr, "woolrun_e2e: --golden compares shots: give --shots too\n");
        return 2;
    }

    levelwriter::Solution solution;
    std::string why;
    if (!e2e::ReadFirstSolution(&solution, &why)) {
        std::fprintf(stderr, "[e2e] FAILED: %s\n", why.c_str());
        return 1;
    }
    e2e::DataCopy copy(data);
    if (!copy.Ok()) return 1;

    e2e::ScriptOptions options;
    options.window = window;
    options.shots = shots;
    options.golden = golden;
    e2e::GameScript script(options);
    e2e::WholeGameOptions whole;
    whole.detours = true;
    e2e::AddWholeGame(script, solution, whole);
    const int code = script.Run();

    for (const std::string& shot : script.ShotsWritten()) std::printf("shot %s\n", shot.c_str());
    if (code != 0) std::fprintf(stderr, "[e2e] FAILED: the game ended with %d\n", code);
    if (!script.Failures().empty() || code != 0) return 1;
    std::printf("[e2e] the whole game ran: %zu shots\n", script.ShotsWritten().size());
    return 0;
}
