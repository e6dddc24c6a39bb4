// The pad's core meets its back ends through one table: SDL2's first game controller, or the
// headless script. Only pad 0 is served; pads 1 to 3 are never connected.
#pragma once
#include <xinput.h>

#include <cstdint>

namespace plat {

struct PadBackend {
    const char* name;
    bool (*read)(XINPUT_GAMEPAD* out);      // false: no pad connected
    bool (*rumble)(WORD left, WORD right);  // false: no pad connected
    void (*close)();
};
extern const PadBackend g_padSdl, g_padHeadless;

// SDL2's game controller values as the pad's: y turned so up is positive, triggers as bytes.
SHORT PadAxisFromSdl(int16_t value, bool turn);
BYTE  PadTriggerFromSdl(int16_t value);
WORD  PadButtonsFromSdl(const bool* pressed, int count);  // indexed by SDL_GameControllerButton

// Closes the back end in use (the window layer's reset does it too).
void ClosePad();

}  // namespace plat
