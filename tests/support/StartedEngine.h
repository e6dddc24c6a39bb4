// An engine started with the default memory functions on the recording device over a headless
// window, for as long as the object lives: the benchmarks' set-up.
#pragma once

#include <plat/Test.h>
#include <windows.h>

#include "engine/core/RwEngine.h"

namespace test {

struct StartedEngine {
    // attach (may be null) registers plug-ins between initialise and open; arenaSize: the
    // resource arena's bytes (the game's 0x300000 for anything that instances geometry).
    explicit StartedEngine(RwBool (*attach)() = nullptr, RwUInt32 arenaSize = 0) {
        window = plat::OpenHeadlessWindow(1024, 768);
        RwEngineOpenParams params = {&window};
        ok = RwEngineInit(nullptr, 0, arenaSize) && (attach == nullptr || attach()) && RwEngineOpen(&params) &&
             RwEngineStart();
    }
    ~StartedEngine() {
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
        if (window != nullptr) DestroyWindow(window);
    }
    StartedEngine(const StartedEngine&) = delete;
    StartedEngine& operator=(const StartedEngine&) = delete;
    bool ok = false;
    HWND window = nullptr;  // the device's: headless, 1024 x 768
};

}  // namespace test
