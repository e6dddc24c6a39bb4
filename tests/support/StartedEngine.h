// An engine started with the default memory functions for as long as the object lives: the
// benchmarks' set-up.
#pragma once

#include "engine/core/RwEngine.h"

namespace test {

struct StartedEngine {
    // attach (may be null) registers plug-ins between initialise and open.
    explicit StartedEngine(RwBool (*attach)() = nullptr) {
        RwEngineOpenParams params = {reinterpret_cast<void*>(1)};
        ok = RwEngineInit(nullptr, 0, 0) && (attach == nullptr || attach()) && RwEngineOpen(&params) &&
             RwEngineStart();
    }
    ~StartedEngine() {
        RwEngineStop();
        RwEngineClose();
        RwEngineTerm();
    }
    StartedEngine(const StartedEngine&) = delete;
    StartedEngine& operator=(const StartedEngine&) = delete;
    bool ok = false;
};

}  // namespace test
