// The whole game as one script: from the intro through a new profile to the first level, won
// by its recorded solution, the result on the summary and in the profile file, and out; then,
// optionally, detours through the other screens for the README's shots.
#pragma once

#include <filesystem>

#include "tests/e2e/GameScript.h"

namespace e2e {

struct WholeGameOptions {
    // Credits, options and controls from the title; after the win, the second level in play,
    // paused, its options, and quit to the title.
    bool detours = false;
    // Where frames of the window's own checks go (the intro's small print against its scene);
    // empty: those checks are left out, as headless runs present no pixels.
    std::filesystem::path frames;
};

// The level pack's first level and its solution as the build's source tree holds them; false
// (with the reason) when they cannot be read.
bool ReadFirstSolution(levelwriter::Solution* solution, std::string* why);

// Appends the whole-game steps; the script ends with Escape.
void AddWholeGame(GameScript& script, const levelwriter::Solution& solution, const WholeGameOptions& options);

// One lost run on a new profile: no input until the first level's time runs out, restart,
// then pause and quit to the title, and Escape.
void AddLostRun(GameScript& script);

}  // namespace e2e
