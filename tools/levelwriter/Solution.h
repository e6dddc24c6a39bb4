// A level's solution: the player's actions at their times, as key down and up events of the
// game's own keys, written beside each level text as NN_name.solution.
//
// One action per line, `TIME VERB KEY`; blank lines and lines starting with ';' are skipped.
// TIME is seconds from the first frame of play (a decimal, never less than the line before);
// VERB is `hold` (key down), `release` (key up) or `press` (down and up in the same frame).
// KEY names the game's keys:
//   left right up down     a d w s: steer and climb (held)
//   previous next          q e: select the previous or next ability
//   activate               l: the selected ability
//   action                 ; : the direction action (climb, gate, ladder, platform, goal)
//   fast overview          k m: fast forward and the overview camera (held)
// Example:
//   0.0  press next
//   0.5  press activate
//   4.0  hold right
//   9.0  release right
//   9.1  press action
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace levelwriter {

struct SolutionEvent {
    float time = 0.0f;
    uint32_t key = 0;  // the framework's key code
    bool down = false;
};

struct Solution {
    std::vector<SolutionEvent> events;  // in time order; a press gives a down and an up
    uint32_t abilityUses = 0;           // presses of `activate`
    float time = 0.0f;                  // the time of the last action
};

struct SolutionError {
    int line = 0;  // 1-based
    std::string reason;
};

// Fills `out` or answers false with the first problem. `limit` is the level's time limit in
// seconds: an action at or past it is an error.
bool ParseSolution(const std::string& text, float limit, Solution& out, SolutionError& error);

}  // namespace levelwriter
