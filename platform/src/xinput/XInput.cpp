// The pad's core: argument checks, the packet number and the choice of back end (the headless
// script when the window layer is headless, else SDL2's game controller).
#include "xinput/Pad.h"

#include <windows.h>

#include <plat/Test.h>

#include <cstring>

namespace plat {

namespace {

// last and packet give the packet number: packet grows each time a read differs from last.
struct PadCore {
    const PadBackend* chosen = nullptr;   // null: as the window layer
    const PadBackend* backend = nullptr;  // in use
    XINPUT_GAMEPAD    last = {};
    DWORD             packet = 0;
};

PadCore& Core() {
    static PadCore core;
    return core;
}

// The back end is chosen at first use: the selected one, else the headless script when the window
// layer is headless, else SDL. It stays until ClosePad.
const PadBackend& Backend() {
    PadCore& core = Core();
    if (core.backend == nullptr) {
        core.backend = core.chosen != nullptr ? core.chosen : IsHeadless() ? &g_padHeadless : &g_padSdl;
    }
    return *core.backend;
}

}  // namespace

void ClosePad() {
    PadCore& core = Core();
    if (core.backend != nullptr) {
        core.backend->close();
    }
    // The selection survives the reset; the back end, last state and packet go back to none and 0.
    const PadBackend* chosen = core.chosen;
    core = PadCore{};
    core.chosen = chosen;
}

// A null or unknown name goes back to the automatic choice.
void SelectPadBackend(const char* name) {
    ClosePad();
    const bool sdl = name != nullptr && std::strcmp(name, g_padSdl.name) == 0;
    const bool headless = name != nullptr && std::strcmp(name, g_padHeadless.name) == 0;
    Core().chosen = sdl ? &g_padSdl : headless ? &g_padHeadless : nullptr;
}

}  // namespace plat

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) {
    // An index of 1 to 3 passes this check but then reports not connected.
    if (userIndex >= XUSER_MAX_COUNT || state == nullptr) {
        return ERROR_BAD_ARGUMENTS;
    }
    XINPUT_GAMEPAD pad = {};
    if (userIndex != 0 || !plat::Backend().read(&pad)) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    plat::PadCore& core = plat::Core();
    // Byte comparison of the whole state: two equal reads keep the same packet number, and any
    // change adds one.
    if (std::memcmp(&pad, &core.last, sizeof pad) != 0) {
        core.last = pad;
        ++core.packet;
    }
    state->dwPacketNumber = core.packet;
    state->Gamepad = pad;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration) {
    if (userIndex >= XUSER_MAX_COUNT || vibration == nullptr) {
        return ERROR_BAD_ARGUMENTS;
    }
    if (userIndex != 0 || !plat::Backend().rumble(vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed)) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    return ERROR_SUCCESS;
}
