/*
 * Reads a solution text into a time-ordered list of key down and up events. Each action line is
 * checked for its time format, order and limit, its key and its verb, and then appended; a press
 * gives a down and an up at the same time. Presses of the activate key are counted, and the last
 * action time is kept. The first problem stops the parse with its 1-based line, and a text with no
 * actions fails at the line count + 1.
 */
#include "tools/levelwriter/Solution.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace levelwriter {

namespace {

struct NamedKey {
    const char* name;
    uint32_t key;
    bool held;  // a key that stays down between hold and release
};

// The game's keys (CPlayerInput reads these codes).
const NamedKey kKeys[] = {
    {"left", 'a', true},      {"right", 'd', true},    {"up", 'w', true},       {"down", 's', true},
    {"previous", 'q', false}, {"next", 'e', false},    {"activate", 'l', false}, {"action", ';', false},
    {"fast", 'k', true},      {"overview", 'm', true},
};

// Exact, case-sensitive match over kKeys; nullptr when the name is unknown.
const NamedKey* FindKey(const std::string& name) {
    for (const NamedKey& key : kKeys) {
        if (name == key.name) {
            return &key;
        }
    }
    return nullptr;
}

bool Fail(SolutionError& error, int line, std::string reason) {
    error = {line, std::move(reason)};
    return false;
}

}  // namespace

bool ParseSolution(const std::string& text, float limit, Solution& out, SolutionError& error) {
    Solution solution;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    float last = 0.0f;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string timeText, verb, keyName, extra;
        // A blank line gives no word, and a first word starting with ';' marks a comment line.
        if (!(words >> timeText) || timeText[0] == ';') {
            continue;
        }
        if (!(words >> verb >> keyName)) {
            return Fail(error, number, "expected TIME VERB KEY");
        }
        // Text after the key is allowed only as a comment beginning with ';'.
        if (words >> extra && extra[0] != ';') {
            return Fail(error, number, "unexpected '" + extra + "'");
        }
        char* end = nullptr;
        const float time = std::strtof(timeText.c_str(), &end);
        if (end != timeText.c_str() + timeText.size() || !std::isfinite(time) || time < 0.0f) {
            return Fail(error, number, "bad time '" + timeText + "'");
        }
        // Equal times are allowed, so several actions may share one time.
        if (time < last) {
            return Fail(error, number, "time " + timeText + " comes before the line above");
        }
        // The limit itself is refused: with a limit of 120, the time 120.0 fails.
        if (time >= limit) {
            return Fail(error, number, "time " + timeText + " is past the level's limit");
        }
        const NamedKey* key = FindKey(keyName);
        if (key == nullptr) {
            return Fail(error, number, "unknown key '" + keyName + "'");
        }
        if (verb == "press") {
            solution.events.push_back({time, key->key, true});
            solution.events.push_back({time, key->key, false});
        } else if ((verb == "hold" || verb == "release") && key->held) {
            solution.events.push_back({time, key->key, verb == "hold"});
        } else if (verb == "hold" || verb == "release") {
            return Fail(error, number, "'" + keyName + "' is pressed, not held");
        } else {
            return Fail(error, number, "unknown verb '" + verb + "'");
        }
        // 'l' is the activate key code in kKeys, so only presses of activate are counted.
        solution.abilityUses += (verb == "press" && key->key == 'l') ? 1 : 0;
        solution.time = time;
        last = time;
    }
    if (solution.events.empty()) {
        return Fail(error, number + 1, "no actions");
    }
    out = std::move(solution);
    return true;
}

}  // namespace levelwriter
