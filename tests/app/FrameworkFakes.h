// What the tests read back from the shell's functions while the shell is not on this branch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FrameworkFakes {
    uint32_t width = 0;
    uint32_t height = 0;
    bool     quit = false;
    bool     engineStartFails = false;
    int      engineStops = 0;
    int      cursorShows = 1;
    void*    handlers[2] = {nullptr, nullptr};
    std::vector<std::string> startFailures;  // the texts the player was shown
};

FrameworkFakes& Fakes();
